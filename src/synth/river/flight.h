#pragma once
// The simulated sensor: one chunk of one strip's pulses fired in the scan pattern from the true pose, traced
// as sub-rays, merged into returns and written as LAS point records the way a real system records them (a
// slightly wrong position and attitude, range noise, beam footprint, camera colour, class mode, the odd
// spurious point).
#include <array>
#include <cstdint>
#include <vector>

#include "synth/river/flight_plan.h"

namespace zelt::synth::river {

struct Scene;
class RayCaster;
class HeightGrid;

inline constexpr std::uint64_t kPulsesPerChunk = 20000;
inline constexpr std::size_t kLasPointSize = 34;

struct ChunkOutput {
    std::vector<unsigned char> points;
    double minX = 1e300, minY = 1e300, minZ = 1e300;
    double maxX = -1e300, maxY = -1e300, maxZ = -1e300;
    std::array<std::uint64_t, 5> byReturn{};
    std::array<std::uint64_t, 32> byClass{};
    std::uint64_t pulses = 0;
    std::uint64_t silentPulses = 0;
};

struct FlightContext {
    std::vector<ChunkOutput>* outputs = nullptr;
    std::uint64_t firstChunk = 0;
    const Strip* strip = nullptr;
    std::uint64_t stripIndex = 0;
    const Scene* scene = nullptr;
    const HeightGrid* poseGround = nullptr;
    const RayCaster* caster = nullptr;
    double surveySeconds = 1;
    double halfFov = 0, lineRate = 0, wobbleRate = 0;
    int subRays = 4;
    double beamAlong = 0, beamAcross = 0;
    std::array<std::array<double, 3>, 4> missionGains{};
    std::array<double, 3> lasOffset{};
};

// The driver's settings of the sensor for a run: scan line rate, beam, camera balance, offsets.
FlightContext makeFlightContext(const Scene& scene, const RayCaster& caster, const HeightGrid& poseGround,
                                double surveySeconds);

// Fills (*outputs)[a] with chunk firstChunk + a of the strip.
void flyStripChunk(const FlightContext& context, std::size_t a);

struct Hit;

// One return of a pulse: sub-ray hits less than 0.45 m apart in range merged, weighted by their energy.
struct ReturnGroup {
    double range = 0, energy = 0;
    int strongest = 0;  // index of the member with the largest energy
};
// Sorts the k hits by range (stable) and groups them; returns the number of groups (at most k).
int groupHits(Hit* hits, int k, int subRays, ReturnGroup* groups);
// Whether a group of this energy can be detected at its range (before the random dropout).
inline bool detectable(double energy, double range) { return energy * (100 / range) * (100 / range) >= 0.02; }

// The classification a class mode writes for a true class.
std::uint8_t writtenClass(int classMode, int trueClass);

}  // namespace zelt::synth::river
