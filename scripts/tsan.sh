#!/usr/bin/env bash
# Builds the thread tests with ThreadSanitizer (the tsan preset) and runs the
# tests in which threads meet, 20 times each: the hand-over of links, the
# exclusive start, the failure box and closing the window during a scan; and
# a fetched page analysed while it arrives, in pieces (and the pipe its
# lines go through) or held whole for the window, 3 times.
# Any report fails the run (halt_on_error). The one suppression, in
# tests/tsan.supp, silences races reported inside Qt's own library, which
# Debian does not build with the sanitizer; a race in our code is still seen.
#
#   scripts/tsan.sh
#
# ARDVANE_TSAN_BUILD names another build folder than the preset's build-tsan.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ARDVANE_TSAN_BUILD:-build-tsan}"
repeat=20

cmake --preset tsan -B "$build" >/dev/null
cmake --build "$build" --target app_test thread_test scan_test base_test

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1"

run() {
  local binary="$1" filter="$2" times="${3:-$repeat}"
  echo "tsan: $binary $filter x$times"
  "$build/bin/$binary" --gtest_filter="$filter" --gtest_repeat="$times" --gtest_brief=1
}

# The hand-over: links and Synchronize calls from a worker, in order, and a
# worker waiting for room.
run app_test 'FormFixture.LinksFromAnotherThreadArriveInOrderAndComplete'
run app_test 'LinkHandOverQueue.*:LinkHandOverHold.*' 3
run thread_test 'ThreadRunnerTest.SynchronizeRunsOnTheUiThreadInOrder:ThreadRunnerTest.ReleaseCarriesOutTheHandOversOfARunningBody'
# The exclusive start.
run thread_test '*TwoQuickStarts*'
run app_test 'ScanTest.AClickWhileAScanRunsStartsNothing'
# The failure box.
run thread_test '*BoxShowsTheFailureWhileTheRunIsUnderWay*'
run app_test 'ScanTest.AScratchFileThatCannotBeCreatedShowsTheFailureBox'
# Closing during a scan.
run thread_test 'ThreadRunnerTest.ReleaseStopsABodyThatWaitsForItsStopRequest'
run app_test 'ScanTest.ClosingTheWindowDuringAHungFetchEndsPromptly'
# A page analysed while it arrives: the fetch on a thread of its own, the
# analysis reading the body's lines behind it through a pipe in memory,
# failures and stops between.
run base_test 'BytePipeTest.*' 3
run scan_test 'Held/RunScanTest.*/InPieces' 3
# The window's page held whole while it arrives: the fetch and the file's
# writing beside the analysis, the links held back until the page has come.
run scan_test 'Held/RunScanTest.*/WholeWhileArriving' 3
run app_test 'ScanTest.LinksAreShownOnlyOnceThePageHasCome:ScanTest.ALargePageIsListedWholeAndHeldOnce' 3
echo "tsan: no report"
