// The scene builder's order of steps, its progress texts and cancel checks, and the build summary.
#include "synth/river/builder.h"
#include "synth/river/parallel.h"

#include <cstdio>

namespace zelt::synth::river {

// Runs the scene steps in a fixed order on one Builder, whose grids, ground and random generator
// carry results from step to step. The river course comes first, then the distance grids sampled
// from it, then the water bodies, and only then the smoothed grounds. buildScene stops between
// groups of steps when cancelled, leaving the scene partly filled and without a summary.
void Builder::makeValleyAndWater()
{
    makeValleyFrame();
    makeRiverCourse();
    const double gridCell = riverGridCell(siteLength, siteWidth);
    for (HeightGrid* g : {&bankDistance, &centreOffset, &riverStation, &bendSide})
        g->init(siteLength, siteWidth, gridCell);
    double sum = 0;
    for (double hw : riverHalfWidth) sum += hw;
    meanHalfWidth = sum / std::max(1, riverSamples);
    parallelRows(bankDistance.ny, [&](std::int64_t j) { fillRiverGrids(int(j)); }, 4);
    makeRiver();
    makeTributary();
    makeOxbowPond();
    smoothGround.init(siteLength, siteWidth, gridCell);
    parallelRows(smoothGround.ny, [&](std::int64_t j) { sampleGroundRows(int(j)); }, 16);
    // Copied before the first smoothing, so the lighter smoothing starts from the raw samples too.
    softGround = smoothGround;
    smoothGround.boxSmooth(6, 3);
    softGround.boxSmooth(2, 2);
}

bool buildScene(Scene& scene, const SynthProgress* progress, std::string* error)
{
    Builder b(scene, progress);
    auto cancelled = [&] {
        if (!synthCancelled(progress)) return false;
        setText(error, "cancelled");
        return true;
    };
    synthReport(progress, 0.0f, "The valley and the river...");
    b.makeValleyAndWater();
    if (cancelled()) return false;
    synthReport(progress, 0.02f, "Roads and the bridge...");
    b.makeRoads();
    // Cutting comes before the bridge because the pier heights and the 2.5 m clearance test read
    // the ground. It also precedes the buildings, as siteIsClear and levelGround skip their road
    // tests while roadClearance is empty.
    b.cutRoads();
    b.makeBridge();
    if (cancelled()) return false;
    synthReport(progress, 0.04f, "The town and the farms...");
    b.makeTownCentre();
    b.makeWarehouse();
    b.makeFarms();
    if (cancelled()) return false;
    synthReport(progress, 0.06f, "Vegetation...");
    b.makeLandUse();
    b.makeVegetation();
    b.finishGround();
    b.makeLinesVehiclesAndCattle();
    if (cancelled()) return false;
    synthReport(progress, 0.09f, "Truth lines...");
    b.makeWaterTruth();
    // snprintf cuts the text at 399 characters, so a longer summary needs a larger buffer.
    char summary[400];
    std::snprintf(summary, sizeof summary,
                  "%zu roads, %d buildings (%d roof wings), %d trees and %d bushes (%zu crowns), %d vehicles, %d poles, "
                  "%d cattle, %zu triangles",
                  b.roads.size(), b.buildings, b.roofWings, b.trees, b.bushes, scene.crowns.size(), b.vehicles, b.poles,
                  b.cattle, scene.triangles.size());
    scene.summary = summary;
    return true;
}

}  // namespace zelt::synth::river
