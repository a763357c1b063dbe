#!/bin/bash
# The long jobs through the real window, each at its defaults, with its wall time and the longest gap between two
# frames the frame loop published while it ran (the program's own probe, read over the automation pipe from a mark
# set as the job starts): the scan job made in its generator window and its stations opened by its Load all, Global
# register and Register and solve; the shrinkwrap project and a Boolean and a Subdivision rebuild of a 200,000-face
# object; a LINE and its undo in the empty drawing, the Append of a 20,000-entity DXF beside that of a 200,000-entity
# one, then the LINE and its undo in it, and the 200,000-entity one opened through File > Open; Height grid then
# Contours on the river survey, and the open and the save of
# its project with the grid made; Start VIRTUAL VR; the orthophoto export, as a PNG and as a BigTIFF. A gap over 250 ms is flagged; a job the program carries out in one call on
# the UI thread names its steps there and their times, as the program logs them. Each program run
# (bench/app/shell/frame_gap_rows_bench.cpp) has a session of its own (private Xvfb and automation folder) and a time
# limit; a row that could not run says why. --quick scales the heavy jobs down (20,000 points a station, 20,000
# entities and faces, a river survey of a fifth of the length and width, a cube of 1 M points instead of 10 M). The
# made files stay in the work folder for the next run (ZELT_FRAME_GAP_WORK, else $TMPDIR/zelt_frame_gap_table).
# ZELT_FRAME_GAP_RUNS, an extended regular expression, keeps only the program runs whose benchmark it matches (e.g.
# "BM_BigDrawing|BM_Orthophoto").
#   bench/frame_gap_table.sh [--quick] [BUILD_DIR]    (BUILD_DIR, else $ZELT_BUILD_DIR, else build/)
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
quick=0 dir=
for arg in "$@"; do
    if [ "$arg" = --quick ]; then quick=1; else dir=$arg; fi
done
build=$(realpath "${dir:-${ZELT_BUILD_DIR:-$here/../build}}")
program=$build/bench/zelt_app_frame_gap_rows_bench
export ZELT_FRAME_GAP_WORK=${ZELT_FRAME_GAP_WORK:-${TMPDIR:-/tmp}/zelt_frame_gap_table}
export ZELT_FRAME_GAP_QUICK=$quick
mkdir -p "$ZELT_FRAME_GAP_WORK"
log=$ZELT_FRAME_GAP_WORK/table.log
: > "$log"

# Each program run: its benchmark, its time limit in seconds (full size; a quarter when quick), and the rows it
# prints, '|' between them (for the rows it did not reach).
runs=(
    "BM_ScanJob|5400|Load all: the scan job's stations|Global register|Register and solve"
    "BM_ModifierProject/0|1200|Shrinkwrap project"
    "BM_ModifierProject/1|1800|Boolean rebuild"
    "BM_ModifierProject/2|1200|Subdivision rebuild"
    "BM_BigDrawing|1800|LINE in the empty drawing|its undo|Append of the DXF of a tenth of the size|Append of the DXF|LINE in it|its undo"
    "BM_DxfOpen|600|Open of the DXF (File > Open, to its import window)"
    "BM_RiverTerrain|7200|Height grid (river survey)|Contours (river survey)"
    "BM_RiverProject|5400|Open of the river project|Save of the river project"
    "BM_VirtualVr|900|Start VIRTUAL VR"
    "BM_Orthophoto|900|Orthophoto export|Orthophoto BigTIFF export"
)

echo "frame gaps through the window: $build ($([ "$quick" = 1 ] && echo quick || echo full size)), load $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores, $(date -u +%H:%M) UTC"
printf '| %-70s | %8s | %14s |\n' "job" "wall s" "longest gap ms"
printf '|%s|%s|%s|\n' "------------------------------------------------------------------------" "----------" "----------------"
started=$(date +%s)
for entry in "${runs[@]}"; do
    IFS='|' read -r bench limit names <<< "$entry"
    [[ -z ${ZELT_FRAME_GAP_RUNS:-} ]] || grep -qE "$ZELT_FRAME_GAP_RUNS" <<< "$bench" || continue
    ((quick)) && limit=$((limit / 4))
    out=$ZELT_FRAME_GAP_WORK/${bench//\//_}.out
    if [ ! -x "$program" ]; then
        echo "no $program (build the target zelt_app_frame_gap_rows_bench)" > "$out"
    else
        # The driver's own deadline lies inside the limit, so that it still says which step it waited for.
        ZELT_TEST_LIMIT=$((limit - 30)) timeout --kill-after=30 "$limit" \
            bash "$here/../tests/support/private_session.sh" "$program" --benchmark_filter="^$bench/" > "$out" 2>&1
        status=$?
        ((status == 124 || status == 137)) && echo "stopped at its limit of $limit s" >> "$out"
    fi
    cat "$out" >> "$log"
    printed=$(grep -c $'^row\t' "$out")
    awk -F'\t' '$1 == "row" {
        if ($3 == "-") printf "| %-70s | %8s | %14s |  cannot run: %s\n", $2, "-", "-", $4
        else printf "| %-70s | %8.2f | %14.0f |%s%s\n", $2, $3, $4, ($4 > 250 ? "  over 250 ms" : ""),
                    (NF >= 5 && $4 > 250 ? ", " $5 : "")
    }' "$out"
    # The rows the run did not reach: why, from the benchmark's skip message or the run's last line.
    why=$(sed -n 's/^.*ERROR OCCURRED: *//p' "$out" | tail -1)
    [ -n "$why" ] || why=$(grep -v $'^row\t' "$out" | grep -v '^\s*$' | tail -1)
    IFS='|' read -ra expected <<< "$names"
    for ((i = printed; i < ${#expected[@]}; ++i)); do
        printf '| %-70s | %8s | %14s |  cannot run: %s\n' "${expected[i]}" "-" "-" "${why:-the run printed nothing}"
        why="an earlier step of the run did not end"
    done
done
echo "whole table: $(($(date +%s) - started)) s; the program's lines: $log"
