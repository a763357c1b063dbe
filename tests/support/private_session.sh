#!/usr/bin/env bash
# Runs one window test in a session of its own, so that window tests run side by side: its own X display (an Xvfb
# on a display number the X server picks free) and its own folder for the program's local sockets and private
# files. CTest starts every window test through this script.
#
# The socket folder comes from the user id alone (/run/user/<uid>/zelta, else /tmp/zelta-<uid>), so two programs
# of one user meet there. The test gets a mount namespace of its own in which a fresh tmpfs, the user's own and
# mode 0700, lies over that folder: the program's ownership and mode checks see exactly what they expect, and
# nothing outside the test sees the mount. It also gets a process namespace of its own, so that the X server and
# every program the test started end with it, even when CTest kills the test at its time limit.
# Usage: private_session.sh <test program> [arguments]
set -euo pipefail

# Listing a program's tests opens no window.
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

if [ "${1:-}" != "--inside" ]; then
  # Root may make namespaces outright; any other user makes them inside a user namespace of its own, as its root
  # (mount(8) mounts for root alone): the test and the program then both see user id 0 and its folders.
  user_ns=()
  if [ "$(id -u)" != 0 ]; then user_ns=(--user --map-root-user); fi
  if ! unshare "${user_ns[@]}" --mount --propagation private true 2>/dev/null; then
    echo "private_session: cannot make a mount namespace for the window test (as a user other than root this" \
         "needs unprivileged user namespaces: sysctl kernel.unprivileged_userns_clone=1)" >&2
    exit 1
  fi
  exec unshare "${user_ns[@]}" --mount --propagation private --pid --fork --kill-child --mount-proc \
    bash "${BASH_SOURCE[0]}" --inside "$@"
fi
shift

uid="$(id -u)"
gid="$(id -g)"
own="mode=0700,uid=$uid,gid=$gid"
if [ -d "/run/user/$uid" ]; then
  mount -t tmpfs -o "$own" tmpfs "/run/user/$uid"
elif [ -d /run/user ]; then
  mount -t tmpfs -o mode=0755 tmpfs /run/user
  mkdir -m 0700 "/run/user/$uid"
else
  # No runtime folders on this machine: the program uses /tmp/zelta-<uid>, which the mount hides for the test.
  mkdir -p -m 0700 "/tmp/zelta-$uid"
  mount -t tmpfs -o "$own" tmpfs "/tmp/zelta-$uid"
fi

# -displayfd: the server takes the first free display number and writes it once it accepts clients.
xlog="$(mktemp)"
exec {xout}< <(exec Xvfb -displayfd 1 -screen 0 1600x900x24 -nolisten tcp 2>"$xlog")
if ! read -r -t 120 -u "$xout" number || [ -z "$number" ]; then
  echo "private_session: Xvfb did not start:" >&2
  cat "$xlog" >&2
  exit 1
fi
rm -f "$xlog"
export DISPLAY=":$number"

# The program's per-user data folder (settings, autosaves, the work-folder list, the Trash) is the session's own
# too. Programs in other sessions run in other process namespaces, where their process ids mean nothing: through
# one shared list, one program's clean-up of folders "left by ended processes" would delete another's live ones.
data="$(mktemp -d)"
export XDG_DATA_HOME="$data"

status=0
"$@" || status=$?
rm -rf "$data"
exit "$status"
