#!/bin/bash
# The registration sweep: Global register and Register and solve, as the window runs them, on the generated
# houses of seeds 1-15, rooms only and with the stations outside, both frames the scan window writes, 200,000
# and 100,000 points a station, the range scale error on and off (the slow tests' DISABLED_Sweep cases). Prints
# each case's row (stations right, suspect, unplaced, wrong, seconds), the totals per path (right within 2 cm /
# 0.2 deg, and wrong: called solved but off), the same totals per path and family (rooms or outside, world or
# local frames, 200k or 100k points, range scale error on or off; each family alone, then each of the four
# choices across the others) as a table, each station called solved off its truth with its errors, the
# stations that end farther off their truth than a start that fitted the block (with both errors), the cases that
# left no row, each outdoor job's time beside its rooms-only job's, and where the window estimates the scanners of
# the seed-3, 7 and 14 jobs written without station records (median and largest error, m); then
# registration_held_back.py's tables: the stations not reported solved by reason, and each solved station's error
# over the sigma of its pinning.
# Whole jobs take minutes each; FILTER narrows the cases (gtest patterns on the case names, ':' between them, e.g.
# "seed7_*:seed14_rooms_*"). Each case runs in a program of its own, so one that crashes takes only its own row.
#   bench/registration_sweep.sh BUILD_DIR [FILTER]
set -uo pipefail

build=$1 filter=${2:-*}
program="$build/tests/app/zelt_app_registration_global_slowtests"
log=$(mktemp --suffix=.registration_sweep.log)
# The registration's own log lines (stderr) apart from the tables: they would land between a row's halves.
regLog="${log%.log}.reg.log"
patterns=
IFS=: read -ra parts <<< "$filter"
for p in "${parts[@]}"; do patterns+="${patterns:+:}DISABLED_Sweep/GlobalSeeds.NoStationCalledSolvedIsWrong/$p"; done
cases=$("$program" --gtest_also_run_disabled_tests --gtest_filter="$patterns" --gtest_list_tests |
        awk '/^[^ ]/ { suite = $1 } /^  / { printf "%s%s ", suite, $1 }')
for c in $cases; do
    # Each landed check's per-scan angular steps, per-pair shares, per-station pinning and range scales (the fixed
    # cloud's too) go to the registration log too, under the case's name: the cases' lines follow each other there.
    echo "=== ${c##*/}" >> "$regLog"
    ZELTA_REG_LANDED_TRACE=1 "$program" --gtest_also_run_disabled_tests --gtest_filter="$c" >> "$log" 2>> "$regLog"
