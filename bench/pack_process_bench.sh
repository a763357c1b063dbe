#!/bin/bash
# Whole-process pack write and read beside the zstd command line on the same bytes, alternating the two
# in each run so that a busy machine slows both alike: wall seconds, CPU percent and peak memory.
#   bench/pack_process_bench.sh BUILD_DIR OCTREE_FOLDER [RUNS]
set -euo pipefail
build=$1
folder=$(realpath "$2")
runs=${3:-3}
tool=$build/tests/tools/zelt_packtool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$folder")
files=("$folder"/*)

measure() {  # label, command...
    local label=$1
    shift
    sync
    /usr/bin/time -f "$label %e s wall, %P CPU, %M KB peak" "$@" > /dev/null 2>> "$work/times"
    tail -1 "$work/times"
}

for ((i = 1; i <= runs; ++i)); do
    rm -rf "$work/p.zelta" "$work/z" "$work/un" "$work/zd"
    mkdir -p "$work/z" "$work/zd"
    measure "write zelt" "$tool" pack "$folder" "$work/p.zelta"
    measure "write zstd" zstd -q -3 -T0 -f "${files[@]}" --output-dir-flat "$work/z"
    measure "read  zelt" "$tool" unpack "$work/p.zelta" "$name" "$work/un"
    measure "read  zstd" zstd -q -d -T0 -f "$work"/z/*.zst --output-dir-flat "$work/zd"
done
echo "pack $(stat -c %s "$work/p.zelta") bytes, zstd $(du -cb "$work"/z/*.zst | tail -1 | cut -f1) bytes," \
     "raw $(du -cb "${files[@]}" | tail -1 | cut -f1) bytes"
