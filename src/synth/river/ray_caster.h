#pragma once
// What a simulated laser ray meets: the answer record, the table of surface kinds every ground node, material
// and return refers to, and the caster that walks a ray through the scene's blocks, crowns, rods, wires,
// triangles and terrain.
#include <cstdint>

#include "synth/river/rng.h"

namespace zelt::synth::river {

struct Scene;
class Bvh;

enum class HitKind : std::uint8_t { none = 0, ground, lowVegetation, water, foliage, wood, wire, structure };

struct Hit {
    double range = 0;
    std::uint8_t kind = 0;
    std::uint8_t cls = 1;
    std::uint8_t surface = 0;
    std::uint8_t r = 0, g = 0, b = 0;
    float reflectance = 0.3f;
    float incidence = 1;
    float variation = 0;
    float shade = 1;
    float strength = 1;
};

struct SurfaceKind {
    const char* name;
    std::uint8_t r, g, b;
    float reflectance;
    std::uint32_t cls;
    float variation;
};

inline constexpr int kSurfaceKindCount = 43;
extern const SurfaceKind surfaceKinds[kSurfaceKindCount];

class RayCaster {
public:
    RayCaster(const Scene& scene, const Bvh& bvh, double sunAzimuthDeg, double sunElevationDeg);

    const Scene* scene;
    const Bvh* bvh;
    double sunX = 0, sunY = 0, sunZ = 1;
    double blockSize = 8;
    int seed = 0;

    // The first thing a downward ray meets; false when it leaves the scene, is too flat or water swallows it.
    bool cast(double ox, double oy, double oz, double dx, double dy, double dz, int mission, double when, Rng& rng,
              bool vertical, Hit& hit) const;
    // The answer of the terrain or water surface reached at distance t.
    bool groundResponse(double ox, double oy, double oz, double dx, double dy, double dz, double t, bool onWater,
                        int mission, Rng& rng, bool vertical, Hit& hit) const;

private:
    void lowVegetation(double H, double t, double dz, int s, Rng& rng, Hit& hit) const;
};

}  // namespace zelt::synth::river
