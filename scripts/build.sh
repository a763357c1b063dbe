#!/usr/bin/env bash
# Installs what is missing, configures, and builds into build/ (or $ZELT_BUILD_DIR): the CMake targets given as
# arguments, or everything.
# Usage: build.sh [target...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
build="${ZELT_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "${ZELT_JOBS:-$(nproc)}" "${targets[@]}"
