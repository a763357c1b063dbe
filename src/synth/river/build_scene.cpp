// The scene builder's order of steps, its progress texts and cancel checks, and the build summary.
#include "synth/river/builder.h"
#include "synth/river/parallel.h"

#include <cstdio>

namespace zelt::synth::river {

bool buildScene(Scene& scene, const SynthProgress* progress, std::string* error)
{
    Builder b(scene, progress);
    auto cancelled = [&] {
        if (!synthCancelled(progress)) return false;
        setText(error, "cancelled");
        return true;
    };
    synthReport(progress, 0.0f, "The valley and the river...");
    b.makeValleyFrame();
    b.makeRiverCourse();
    const double gridCell = riverGridCell(b.siteLength, b.siteWidth);
    for (HeightGrid* g : {&b.bankDistance, &b.centreOffset, &b.riverStation, &b.bendSide})
        g->init(b.siteLength, b.siteWidth, gridCell);
    double sum = 0;
    for (double hw : b.riverHalfWidth) sum += hw;
    b.meanHalfWidth = sum / std::max(1, b.riverSamples);
    parallelRows(b.bankDistance.ny, [&](std::int64_t j) { b.fillRiverGrids(int(j)); }, 4);
    b.makeRiver();
    b.makeTributary();
    b.makeOxbowPond();
    b.smoothGround.init(b.siteLength, b.siteWidth, gridCell);
    parallelRows(b.smoothGround.ny, [&](std::int64_t j) { b.sampleGroundRows(int(j)); }, 16);
    b.softGround = b.smoothGround;
    b.smoothGround.boxSmooth(6, 3);
    b.softGround.boxSmooth(2, 2);
    // The roads and the bridge, the town and the farms, the vegetation, ground cover, lines, vehicles and
    // cattle come between the water and the truth lines, each group followed by a cancel check; without them
    // the checks fall together into this one.
    if (cancelled()) return false;
    synthReport(progress, 0.09f, "Truth lines...");
    b.makeWaterTruth();
    char summary[400];
    std::snprintf(summary, sizeof summary,
                  "%zu roads, %d buildings (%d roof wings), %d trees and %d bushes (%zu crowns), %d vehicles, %d poles, "
                  "%d cattle, %zu triangles",
                  b.roadCount, b.buildings, b.roofWings, b.trees, b.bushes, scene.crowns.size(), b.vehicles, b.poles,
                  b.cattle, scene.triangles.size());
    scene.summary = summary;
    return true;
}

}  // namespace zelt::synth::river
