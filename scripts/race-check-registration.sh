#!/usr/bin/env bash
# Runs the registration part's workers under ThreadSanitizer: builds the registration part's tests with
# -fsanitize=thread into a tree of their own (build-race-reg/, or $ZELT_RACE_BUILD_DIR), then runs the tests in
# which the UI thread starts, polls, cancels and lands the background jobs while they run: the bundle refinement
# (V1, a cancelled V2, V3, multiway), the residual colouring, the alignment queue, the guided alignment jobs and
# the global search (one cancelled, one with a cloud closed while it runs). Fails when a test fails or
# ThreadSanitizer reports anything. The instrumented build takes a long while, so the usual test run
# (scripts/test.sh) leaves this out.
# Usage: scripts/race-check-registration.sh
#   ZELT_JOBS: compile jobs (3 unless told).
#   ZELT_RACE_BUILD_DIR: the build tree (build-race-reg/ in the source tree unless told). A tree configured
#   before keeps its settings.
#   ZELT_RACE_FILTER: the tests to run (the ones above unless told).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZELT_RACE_BUILD_DIR:-$here/build-race-reg}"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELT_TSAN=ON -DZELT_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
fi
cmake --build "$build" --parallel "${ZELT_JOBS:-3}" --target zelt_app_registration_tests

reports="$build/race-reports"
rm -rf "$reports"
mkdir -p "$reports"
filter="${ZELT_RACE_FILTER:-Refine.*:Residuals.*:Alignment.*:GuidedAlign.*:GlobalSearch.*}"
status=0
TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:log_path=$reports/tsan" \
  "$build/tests/app/zelt_app_registration_tests" --gtest_filter="$filter" >"$reports/tests.out" 2>&1 || status=$?
if [[ $status -ne 0 ]] || ! grep -q '^\[  PASSED  \]' "$reports/tests.out" || grep -q '^\[  FAILED  \]' "$reports/tests.out"; then
  echo "the tests failed (exit $status):" >&2
  tail -n 40 "$reports/tests.out" >&2
  status=1
fi
warnings=0
for f in "$reports"/tsan.*; do
  [[ -e "$f" ]] || continue
  n="$(grep -c '^WARNING: ThreadSanitizer' "$f" || true)"
  warnings=$((warnings + n))
  [[ $n -eq 0 ]] || cat "$f" >&2
done
grep '^\[  PASSED  \]\|^\[==========\]' "$reports/tests.out" || true
echo "ThreadSanitizer reports: $warnings"
[[ $warnings -eq 0 ]] || status=1
exit $status
