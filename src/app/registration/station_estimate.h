#pragma once
// Where a cloud's scanner stood when it has no station record: the pair finder's floor station below it, raised
// to where the cloud's own point pattern puts the scanner. A fine alignment turns the normals toward it, so a
// thin wall's two faces, each seen from its own room, do not match each other, and the free-space checks cast
// their rays from it. With the sample and the pair finder's parameters that Find pairs uses for the same
// estimate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "registration/pair_scoring.h"

namespace zelt {

class App;
struct RegSettings;
struct RegistrationPart;

// The points of a cloud's sample the pair finder scores it by.
constexpr std::size_t kPairFinderSample = 80000;
// The points of a cloud's sample its scanner is read from: the pattern is read from neighbouring points, so the
// cloud is read whole up to this many.
constexpr std::size_t kPatternPoints = 400000;
// Every s-th point of the cloud at slot `index` (s = N / target, at least 1), its filter-hidden points put back
// for the read.
std::vector<float> sampleCloud(App& app, int index, std::size_t target);
// Find pairs' scoring parameters from the registration settings (the groups left to the caller).
ScoreParams pairFinderParams(const RegSettings& settings);
// The batch clouds (open, picked, with points) by slot in list order.
std::vector<int> batchCloudSlots(const RegistrationPart& part);
// The batch clouds by slot in list order, each with its pair-finder sample.
void batchCloudSamples(RegistrationPart& part, std::vector<int>& slots, std::vector<std::vector<float>>& samples);
// Each batch cloud's kind as the pair finder keeps indoor and outdoor scans apart: its scan kind, < 0 when not known.
std::vector<std::int32_t> scanKindGroups(const RegistrationPart& part, const std::vector<int>& slots);
// Find pairs' candidates among clouds where they stand now, from their samples (one per cloud), an indoor scan
// kept from an outdoor one by `groups` (one per cloud, < 0 none) when the settings keep them apart; with each
// cloud's floor station when `floorStations` is given.
std::vector<ScoredPair> pairCandidates(const RegSettings& settings, const std::vector<std::vector<float>>& samples,
                                       const std::vector<std::int32_t>& groups, std::vector<StationEstimate>* floorStations);
// How a scanner is read from a cloud's point pattern (`scannerFromPointPattern`): x, y, z triples and the floor
// station in, the scanner out, false when the pattern gives none. The registration's jobs call it from their own
// threads; a test puts in another to see where it runs and what a failing read leaves.
using PatternScannerRead =
    std::function<bool(const std::vector<float>& xyz, const StationEstimate& floorStation, StationEstimate& out)>;
// The scanners of the clouds at `slots`, read from their own point patterns from their floor stations (one
// each, NaN for none) up; a cloud whose pattern gives none keeps its floor station.
void scannersFromPointPatterns(App& app, const std::vector<int>& slots, std::vector<StationEstimate>& stations);
// What a station estimate of one cloud is made from, sampled on the UI thread: the pair finder's sample and the
// pattern read's.
struct StationEstimateInput {
    std::vector<float> floorSample, patternSample;
    ScoreParams params;
};
// The estimate of the last Find pairs where the cloud at slot `index` now stands (true, `out` set); else false,
// with the samples an estimate is made from in `input` when the cloud has points (the estimate takes a few
// tenths of a second a cloud of 200,000: `estimateStation` makes it on a job).
bool stationEstimateWorld(const RegistrationPart& part, int index, std::array<double, 3>& out, StationEstimateInput& input);
// On any thread: the pair finder's floor station of the sampled cloud raised to where `read` puts its scanner;
// false when the cloud gives no floor station.
bool estimateStation(const StationEstimateInput& input, const PatternScannerRead& read, std::array<double, 3>& out);

}  // namespace zelt
