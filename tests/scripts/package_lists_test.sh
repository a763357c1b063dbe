#!/usr/bin/env bash
# The first command (build and run the program) installs what the build and the program need, and none of the
# outside programs the tests compare against; the test command installs those as well.
set -euo pipefail
source "$1"
lists="$2"
failures=0
program="$(wanted_packages "$lists" 0)"
everything="$(wanted_packages "$lists" 1)"
has() { grep -qx "$2" <<<"$1"; }
for p in build-essential cmake ninja-build libvulkan-dev libglfw3-dev libshaderc-dev xvfb fonts-roboto-unhinted; do
  has "$program" "$p" || { echo "FAILED: the program's lists lack $p"; failures=$((failures + 1)); }
done
for p in cloudcompare python3-open3d gdal-bin libcgal-dev python3-shapely python3-scipy python3-skimage \
         assimp-utils nodejs npm stress-ng xdotool; do
  if has "$program" "$p"; then echo "FAILED: the program's lists install the test peer $p"; failures=$((failures + 1)); fi
  has "$everything" "$p" || { echo "FAILED: the test command does not install $p"; failures=$((failures + 1)); }
done
while read -r p; do
  has "$everything" "$p" || { echo "FAILED: $p of the program's lists is missing with --tests"; failures=$((failures + 1)); }
done <<<"$program"
[ "$failures" -eq 0 ] && echo "package lists: all cases passed"
exit "$failures"
