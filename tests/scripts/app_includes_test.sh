#!/usr/bin/env bash
# The part-graph check on small trees of parts: what it refuses (a cycle of part headers, App's header including a
# part, a header another part includes reaching Eigen or Vulkan) and what it lets pass (units of two parts calling
# each other, a heavy header kept inside its own part).
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree of two parts, alpha and beta, beside App's header and a library header that reaches Eigen.
tree() {
  rm -rf "$work/src"
  mkdir -p "$work/src/app/alpha" "$work/src/app/beta" "$work/src/lib"
  printf '#pragma once\nclass App;\n' >"$work/src/app/app.h"
  printf '#pragma once\n' >"$work/src/app/alpha/part.h"
  printf '#pragma once\n' >"$work/src/app/beta/part.h"
  printf '#include "app/app.h"\n#include "app/beta/part.h"\n' >"$work/src/app/alpha/part.cpp"
  printf '#include "app/app.h"\n#include "app/alpha/part.h"\n' >"$work/src/app/beta/part.cpp"
  printf '#pragma once\n#include <Eigen/Core>\n' >"$work/src/lib/solver.h"
}

# case: what the case changes in the tree | 0 (passes) or 1 (refused) | a line the refusal prints
cases=(
  ":|0|"
  "printf '#include \"app/alpha/part.h\"\n' >>\"\$work/src/app/app.h\"|1|app/app.h includes the part header app/alpha/part.h"
  "printf '#include \"app/beta/part.h\"\n' >>\"\$work/src/app/alpha/part.h\"; printf '#include \"app/alpha/part.h\"\n' >>\"\$work/src/app/beta/part.h\"|1|The parts alpha, beta include one another"
  "printf '#include \"lib/solver.h\"\n' >>\"\$work/src/app/beta/part.h\"|1|app/beta/part.h (included by other parts) reaches lib/solver.h -> Eigen/Core"
  "printf '#include <vulkan/vulkan.h>\n' >\"\$work/src/app/beta/device.h\"; printf '#include \"app/beta/device.h\"\n' >>\"\$work/src/app/beta/part.h\"|1|app/beta/part.h (included by other parts) reaches app/beta/device.h -> vulkan/vulkan.h"
  "printf '#pragma once\n#include \"lib/solver.h\"\n' >\"\$work/src/app/beta/solve.h\"; printf '#include \"app/beta/solve.h\"\n' >>\"\$work/src/app/beta/part.cpp\"|0|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r change expected line <<<"$entry"
  tree
  eval "$change"
  set +e
  output="$(python3 "$check" "$work/src/app" 2>&1)"
  status=$?
  set -e
  if [ "$status" -ne "$expected" ]; then
    echo "FAILED: [$change] exited $status, expected $expected: $output"; failures=$((failures + 1))
  elif [ -n "$line" ] && ! grep -qF "$line" <<<"$output"; then
    echo "FAILED: [$change] did not say \"$line\": $output"; failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "part-graph check: all cases passed"
exit "$failures"
