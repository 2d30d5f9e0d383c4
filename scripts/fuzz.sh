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
# FUZZ_CPU=1 counts the seconds as each fuzzer's own CPU time instead of wall
# time and runs the targets at a lower priority (nice 5), FUZZ_JOBS (default
# 1) side by side: for the long runs, which must get their hour even while
# the machine does other work. The 10 s limit per input stays wall time, so
# the priority must not drop so low that a busy machine starves an input.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-300}"
build="${ARDVANE_FUZZ_BUILD:-build-fuzz}"
cpu_budget="${FUZZ_CPU:-0}"
jobs="${FUZZ_JOBS:-1}"
targets=(replyreader request keyparser stringlist htmllinks encoding)

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target ardvane_fuzz

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
rm -f "$artifacts"/*.result

# Seconds of CPU the process has used so far (user and system).
cpu_seconds() {
  local ticks
  ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null) || return 1
  echo $((ticks / $(getconf CLK_TCK)))
}

run_target() {
  local target="$1"
  # The inputs the fuzzer finds go to a corpus in the build folder, so the
  # checked-in seeds stay small.
  local corpus="$build/fuzz-corpus/$target"
  local log="$artifacts/$target.log"
  local wall="$seconds" priority=0
  mkdir -p "$corpus"
  if [ "$cpu_budget" = 1 ]; then
    # The wall-time cap only guards against a fuzzer that never gets the CPU;
    # the watch below ends the run when its CPU time is spent.
    wall=$((seconds * 20))
    priority=5
  fi
  nice -n "$priority" "$build/bin/fuzz_$target" -max_total_time="$wall" -timeout=10 \
    -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1 &
  local pid=$!
  local status=0
  if [ "$cpu_budget" = 1 ]; then
    local used
    while used=$(cpu_seconds "$pid") && [ "$used" -lt "$seconds" ]; do
      sleep 5
    done
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" || status=$?
    # An interrupted fuzzer prints its figures and exits with its own code.
    if grep -q 'libFuzzer: run interrupted' "$log"; then status=0; fi
  else
    wait "$pid" || status=$?
  fi
  local runs peak
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  if [ "$status" -eq 0 ] && [ -n "$runs" ]; then
    local unit="s"
    [ "$cpu_budget" = 1 ] && unit="CPU-s"
    echo "fuzz: $target: $runs executions in $seconds $unit, peak ${peak} MB, nothing found" |
      tee "$artifacts/$target.result"
  else
    echo "fuzz: $target FAILED; the end of its log ($log):"
    tail -n 40 "$log"
  fi
}

running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  [ -f "$artifacts/$target.result" ] || failed+=("$target")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
