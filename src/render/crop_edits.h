#pragma once
// Crops of the current cloud: the points on one side of an outline drawn over a view are hidden (NaN) as one
// batch of the crop history, with the record that can hide them again later. The caller refreshes the GPU copy
// with the indices these return.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/point_edit_history.h"

namespace zelt {

struct CropEdge {
    float x0 = 0, y0 = 0;  // vertex i
    float y1 = 0;          // y of the previous vertex
    float slope = 0;       // (x of previous - x0) / (y1 - y0), 0 for a level edge
};

std::vector<CropEdge> buildCropEdges(std::span<const float> outline);

// Hides the points on the chosen side of the outline (view pixels) under the clip matrix (column by column);
// a point at or behind the eye counts as outside. Appends one batch when it hides something and then empties
// the redo side. Returns the number hidden.
std::uint64_t hideByCrop(std::span<OctPoint> points, PointEditHistory& history, const std::array<float, 16>& clip,
                         float viewWidth, float viewHeight, std::span<const float> outline, bool hideInside);

// The last crop taken back; returns the indices it restored (nothing without a crop).
std::vector<std::uint32_t> undoLastCrop(std::span<OctPoint> points, PointEditHistory& history);
// The last undone crop hidden again, without the points hidden meanwhile; returns the indices it hid.
std::vector<std::uint32_t> redoCrop(std::span<OctPoint> points, PointEditHistory& history);
// Every crop lifted; the redo side then replays them oldest first. False when there was nothing to lift.
bool clearCrops(std::span<OctPoint> points, PointEditHistory& history);

}  // namespace zelt
