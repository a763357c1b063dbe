// The clouds' sample: the shown cloud points in a box, where the view draws them (each slot's pose applied),
// kept and handed out again while a request lies inside the box it was made for and the clouds are unchanged.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/clouds/cloud_sampler.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "model/cloud_sample.h"
#include "app/common/view_maths.h"
#include "render/view_display.h"

namespace zelt {
namespace {

void combine(std::uint64_t& h, std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }

std::uint64_t fixed(double v) { return std::uint64_t(std::llround(v * 1e7)); }

// Every k-th position in the box stays when there are more than this.
constexpr std::size_t kMostPoints = 4000000;

// The box a request for lo..hi samples: grown so that nearby requests are served by the same sample.
void grownBox(const glm::dvec3& lo, const glm::dvec3& hi, glm::dvec3& boxLo, glm::dvec3& boxHi)
{
    const glm::dvec3 margin = (hi - lo) * 0.25 + 0.5;
    boxLo = lo - margin;
    boxHi = hi + margin;
}

// The sample's cell: about two points' spacing were `points` spread through the box, 2 cm .. 50 cm.
double sampleCellSize(const glm::dvec3& boxLo, const glm::dvec3& boxHi, std::size_t points)
{
    const glm::dvec3 extent = glm::max(boxHi - boxLo, glm::dvec3(0.001));
    const double volume = extent.x * extent.y * extent.z;
    return std::clamp(2.0 * std::cbrt(volume / double(std::max<std::size_t>(points, 1))), 0.02, 0.5);
}

}  // namespace

CloudSampler::CloudSampler(App& app) : app_(app) {}

bool CloudSampler::cloudSampled(int index)
{
    const CloudSlot& slot = app_.cloudList.clouds[std::size_t(index)];
    if (!slot.octree) return false;
    const bool shown =
        index == app_.cloudList.selectedCloud ? app_.document.picture.cloudDisplay().shown : slot.style.visible;
    return shown && app_.cloudList.layerVisibleOf(slot.layer);
}

std::uint64_t CloudSampler::cloudStateHash()
{
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (std::size_t i = 0; i < app_.cloudList.clouds.size(); ++i) {
        if (!cloudSampled(int(i))) {
            combine(h, 0);
            continue;
        }
        const CloudSlot& slot = app_.cloudList.clouds[i];
        combine(h, slot.id);
        combine(h, slot.octree->points.size());
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row) combine(h, fixed(slot.pose[std::size_t(column * 4 + row)]));
        for (double v : slot.octree->cloudMin) combine(h, fixed(v));
    }
    return h;
}

std::shared_ptr<const gen::CloudSample> CloudSampler::sampleCloud(const glm::dvec3& lo, const glm::dvec3& hi)
{
    gen::CloudSampleInput in = cloudSampleInput(lo, hi);
    if (in.kept) return in.kept;
    auto sample = std::make_shared<gen::CloudSample>();
    sample->build(in.positions, in.cellSize);
    in.positions = {};
    keepCloudSample(sample, in);
    return sample;
}

void CloudSampler::keepCloudSample(std::shared_ptr<const gen::CloudSample> sample, const gen::CloudSampleInput& madeFrom)
{
    KeptCloudSample& kept = keptCloudSample;
    kept.sample = std::move(sample);
    kept.lo = madeFrom.lo;
    kept.hi = madeFrom.hi;
    kept.hash = madeFrom.hash;
}

