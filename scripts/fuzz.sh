#!/usr/bin/env bash
# Builds the libFuzzer targets with the fuzz preset and runs each one for the
# given number of seconds (default 300), starting from its seeds in
# fuzz/corpus/<target>/ and the inputs earlier runs kept. Fails when any
# target crashes, breaks one of its properties, takes over 10 s on one input
# or uses over 2 GB; the input that did it is left in <build>/fuzz-artifacts/.
#
#   scripts/fuzz.sh [seconds]
#
# ARDVANE_FUZZ_BUILD names another build folder than the preset's build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-300}"
build="${ARDVANE_FUZZ_BUILD:-build-fuzz}"
targets=(replyreader request keyparser stringlist)

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target ardvane_fuzz

mkdir -p "$build/fuzz-artifacts"
failed=()
for target in "${targets[@]}"; do
  # The inputs the fuzzer finds go to a corpus in the build folder, so the
  # checked-in seeds stay small.
  corpus="$build/fuzz-corpus/$target"
  log="$build/fuzz-artifacts/$target.log"
  mkdir -p "$corpus"
  if "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
    "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    echo "fuzz: $target: $runs executions in $seconds s, peak ${peak} MB, nothing found"
  else
    echo "fuzz: $target FAILED; the end of its log ($log):"
    tail -n 40 "$log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
