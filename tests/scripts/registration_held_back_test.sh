#!/usr/bin/env bash
# The sweep's held-back table on a small pair of logs: the suspects named in one note (a reason may hold a "; "
# of its own, and the note may go on after them) are each counted under their own reason, right or off their
# truth; a station's pinning is the last landed check's; a station with no note is counted by its state; a solved
# station's error is read over the sigma of the pinning the check judged it by (its fits' own where its block's
# range stretch was measured, else the one with the ranges' share).
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/sweep.log" <<'LOG'
[ RUN      ] DISABLED_Sweep/GlobalSeeds.NoStationCalledSolvedIsWrong/seed4_outside_world_stretched_solve
Pose graph (pass 2): 3 clouds moved.  Free-space check: 4 of 4 placed stations pass; suspect, not reported solved: scan_002_out_grid_00_00.las (the pairs pin it to 2.8 cm / 0.03 deg only, 67 m from the fixed cloud); scan_003_out_grid_01_00.las (the scans' range scales carry it 2.1 cm / 0.01 deg off, its pairs' fits leave 0.5 cm / 0.01 deg more, 60 m from the fixed cloud); scan_004_out_grid_02_00.las (its points break 3.1 % of scan_001_out_ring_00.las's free space, scan_001_out_ring_00.las's 0.4 % of its own; the pair alone cannot tell which of the two is off).  1 pair the block hangs on: scan_000_room_1_1.las - scan_008_door_1-4.las.
  scan_001_out_ring_00.las     solved      0.0040 m, 0.010 deg
  scan_002_out_grid_00_00.las  suspect     0.0055 m, 0.003 deg
  scan_003_out_grid_01_00.las  suspect     0.0250 m, 0.011 deg
  scan_004_out_grid_02_00.las  suspect     0.0030 m, 0.010 deg
[ RUN      ] DISABLED_Sweep/GlobalSeeds.NoStationCalledSolvedIsWrong/seed4_rooms_local_stretched
  scan_001_room_2_1.las        unplaced    4.2000 m, 113.000 deg
[ RUN      ] DISABLED_Sweep/GlobalSeeds.NoStationCalledSolvedIsWrong/seed5_rooms_world
Pose graph (pass 2): 2 clouds moved.  Suspect, not reported solved: scan_002_room_2_1.las (the solve leaves it 2.5 cm / 0.01 deg from where its pair with scan_001_room_1_1.las puts it).
  scan_001_room_1_1.las        solved      0.0030 m, 0.010 deg
  scan_002_room_2_1.las        suspect     0.0100 m, 0.010 deg
LOG
cat >"$work/sweep.reg.log" <<'LOG'
=== seed4_outside_world_stretched_solve
[reg] landed scan_001_out_ring_00.las pinned to 1.20 cm / 0.020 deg (its fits 2.00 cm), stretched 0.10 cm / 0.001 deg, left 0.10 cm / 0.001 deg, range scale +0.000100
[reg] landed scan_002_out_grid_00_00.las pinned to 4.00 cm / 0.040 deg (its fits 3.00 cm), stretched 1.00 cm / 0.010 deg, left 1.00 cm / 0.010 deg, range scale +0.000100
[reg] landed scan_002_out_grid_00_00.las pinned to 3.78 cm / 0.039 deg (its fits 2.79 cm), stretched 0.75 cm / 0.020 deg, left 0.35 cm / 0.004 deg, range scale +0.000240
=== seed4_rooms_local_stretched
=== seed5_rooms_world
[reg] landed block's range scales: pairs disagree by 0.50 of their spread, tell 1.0 times their noise (1.0 times their sigmas), measure 0.000100: not measured
[reg] landed scan_001_room_1_1.las pinned to 1.50 cm / 0.020 deg (its fits 3.00 cm), stretched 0.00 cm / 0.000 deg, left 0.00 cm / 0.000 deg, range scale +0.000000
LOG
out="$(python3 "$script" "$work/sweep.log" "$work/sweep.reg.log")"
failures=0
for line in \
    "| Register and solve | outside, world, scale error, 100k | 4 | off, range stretch: 1, right, free space: 1, right, pinned loosely: 1 |" \
    "| Global register | rooms, local, scale error, 100k | 1 | off, unplaced: 1 |" \
    "| seed4_outside_world_stretched_solve | scan_002_out_grid_00_00.las | suspect | 0.55 cm / 0.003 deg | 3.78 cm (2.79) / 0.039 deg |" \
    "| scan_004_out_grid_02_00.las | suspect | 0.30 cm / 0.010 deg | - | its points break 3.1 % of scan_001_out_ring_00.las's free space, scan_001_out_ring_00.las's 0.4 % of its own; the pair alone cannot tell which of the two is off |" \
    "| Global register | rooms, world, no scale error, 100k | 2 | right, off its pair: 1 |" \
    "Register and solve: 1 solved stations' errors over their pinning's sigma: median 0.50," \
    "Global register: 1 solved stations' errors over their pinning's sigma: median 0.50,"; do
    if ! grep -qF -- "$line" <<<"$out"; then
        echo "missing: $line"
        failures=$((failures + 1))
    fi
done
if ((failures > 0)); then
    echo "$out"
    exit 1
fi
