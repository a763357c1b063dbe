#!/bin/bash
# The scan window's seeds 16-20 through the real window: each case (bench/app/registration/window_seeds_bench.cpp)
# generates its job in View > Generate a synthetic scan job..., opens it with Load all and runs Global register or
# Register and solve from the Registration window, in a program run and a session (private Xvfb) of its own; then
# bench/registration_window_seeds.py prints the table (right, suspect, not connected, wrong per case and path, the
# p95 and largest error of the stations called solved). With --slow each case is also run as the slow tests run it
# (DISABLED_WindowSeeds, the window's workflows without a window), right after its window run, and the two are set
# side by side station by station. CASES are the slow tests' case names; by default the 100,000-point ones in
# this order: rooms by both paths, then outside by Register and solve, then outside by Global register. Pin it as
# a whole (taskset -c CORES bench/registration_window_seeds.sh ...): the runs inherit the cores.
#   bench/registration_window_seeds.sh BUILD_DIR [--slow] [CASE...]
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(realpath "$1")
shift
slow=0
if [ "${1:-}" = --slow ]; then slow=1; shift; fi
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
    for s in 16 17 18 19 20; do cases+=("seed${s}_rooms_world_stretched" "seed${s}_rooms_world_stretched_solve"); done
    for s in 16 17 18 19 20; do cases+=("seed${s}_outside_world_stretched_solve"); done
    for s in 16 17 18 19 20; do cases+=("seed${s}_outside_world_stretched"); done
fi
window=$build/bench/zelt_app_window_seeds_bench
suite=$build/tests/app/zelt_app_registration_global_slowtests
work=$(mktemp -d --suffix=.registration_window_seeds)
echo "window seeds: $build ($(git -C "$here" rev-parse --short HEAD 2>/dev/null)), cores $(taskset -pc $$ | sed 's/.*: //'), $(date -u +%H:%M) UTC"
for c in "${cases[@]}"; do
    echo "=== $c window $(date -u +%T) load $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$work/window.reg.log"
    # The driver's own deadline lies inside the limit, so that it still says which step it waited for.
    ZELT_TEST_LIMIT=1770 timeout --kill-after=30 1800 bash "$here/../tests/support/private_session.sh" "$window" \
        --benchmark_filter="^BM_WindowSeed/$c/" >> "$work/window.log" 2>> "$work/window.reg.log"
    grep "^| $c " "$work/window.log" || echo "  $c: no row through the window (see $work/window.log)"
    if ((slow)); then
        echo "=== $c slow test $(date -u +%T) load $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$work/slow.reg.log"
        "$suite" --gtest_also_run_disabled_tests \
            --gtest_filter="DISABLED_WindowSeeds/GlobalSeeds.NoStationCalledSolvedIsWrong/$c" >> "$work/slow.log" 2>> "$work/slow.reg.log"
        grep "^| $c " "$work/slow.log" || echo "  $c: no row from the slow test"
    fi
done
echo "logs: $work (window.log, window.reg.log$( ((slow)) && echo ", slow.log, slow.reg.log"))"
python3 "$here/registration_window_seeds.py" "$work/window.log" $( ((slow)) && echo "$work/slow.log")
