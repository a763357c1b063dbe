// The scanner station a cloud without a station record is estimated at, and the cloud sample and pair-finder
// parameters the estimate shares with Find pairs; Find pairs' candidates among clouds where they stand.
#include "app/registration/station_estimate.h"

#include <cmath>
#include <memory>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "cloud/loaded_octree.h"
#include "registration/scanner_from_pattern.h"

namespace zelt {

// Returns x, y, z triples of evenly strided points, or an empty vector when the slot has no
// octree. The target must not be 0, as it divides the point count.
std::vector<float> sampleCloud(App& app, int index, std::size_t target)
{
    std::vector<float> xyz;
    const std::shared_ptr<LoadedOctree> octree = app.cloudList.clouds[std::size_t(index)].octree;
    if (!octree) return xyz;
    // Has to come before the point count is read, and the rehide after the last point is read, so
    // that the stride and the loop see the same points.
    std::vector<std::shared_ptr<LoadedOctree>> held = app.cloudList.collectHiddenPointClouds(octree);
    const std::size_t n = octree->points.size();
    // Whole division, so the target is a guide and not a cap: 1,000,000 points at a target of
    // 400,000 give a stride of 2 and 500,000 points, while 700,000 points give a stride of 1 and
    // are all kept.
    std::size_t s = n / target;
    if (s < 2) s = 1;
    xyz.reserve(3 * (n / s + 1));
    for (std::size_t i = 0; i < n; i += s) {
        const OctPoint& p = octree->points[i];
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    }
    app.cloudList.rehideFilteredPoints(held);
    return xyz;
}

ScoreParams pairFinderParams(const RegSettings& settings)
{
    ScoreParams sp;
    // 0.05 is the floor: a setting of 0.02 becomes 0.05, one of 0.1 stays.
    sp.voxel = settings.overlapVoxel > 0.05f ? settings.overlapVoxel : 0.05;
    sp.minOverlap = settings.minOverlap;
    sp.radius = settings.maxStationDistance;
    sp.maxPairsPerCloud = settings.partnersPerCloud;
    sp.radiusFactor = 2.5;
    sp.minPairsPerCloud = 2;
    return sp;
}

std::vector<int> batchCloudSlots(const RegistrationPart& part)
{
    const CloudList& list = part.app.cloudList;
    std::vector<int> slots;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (slot.octree && !slot.octree->points.empty() && part.picked(slot.id)) slots.push_back(int(i));
    }
    return slots;
}

// Appends to both vectors in step, so samples[i] belongs to slots[i] only if the caller's vectors
// start out equally long.
void batchCloudSamples(RegistrationPart& part, std::vector<int>& slots, std::vector<std::vector<float>>& samples)
{
    for (int i : batchCloudSlots(part)) {
        slots.push_back(i);
        samples.push_back(sampleCloud(part.app, i, kPairFinderSample));
    }
}

// Gives one group per slot, in the order of the slots. Only kinds above 0 count: kinds 2, 0, 1
// become groups 2, -1, 1.
std::vector<std::int32_t> scanKindGroups(const RegistrationPart& part, const std::vector<int>& slots)
{
    std::vector<std::int32_t> groups(slots.size(), -1);
    for (std::size_t b = 0; b < slots.size(); ++b)
        if (const std::int32_t k = part.scanKindOf(part.app.cloudList.clouds[std::size_t(slots[b])].id); k > 0) groups[b] = k;
    return groups;
}

std::vector<ScoredPair> pairCandidates(const RegSettings& settings, const std::vector<std::vector<float>>& samples,
                                       const std::vector<std::int32_t>& groups, std::vector<StationEstimate>* floorStations)
{
    // These entries point into samples without copying, and the count is in points: 600,000 floats
    // are 200,000 points. The samples, like the groups, must stay unchanged until scorePairs
    // returns.
    std::vector<ScoreCloud> clouds(samples.size());
    for (std::size_t b = 0; b < samples.size(); ++b) {
        clouds[b].points = samples[b].data();
        clouds[b].count = samples[b].size() / 3;
    }
    ScoreParams sp = pairFinderParams(settings);
    if (settings.indoorOutdoorApart) sp.groups = &groups;
    std::vector<ScoredPair> found;
    scorePairs(clouds, sp, found, floorStations, nullptr);
    return found;
}

void scannersFromPointPatterns(App& app, const std::vector<int>& slots, std::vector<StationEstimate>& stations)
{
    // On the calling thread, one cloud's points held at a time: a few tenths of a second a cloud of 200,000 (Find
    // pairs reads its clouds' on a job of the pool, see find_pairs_stage.h).
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // A NaN first coordinate marks a cloud without an estimate, which leaves the pattern
        // search no place to start from. The other stations are overwritten only when the search
        // finds a scanner.
        if (std::isnan(stations[i][0])) continue;
        StationEstimate found;
        if (scannerFromPointPattern(sampleCloud(app, slots[i], kPatternPoints), stations[i], found)) stations[i] = found;
    }
}

// True means `out` holds a station already known. False with a valid slot means `input` now
// carries the samples and parameters for estimateStation, which then needs neither the app nor the
// part. For a slot out of range or without an octree `input` is left untouched, and an empty floor
// sample makes estimateStation return false.
bool stationEstimateWorld(const RegistrationPart& part, int index, std::array<double, 3>& out, StationEstimateInput& input)
{
    const CloudList& list = part.app.cloudList;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree) return false;
    if (part.stationNow(list.clouds[std::size_t(index)].id, out)) return true;
    input.floorSample = sampleCloud(part.app, index, kPairFinderSample);
    input.patternSample = sampleCloud(part.app, index, kPatternPoints);
    input.params = pairFinderParams(part.settings);
    return false;
}

bool estimateStation(const StationEstimateInput& input, const PatternScannerRead& read, std::array<double, 3>& out)
{
    if (input.floorSample.empty()) return false;
    std::vector<ScoreCloud> one(1);
    one[0].points = input.floorSample.data();
    one[0].count = input.floorSample.size() / 3;
    std::vector<ScoredPair> none;
    std::vector<StationEstimate> estimate;
    // One cloud can form no pair; the call is made for the station estimate it gives as a
    // by-product.
    scorePairs(one, input.params, none, &estimate, nullptr);
    if (estimate.empty() || std::isnan(estimate[0][0])) return false;
    out = estimate[0];
    StationEstimate found;
    // The floor estimate is both the start of this read and the answer when the read finds
    // nothing.
    if (read(input.patternSample, estimate[0], found)) out = found;
    return true;
}

}  // namespace zelt
