# shellcheck shell=bash
# The steps the race-check scripts share (sourced, not run): the ThreadSanitizer tree, a test program run under
# the sanitizer, and the count of its reports. The caller sets `here` (the source tree) first.

# race_configure <build>: configures an instrumented tree unless one is there (a tree configured before keeps
# its settings).
race_configure() {
  local build="$1"
  # shellcheck disable=SC2154 # `here` is the caller's

  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELT_TSAN=ON -DZELT_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
  fi
}

# race_start <build>: an empty report folder, $reports, and status 0.
race_start() {
  reports="$1/race-reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  status=0
}

# race_run <program> <filter> [suppressions file]: runs the program's tests that match the filter under the
# sanitizer, its output in $reports/<program>.out, and prints its pass line; a failed test sets status 1. An
# empty filter runs nothing.
race_run() {
  local program="$1" filter="$2" suppressions="${3:-}" name code=0
  name="$(basename "$program")"
  [[ -n "$filter" ]] || return 0
  local options="halt_on_error=0:second_deadlock_stack=1:log_path=$reports/tsan"
  [[ -z "$suppressions" ]] || options="$options:suppressions=$suppressions"
  TSAN_OPTIONS="$options" "$program" --gtest_filter="$filter" >"$reports/$name.out" 2>&1 || code=$?
  if [[ $code -ne 0 ]] || ! grep -q '^\[  PASSED  \]' "$reports/$name.out" || grep -q '^\[  FAILED  \]' "$reports/$name.out"; then
    echo "$name: the tests failed (exit $code):" >&2
    tail -n 40 "$reports/$name.out" >&2
    status=1
  fi
  echo "$name: $(grep '^\[  PASSED  \]' "$reports/$name.out" || echo 'no pass line')"
}

# race_finish: prints every report and their count; any report sets status 1. Exits with the status.
race_finish() {
  local warnings=0 n f
  for f in "$reports"/tsan.*; do
    [[ -e "$f" ]] || continue
    n="$(grep -c '^WARNING: ThreadSanitizer' "$f" || true)"
    warnings=$((warnings + n))
    [[ $n -eq 0 ]] || cat "$f" >&2
  done
  echo "ThreadSanitizer reports: $warnings"
  [[ $warnings -eq 0 ]] || status=1
  exit "$status"
}
