#!/usr/bin/env bash
# Installs, builds and runs every test: unit and slow tests in parallel, then the gui tests (a real window under
# Xvfb with the lavapipe Vulkan driver) one at a time, since they share one display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${ZELT_BUILD_DIR:-$here/build}"
cd "$build"
status=0
ctest --output-on-failure --timeout 600 --parallel "${ZELT_JOBS:-$(nproc)}" -LE gui "$@" || status=1
xvfb-run -a -s "-screen 0 1600x900x24" ctest --output-on-failure --timeout 600 -L gui "$@" || status=1
exit $status
