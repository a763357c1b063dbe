#!/bin/bash
# Big sites: Global register and Register and solve, as the window runs them, on the generated seed-16 site (about
# 47 stations), one of about 200 stations (160 m x 120 m) and one of about 400 (240 m x 160 m), 10 m between
# outdoor stations, 100,000 points a station (the slow tests' DISABLED_BigSites cases), the big ones with the
# seed-16 site's trees and bushes a square metre; 200bare and 400bare are the same sites with only its twelve
# trees and twenty bushes (a bare field, most of whose pairs hold too little structure). Prints each stage's wall
# time, its CPU time over all threads (less stretched than the wall on a busy machine), each a station, and the
# process's peak resident memory over it beside the loaded points' own records (a row too for each step inside
# the passes: each pass's pair fits, each pose-graph solve, the finer fit, each landed check's parts), then
# each pair's last fit's wall time by the kinds of its two scans (indoor, mixed, outdoor), right / suspect /
# unplaced / wrong per path against job.json as bench/registration_sweep.sh scores them, and last the stages side
# by side, each one's CPU a station at each site (bench/registration_stage_table.py).
# Each case runs in a program of its own; SIZES picks the sites (47, 200, 400, 200bare, 400bare; default
# "47 200 400"). PATHS picks the paths a site runs ("global" Global register, "solve" Register and solve;
# default both), or a Register and solve cancelled as the window's Cancel does 20 s into Find pairs
# ("cancel-find-pairs"), a minute into the passes ("cancel-passes") or 20 s into the check of where the block
# landed ("cancel-landed-check"): every cloud where it stood at the cancel, one undo taking the run back whole, and
# how long the run took to end after the cancel with its longest frame meanwhile.
# Ctrl-C (or a TERM) stops the case running and the rest: the bench never leaves a program behind.
#   [PATHS="global solve"] bench/registration_big_sites.sh BUILD_DIR [SIZES]
set -uo pipefail

build=$1 sizes=${2:-47 200 400} paths=${PATHS:-global solve}
program="$build/tests/app/zelt_app_registration_global_slowtests"
log=$(mktemp --suffix=.registration_big_sites.log)
regLog="${log%.log}.reg.log"
child=
trap 'echo "cancelled"; [ -n "$child" ] && kill "$child" 2>/dev/null; wait; exit 130' INT TERM
for size in $sizes; do
    case $size in
        47) site=seed16_outside_world_stretched ;;
        200) site=seed16_outside_world_stretched_site160x120 ;;
        400) site=seed16_outside_world_stretched_site240x160 ;;
        200bare) site=seed16_outside_world_stretched_site160x120_bare ;;
        400bare) site=seed16_outside_world_stretched_site240x160_bare ;;
        *) echo "unknown size $size (47, 200, 400, 200bare or 400bare)"; continue ;;
    esac
    for name in $paths; do
        c="DISABLED_BigSites/GlobalSeeds.NoStationCalledSolvedIsWrong/$site"
        case $name in
            global) path= ;;
            solve) path=_solve ;;
            cancel-find-pairs|cancel-passes|cancel-landed-check)
                path=_solve_cancel_$(echo "${name#cancel-}" | tr - _)
                c="DISABLED_BigSiteCancels/BigSiteCancels.ACancelMovesNoCloudAndOneUndoTakesTheRunBackWhole/$site" ;;
            *) echo "unknown path $name (global, solve, cancel-find-pairs, cancel-passes, cancel-landed-check)"; continue ;;
        esac
        c="$c$path"
        echo "=== $site$path" >> "$regLog"
        "$program" --gtest_also_run_disabled_tests --gtest_filter="$c" >> "$log" 2>> "$regLog" &
        child=$!
        wait "$child"
        child=
        grep -E '^\| (stage|loaded|seed|pair fits|cancel)' "$log" | grep -F "$site$path " | sed 's/^/  /'
    done
done
echo "log: $log (the registration's lines: $regLog)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -E '^\| (stage|loaded|seed|pair fits|cancel)' "$log"
# Each stage's CPU a station beside the other sites', and the largest site's over the smallest's.
python3 "$(dirname "$0")/registration_stage_table.py" "$log"
