/*
 * Turns a cloud's node list into a short list of vertex ranges to draw. cullCloudNodes derives the
 * frustum planes and pixel scales once, and the inPicture test then judges the nodes. With a point
 * budget a first pass counts points per level to find the deepest level that fits; the drawing
 * pass uses the same test, so both agree on what is in view. That pass walks the nodes in list
 * order and extends the open range while the next node starts where it ends and has a similar
 * spacing.
 */
#include "render/node_culling.h"

#include "cloud/loaded_octree.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zelt {
namespace {

glm::vec4 row(const glm::mat4& m, int i) { return {m[0][i], m[1][i], m[2][i], m[3][i]}; }

float distanceToCube(const glm::vec3& p, const float mn[3], float edge)
{
    float d2 = 0;
    for (int a = 0; a < 3; ++a) {
        const float lo = mn[a], hi = mn[a] + edge;
        const float v = p[a] < lo ? lo - p[a] : p[a] > hi ? p[a] - hi : 0.0f;
        d2 += v * v;
    }
    return std::sqrt(d2);
}

int bucketOf(float s)
{
    if (s < 0.25f) return 0;
    if (s < 0.5f) return 1;
    if (s < 1.0f) return 2;
    if (s < 2.0f) return 3;
    if (s < 4.0f) return 4;
    return 5;
}

}  // namespace

// Compares the node with both ends of the run, so spacing cannot drift by small steps: at ratio
// 1.25 a run from 0.10 to 0.12 refuses 0.09, since 0.12 / 0.09 is 1.33. A spacing of 0 never
// merges.
bool rangeMergeable(float runSmallest, float runLargest, float spacing, float ratio)
{
    return spacing > 0 && runSmallest > 0 && std::max(spacing, runLargest) / std::min(spacing, runSmallest) <= ratio;
}

float geometricMean(float a, float b) { return a > 0 && b > 0 ? std::sqrt(a * b) : 0.0f; }

float parsePixelFloor(const char* text)
{
    if (!text) return 1.0f;
    char buf[32] = {};
    std::strncpy(buf, text, sizeof buf - 1);
    float v = 0;
    const char* end = buf + std::strlen(buf);
    const char* start = buf;
    while (start < end && (*start == ' ' || *start == '\t')) ++start;
    // from_chars skips no blanks, hence the loop above, and stops at the first character that does
    // not fit: "2px" gives 2.
    auto r = std::from_chars(start, end, v);
    if (r.ec != std::errc()) return 0.0f;  // not a number: the spacing test is off
    return v >= 0 ? v : 1.0f;               // negative or NaN: the default
}

float lodPixelFloor()
{
    static const float floorValue = parsePixelFloor(std::getenv("ZELTA_LOD_PXFLOOR"));
    return floorValue;
}

