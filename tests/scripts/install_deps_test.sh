#!/usr/bin/env bash
# The install script's deb-src entries are made from a machine's own apt sources: classic lines and deb822
# stanzas of the release, with their options and keys, and nothing else.
set -euo pipefail
source "$1"
etc="$(mktemp -d)"
trap 'rm -rf "$etc"' EXIT
mkdir -p "$etc/sources.list.d"
failures=0
expect() {  # name, expected text, actual text
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1"; echo "--- expected"; echo "$2"; echo "--- got"; echo "$3"
    failures=$((failures + 1))
  fi
}

cat > "$etc/sources.list" <<'LIST'
# a comment line
deb http://mirror.example/debian bookworm main contrib  # trailing comment
deb [arch=amd64 signed-by=/keys/k.gpg] http://mirror.example/debian bookworm main
deb [ trusted=yes ] file:/srv/local bookworm local
deb http://mirror.example/debian-security bookworm-security main
deb-src http://mirror.example/debian bookworm main
  deb   http://spaced.example/debian   bookworm   main
deb cdrom:[Debian 12]/ bullseye main
LIST
cat > "$etc/sources.list.d/extra.list" <<'LIST'
deb http://extra.example/debian bookworm non-free
LIST
cat > "$etc/sources.list.d/ignored.list.disabled" <<'LIST'
deb http://never.example/debian bookworm main
LIST
expect "classic lines" "deb-src http://mirror.example/debian bookworm main contrib
deb-src [arch=amd64 signed-by=/keys/k.gpg] http://mirror.example/debian bookworm main
deb-src [ trusted=yes ] file:/srv/local bookworm local
deb-src http://spaced.example/debian bookworm main
deb-src http://extra.example/debian bookworm non-free" "$(deb_src_lines "$etc" bookworm)"

cat > "$etc/sources.list.d/debian.sources" <<'LIST'
Types: deb
# a comment inside a stanza
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main

Types: deb deb-src
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no

types: deb
uris: http://keyed.example/debian http://second.example/debian
suites: bookworm
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGS1
 -----END PGP PUBLIC KEY BLOCK-----
LIST
expect "deb822 stanzas" "Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://keyed.example/debian http://second.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGS1
 -----END PGP PUBLIC KEY BLOCK-----" "$(deb_src_stanzas "$etc" bookworm)"

expect "another release" "" "$(deb_src_lines "$etc" trixie; deb_src_stanzas "$etc" trixie)"
rm -f "$etc"/sources.list "$etc"/sources.list.d/*
expect "no sources at all" "" "$(deb_src_lines "$etc" bookworm; deb_src_stanzas "$etc" bookworm)"

if grep -nE '(https?|ftp)://' "$1"; then
  echo "FAILED: the install script names a package host"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "install-deps source entries: all cases passed"
exit "$failures"
