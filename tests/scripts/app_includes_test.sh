#!/usr/bin/env bash
# The part-graph check on small trees of parts: what it refuses (a cycle of part headers, App's header including a
# part, a header another part includes reaching Eigen or Vulkan, a file including a part of a higher wing or a part
# above its own in its wing unless the list kept for them names it, a listed include that is gone, a part in no
# wing, an include of the program's own headers written relative or in angle brackets, a work part's file including
# the view record's header) and what it lets pass (a unit including a part below its own in its wing, a heavy header
# kept inside its own part, a higher wing's unit including a lower one, the view record's header in the chrome).
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree of two work parts, clouds and the project above it, and the chrome's panels, beside App's header and a
# library header that reaches Eigen.
tree() {
  rm -rf "$work/src" "$work/scripts"
  mkdir -p "$work/src/app/clouds" "$work/src/app/project" "$work/src/app/panels" "$work/src/lib" "$work/scripts"
  printf '#pragma once\n' >"$work/src/app/panels/host.h"
  printf '#pragma once\nclass App;\n' >"$work/src/app/app.h"
  printf '#pragma once\n' >"$work/src/app/clouds/part.h"
  printf '#pragma once\n' >"$work/src/app/project/part.h"
  printf '#include "app/app.h"\n' >"$work/src/app/clouds/part.cpp"
  printf '#include "app/app.h"\n#include "app/clouds/part.h"\n' >"$work/src/app/project/part.cpp"
  printf '#pragma once\n#include <Eigen/Core>\n' >"$work/src/lib/solver.h"
}

# case: what the case changes in the tree | 0 (passes) or 1 (refused) | a line the refusal prints
cases=(
  ":|0|"
  "printf '#include \"app/clouds/part.h\"\n' >>\"\$work/src/app/app.h\"|1|app/app.h includes the part header app/clouds/part.h"
  "printf '#include \"app/project/part.h\"\n' >>\"\$work/src/app/clouds/part.h\"; printf '#include \"app/clouds/part.h\"\n' >>\"\$work/src/app/project/part.h\"|1|The parts clouds, project include one another"
  "printf '#include \"lib/solver.h\"\n' >>\"\$work/src/app/clouds/part.h\"|1|app/clouds/part.h (included by other parts) reaches lib/solver.h -> Eigen/Core"
  "printf '#include <vulkan/vulkan.h>\n' >\"\$work/src/app/clouds/device.h\"; printf '#include \"app/clouds/device.h\"\n' >>\"\$work/src/app/clouds/part.h\"|1|app/clouds/part.h (included by other parts) reaches app/clouds/device.h -> vulkan/vulkan.h"
  "printf '#pragma once\n#include \"lib/solver.h\"\n' >\"\$work/src/app/project/solve.h\"; printf '#include \"app/project/solve.h\"\n' >>\"\$work/src/app/project/part.cpp\"|0|"
  "printf '#include \"app/panels/host.h\"\n' >>\"\$work/src/app/clouds/part.cpp\"|1|app/clouds/part.cpp includes app/panels/host.h: the chrome wing stands above the work wing"
  "printf '#include \"app/panels/host.h\"\n' >>\"\$work/src/app/clouds/part.cpp\"; printf 'clouds/part.cpp -> panels/host.h\n' >\"\$work/scripts/app-includes-upward.txt\"|0|"
  "printf '# kept from before\nclouds/part.cpp -> panels/host.h\n' >\"\$work/scripts/app-includes-upward.txt\"|1|app/clouds/part.cpp -> app/panels/host.h is listed but no longer runs up"
  "printf '#include \"app/clouds/part.h\"\n' >\"\$work/src/app/panels/host.cpp\"|0|"
  "printf '#include \"../panels/host.h\"\n' >>\"\$work/src/app/clouds/part.cpp\"|1|app/clouds/part.cpp includes \"../panels/host.h\", a relative include: write it \"app/panels/host.h\""
  "printf '#pragma once\n' >\"\$work/src/app/clouds/near.h\"; printf '#include \"near.h\"\n' >>\"\$work/src/app/clouds/part.cpp\"|1|app/clouds/part.cpp includes \"near.h\", a relative include: write it \"app/clouds/near.h\""
  "printf '#include <app/panels/host.h>\n' >>\"\$work/src/app/clouds/part.cpp\"|1|app/clouds/part.cpp includes <app/panels/host.h>: write it \"app/panels/host.h\""
  "printf '#include \"app/project/part.h\"\n' >>\"\$work/src/app/clouds/part.cpp\"|1|app/clouds/part.cpp includes app/project/part.h: project stands above clouds in the work wing"
  "printf '#include \"app/project/part.h\"\n' >>\"\$work/src/app/clouds/part.cpp\"; printf 'clouds/part.cpp -> project/part.h\n' >\"\$work/scripts/app-includes-against-order.txt\"|0|"
  "printf 'clouds/part.cpp -> project/part.h\n' >\"\$work/scripts/app-includes-against-order.txt\"|1|app/clouds/part.cpp -> app/project/part.h is listed but no longer runs against the order of its wing"
  "mkdir -p \"\$work/src/app/attic\"; printf '#include \"app/clouds/part.h\"\n' >\"\$work/src/app/attic/old.cpp\"|1|app/attic/ stands in no wing"
  "printf '#include \"render/desktop_view.h\"\n' >>\"\$work/src/app/project/part.cpp\"|1|app/project/part.cpp includes render/desktop_view.h: a work part reaches the picture through the document face"
  "printf '#include \"render/desktop_view.h\"\n' >>\"\$work/src/app/panels/host.cpp\"|0|"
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
