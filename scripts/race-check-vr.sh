#!/usr/bin/env bash
# Runs the VR session against the desktop under ThreadSanitizer: builds the VR tests and the meshes' tests with
# -fsanitize=thread into a tree of their own (build-race-vr/, or $ZELT_RACE_BUILD_DIR), then runs the tests in
# which the two threads share state: the desktop editing the cloud's points while the session reads them (a
# running simulated-headset session with the desktop deleting, undoing and selecting points; the re-upload
# plans; the grid queries), the running session's tools, and the mesh edit mode's channel between the desktop
# and the session (a writer thread standing in for the headset, and a pull by the simulated hand), and the mesh
# operator runner, kept, put back and taken back, against a headset thread editing the drawing's lines. Fails when a
# test fails or ThreadSanitizer reports anything. The graphics driver (lavapipe) is not instrumented and syncs its
# own threads with futexes ThreadSanitizer cannot see: reports whose every frame of ours is absent are the
# driver's and are suppressed by module (scripts/race-check-vr.supp); nothing of ours is. The instrumented build
# takes a long while, so the usual test run (scripts/test.sh) leaves this out.
# Usage: scripts/race-check-vr.sh
#   ZELT_JOBS: compile jobs (3 unless told).
#   ZELT_RACE_BUILD_DIR: the build tree (build-race-vr/ in the source tree unless told). A tree configured
#   before keeps its settings.
#   ZELT_RACE_FILTER, ZELT_RACE_MESH_FILTER: the VR tests and the meshes' tests to run (the ones above unless
#   told; an empty one runs none of that program).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/race-check-common.sh"
build="${ZELT_RACE_BUILD_DIR:-$here/build-race-vr}"
race_configure "$build"
cmake --build "$build" --parallel "${ZELT_JOBS:-3}" --target zelt_vr_tests zelt_app_meshes_tests

race_start "$build"
suppressions="$here/scripts/race-check-vr.supp"
race_run "$build/tests/vr/zelt_vr_tests" "${ZELT_RACE_FILTER-VrRenderProbeEdits.*:Device.*:VrGridQuery.*:VrSessionTools.*}" "$suppressions"
race_run "$build/tests/app/zelt_app_meshes_tests" "${ZELT_RACE_MESH_FILTER-MeshVrEdit.*:MeshVrSession.*:MeshRunner.*}" "$suppressions"
race_finish
