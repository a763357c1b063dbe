// What the desktop publishes to the VR session every UI frame: the two clocks, the 3D view's camera and tools,
// and the colouring settings of the panels, each as one atomic store.
#include "app/app.h"

#include <algorithm>

namespace zelt {

// Runs on the UI thread once a turn, except while a project opens.
void App::publishToVr(double frameSeconds)
{
    // A turn that stalls for 40 seconds adds only 1 to the clocks, and a negative time adds
    // nothing.
    const double step = std::clamp(frameSeconds, 0.0, 1.0);
    // A load followed by a store is not one atomic addition, so only one thread may advance these
    // clocks.
    shared.projectWorktime.store(shared.projectWorktime.load() + step);
    if (shared.vrRunning.load()) shared.vrSessionTime.store(shared.vrSessionTime.load() + step);
    view.publishViewToShared();

    // No lock ties these stores together; a reader may for a moment see a new hue with an old
    // saturation.
    shared.spec2dNrmHue.store(normalColouring.hue);
    shared.spec2dNrmSat.store(normalColouring.saturation);
    shared.spec2dNrmVal.store(normalColouring.value);
    shared.spec2dNrmRadius.store(normalColouring.radius);
    shared.spec2dNrmFlatWhite.store(normalColouring.flatWhite ? 1 : 0);
    shared.spec2dHgtLo.store(heightRamp.low);
    shared.spec2dHgtHi.store(heightRamp.high);
    shared.spec2dHgtRamp.store(heightRamp.ramp);
    // The index is the meaning here: 0 density, 1 normals, 2 features.
    const MeasureColouring& density = measureColouring[0];
    const MeasureColouring& normals = measureColouring[1];
    const MeasureColouring& features = measureColouring[2];
    shared.spec2dDensK.store(density.neighbours);
    shared.spec2dDensRamp.store(density.ramp);
    shared.spec2dDensRev.store(density.reversed ? 1 : 0);
    shared.spec2dNcfK.store(normals.neighbours);
    shared.spec2dNcfRamp.store(normals.ramp);
    shared.spec2dNcfRev.store(normals.reversed ? 1 : 0);
    shared.spec2dGcfRamp.store(features.ramp);
    shared.spec2dGcfRev.store(features.reversed ? 1 : 0);
    shared.spec2dGcfNear.store(featureNear);
    shared.spec2dGcfFar.store(featureFar);
    const SurfaceGroupSettings& g = surfaceGroups;
    shared.spec2dMsMinConf.store(g.minConfidence);
    shared.spec2dMsTol.store(g.angleTolerance);
    shared.spec2dMsMinPct.store(g.smallestGroupPercent);
    shared.spec2dMsPlaneTol.store(g.planeDistance);
    shared.spec2dMsKeep.store(g.fitKeepPercent);
    shared.spec2dMsMargin.store(g.quadMargin);
    shared.spec2dMsBand.store(g.imageBand);
    shared.spec2dMsPixel.store(g.imagePixel);
    shared.spec2dMsCxCell.store(g.voxel);
    // Sent as a float, which holds whole numbers exactly up to 16,777,216.
    shared.spec2dMsCxMinPts.store(float(g.smallestPatch));
    shared.spec2dMsCxSpread.store(g.normalSpread);
}

// Called every turn, also while a project opens, to bring the results of view jobs into the
// program. Only the pending selection needs a current cloud.
void App::landViewJobs()
{
    if (current) view.applyPendingSelection();
    view.finishNoise();
    view.finishSubsample();
    view.facesFromLineSelection();
    // While locked, the plane's spacing is written again every turn, so a grid spacing set
    // elsewhere lasts only until the next one.
    if (view.viewGridSnapLockedToPlane()) shared.gridSpacing.store(shared.planeGridSpacing.load());
}

}  // namespace zelt
