#!/usr/bin/env bash
# Runs the registration part's workers under ThreadSanitizer: builds the registration part's tests with
# -fsanitize=thread into a tree of their own (build-race-reg/, or $ZELT_RACE_BUILD_DIR), then runs the tests in
# which the UI thread starts, polls, cancels and lands the background jobs while they run: the bundle refinement
# (V1, a cancelled V2, V3, multiway), the residual colouring, the alignment queue, the guided alignment jobs and
# the global search (one cancelled, one with a cloud closed while it runs). Fails when a test fails or
# ThreadSanitizer reports anything. The instrumented build takes a long while, so the usual test run
# (scripts/test.sh) leaves this out.
# Usage: scripts/race-check-registration.sh
#   ZELT_JOBS: compile jobs (3 unless told).
#   ZELT_RACE_BUILD_DIR: the build tree (build-race-reg/ in the source tree unless told). A tree configured
#   before keeps its settings.
#   ZELT_RACE_FILTER: the tests to run (the ones above unless told).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/race-check-common.sh"
build="${ZELT_RACE_BUILD_DIR:-$here/build-race-reg}"
race_configure "$build"
programs=(zelt_app_registration_refine_tests zelt_app_registration_window_tests zelt_app_registration_pair_tests
          zelt_app_registration_guided_tests zelt_app_registration_global_tests)
cmake --build "$build" --parallel "${ZELT_JOBS:-3}" --target "${programs[@]}"

race_start "$build"
for program in "${programs[@]}"; do
  race_run "$build/tests/app/$program" \
    "${ZELT_RACE_FILTER:-Refine.*:Residuals.*:Alignment.*:GuidedAlign.*:GlobalSearch.*}"
done
race_finish
