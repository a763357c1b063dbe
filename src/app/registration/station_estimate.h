#pragma once
// Where a cloud's scanner stood when it has no station record, as the pair finder estimates it (on the floor
// below the scanner, inside the room it scanned): a fine alignment turns the normals toward it, so a thin wall's
// two faces, each seen from its own room, do not match each other. With the sample and the pair finder's
// parameters that Find pairs uses for the same estimate.
#include <array>
#include <cstddef>
#include <vector>

#include "registration/pair_scoring.h"

namespace zelt {

class App;
struct RegSettings;
struct RegistrationPart;

// Every s-th point of the cloud at slot `index` (s = N / target, at least 1), its filter-hidden points put back
// for the read.
std::vector<float> sampleCloud(App& app, int index, std::size_t target);
// Find pairs' scoring parameters from the registration settings (the groups left to the caller).
ScoreParams pairFinderParams(const RegSettings& settings);
// The estimate of the last Find pairs where the cloud's pose now carries it, else one made now from a sample of
// the cloud at slot `index`; false when the cloud gives none.
bool stationEstimateWorld(const RegistrationPart& part, int index, std::array<double, 3>& out);

}  // namespace zelt
