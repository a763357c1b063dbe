#!/usr/bin/env bash
# Installs, builds and starts ZELTA. Without a display it runs under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${ZELT_BUILD_DIR:-$here/build}"
app="$build/src/app/zelt_app"
if [ -n "${DISPLAY:-}" ]; then
  exec "$app" "$@"
else
  exec xvfb-run -a -s "-screen 0 1600x900x24" "$app" "$@"
fi
