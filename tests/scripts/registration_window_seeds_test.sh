#!/usr/bin/env bash
# The window seeds' table and its side by side on a small pair of logs: a case's row is counted under its path,
# the p95 and the largest error are over the stations called solved only (a suspect one far off counts in
# neither), the Clouds table's state is set against the report's ("unconnected" is its "not connected"), and a
# station whose verdict differs (its state, or solved right in one and wrong, past 2 cm or 0.2 deg, in the other) is
# named with both runs' figures, one whose error alone differs by more than a tenth of a millimetre is counted with
# the largest such difference; a case one log lacks is named.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/window.log" <<'LOG'
case seed16_rooms_world_stretched: 3 stations generated in 1 s
[ RUN      ] BM_WindowSeed/seed16_rooms_world_stretched
  scan_000_room_1_1.las        solved      0.0020 m, 0.011 deg
    off -0.0006 +0.0020 -0.0002 m, 5.3 m from the fixed station at -4.9 +1.9
    table: solved
  scan_001_room_2_1.las        solved      0.0100 m, 0.006 deg
    table: solved
  scan_002_room_3_1.las        suspect     0.0500 m, 0.020 deg
    table: suspect: the pairs pin it to 2.2 cm / 0.03 deg only, 64 m from the fixed cloud
| seed16_rooms_world_stretched         | right  2 | suspect  1 | unplaced  0 | (1 of those off the truth) | wrong  0 | 48 s | farther - |
[ RUN      ] BM_WindowSeed/seed17_rooms_world_stretched_solve
  scan_000_room_1_1.las        solved      0.0300 m, 0.011 deg
    table: solved
  scan_001_room_2_1.las        unconnected 4.0000 m, 90.000 deg
    table: solved
| seed17_rooms_world_stretched_solve   | right  0 | suspect  0 | unplaced  1 | (1 of those off the truth) | wrong  1 | 20 s | farther - |
LOG
cat >"$work/slow.log" <<'LOG'
[ RUN      ] DISABLED_WindowSeeds/GlobalSeeds.NoStationCalledSolvedIsWrong/seed16_rooms_world_stretched
  scan_000_room_1_1.las        solved      0.0025 m, 0.011 deg
  scan_001_room_2_1.las        solved      0.0100 m, 0.300 deg
  scan_002_room_3_1.las        solved      0.0250 m, 0.020 deg
| seed16_rooms_world_stretched         | right  3 | suspect  0 | unplaced  0 | (0 of those off the truth) | wrong  0 | 39 s | farther 0 |
[ RUN      ] DISABLED_WindowSeeds/GlobalSeeds.NoStationCalledSolvedIsWrong/seed18_rooms_world_stretched
| seed18_rooms_world_stretched         | right  0 | suspect  0 | unplaced  0 | (0 of those off the truth) | wrong  0 | 9 s | farther 0 |
LOG
out="$(python3 "$script" "$work/window.log" "$work/slow.log")"
failures=0
for line in \
    "| seed16_rooms_world_stretched | 2 | 1 | 0 | 0 | 48 |" \
    "Global register: 1 cases, 2 of 3 stations right (66.7 %), 1 suspect, 0 not connected, 0 wrong reported solved; solved stations' error p95 10.0 mm, max 10.0 mm" \
    "Register and solve: 1 cases, 0 of 2 stations right (0.0 %), 0 suspect, 1 not connected, 1 wrong reported solved; solved stations' error p95 30.0 mm, max 30.0 mm" \
    "  seed17_rooms_world_stretched_solve: scan_001_room_2_1.las reported unconnected, the Clouds table shows solved" \
    "seed16_rooms_world_stretched: 3 stations, 2 differ in verdict, 1 in error alone (by at most 0.5 mm)" \
    "  scan_002_room_3_1.las: window suspect 0.0500 m, 0.020 deg; slow test wrong 0.0250 m, 0.020 deg" \
    "  scan_001_room_2_1.las: window right 0.0100 m, 0.006 deg; slow test wrong 0.0100 m, 0.300 deg" \
    "seed17_rooms_world_stretched_solve: only in the window log" \
    "seed18_rooms_world_stretched: only in the slow test log" \
    "between the window and the slow tests: 2 station(s) differ in verdict, 1 more in error alone"; do
    if ! grep -qF -- "$line" <<<"$out"; then
        echo "missing: $line"
        failures=$((failures + 1))
    fi
done
for line in "scan_000_room_1_1.las: window" "scan_002_room_3_1.las reported suspect"; do
    if grep -qF -- "$line" <<<"$out"; then
        echo "unexpected: $line"
        failures=$((failures + 1))
    fi
done
if ((failures > 0)); then
    echo "$out"
    exit 1
fi
