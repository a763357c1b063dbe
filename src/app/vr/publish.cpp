// What the desktop publishes to the VR session every UI frame: the two clocks, the 3D view's camera and tools,
// and the colouring settings of the panels, each as one atomic store.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "app/view/tools/object_tools.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "ui/skin.h"

#include <algorithm>

namespace zelt {

// Called with the length of the last UI frame. The two clocks are advanced ahead of the early
// return, so they keep counting while a project is being read; everything after it would overwrite
// the settings that the reading has put into the shared state.
void VrBridge::publishToVr(double frameSeconds)
{
    // One frame adds at most a second: a stall of 7 seconds counts as 1, and a negative length as
    // 0.
    const double step = std::clamp(frameSeconds, 0.0, 1.0);
    app.shared.projectWorktime.store(app.shared.projectWorktime.load() + step);
    // The session clock gets the same step as the project clock, but stands still while no session
    // runs.
    if (app.shared.vrRunning.load()) app.shared.vrSessionTime.store(app.shared.vrSessionTime.load() + step);
    // A project being read writes its view settings into the shared state, where its landing takes them.
    if (app.project.projectOpening) return;
    app.view.publishToShared(app.shared);
    app.shared.spec2dTitleScale.store(ui::skinState().titleScale);
    app.shared.spec2dCardScale.store(ui::skinState().cardScale);

    app.shared.spec2dNrmHue.store(normalColouring.hue);
    app.shared.spec2dNrmSat.store(normalColouring.saturation);
    app.shared.spec2dNrmVal.store(normalColouring.value);
    app.shared.spec2dNrmRadius.store(normalColouring.radius);
    app.shared.spec2dNrmFlatWhite.store(normalColouring.flatWhite ? 1 : 0);
    app.shared.spec2dHgtLo.store(heightRamp.low);
    app.shared.spec2dHgtHi.store(heightRamp.high);
    app.shared.spec2dHgtRamp.store(heightRamp.ramp);
    // The index fixes the meaning: 0 density, 1 normals, 2 features. Features publish no neighbour
    // count; their near and far limits come from separate fields.
    const MeasureColouring& density = measureColouring[0];
    const MeasureColouring& normals = measureColouring[1];
    const MeasureColouring& features = measureColouring[2];
    app.shared.spec2dDensK.store(density.neighbours);
    app.shared.spec2dDensRamp.store(density.ramp);
    app.shared.spec2dDensRev.store(density.reversed ? 1 : 0);
    app.shared.spec2dNcfK.store(normals.neighbours);
    app.shared.spec2dNcfRamp.store(normals.ramp);
    app.shared.spec2dNcfRev.store(normals.reversed ? 1 : 0);
    app.shared.spec2dGcfRamp.store(features.ramp);
    app.shared.spec2dGcfRev.store(features.reversed ? 1 : 0);
    app.shared.spec2dGcfNear.store(featureNear);
    app.shared.spec2dGcfFar.store(featureFar);
    const SurfaceGroupSettings& g = surfaceGroups;
    app.shared.spec2dMsMinConf.store(g.minConfidence);
    app.shared.spec2dMsTol.store(g.angleTolerance);
    app.shared.spec2dMsMinPct.store(g.smallestGroupPercent);
    app.shared.spec2dMsPlaneTol.store(g.planeDistance);
    app.shared.spec2dMsKeep.store(g.fitKeepPercent);
    app.shared.spec2dMsMargin.store(g.quadMargin);
    app.shared.spec2dMsBand.store(g.imageBand);
    app.shared.spec2dMsPixel.store(g.imagePixel);
    app.shared.spec2dMsCxCell.store(g.voxel);
    // The smallest patch is converted because its shared value is stored as a float.
    app.shared.spec2dMsCxMinPts.store(float(g.smallestPatch));
    app.shared.spec2dMsCxSpread.store(g.normalSpread);
}

// Lets the view finish its noise and subsample work on the current cloud, then refreshes the
// selected faces and the detected object.
void VrBridge::landViewJobs()
{
    app.view.finishNoise(app.shared, app.cloudList.current);
    // The last argument is empty for an editable cloud; otherwise it is the refusal text, which
    // tells a hidden cloud from a locked layer.
    app.view.finishSubsample(app.shared, app.cloudList.current,
                             app.cloudList.selectedCloudEditable() ? std::string() : app.cloudList.selectedCloudRefusal());
    app.viewObjects.refreshSelectedFaces();
    app.viewObjects.redetectObject();
    // While the lock is on, the plane's spacing is copied over the grid spacing on each call, so
    // another value set there does not last.
    if (app.shared.spec2dGridSnapLockPlane.load() != 0) app.shared.gridSpacing.store(app.shared.planeGridSpacing.load());
}

}  // namespace zelt
