#!/usr/bin/env bash
# Installs, builds and runs every test (unit, gui under Xvfb with the lavapipe Vulkan driver, slow).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${ZELT_BUILD_DIR:-$here/build}"
cd "$build"
export VK_LOADER_LAYERS_DISABLE="${VK_LOADER_LAYERS_DISABLE:-}"
xvfb-run -a -s "-screen 0 1600x900x24" \
  ctest --output-on-failure --timeout 600 --parallel "${ZELT_JOBS:-$(nproc)}" "$@"
