#!/usr/bin/env bash
# Installs the Debian packages that ZELTA's build and the program need (scripts/packages/program/), and with
# --tests also the programs the tests drive and compare against (scripts/packages/tests/) and the npm packages of
# the tests; fetches the Dear ImGui source package that the build compiles itself. Safe to run again: quiet when
# everything is present.
# Usage: install-deps.sh [--tests]
set -euo pipefail

# The machine's own apt sources of the release as deb-src entries, in one-line form: the classic "deb" lines of
# sources.list and sources.list.d/*.list whose suite is the release, with the same options, URI and components.
# $1: the apt configuration folder (/etc/apt), $2: the release's code name.
deb_src_lines() {
  local etc="$1" release="$2" f
  for f in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v release="$release" '
      { sub(/#.*/, "") }
      $1 != "deb" { next }
      {
        i = 2; options = ""
        if ($2 ~ /^\[/) {
          for (; i <= NF; ++i) { options = options (options == "" ? "" : " ") $i; if ($i ~ /\]$/) { ++i; break } }
        }
        uri = $(i); suite = $(i + 1)
        if (suite != release) next
        line = "deb-src" (options == "" ? "" : " " options) " " uri " " suite
        for (j = i + 2; j <= NF; ++j) line = line " " $j
        print line
      }' "$f"
  done
}

# The same from the deb822 files sources.list.d/*.sources: each enabled stanza of Types "deb" whose Suites hold
# the release becomes a stanza of Types "deb-src" for that suite, with the same URIs, Components and Signed-By.
deb_src_stanzas() {
  local etc="$1" release="$2" f
  for f in "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v release="$release" '
      function flush(   ok, n, i, parts, out) {
        if (types == "" && uris == "") return
        ok = 0
        n = split(types, parts, /[ \t]+/); for (i = 1; i <= n; ++i) if (parts[i] == "deb") ok = 1
        if (ok && tolower(enabled) == "no") ok = 0
        if (ok) { ok = 0; n = split(suites, parts, /[ \t]+/); for (i = 1; i <= n; ++i) if (parts[i] == release) ok = 1 }
        if (ok && uris != "") {
          out = "Types: deb-src\nURIs: " uris "\nSuites: " release
          if (components != "") out = out "\nComponents: " components
          if (signed != "") out = out "\nSigned-By:" (substr(signed, 1, 1) == "\n" ? "" : " ") signed
          print (printed ? "\n" : "") out
          printed = 1
        }
        types = uris = suites = components = signed = enabled = field = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (field == "signed-by") signed = signed "\n" $0; next }
      {
        field = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", value)
        if (field == "types") types = value
        else if (field == "uris") uris = value
        else if (field == "suites") suites = value
        else if (field == "components") components = value
        else if (field == "signed-by") signed = value
        else if (field == "enabled") enabled = value
      }
      END { flush() }' "$f"
  done
}

# A package counts as present when it, or an installed package that provides it, is installed (a node
# installed from elsewhere provides npm; asking apt for Debian's npm then would fight it).
installed_or_provided() {
  dpkg-query -W -f='${Status}\t${Package}\t${Provides}\n' 2>/dev/null |
    awk -F '\t' '$1 ~ /install ok installed/ {
      print $2; n = split($3, p, /, */); for (i = 1; i <= n; ++i) { sub(/ .*/, "", p[i]); if (p[i] != "") print p[i] } }' |
    sort -u
}

# The packages to install, one a line, sorted: the program's lists under $1/program, and with $2 = 1 the tests'
# lists under $1/tests too.
wanted_packages() {
  local lists=("$1"/program/*.txt)
  if [ "$2" = 1 ]; then lists+=("$1"/tests/*.txt); fi
  cat "${lists[@]}" | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u
}

main() {
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
local with_tests=0
case "${1:-}" in
  --tests) with_tests=1 ;;
  "") ;;
  *) echo "[deps] unknown option '$1' (usage: install-deps.sh [--tests])" >&2; exit 2 ;;
esac
mapfile -t packages < <(wanted_packages "$here/scripts/packages" "$with_tests")

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
mapfile -t present < <(installed_or_provided)
declare -A have=()
for p in "${present[@]}"; do have[$p]=1; done
for p in "${packages[@]}"; do
  if [ -z "${have[$p]:-}" ]; then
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
  mkdir -p "$work/lists/partial" "$work/src" "$work/sources.list.d"
  release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  deb_src_lines /etc/apt "$release" > "$work/sources.list"
  deb_src_stanzas /etc/apt "$release" > "$work/sources.list.d/zelta-src.sources"
  if [ ! -s "$work/sources.list" ] && [ ! -s "$work/sources.list.d/zelta-src.sources" ]; then
    echo "[deps] no apt source of the release '$release' is configured in /etc/apt; the imgui source package cannot be fetched" >&2
    exit 1
  fi
  apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/sources.list.d"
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

# The MCP SDK client that the assistant-link tests use, pinned by tests/package-lock.json, into the build tree.
client="${ZELT_BUILD_DIR:-$here/build}/mcp_client"
if [ "$with_tests" = 1 ] && command -v npm >/dev/null 2>&1; then
  stamp="$(sha256sum "$here/tests/package-lock.json" | cut -d' ' -f1)"
  if [ "$(cat "$client/.installed" 2>/dev/null)" != "$stamp" ]; then
    echo "[deps] installing the MCP SDK client for the tests"
    mkdir -p "$client"
    cp "$here/tests/package.json" "$here/tests/package-lock.json" "$client/"
    if (cd "$client" && npm ci --no-audit --no-fund --loglevel=error >/dev/null); then
      echo "$stamp" > "$client/.installed"
    else
      echo "[deps] npm could not install the MCP SDK client; the tests that need it will say so and skip" >&2
    fi
  fi
fi
}

# Sourced (by the tests), the script only defines its functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; fi
