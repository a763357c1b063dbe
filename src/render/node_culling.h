#pragma once
// Which points of a cloud's vertex buffer a frame draws: nodes outside the view frustum and nodes too small on
// screen are dropped, and the surviving point ranges are merged where they touch and have similar density.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace zelt {

struct LoadedNode;

struct DrawRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    float spacing = 0;  // geometric mean of the merged nodes' spacings in cloud units; 0 when unknown
};

struct CullContext {
    bool lodCulling = true;
    float lodDetail = 1.0f;
    glm::mat4 viewProjection{1.0f};
    glm::vec3 eye{0.0f};             // render space
    glm::mat4 projection{1.0f};
    float viewportHeight = 1.0f;
    float orthoEquivalentDistance = 0.0f;  // 0 in perspective
    bool capture = false;            // captures and orthophoto tiles draw every node in the frustum
    std::uint64_t pointBudget = 0;   // the most points drawn, whole levels coarsest first; 0 for no limit
};

// Points drawn per projected-spacing bucket (< 0.25, < 0.5, < 1, < 2, < 4, more pixels).
using SpacingHistogram = std::array<std::uint64_t, 6>;

// What a point budget left out of a frame (counted only while there is a budget; levels count whole, uploaded or
// not).
struct BudgetOutcome {
    std::uint64_t withNextLevel = 0;  // the points of the kept levels and the first level left out; 0 when none was
    std::uint64_t inView = 0;         // the points of every level the frame would draw without the budget
};

// `drawable` is how many points of the buffer hold data (uploaded so far).
std::vector<DrawRange> cullCloudNodes(const CullContext& ctx, const std::vector<LoadedNode>& nodes,
                                      std::uint32_t drawable, const glm::mat4& model, SpacingHistogram* histogram,
                                      BudgetOutcome* outcome = nullptr);

bool rangeMergeable(float runSmallest, float runLargest, float nodeSpacing, float ratio);
float geometricMean(float a, float b);

// ZELTA_LOD_PXFLOOR, read once: a missing value or one that is not >= 0 gives 1.0; text that does not parse
// reads as 0 (the spacing test off).
float lodPixelFloor();
float parsePixelFloor(const char* text);

}  // namespace zelt
