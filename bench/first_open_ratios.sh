#!/bin/bash
# The open of a big cloud at the default settings (the whole cloud loaded) against CloudCompare's load of the
# same points. zelt_app opens the LAS from its command line: the first open builds its octree beside it, the
# second reads the one built. Each is timed from the start of the process until its whole picture is drawn (the
# landing line, then the automation pipe no longer reporting the program busy); its peak resident memory is the
# process's high-water mark then, beside the mark at its first frame (the empty window) and the cloud's own
# point records (N x 21 bytes); its CPU seconds are those of all its threads by then, and apart those of the
# software renderer's own threads (lavapipe draws every frame on the CPU), each also split at the end of the build
# and at the landing of the loaded cloud (with the resident memory there). CloudCompare has no LAS
# reader here: it loads the same points as binary PLY in its command-line mode and ends, under /usr/bin/time.
# The programs alternate in every repetition; medians of RUNS. Needs a display and the automation socket folder
# to itself: run it inside tests/support/private_session.sh (perf_ratios.sh does).
#   bench/first_open_ratios.sh BUILD_DIR WORK_DIR [RUNS] [CLOUD.las]
set -euo pipefail

build=$(realpath "$1") work=$2 runs=${3:-3}
here=$(dirname "${BASH_SOURCE[0]}")
las=${4:-${TMPDIR:-/tmp}/zelt_cloud_bench_20m.las}
[ -f "$las" ] || "$build/bench/zelt_cloud_bench" --benchmark_filter='BM_OctreeBuild/Mpoints:20/budgetMiB:256' > /dev/null
# The PLY is kept beside the LAS: writing it takes longer than every run.
ply=${las%.*}.ply
peer=1
command -v CloudCompare > /dev/null || { peer=0; echo "CloudCompare is not installed here: the open is measured without its peer figures"; }
if ((peer)) && { [ ! -s "$ply" ] || [ "$ply" -ot "$las" ]; }; then python3 "$here/las_to_ply.py" "$las" "$ply.part" && mv "$ply.part" "$ply"; fi
points=$(python3 -c 'import struct, sys; h = open(sys.argv[1], "rb").read(255)
n = struct.unpack_from("<I", h, 107)[0]
print(n if n or h[25] < 4 else struct.unpack_from("<Q", h, 247)[0])' "$las")
records=$((points * 21))

mkdir -p "$work/open"
cloud=$work/open/cloud.las  # its octree is built in the work folder, not beside the shared LAS
ln -sf "$(realpath "$las")" "$cloud"
pipe='\\.\pipe\zelta-automation'
ticks=$(getconf CLK_TCK)
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
now() { date +%s.%N; }
cpu_of() { awk -v t="$ticks" '{sub(/^.*\) /, ""); print ($12 + $13) / t}' "/proc/$1/stat"; }
# CPU seconds of the software renderer's own threads: the frames' share of the CPU. lavapipe draws every frame
# on its "llvmpipe-N" threads and runs the command buffers on a queue thread named as the program; the program
# names every thread its graphics set-up saw the driver start ("[gpu] threads the graphics driver started: ...").
renderer_cpu_of() {
    local sum=0 task id
    local -A driver=()
    for id in $(sed -n 's/^.*\[gpu\] threads the graphics driver started://p' "$work/z.err" 2> /dev/null | head -1); do
        [[ $id =~ ^[0-9]+$ ]] && driver[$id]=1
    done
    for task in /proc/"$1"/task/*; do
        id=${task##*/}
        [ -n "${driver[$id]:-}" ] || grep -q '^llvmpipe' "$task/comm" 2> /dev/null || continue
        sum=$(awk -v t="$ticks" -v s="$sum" '{sub(/^.*\) /, ""); print s + ($12 + $13) / t}' "$task/stat" 2> /dev/null || echo "$sum")
    done
    echo "$sum"
}
peak_of() { awk '/^VmHWM:/ {print $2 / 1024}' "/proc/$1/status"; }  # MiB
wait_for() {  # pid file text: 0 once the text is in the file, 1 when the process ended or 10 minutes passed
    for ((w = 0; w < 120000; ++w)); do
        grep -qF "$3" "$2" 2> /dev/null && return 0
        kill -0 "$1" 2> /dev/null || return 1
        sleep 0.005
    done
    return 1
}

