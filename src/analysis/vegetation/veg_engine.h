#pragma once
// Low, medium and high vegetation (classes 3, 4, 5) by the height of the plant each point belongs to, not by the
// point's own height: a tree is high down to its lowest branches, a bush medium all through. The cloud is walked
// in square blocks read with a margin through a reader, so a cloud loaded in part can be classified from disk
// one block at a time. Nothing of the program (clouds, layers, the drawing) is known here.
#include "cloud/octree/octree_format.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelt {

namespace veg {

// Shared with the UI thread: it reads the counters at any time and sets cancel.
struct Progress {
    std::atomic<bool> cancel{false};
    std::atomic<std::int32_t> done{0}, total{0};  // blocks
    std::atomic<std::uint64_t> pointsRead{0};
};

}  // namespace veg

struct VegSettings {
    float lowMax = 1.0f;      // a plant lower than this is low vegetation (3)
    float medMax = 3.0f;      // lower than this and not low: medium (4); taller: high (5); raised to lowMax
    float topCell = 0.5f;     // cell of the top surface (at least 0.05)
    float groundCell = 1.0f;  // cell of the ground grid (at least 0.1)
    float carry = 30.0f;      // how far the ground is carried in from the Ground points
    float climbRise = 1.0f;   // largest rise from one top cell to the next while climbing to a plant's top
    float layerGap = 1.0f;    // a vertical gap wider than this in one top cell starts a lower plant
    std::uint8_t groundClass = 2;
    std::array<std::uint8_t, 256> vegClass = [] {
        std::array<std::uint8_t, 256> v{};
        v[3] = v[4] = v[5] = 1;
        return v;
    }();
};

struct VegResult {
    // For the new classes 3, 4, 5: the ids to put into that class (ascending) and each one's class before.
    std::array<std::vector<std::uint64_t>, 3> ids;
    std::array<std::vector<std::uint8_t>, 3> oldClasses;
    std::uint64_t total = 0;      // vegetation points looked at
    std::uint64_t unchanged = 0;  // of those, points whose class stays
    std::uint64_t noGround = 0;   // of those, left as they were: no ground found near them
    std::uint64_t low = 0, medium = 0, high = 0;  // classes after the run (unchanged points included)
    bool cancelled = false;
};

// Every point in the plan box (x and y of min and max), with its class and its id (below 2^56); false with a
// sentence when the cloud cannot be read.
using VegReader = std::function<bool(const double* min, const double* max, std::vector<OctPoint>* points,
                                     std::vector<std::uint8_t>* classes, std::vector<std::uint64_t>* ids,
                                     std::string* error)>;
// False for a block that holds no point (it is skipped and not counted).
using VegBlockFilter = std::function<bool(const double* min, const double* max)>;

// Classifies the area from min to max (x, y) in blocks of blockSize (at least 10 m), each read with the margin
// round it. True when every block was done or the run was cancelled (result.cancelled, no change lists); false
// with the reader's sentence, or "the cloud's classes could not be read" when a block's lists differ in length.
bool vegClassify(const double* min, const double* max, double blockSize, double margin, const VegReader& reader,
                 const VegBlockFilter& filter, const VegSettings& settings, VegResult& result,
                 veg::Progress* progress, std::string* error);

// One batch: newClasses = classes with the vegetation points given their plant's class; noGround (when given)
// 1 for each vegetation point without ground near it (it keeps its class). A NaN x marks a deleted point.
void vegHeightClasses(const OctPoint* points, const std::uint8_t* classes, std::size_t count,
                      const VegSettings& settings, std::vector<std::uint8_t>& newClasses,
                      std::vector<std::uint8_t>* noGround);

}  // namespace zelt
