# Drives CMake for the everyday commands; see README.md.
#   make run     install what is missing, build, open the window
#   make test    install what is missing, build, run every test
#   make build | test-asan | bench | format | format-check | clean
#   make screenshot   redraw docs/screenshot.png
#   make fuzz [FUZZ_SECONDS=300] | test-tsan

CMAKE_FLAGS := $(if $(CI),-DARDVANE_WERROR=ON,)
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: setup configure build run test test-asan test-tsan fuzz bench format format-check clean screenshot

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake --preset default $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build --preset default

# The window needs only its own program (and the scanner beside it); the tests and
# benchmarks are built by `make test` and `make bench`.
run: configure
	@cmake --build --preset default --target ardvane ardvane-scan
	@bash scripts/run.sh

test: build
	@ctest --preset default -j2

test-asan: setup
	@cmake --preset asan $(CMAKE_FLAGS) >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan -j2

FUZZ_SECONDS ?= 300
fuzz: setup
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

test-tsan: setup
	@bash scripts/tsan.sh

# The benchmarks compare with rg, hxwls (html-xml-utils) and pup, and count work
# with valgrind: installed here when missing, never for the tests.
bench: build
	@bash scripts/setup.sh ripgrep valgrind curl html-xml-utils pup
	@cmake --build --preset default --target bench

format:
	@clang-format -i $(SOURCES)

format-check: setup
	@clang-format --dry-run --Werror $(SOURCES) && echo "format-check: clean"

screenshot: build
	@bash scripts/screenshot.sh

clean:
	@rm -rf build build-debug build-asan build-fuzz build-tsan
