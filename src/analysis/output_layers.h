#pragma once
// The fixed layers the detection tools draw on: their names, the colour each gets when a tool creates it, and
// the status lines of the tools that refuse to draw on a locked one.
#include <array>
#include <cstdint>
#include <string>

namespace zelt {

using Rgba = std::array<std::uint8_t, 4>;

struct OutputLayer {
    std::string name;
    Rgba colour;
};

inline const char* const kRoadsInputLayer = "ROADS_INPUT";  // drawn by the user, never created by a tool
inline const char* const kHeightLayer = "HEIGHT";           // the height grid cloud's layer, never created by a tool
inline const char* const kBoundaryLayer = "HEIGHT";         // the closed lines bounding the terrain tools

inline const OutputLayer kRoadsOutput{"ROADS", {255, 255, 255, 255}};
inline const OutputLayer kContoursOutput{"CONTOURS", {160, 180, 200, 255}};
inline const OutputLayer kContoursMajorOutput{"CONTOURS_MAJOR", {255, 200, 80, 255}};
inline const OutputLayer kWaterOutput{"WATER", {60, 150, 255, 255}};
inline const OutputLayer kBuildingsOutput{"BUILDINGS", {235, 120, 80, 255}};
inline const OutputLayer kBuildingsRoofOutput{"BUILDINGS_ROOF", {255, 190, 90, 255}};
inline const OutputLayer kBuildings3dOutput{"BUILDINGS_3D", {226, 216, 196, 255}};
inline const OutputLayer kBuildings3dRoofOutput{"BUILDINGS_3D_ROOF", {205, 104, 74, 255}};
// The clouds the scan clean-up splits off.
inline const OutputLayer kMovingObjectsOutput{"MOVING_OBJECTS", {255, 90, 200, 255}};
inline const OutputLayer kFoliageOutput{"FOLIAGE", {80, 200, 80, 255}};

// "WATER_%.2f" of the level in metres, cut to 31 characters; a level that rounds to zero from below is 0.00.
OutputLayer waterLevelOutput(double level);

// What the finishers that refuse a locked first layer write to the status line instead of drawing.
inline const char* const kWaterLockedText =
    "Detect water: the WATER layer is locked -- unlock it so the shore can be drawn (and merged) there";
inline const char* const kRoadsLockedText =
    "Detect roads: the ROADS layer is locked -- unlock it so the roads can be drawn there";
inline const char* const kBuildingsLockedText =
    "Buildings: the BUILDINGS layer is locked -- unlock it so the footprints can be drawn there";
std::string waterLevelLockedText(const std::string& layerName);

// A cloud is the height grid when its layer is named exactly so.
inline bool isHeightGridLayer(const std::string& layerName) { return layerName == kHeightLayer; }

}  // namespace zelt
