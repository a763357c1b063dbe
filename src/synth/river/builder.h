#pragma once
// The short-lived working object that turns the settings into the valley's Scene: the river course, its
// distance grids and smoothed copies of the ground, the 1 m footprint map and the summary counters, with the
// scene steps that use them. buildScene runs the steps in their fixed order on the job thread.
#include <cstdint>
#include <string>
#include <vector>

#include "synth/river/height_grid.h"
#include "synth/river/rng.h"
#include "synth/river/scene.h"
#include "synth/synth_progress.h"

namespace zelt::synth::river {

struct RiverBar {
    double x = 0, offset = 0, halfLength = 0, halfWidth = 0, height = 0;
};

// What the valley profile hands back besides the height above its reference level.
struct ProfilePoint {
    double height = 0;
    double bankDistance = 0;
    double reference = 0;
};

class Builder {
public:
    Builder(Scene& scene, const SynthProgress* progress);
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    Scene& scene;
    const Params& params;
    const SynthProgress* progress;

    double siteLength = 0, siteWidth = 0;
    double cell = 0.25;
    int nx = 0, ny = 0;
    std::uint32_t seed;
    Rng rng;

    double riverX0 = -400;
    int riverSamples = 0;
    std::vector<double> riverY, riverHalfWidth, riverBend, riverSlope;
    double riverLevel = 0;
    double riverFall = 0.00022;
    std::vector<RiverBar> riverBars;
    double meanHalfWidth = 0;

    HeightGrid bankDistance, centreOffset, riverStation, bendSide;
    HeightGrid tributaryDistance;
    HeightGrid smoothGround, softGround;
    double bridgeX = 0, benchStartX = 0, benchEndX = 0;

    bool hasOxbow = false;
    Vec2 oxbowCentre;
    double oxbowRadius = 42, oxbowFrom = 0, oxbowTo = 0, oxbowLevel = 0;

    std::vector<float> roadClearance;  // one per ground node once the roads are cut; empty without roads
    std::vector<std::uint8_t> footprint;
    int footprintNx = 0, footprintNy = 0;

    int buildings = 0, roofWings = 0, trees = 0, bushes = 0, vehicles = 0, poles = 0, cattle = 0;
    std::size_t roadCount = 0;

    // Site frame, grids and the mission level changes.
    void makeValleyFrame();
    // The river's course, width, bends, bars, level, the bridge place and the town bench.
    void makeRiverCourse();
    // Row j of the four 2 m river grids.
    void fillRiverGrids(int j);
    // Row j of smoothGround from the Scene's ground.
    void sampleGroundRows(int j);

    // Course lookups at x (fractional sample index, interpolated).
    double courseIndex(double x) const;
    double courseY(double x) const;
    double courseSlope(double x) const;
    double courseHalfWidth(double x) const;

    ProfilePoint riverHeightAt(double x, double y) const;
    Vec2 riverBankPoint(double x, double offset) const;
    void makeRiver();
    void makeTributary();
    void makeOxbowPond();

    void makeWaterTruth();

    bool canPlace(double x, double y, double r) const;
};

// Fills the Scene (its params already bounded): false with "cancelled" when the caller's flag stopped it.
bool buildScene(Scene& scene, const SynthProgress* progress, std::string* error);

// The ground cell a site is built with: the setting within 0.1 .. 2 m, raised so that the raster keeps to
// about 9e7 nodes.
double groundCellFor(double siteLength, double siteWidth, double requested);

// The cell of the 2 m working grids: 2 m, coarser on sites so large that the grids would pass 1e7 nodes.
double riverGridCell(double siteLength, double siteWidth);

}  // namespace zelt::synth::river
