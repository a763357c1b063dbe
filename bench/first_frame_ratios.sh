#!/bin/bash
# Start-up against CloudCompare: from the start of each process to its first frame on the screen (zelt_app's
# "first frame presented" line; CloudCompare's main window mapped), its wall time and the CPU seconds the
# process has used by then (all its threads). A second start keeps the settings folder of the run before, and
# with it the shader and pipeline caches; a fresh start has an empty one. Both programs alternate in every
# repetition, on a quiet machine and then with `stress-ng --cpu N` (N = the cores) running beside them.
# Medians of RUNS. Runs on the display it is given (perf_ratios.sh starts a private Xvfb for it).
#   bench/first_frame_ratios.sh BUILD_DIR WORK_DIR [RUNS]
set -euo pipefail

build=$1 work=$2 runs=${3:-5}
ticks=$(getconf CLK_TCK)
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
now() { date +%s.%N; }
# CPU seconds of a running process: its user and system time, its finished threads included.
cpu_of() { awk -v t="$ticks" '{sub(/^.*\) /, ""); print ($12 + $13) / t}' "/proc/$1/stat"; }

zelta() {  # settings folder -> "wall cpu" to the first frame
    local t0 t1 pid
    rm -f "$1.err"  # the run before's line must not be taken for this run's
    t0=$(now)
    ZELT_SETTINGS_DIR=$1 "$build/src/app/zelt_app" 2> "$1.err" > /dev/null &
    pid=$!
    for ((w = 0; w < 12000; ++w)); do grep -q "first frame presented" "$1.err" 2> /dev/null && break; sleep 0.005; done
    t1=$(now)
    echo "$(echo "$t1 - $t0" | bc) $(cpu_of "$pid")"
    kill "$pid"; wait "$pid" 2> /dev/null || true
}
cloudcompare() {  # home folder -> "wall cpu" to the main window mapped
    local t0 t1 pid
    t0=$(now)
    HOME=$1 CloudCompare > /dev/null 2>&1 &
    pid=$!
    timeout 60 xdotool search --sync --onlyvisible --pid "$pid" > /dev/null 2>&1 || true
    t1=$(now)
    echo "$(echo "$t1 - $t0" | bc) $(cpu_of "$pid")"
    kill "$pid"; wait "$pid" 2> /dev/null || true
}

# One alternated series; its lines go to $work/<label>.{z2,c2,z1,c1}.
series() {  # label
    local label=$1
    rm -f "$work/$label".{z2,c2,z1,c1}
    cut -d' ' -f1 /proc/loadavg > "$work/$label.load"
    for ((i = 1; i <= runs; ++i)); do
        zelta "$work/zs" >> "$work/$label.z2"; cloudcompare "$work/cs" >> "$work/$label.c2"
        rm -rf "$work/zf" "$work/cf" && mkdir -p "$work/zf" "$work/cf"
        zelta "$work/zf" >> "$work/$label.z1"; cloudcompare "$work/cf" >> "$work/$label.c1"
    done
    cut -d' ' -f1 /proc/loadavg >> "$work/$label.load"
}
report() {  # label text
    local label=$1 text=$2 start
    # The machine's load average (1 minute) at the series' start and end: the ratios hold at that load only.
    text="$text (load $(paste -sd' ' "$work/$label.load" | sed 's/ / -> /'))"
    for start in "second start:2" "fresh settings:1"; do
        local name=${start%%:*} k=${start##*:} zw zc cw cc
        zw=$(cut -d' ' -f1 "$work/$label.z$k" | median); zc=$(cut -d' ' -f2 "$work/$label.z$k" | median)
        cw=$(cut -d' ' -f1 "$work/$label.c$k" | median); cc=$(cut -d' ' -f2 "$work/$label.c$k" | median)
        awk -v n="$name" -v t="$text" -v zw="$zw" -v zc="$zc" -v cw="$cw" -v cc="$cc" 'BEGIN {
            printf "start to first frame, %s%s: wall %.3f s against CloudCompare %.3f s: %.2fx; CPU %.2f s against %.2f s: %.2fx\n",
                n, t, zw, cw, zw / cw, zc, cc, (cc > 0 ? zc / cc : 0) }'
    done
}

mkdir -p "$work/zs" "$work/cs"
zelta "$work/zs" > /dev/null; cloudcompare "$work/cs" > /dev/null  # the settings of a first run
series quiet
report quiet ""
if command -v stress-ng > /dev/null; then
    stress-ng --cpu "$(nproc)" --quiet > /dev/null 2>&1 &
    stress=$!
    sleep 1
    series busy
    kill "$stress"; wait "$stress" 2> /dev/null || true
    report busy " beside stress-ng --cpu $(nproc)"
else
    echo "start to first frame beside stress-ng: skipped (stress-ng is not installed)"
fi
