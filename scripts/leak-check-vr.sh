#!/usr/bin/env bash
# Holds every failed VR set-up to the memory a clean one keeps. Builds the VR tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into a tree of their own (build-leak-vr/, or $ZELT_LEAK_BUILD_DIR), then, with the
# leak sanitizer on and each run in a process of its own:
#   - the baseline: one clean bring-up and teardown of the runtime's Vulkan instance and device on lavapipe
#     (RuntimeDouble.ACleanBringUpAndTeardownReleasesTheDeviceAndTheInstance); the driver itself keeps a little
#     memory there that no caller can release;
#   - every set-up failure the runtime double forces (RuntimeDouble.EverySetUpFailureEndsWithItsSentence, one
#     case per process, picked by ZELT_VR_SETUP_FAILURE_CASE).
# It prints the bytes each leaked and fails when a case leaks more than the baseline, when a test fails, or when
# a sanitizer reports anything but a leak. The instrumented build takes a long while, so the usual test run
# (scripts/test.sh) leaves this out.
# Usage: scripts/leak-check-vr.sh
#   ZELT_JOBS: compile jobs (3 unless told).
#   ZELT_LEAK_BUILD_DIR: the build tree (build-leak-vr/ in the source tree unless told). A tree configured
#   before keeps its settings, e.g. a smaller one made first with
#   cmake -S . -B build-leak-vr -G Ninja -DZELT_SANITIZE=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
#   ZELT_VR_SETUP_FAILURE_CASES: how many failure cases the test holds (12 unless told).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" --tests
build="${ZELT_LEAK_BUILD_DIR:-$here/build-leak-vr}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELT_SANITIZE=ON -DZELT_BUILD_BENCH=OFF \
  >/dev/null
# The build lists the test program's tests by running it, instrumented too.
ASAN_OPTIONS="detect_leaks=0" cmake --build "$build" --parallel "${ZELT_JOBS:-3}" --target zelt_vr_tests

tests="$build/tests/vr/zelt_vr_tests"
reports="$build/leak-reports"
rm -rf "$reports"
mkdir -p "$reports"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
status=0

# Runs one test in a process of its own with the leak sanitizer on; sets bytes to what it leaked.
bytes=0
run_leak_check() {
  local name="$1" filter="$2"
  local out="$reports/$name.out" rc=0
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:log_path=$reports/$name" LSAN_OPTIONS="exitcode=0" \
    "$tests" --gtest_filter="$filter" >"$out" 2>&1 || rc=$?
  if [[ $rc -ne 0 ]] || ! grep -q '^\[  PASSED  \] 1 test' "$out"; then
    echo "$name: the test failed (exit $rc):" >&2
    tail -n 40 "$out" >&2
    status=1
  fi
  bytes=0
  for f in "$reports/$name".[0-9]*; do
    [[ -e "$f" ]] || continue
    if grep -q 'ERROR: AddressSanitizer' "$f"; then
      echo "$name: the address sanitizer reported an error:" >&2
      cat "$f" >&2
      status=1
    fi
    local b
    b="$(sed -n 's/^SUMMARY: AddressSanitizer: \([0-9]*\) byte(s) leaked.*/\1/p' "$f" | head -n 1)"
    bytes=$((bytes + ${b:-0}))
  done
}

run_leak_check baseline 'RuntimeDouble.ACleanBringUpAndTeardownReleasesTheDeviceAndTheInstance'
baseline=$bytes
# The baseline is what the driver keeps: a leak made through our own code there would hide the same leak in every
# case, so none may be.
if compgen -G "$reports/baseline.[0-9]*" >/dev/null && grep -q ' in zelt::' "$reports"/baseline.[0-9]*; then
  echo "the baseline leaks through the program's own code, not only the driver's:" >&2
  cat "$reports"/baseline.[0-9]* >&2
  status=1
fi
echo "baseline (one clean bring-up and teardown): $baseline bytes leaked"
cases="${ZELT_VR_SETUP_FAILURE_CASES:-12}"
for ((i = 0; i < cases; i++)); do
  ZELT_VR_SETUP_FAILURE_CASE=$i run_leak_check "case-$i" 'RuntimeDouble.EverySetUpFailureEndsWithItsSentence'
  if ((bytes > baseline)); then
    echo "set-up failure $i: $bytes bytes leaked, more than the baseline's $baseline" >&2
    echo "== $reports/case-$i.*" >&2
    cat "$reports/case-$i".[0-9]* >&2 || true
    status=1
  else
    echo "set-up failure $i: $bytes bytes leaked (baseline $baseline)"
  fi
done
if compgen -G "$reports/ubsan*" >/dev/null; then
  echo "undefined behaviour reported:" >&2
  cat "$reports"/ubsan* >&2
  status=1
fi
exit $status
