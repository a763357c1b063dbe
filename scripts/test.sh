#!/usr/bin/env bash
# Installs, builds and runs every test, all side by side: each window test (label gui: a real window under Xvfb
# with the lavapipe Vulkan driver) runs in a session of its own, with its own X display and socket folder
# (tests/support/private_session.sh), and counts as two of the parallel jobs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# A test's time limit follows the machine: 600 s on an idle one, longer by the share of its cores that other work
# (another build, a stress run) keeps busy as the run starts, read before this run's own build adds to it. The
# tests that run whole generated jobs take three of these (tests/support/time_limits.cmake).
cores=$(nproc)
export ZELT_TEST_TIMEOUT=$(awk -v load="$(cut -d' ' -f1 /proc/loadavg)" -v cores="$cores" \
    'BEGIN { printf "%d", 600 * (1 + load / cores) }')
# The tests' outside programs and npm packages besides what the build needs.
bash "$here/scripts/install-deps.sh" --tests
bash "$here/scripts/build.sh"
build="${ZELT_BUILD_DIR:-$here/build}"
cd "$build"
# The tests write clouds of up to a few GB beside one another; a run that fails on a full disk says so in their
# messages, and this line says how much there was to begin with.
echo "[test] free space: $(df -h --output=avail . | tail -1 | tr -d ' ') where the build is," \
    "$(df -h --output=avail "${TMPDIR:-/tmp}" | tail -1 | tr -d ' ') for the tests' files"
# Every test waits on the program's state, never on time, so one run decides: a test that fails fails the run.
ctest --output-on-failure --timeout "$ZELT_TEST_TIMEOUT" --parallel "${ZELT_JOBS:-$cores}" "$@"
