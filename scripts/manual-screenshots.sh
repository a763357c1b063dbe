#!/usr/bin/env bash
# Takes the user manual's pictures from the real window: ZELTA on the generated sample survey on an X display of
# its own, first as it opens, then with LINE asking for its next point on the command line. Each picture is
# scaled to half size into docs/images/. Run after a build; commit the pictures with the manual.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZELT_BUILD_DIR:-$here/build}"
app="$build/src/app/zelt_app"
out="$here/docs/images"
work="$(mktemp -d)"
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

sample="$build/sample/sample.las"
if [ ! -f "$sample" ]; then
  mkdir -p "$build/sample"
  "$build/tests/tools/zelt_make_sample" "$sample"
fi

# A display of our own, so the pictures hold nothing but ZELTA.
Xvfb -displayfd 3 -screen 0 1600x900x24 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# Its own settings and per-user folders: the pictures show the program as it first starts.
mkdir -p "$work/settings" "$work/user"
ZELT_SETTINGS_DIR="$work/settings" LOCALAPPDATA="$work/user" "$app" "$sample" 2>"$work/stderr.txt" &
app_pid=$!

# Waits until the program's log holds the text (the program says when it has drawn the cloud).
wait_for_log() {
  for _ in $(seq 1200); do
    grep -qF "$1" "$work/stderr.txt" && return 0
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/stderr.txt" >&2; return 1; }
    sleep 0.1
  done
  echo "manual-screenshots: the program never said: $1" >&2
  return 1
}
shot() {
  import -window root "$work/full.png"
  convert "$work/full.png" -resize 50% -strip -colors 256 "PNG8:$out/$1"
  echo "manual-screenshots: $out/$1"
}

mkdir -p "$out"
wait_for_log "[view] the cloud is drawn: "
sleep 2  # the panels settle their first layout
shot main-window.png

# LINE on the command line, one point given: the prompt asks for the next one.
xdotool mousemove 800 450 sleep 0.3 key space sleep 0.5
xdotool type --delay 60 "LINE"
xdotool key Return sleep 0.5
xdotool type --delay 60 "0,0"
xdotool key Return sleep 1
shot command-line.png