std::vector<DrawRange> cullCloudNodes(const CullContext& ctx, const std::vector<LoadedNode>& nodes,
                                      std::uint32_t drawable, const glm::mat4& model, SpacingHistogram* histogram,
                                      BudgetOutcome* outcome)
{
    std::vector<DrawRange> out;
    if (outcome) *outcome = {};
    if (!ctx.lodCulling || nodes.empty()) {
        if (drawable > 0) out.push_back({0, drawable, 0});
        return out;
    }
    const glm::mat4 m = ctx.viewProjection * model;
    const glm::vec4 r0 = row(m, 0), r1 = row(m, 1), r2 = row(m, 2), r3 = row(m, 3);
    // The four sides and clip z >= 0; nothing is tested against z <= w. A cube is out when even
    // its corner furthest along a plane's normal is on the negative side.
    const glm::vec4 planes[5] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r2};
    // The smallest size-to-distance ratio kept. A node 10 wide at distance 50 (0.2) is dropped at
    // detail 1, where T is 0.25, and kept at detail 2, where it is 0.125.
    const float T = 0.25f / std::clamp(ctx.lodDetail, 0.2f, 4.0f);
    const float F = glm::length(glm::vec3(model[0]));
    // Pixels per unit, at distance 1 in perspective. With projection[1][1] = 2 and a height of
    // 1000 it is 1000, so a spacing of 0.01 at distance 20 covers 0.5 pixel.
    const float U = std::fabs(ctx.projection[1][1]) * ctx.viewportHeight / 2;
    const float pixelFloor = lodPixelFloor();
    // In the nodes' own frame, so perspective ratios need no model scale; F serves the
    // orthographic tests.
    const glm::vec3 localEye = glm::vec3(glm::inverse(model) * glm::vec4(ctx.eye, 1.0f));
    const float Y = ctx.orthoEquivalentDistance;

    // Whether the frame draws the node (its uploaded points); `d` gets its distance in perspective (0 inside it).
    auto inPicture = [&](const LoadedNode& n, float& d) {
        d = 0;
        for (const glm::vec4& p : planes) {
            const glm::vec3 c(p.x > 0 ? n.min[0] + n.size : n.min[0], p.y > 0 ? n.min[1] + n.size : n.min[1],
                              p.z > 0 ? n.min[2] + n.size : n.min[2]);
            if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < 0) return false;
        }
        // Level 0 and captures skip the size tests, so the coarsest nodes stay however far away
        // they are.
        if (n.level > 0 && !ctx.capture) {
            if (Y > 0) {
                if (T > F * n.size / Y) return false;
                if (n.spacing > 0 && pixelFloor > n.spacing * F * U) return false;
            } else {
                d = distanceToCube(localEye, n.min, n.size);
                if (d > 0) {
                    if (T > n.size / d) return false;
                    if (n.spacing > 0 && pixelFloor > n.spacing * U / d) return false;
                }
            }
        } else if (Y <= 0) {
            d = distanceToCube(localEye, n.min, n.size);
        }
        return true;
    };

    // A point budget keeps whole levels, coarsest first: the deepest level whose points, with those of every
    // coarser level, fit; the coarsest level with points is drawn even when it alone is over. A level counts
    // whole, uploaded or not, so that a level drawn while an upload runs stays drawn as the rest of it arrives.
    int deepest = 255;
    if (ctx.pointBudget > 0) {
        std::array<std::uint64_t, 256> perLevel{};
        for (const LoadedNode& n : nodes) {
            float d;
            if (inPicture(n, d)) perLevel[n.level] += n.count;
        }
        std::uint64_t total = 0, inView = 0, withNext = 0;
        int kept = -1;
        // With 100, 400 and 1600 points on levels 0 to 2 and a budget of 1000, levels 0 and 1 are
        // kept (500) and withNext becomes 2100. Being non-zero, it bars deeper levels while inView
        // goes on counting them.
        for (int level = 0; level < 256; ++level) {
            const std::uint64_t here = perLevel[std::size_t(level)];
            inView += here;
            if (here == 0 || withNext > 0) continue;
            if (kept >= 0 && total + here > ctx.pointBudget) {
                withNext = total + here;
                continue;
            }
            total += here;
            kept = level;
        }
        if (outcome) *outcome = {withNext, inView};
        deepest = std::max(kept, 0);
    }

    bool open = false;
    DrawRange run;
    float runSmall = 0, runLarge = 0;
    auto close = [&] {
        if (!open) return;
        run.spacing = geometricMean(runLarge, runSmall);
        out.push_back(run);
        open = false;
    };
    for (const LoadedNode& n : nodes) {
        if (n.level > deepest) continue;
        float d = 0;
        if (n.first >= drawable || !inPicture(n, d)) continue;
        // A node partly uploaded gives only that part; the test above keeps the subtraction from
        // wrapping.
        const std::uint32_t count = std::min(drawable - n.first, n.count);
        if (histogram) {
            // With the eye inside the node d is 0, and the large value puts its points in the last
            // bucket without a division by zero.
            const float s = Y > 0 ? F * n.spacing * U : (d > 0 ? n.spacing * U / d : 1e9f);
            (*histogram)[std::size_t(bucketOf(s))] += count;
        }
        if (open && run.first + run.count == n.first && rangeMergeable(runSmall, runLarge, n.spacing, 1.25f)) {
            run.count += count;
            runLarge = std::max(runLarge, n.spacing);
            runSmall = std::min(runSmall, n.spacing);
            continue;
        }
        close();
        open = true;
        run = {n.first, count, 0};
        runSmall = runLarge = n.spacing;
    }
    close();
    return out;
}

}  // namespace zelt