# Asks the program to end; one that is still there after 20 s (held by its exit question, which a busy machine
# can bring up when the open's project state has not settled) is killed, so that the run goes on.
end_program() {
    kill "$1" 2> /dev/null || true
    local state
    for ((w = 0; w < 400; ++w)); do
        # A program that ended between two looks fails the read: that too ends the wait (not the script).
        state=$(sed 's/^.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f1 || true)
        [ -z "$state" ] || [ "$state" = Z ] && break  # gone, or ended and waiting to be reaped
        sleep 0.05
    done
    kill -9 "$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
}

# zelta first|second -> "wall cpu peak_MiB empty_window_peak_MiB after_build_peak_MiB renderer_cpu
#   built_cpu built_renderer_cpu landed_cpu landed_renderer_cpu landed_rss_MiB" (built_*: 0 on a second open)
zelta() {
    local settings=$work/zs t0 pid empty
    # The settings start fresh each run; the program's caches (compiled shaders, the baked interface fonts) stay
    # from the first run, as a user's first open of a cloud finds them from the program's earlier starts, and as
    # CloudCompare keeps its own home folder between its runs below.
    [ -d "$settings/shadercache" ] && mv "$settings/shadercache" "$work/shadercache.kept"
    rm -rf "$settings" && mkdir -p "$settings"
    [ -d "$work/shadercache.kept" ] && mv "$work/shadercache.kept" "$settings/shadercache"
    [ "$1" = second ] || rm -rf "$work/open/cloud.octree"
    sync
    t0=$(now)
    ZELT_SETTINGS_DIR=$settings "$build/src/app/zelt_app" "$cloud" 2> "$work/z.err" > /dev/null &
    pid=$!
    wait_for "$pid" "$work/z.err" "first frame presented" || { echo "zelt_app showed no frame" >&2; exit 1; }
    empty=$(peak_of "$pid")
    # Resident memory is sampled from the end of the build (at once on a second open): the most the load and the
    # upload held, which the high-water mark of a first open hides behind the build's.
    local after=0 built=0 landed=0 took=0 rss at_built="0 0" at_landed
    [ "$1" = second ] && built=1
    for ((w = 0; w < 120000 && !landed; ++w)); do
        kill -0 "$pid" 2> /dev/null || { echo "zelt_app ended before the cloud landed:" >&2; cat "$work/z.err" >&2; exit 1; }
        grep -qF "[cloud] landing: " "$work/z.err" && landed=1
        ((built)) || { grep -qF "[cloud] octree built" "$work/z.err" && built=1 && at_built="$(cpu_of "$pid") $(renderer_cpu_of "$pid")"; }
        ((took)) || { grep -qF "[cloud] $cloud: " "$work/z.err" && took=1 &&
            at_landed="$(cpu_of "$pid") $(renderer_cpu_of "$pid") $(awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$pid/status")"; }
        if ((built)); then
            rss=$(awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$pid/status")
            ((rss > after)) && after=$rss
        fi
        sleep 0.005
    done
    ((landed)) || { echo "the cloud did not land:" >&2; cat "$work/z.err" >&2; exit 1; }
    for ((w = 0; w < 6000; ++w)); do
        "$build/tests/tools/zelt_pipe_client" "$pipe" send '{"cmd":"windows"}' 2> /dev/null | grep -q '"busy":false' && break
        rss=$(awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$pid/status")
        ((rss > after)) && after=$rss
        sleep 0.02
    done
    echo "$(echo "$(now) - $t0" | bc) $(cpu_of "$pid") $(peak_of "$pid") $empty $after $(renderer_cpu_of "$pid") $at_built ${at_landed:-0 0 0}"
    end_program "$pid"
    cp "$work/z.err" "$work/zelta.$1.err"  # the program's own lines of the last run of each kind
}
cloudcompare() {  # -> "wall cpu peak_MiB"
    mkdir -p "$work/cc"
    sync
    HOME=$work/cc /usr/bin/time -f "%e %U %S %M" -o "$work/cc.t" CloudCompare -SILENT -AUTO_SAVE OFF -O "$ply" > /dev/null 2>&1
    awk '{print $1, $2 + $3, $4 / 1024}' "$work/cc.t"
}

rm -f "$work"/fo.{z1,z2,c}
load0=$(cut -d' ' -f1 /proc/loadavg)
for ((i = 1; i <= runs; ++i)); do
    zelta first >> "$work/fo.z1"
    ((peer)) && cloudcompare >> "$work/fo.c"
    zelta second >> "$work/fo.z2"
done
load1=$(cut -d' ' -f1 /proc/loadavg)
col() { cut -d' ' -f"$2" "$work/fo.$1" | median; }
awk -v n="$points" -v rec="$records" -v ld="$load0 -> $load1" \
    -v w1="$(col z1 1)" -v c1="$(col z1 2)" -v p1="$(col z1 3)" -v e1="$(col z1 4)" -v a1="$(col z1 5)" \
    -v g1="$(col z1 6)" -v w2="$(col z2 1)" -v c2="$(col z2 2)" -v p2="$(col z2 3)" -v e2="$(col z2 4)" \
    -v g2="$(col z2 6)" \
    -v bc1="$(col z1 7)" -v br1="$(col z1 8)" -v lc1="$(col z1 9)" -v lr1="$(col z1 10)" -v lm1="$(col z1 11)" \
    -v lc2="$(col z2 9)" -v lr2="$(col z2 10)" -v lm2="$(col z2 11)" \
    -v peer="$peer" -v cw="$( ((peer)) && col c 1)" -v cc="$( ((peer)) && col c 2)" -v cp="$( ((peer)) && col c 3)" 'BEGIN {
    r = rec / 1048576
    printf "open of %.0f M points (records %.0f MiB), load %s:\n", n / 1e6, r, ld
    printf "  first open (octree build): whole picture %.2f s, CPU %.2f s (%.2f s in the renderer'"'"'s threads), peak %.0f MiB (%.2fx the records; %.0f MiB at the empty window; %.0f MiB, %.2fx, from the end of the build)\n", w1, c1, g1, p1, p1 / r, e1, a1, a1 / r
    printf "    its CPU by phase (without the renderer'"'"'s threads): start and build %.2f s (%.2f s), load %.2f s (%.2f s), upload and picture %.2f s (%.2f s); %.0f MiB (%.2fx) resident at the landing\n", bc1, bc1 - br1, lc1 - bc1, (lc1 - lr1) - (bc1 - br1), c1 - lc1, (c1 - g1) - (lc1 - lr1), lm1, lm1 / r
    printf "  second open: whole picture %.2f s, CPU %.2f s (%.2f s in the renderer'"'"'s threads), peak %.0f MiB (%.2fx the records; %.0f MiB at the empty window)\n", w2, c2, g2, p2, p2 / r, e2
    printf "    its CPU by phase (without the renderer'"'"'s threads): start and load %.2f s (%.2f s), upload and picture %.2f s (%.2f s); %.0f MiB (%.2fx) resident at the landing\n", lc2, lc2 - lr2, c2 - lc2, (c2 - g2) - (lc2 - lr2), lm2, lm2 / r
    if (!peer) exit
    printf "  CloudCompare -SILENT -O of the same points as binary PLY: %.2f s, CPU %.2f s, peak %.0f MiB\n", cw, cc, cp
    printf "  first open against it: wall %.2fx, CPU %.2fx, peak %.2fx\n", w1 / cw, c1 / cc, p1 / cp }'