gen::CloudSampleInput CloudSampler::cloudSampleInput(const glm::dvec3& lo, const glm::dvec3& hi)
{
    gen::CloudSampleInput in;
    in.hash = cloudStateHash();
    const KeptCloudSample& kept = keptCloudSample;
    if (kept.sample && kept.hash == in.hash && glm::all(glm::lessThanEqual(kept.lo, lo)) &&
        glm::all(glm::lessThanEqual(hi, kept.hi))) {
        in.kept = kept.sample;
        return in;
    }
    glm::dvec3 boxLo, boxHi;
    grownBox(lo, hi, boxLo, boxHi);
    // Every k-th position in the box stays when there are more than kMostPoints. Where the shown clouds hold
    // more points than that, the box's positions are counted first, so that only those that stay are held: a
    // box round everything otherwise holds every loaded point at once.
    const auto eachInBox = [&](const auto& take) {
        for (std::size_t i = 0; i < app_.cloudList.clouds.size(); ++i) {
            if (!cloudSampled(int(i))) continue;
            const CloudSlot& slot = app_.cloudList.clouds[i];
            for (const OctPoint& p : slot.octree->points) {
                if (!std::isfinite(p.x)) continue;  // deleted, filtered and hidden points
                const glm::dvec3 world = slotPointToWorld(slot.pose, slot.octree.get(), glm::dvec3(p.x, p.y, p.z));
                if (glm::all(glm::lessThanEqual(boxLo, world)) && glm::all(glm::lessThanEqual(world, boxHi))) take(world);
            }
        }
    };
    std::size_t shownPoints = 0;
    for (std::size_t i = 0; i < app_.cloudList.clouds.size(); ++i)
        if (cloudSampled(int(i))) shownPoints += app_.cloudList.clouds[i].octree->points.size();
    std::size_t k = 1;
    std::vector<glm::dvec3>& positions = in.positions;
    if (shownPoints > kMostPoints) {
        std::size_t inBox = 0;
        eachInBox([&](const glm::dvec3&) { ++inBox; });
        if (inBox > kMostPoints) k = inBox / kMostPoints + 1;
        positions.reserve((inBox + k - 1) / k);
    }
    std::size_t index = 0;
    eachInBox([&](const glm::dvec3& world) {
        if (index++ % k == 0) positions.push_back(world);
    });
    in.cellSize = sampleCellSize(boxLo, boxHi, positions.size());
    in.lo = boxLo;
    in.hi = boxHi;
    return in;
}

gen::CloudSampleOutline CloudSampler::outlineCloud(const glm::dvec3& lo, const glm::dvec3& hi)
{
    glm::dvec3 boxLo, boxHi;
    grownBox(lo, hi, boxLo, boxHi);
    // The box of each shown cloud's loaded points where the view draws them, cut to the sampled box; the
    // points counted as though all of them lay in it.
    gen::CloudSampleOutline outline;
    outline.lo = glm::dvec3(1e300);
    outline.hi = glm::dvec3(-1e300);
    std::size_t shownPoints = 0;
    for (std::size_t i = 0; i < app_.cloudList.clouds.size(); ++i) {
        if (!cloudSampled(int(i))) continue;
        const CloudSlot& slot = app_.cloudList.clouds[i];
        const LoadedOctree& cloud = *slot.octree;
        if (cloud.points.empty()) continue;
        glm::dvec3 cloudLo(1e300), cloudHi(-1e300);
        for (int c = 0; c < 8; ++c) {
            const glm::dvec3 corner((c & 1) ? cloud.boundsMax[0] : cloud.boundsMin[0],
                                    (c & 2) ? cloud.boundsMax[1] : cloud.boundsMin[1],
                                    (c & 4) ? cloud.boundsMax[2] : cloud.boundsMin[2]);
            const glm::dvec3 world = slotPointToWorld(slot.pose, &cloud, corner);
            cloudLo = glm::min(cloudLo, world);
            cloudHi = glm::max(cloudHi, world);
        }
        cloudLo = glm::max(cloudLo, boxLo);
        cloudHi = glm::min(cloudHi, boxHi);
        if (!glm::all(glm::lessThanEqual(cloudLo, cloudHi))) continue;
        outline.lo = glm::min(outline.lo, cloudLo);
        outline.hi = glm::max(outline.hi, cloudHi);
        outline.empty = false;
        shownPoints += cloud.points.size();
    }
    if (outline.empty) return {};
    outline.cellSize = sampleCellSize(boxLo, boxHi, std::min(shownPoints, kMostPoints));
    return outline;
}

}  // namespace zelt
