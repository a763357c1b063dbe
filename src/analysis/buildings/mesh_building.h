#pragma once
// A roof model into a building's closed mesh: its roof faces, step walls where two faces meet at different
// heights, outer walls from the roof's edge down to the ground round the building, and a floor.
#include "analysis/buildings/roof_records.h"

#include <cstdint>
#include <vector>

namespace zelt::buildings {

// Clears the mesh; true when it has faces and is closed (each directed edge once, its reverse once). The mesh
// holds whatever was built when it is false.
bool buildingToMesh(const RoofModel& model, double groundZ, BuildingMesh& mesh);

// Cuts a face with holes into hole-free rings (corner indices, counter-clockwise) by bridges from each hole's
// extreme corners; appends them. False when a hole cannot be bridged or a piece does not close.
bool splitFaceAtHoles(const std::vector<Point2>& corners, const std::vector<std::int32_t>& outer,
                      const std::vector<std::vector<std::int32_t>>& holes, std::vector<std::vector<std::int32_t>>& out);

// Accepts a model whose faces are proper, cover the expected area within 2 % (+ 0.05 m2) and whose trial mesh
// closes. The corners of a face too small and of crossing edges go to the problem list when one is given.
bool checkRoofModel(const RoofModel& model, double expectedArea, std::vector<std::int32_t>* problems = nullptr);

}  // namespace zelt::buildings