done
echo "log: $log (the registration's lines: $regLog)"
grep '^| seed' "$log"
awk -F'|' -v cases="$cases" '
    function tally(k, nRight, nSuspect, nUnplaced, nWrong, nFarther, secs) {
        famCases[k]++; famRight[k] += nRight; famSuspect[k] += nSuspect; famUnplaced[k] += nUnplaced
        famWrong[k] += nWrong; famFarther[k] += nFarther; famSeconds[k] += secs
        famStations[k] += nRight + nSuspect + nUnplaced + nWrong
    }
    /^\[ RUN / { current = $0; sub(/.*\//, "", current); next }
    /^  scan_/ {
        split($0, f, " ")
        endOf[current, f[1]] = f[2] " " f[3] " m, " f[5] " deg"
        if (f[2] == "solved" && (f[3] + 0 >= 0.02 || f[5] + 0 >= 0.2))
            offLines = offLines sprintf("  %s: %s called solved %s m, %s deg off\n", current, f[1], f[3], f[5])
        next
    }
    /started where it passed the free-space check/ {
        split($0, f, " ")
        fartherLines = fartherLines "  " current ": " $0 ", " endOf[current, f[1]] "\n"; next
    }
    /^\| seed/ {
        name = $2; gsub(/ /, "", name)
        split($3, r, " "); split($4, s, " "); split($5, u, " "); split($7, w, " "); split($8, t, " "); split($9, f, " ")
        path = name ~ /_solve$/ ? "Register and solve" : "Global register"
        stations[path] += r[2] + s[2] + u[2] + w[2]; right[path] += r[2]; wrong[path] += w[2]; rows[path]++
        if (w[2] > 0) badCases[path] = badCases[path] " " name
        if (f[2] > 0) fartherCases[path] = fartherCases[path] " " name "(" f[2] ")"
        seconds[name] = t[1]; hasRow[name] = 1
        place = name ~ /_outside_/ ? "outside" : "rooms"; frame = name ~ /_local/ ? "local" : "world"
        scale = name ~ /_stretched/ ? "scale error" : "no scale error"; points = name ~ /_200k/ ? "200k" : "100k"
        tally(path SUBSEP place ", " frame ", " scale ", " points, r[2], s[2], u[2], w[2], f[2], t[1])
        tally(path SUBSEP "any: " place, r[2], s[2], u[2], w[2], f[2], t[1])
        tally(path SUBSEP "any: " frame " frame", r[2], s[2], u[2], w[2], f[2], t[1])
        tally(path SUBSEP "any: " scale, r[2], s[2], u[2], w[2], f[2], t[1])
        tally(path SUBSEP "any: " points, r[2], s[2], u[2], w[2], f[2], t[1])
    }
    END {
        print "| path | family | cases | right of stations | % | suspect | unplaced | wrong | farther | s |"
        print "|---|---|---|---|---|---|---|---|---|---|"
        for (k in famCases) {
            split(k, key, SUBSEP)
            printf "| %s | %s | %d | %d of %d | %.1f | %d | %d | %d | %d | %.0f |\n", key[1], key[2], famCases[k],
                   famRight[k], famStations[k], famStations[k] ? 100 * famRight[k] / famStations[k] : 0,
                   famSuspect[k], famUnplaced[k], famWrong[k], famFarther[k], famSeconds[k] | "sort"
        }
        close("sort")
        for (p in stations)
            printf "%s: %d cases, %d of %d stations right (%.1f %%), %d wrong reported solved;%s\n", p, rows[p],
                   right[p], stations[p], stations[p] ? 100 * right[p] / stations[p] : 0, wrong[p],
                   badCases[p] == "" ? " no case with a wrong one" : " wrong in" badCases[p]
        for (p in stations) {
            if (fartherCases[p] == "") printf "%s: no station ends farther off than a start that fitted the block\n", p
            else printf "%s: stations farther off than a start that fitted the block in%s\n", p, fartherCases[p]
        }
        if (offLines != "") printf "stations called solved off their truth:\n%s", offLines
        if (fartherLines != "") printf "stations farther off than their start:\n%s", fartherLines
        n = split(cases, all, " "); missing = ""; count = 0
        for (i = 1; i <= n; ++i) {
            c = all[i]; sub(/.*\//, "", c)
            if (c != "" && !(c in hasRow)) { missing = missing " " c; ++count }
        }
        if (count > 0) printf "%d case(s) left no row (stopped before their table line, or crashed):%s\n", count, missing
        for (n in seconds) {
            if (n !~ /_outside_/) continue
            rooms = n; sub(/_outside_/, "_rooms_", rooms)
            if (rooms in seconds)
                printf "time %-40s %6.0f s outdoors, %6.0f s rooms only: %.2f\n", n, seconds[n], seconds[rooms],
                       (seconds[rooms] > 0 ? seconds[n] / seconds[rooms] : 0)
        }
    }' "$log"
# The stations held back, by reason, and their errors against how closely the check took their pairs to pin them.
python3 "$(dirname "$0")/registration_held_back.py" "$log" "$regLog"
"$program" --gtest_also_run_disabled_tests --gtest_filter='DISABLED_Seeds/StationEstimates.*' 2>&1 | grep '^| estimate'
