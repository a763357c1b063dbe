#!/usr/bin/env bash
# Installs, builds and starts ZELTA on a generated sample survey (or on the cloud files given as arguments).
# Builds only the program and the sample maker; without a display it runs under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
started=$SECONDS
bash "$here/scripts/build.sh" zelt_app zelt_make_sample
build="${ZELT_BUILD_DIR:-$here/build}"
app="$build/src/app/zelt_app"
args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  sample="$build/sample/sample.las"
  if [ ! -f "$sample" ]; then
    mkdir -p "$build/sample"
    "$build/tests/tools/zelt_make_sample" "$sample"
  fi
  args=("$sample")
fi
echo "[sample] installed and built in $((SECONDS - started)) s; starting the program"
if [ -n "${DISPLAY:-}" ]; then
  exec "$app" "${args[@]}"
else
  exec xvfb-run -a -s "-screen 0 1600x900x24" "$app" "${args[@]}"
fi
