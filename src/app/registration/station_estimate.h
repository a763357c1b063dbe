#pragma once
// Where a cloud's scanner stood when it has no station record: the pair finder's floor station below it, raised
// to where the cloud's own point pattern puts the scanner. A fine alignment turns the normals toward it, so a
// thin wall's two faces, each seen from its own room, do not match each other, and the free-space checks cast
// their rays from it. With the sample and the pair finder's parameters that Find pairs uses for the same
// estimate.
#include <array>
#include <cstddef>
#include <cstdint>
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
// The scanners of the clouds at `slots`, read from their own point patterns from their floor stations (one
// each, NaN for none) up; a cloud whose pattern gives none keeps its floor station.
void scannersFromPointPatterns(App& app, const std::vector<int>& slots, std::vector<StationEstimate>& stations);
// The estimate of the last Find pairs where the cloud's pose now carries it, else one made now from a sample of
// the cloud at slot `index`; false when the cloud gives none.
bool stationEstimateWorld(const RegistrationPart& part, int index, std::array<double, 3>& out);

}  // namespace zelt
