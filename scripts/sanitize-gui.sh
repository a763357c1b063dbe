#!/usr/bin/env bash
# Builds ZELTA with AddressSanitizer and UndefinedBehaviorSanitizer into a tree of its own (build-sanitize/, or
# $ZELT_SANITIZE_BUILD_DIR) and runs the window tests there, one at a time under Xvfb. Every sanitizer report,
# of the program the tests start or of a test itself, is written to the tree's sanitizer-reports/ folder; the run
# fails when any is there, whatever the tests said, and prints them. The instrumented build and the window tests
# take a long while, so the usual test run (scripts/test.sh) leaves this out.
# Usage: scripts/sanitize-gui.sh [ctest arguments, e.g. -R LongSession]
#   ZELT_JOBS: compile jobs (4 unless told: an instrumented compile takes about twice the memory of a plain one).
#   ZELT_SANITIZE_TARGETS: the CMake targets to build, space-separated (everything unless told), e.g.
#   "zelt_app zelta_mcp zelt_app_shell_guitests" with -R LongSession.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" --tests
build="${ZELT_SANITIZE_BUILD_DIR:-$here/build-sanitize}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELT_SANITIZE=ON -DZELT_BUILD_BENCH=OFF \
  >/dev/null
# The build lists each test program's tests by running it, instrumented too.
export ASAN_OPTIONS="detect_leaks=0"
targets=()
for t in ${ZELT_SANITIZE_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "${ZELT_JOBS:-4}" "${targets[@]}"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# The program is never torn down at exit (its threads end with the process), so leaks are not looked for.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"

cd "$build"
status=0
xvfb-run -a -s "-screen 0 1600x900x24" ctest --output-on-failure --timeout 1800 -L gui "$@" || status=1
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  for f in "$reports"/*; do
    echo "== $f" >&2
    cat "$f" >&2
  done
  status=1
fi
exit $status
