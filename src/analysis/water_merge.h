#pragma once
// Shore merging: a water detection sees only part of the world (the full-detail region, an in-memory run's
// grid, one piece of a whole-cloud run). Its shore replaces the shore drawn before inside that area, keeps the
// old shore outside it and joins new lines to old ones where they meet at the area's edge, so that each run
// extends one connected shore.
#include "analysis/water_params.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zelt {

// One straight piece of shore in world coordinates.
struct WaterSegment {
    std::array<double, 3> a{0, 0, 0}, b{0, 0, 0};
    float confidence = 1;        // -2 for a line drawn before
    std::int64_t oldIndex = -1;  // the drawn line it stands for or came from; -1 for none
    bool drawn = false;          // an existing line of the drawing, left unchanged
};

struct ShoreMerge {
    std::vector<std::size_t> removed;  // old segments to drop, each once
    std::vector<std::array<std::array<double, 3>, 2>> added;
    std::vector<float> addedConfidence;  // -2 for a kept part of an old segment
    std::vector<std::int64_t> addedFrom; // the old segment it is part of, or -1 for new shore
    std::uint64_t replaced = 0, trimmed = 0, joined = 0, looseNew = 0;
};

namespace water {

// The key two line ends share when they lie in the same millimetre of plan (z plays no part). Each coordinate
// is rounded to 64 bits and its low 32 bits kept, so that survey coordinates of millions of metres fit.
std::uint64_t endKey(double x, double y);

// The merge of a detection's result (relative to origin) with the old segments (world), over the area seen.
void mergeShoreLines(const std::vector<std::array<std::array<double, 3>, 2>>& oldSegments, const Result& result,
                     const std::array<double, 3>& origin, const std::array<double, 2>& areaMin,
                     const std::array<double, 2>& areaMax, ShoreMerge& out);
// The segment list the old segments were copied from, rebuilt in place by the merge.
void applyShoreMerge(std::vector<WaterSegment>& segments, const ShoreMerge& merge);

// The ends of a segment list as the merge takes them.
std::vector<std::array<std::array<double, 3>, 2>> segmentEnds(const std::vector<WaterSegment>& segments);

}  // namespace water
}  // namespace zelt
