#!/usr/bin/env bash
# Installs every Debian package that ZELTA's build, the program and its tests need, and fetches the Dear ImGui
# source package that the build compiles itself. Safe to run again: quiet when everything is present.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mapfile -t packages < <(cat "$here"/scripts/packages/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[deps] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Dear ImGui 1.86 from Debian's source package, unpacked under third_party/ (not committed). A private apt
# configuration with its own deb-src list keeps the system's lists untouched.
imgui_dir="$here/third_party/imgui"
if [ ! -f "$imgui_dir/imgui.h" ]; then
  work="$here/third_party/.apt"
  mkdir -p "$work/lists/partial" "$work/src"
  cat > "$work/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
LIST
  apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=-"
            -o "Dir::State::Lists=$work/lists" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
  echo "[deps] fetching the Dear ImGui source package"
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work/src" && apt-get "${apt_opts[@]}" source -qq imgui >/dev/null 2>&1)
  src=$(find "$work/src" -maxdepth 1 -type d -name 'imgui-*' | head -n 1)
  if [ -z "$src" ] || [ ! -f "$src/imgui.h" ]; then
    echo "[deps] could not fetch the imgui source package" >&2
    exit 1
  fi
  rm -rf "$imgui_dir"
  mkdir -p "$imgui_dir"
  cp "$src"/*.h "$src"/*.cpp "$imgui_dir/"
  mkdir -p "$imgui_dir/backends"
  cp "$src"/backends/imgui_impl_glfw.* "$src"/backends/imgui_impl_vulkan.* "$imgui_dir/backends/"
  mkdir -p "$imgui_dir/misc"
  [ -d "$src/misc/cpp" ] && cp -r "$src/misc/cpp" "$imgui_dir/misc/"
  rm -rf "$work"
fi
