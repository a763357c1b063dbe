#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang into build-fuzz/ (or $ZELT_FUZZ_BUILD_DIR) and runs each
# for $ZELT_FUZZ_SECONDS (60) on its seeds; a harness that finds a crash stops the script with its report and
# the crashing input in the harness's folder. Usage: scripts/fuzz.sh [harness name ...] (default: all of them).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" --tests
build="${ZELT_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${ZELT_FUZZ_SECONDS:-60}"

# A fuzz tree holds only the harnesses and the libraries they link.
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELT_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "${ZELT_JOBS:-$(nproc)}"

# The LAZ harness damages the shared sample files when it finds them.
if [ -z "${ZELT_FIXTURES:-}" ]; then
  for dir in "$here/../shared/fixtures" "$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null)/../../shared/fixtures"; do
    if [ -d "$dir" ]; then export ZELT_FIXTURES="$(cd "$dir" && pwd)"; break; fi
  done
fi

if [ $# -gt 0 ]; then names=("$@"); else
  mapfile -t names < <(cd "$here/fuzz" && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
fi
for name in "${names[@]}"; do
  work="$build/fuzz/$name"
  corpus="$work/corpus"
  mkdir -p "$corpus"
  # Seeds: those a harness's own writer makes (fuzz/<name>_seeds.py); the others build their inputs from sound
  # files themselves and start from an empty corpus.
  if [ -f "$here/fuzz/${name}_seeds.py" ]; then python3 "$here/fuzz/${name}_seeds.py" "$corpus"; fi
  echo "[fuzz] $name: ${seconds} s"
  set +e
  (cd "$work" && "$build/fuzz/zelt_${name}_fuzz" "$corpus" -max_total_time="$seconds" -print_final_stats=1 \
     -artifact_prefix="$work/") >"$work/run.log" 2>&1
  status=$?
  set -e
  tail -n 25 "$work/run.log"
  if [ "$status" -ne 0 ]; then
    echo "[fuzz] $name failed (exit $status); its crashing input is in $work/" >&2
    exit "$status"
  fi
done
echo "[fuzz] every harness ran ${seconds} s without a fault"
