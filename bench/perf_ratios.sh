#!/bin/bash
# The performance figures measured side by side with the tool a user would pick instead, on one machine in one
# run: each pair alternates in every repetition, so a busy machine slows both alike; medians of RUNS, with the
# load average before and after. Scratch files go to $TMPDIR (a RAM disk keeps the disk out of the figures).
#   bench/perf_ratios.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tmp=${TMPDIR:-/tmp}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
wall() {  # command... -> wall seconds on stdout
    /usr/bin/time -f "%e" -o "$work/t" "$@" > /dev/null 2>> "$work/log"
    cat "$work/t"
}

# The octree build of the cloud benchmark's 20 M-point LAS (made by it on first use), in memory and with the
# smallest budget, beside cat reading the same file from the page cache.
las=$tmp/zelt_cloud_bench_20m.las
[ -f "$las" ] || "$build/bench/zelt_cloud_bench" --benchmark_filter=BM_LasRead --benchmark_min_time=0.01 > /dev/null
points=20000000
tool=$build/tests/tools/zelt_cloudtool
for ((i = 1; i <= runs; ++i)); do
    wall cat "$las" >> "$work/cat"
    wall "$tool" build "$las" "$work/mem.octree" >> "$work/mem"
    wall cat "$las" >> "$work/cat"
    wall "$tool" build "$las" "$work/spill.octree" --budget 268435456 >> "$work/spill"
done
cat_s=$(median < "$work/cat"); mem_s=$(median < "$work/mem"); spill_s=$(median < "$work/spill")
awk -v c="$cat_s" -v m="$mem_s" -v s="$spill_s" -v n="$points" 'BEGIN {
    printf "octree build in memory: %.2f s, %.1f M points/s (%.1fx cat %.2f s)\n", m, n / m / 1e6, m / c, c
    printf "octree build, 256 MB budget: %.2f s, %.1f M points/s (%.1fx cat)\n", s, n / s / 1e6, s / c }'

# Pack write and whole-pack read of that octree against zstd -3 -T0 and zstd -d on the same files.
files=("$work/mem.octree"/*)
tool=$build/tests/tools/zelt_packtool
for ((i = 1; i <= runs; ++i)); do
    rm -rf "$work/p.zelta" "$work/z" "$work/un" "$work/zd" && mkdir -p "$work/z" "$work/zd"
    wall "$tool" pack "$work/mem.octree" "$work/p.zelta" >> "$work/pw"
    wall zstd -q -3 -T0 -f "${files[@]}" --output-dir-flat "$work/z" >> "$work/zw"
    wall "$tool" unpack "$work/p.zelta" mem.octree "$work/un" >> "$work/pr"
    wall zstd -q -d -T0 -f "$work"/z/*.zst --output-dir-flat "$work/zd" >> "$work/zr"
done
pw=$(median < "$work/pw"); zw=$(median < "$work/zw"); pr=$(median < "$work/pr"); zr=$(median < "$work/zr")
awk -v a="$pw" -v b="$zw" -v c="$pr" -v d="$zr" 'BEGIN {
    printf "pack write %.2f s against zstd -3 -T0 %.2f s: %.2fx\n", a, b, a / b
    printf "pack read  %.2f s against zstd -d %.2f s: %.2fx\n", c, d, c / d }'
echo "pack $(stat -c %s "$work/p.zelta") bytes, zstd $(du -cb "$work"/z/*.zst | tail -1 | cut -f1) bytes"

# In-process pairs, their repetitions interleaved: the project save of a 20 M-point project against zstd on
# the same bytes, and the DXF read of a 200k-entity drawing against ezdxf.
interleaved() {  # program, filter
    "$build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions="$runs" \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true 2>/dev/null |
        grep -E "_median" || true
}
interleaved zelt_project_save_bench 'BM_SaveFresh|BM_ZstdCommandLine|BM_SaveInPlaceUnchanged|BM_SaveInPlaceJournal'
interleaved zelt_dxf_bench 'BM_DxfRead200k|BM_EzdxfRead200k'

# The window figures need a display: a private Xvfb and automation folder, as the window tests use.
if command -v xvfb-run > /dev/null; then
    mkdir -p /tmp/zelta-0 && chmod 700 /tmp/zelta-0
    unshare -m --propagation private bash -c 'mount -t tmpfs -o mode=0700 none /tmp/zelta-0 &&
        xvfb-run -a -s "-screen 0 1600x900x24" "$0/bench/zelt_app_idle_bench" 2>/dev/null | grep BM_ ;
        xvfb-run -a -s "-screen 0 1600x900x24" "$0/bench/zelt_cloud_bench" --benchmark_filter=BM_StartToFirstFrame 2>/dev/null | grep BM_' "$build" || true
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
