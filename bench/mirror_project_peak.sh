#!/bin/bash
# The peak memory of zelt_app opening the mirror project of zelt_app_mesh_memory_bench (a cube under 19 mirrors,
# saved before its result is made): the program opens it from its command line and its modifier pump makes the
# 3.1 M-face result. The figure is the process's high-water mark (VmHWM) once the project has landed and its
# resident memory has stayed within 8 MiB for 20 s. Needs a display and the automation socket folder to itself:
# run it inside tests/support/private_session.sh (perf_ratios.sh does).
#   bench/mirror_project_peak.sh BUILD_DIR WORK_DIR
set -euo pipefail

build=$(realpath "$1") work=$2
mkdir -p "$work"
project=$work/mirror19.zelta
rm -f "$project"
ZELT_MESH_MEMORY_PROJECT=$project "$build/bench/zelt_app_mesh_memory_bench" --benchmark_filter='BM_MirrorStackMemory/mirrors:19/' > /dev/null 2>&1
[ -s "$project" ] || { echo "the mirror project was not written" >&2; exit 1; }

rm -rf "$work/zs" && mkdir -p "$work/zs"
ZELT_SETTINGS_DIR=$work/zs "$build/src/app/zelt_app" "$project" 2> "$work/z.err" > /dev/null &
pid=$!
for ((w = 0; w < 60000; ++w)); do
    grep -qF ": landed," "$work/z.err" 2> /dev/null && break
    kill -0 "$pid" 2> /dev/null || { echo "zelt_app ended before the project landed:" >&2; cat "$work/z.err" >&2; exit 1; }
    sleep 0.01
done
last=0 still=0 top=0
for ((w = 0; w < 2400 && still < 40; ++w)); do
    rss=$(awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$pid/status")
    if ((top > 1000 && rss - last < 8 && last - rss < 8)); then still=$((still + 1)); else still=0; fi
    ((rss > top)) && top=$rss
    last=$rss
    sleep 0.5
done
echo "mirror project opened and made: peak $(awk '/^VmHWM:/ {print int($2 / 1024)}' "/proc/$pid/status") MiB, resident $(awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$pid/status") MiB"
# A program still making frames over the result may take long to close: it is stopped outright after 10 s.
kill "$pid" 2> /dev/null || true
for ((w = 0; w < 100; ++w)); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
kill -9 "$pid" 2> /dev/null || true
wait "$pid" 2> /dev/null || true
