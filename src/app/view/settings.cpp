// The project's display and analysis settings taken from the shared state into the desktop's working copies:
// the 3D view's own settings, the colouring and geometric-feature parameters of the panels and the view's
// camera. Every number with an allowed range is held to it; one that is not finite (a damaged project) keeps
// the working copy's value.
#include "app/app.h"
#include "app/common/vr_session_service.h"
#include "app/common/point_colouring.h"
#include "app/geofeat/part.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "scene/vr_shared.h"
#include "ui/skin.h"

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

void takeClamped(const std::atomic<float>& shared, float& into, float low, float high)
{
    const float v = shared.load();
    if (std::isfinite(v)) into = std::clamp(v, low, high);
}

void takeFinite(const std::atomic<double>& shared, double& into)
{
    const double v = shared.load();
    if (std::isfinite(v)) into = v;
}

}  // namespace

void App::applyViewSettings()
{
    view.pullFromShared(shared);
    // Another project's surfaces: the surface points picked in the last one name nothing here.
    viewSurfaces.selectedSurfacePoints.clear();
    // The heading sizes are the interface's, held to their ranges by the pull.
    ui::skinState().titleScale = shared.spec2dTitleScale.load();
    ui::skinState().cardScale = shared.spec2dCardScale.load();

    PointColouring& colouring = vrSession->pointColouring();
    PointColouring::NormalColouring& n = colouring.normalColouring;
    takeClamped(shared.spec2dNrmHue, n.hue, -180.0f, 180.0f);
    takeClamped(shared.spec2dNrmSat, n.saturation, 0.0f, 2.0f);
    takeClamped(shared.spec2dNrmVal, n.value, 0.1f, 1.0f);
    takeClamped(shared.spec2dNrmRadius, n.radius, 0.0f, 5.0f);
    n.flatWhite = shared.spec2dNrmFlatWhite.load() != 0;
    takeFinite(shared.spec2dHgtLo, colouring.heightRamp.low);
    takeFinite(shared.spec2dHgtHi, colouring.heightRamp.high);
    colouring.heightRamp.ramp = std::max(0, int(shared.spec2dHgtRamp.load()));

    PointColouring::MeasureColouring& density = colouring.measureColouring[0];
    PointColouring::MeasureColouring& normals = colouring.measureColouring[1];
    PointColouring::MeasureColouring& features = colouring.measureColouring[2];
    density.neighbours = std::clamp(int(shared.spec2dDensK.load()), 3, 64);
    normals.neighbours = std::clamp(int(shared.spec2dNcfK.load()), 3, 64);
    density.ramp = std::max(-1, int(shared.spec2dDensRamp.load()));
    normals.ramp = std::max(-1, int(shared.spec2dNcfRamp.load()));
    features.ramp = std::max(-1, int(shared.spec2dGcfRamp.load()));
    density.reversed = shared.spec2dDensRev.load() != 0;
    normals.reversed = shared.spec2dNcfRev.load() != 0;
    features.reversed = shared.spec2dGcfRev.load() != 0;
    takeClamped(shared.spec2dGcfNear, colouring.featureNear, 0.0f, 100.0f);
    takeClamped(shared.spec2dGcfFar, colouring.featureFar, 0.0f, 10000.0f);

    PointColouring::SurfaceGroupSettings& g = colouring.surfaceGroups;
    takeClamped(shared.spec2dMsMinConf, g.minConfidence, 0.0f, 1.0f);
    takeClamped(shared.spec2dMsTol, g.angleTolerance, 1.0f, 45.0f);
    takeClamped(shared.spec2dMsMinPct, g.smallestGroupPercent, 0.05f, 50.0f);
    takeClamped(shared.spec2dMsPlaneTol, g.planeDistance, 0.001f, 10.0f);
    takeClamped(shared.spec2dMsKeep, g.fitKeepPercent, 50.0f, 100.0f);
    takeClamped(shared.spec2dMsMargin, g.quadMargin, 0.0f, 5.0f);
    takeClamped(shared.spec2dMsBand, g.imageBand, 0.001f, 1.0f);
    takeClamped(shared.spec2dMsPixel, g.imagePixel, 0.001f, 1.0f);
    takeClamped(shared.spec2dMsCxCell, g.voxel, 0.01f, 2.0f);
    const float patch = shared.spec2dMsCxMinPts.load();
    if (std::isfinite(patch)) g.smallestPatch = int(std::clamp(std::lround(patch), 10L, 1000000L));
    takeClamped(shared.spec2dMsCxSpread, g.normalSpread, 0.0f, 0.5f);
    // Clouds painted by a measure or by height take the project's scales at the next pump.
    geoFeatures.recolourMeasuresRequested = geoFeatures.recolourHeightRequested = true;

    CameraSettings& cam = view.camera;
    auto camValue = [](const std::atomic<float>& v, float& into) {
        if (std::isfinite(v.load())) into = v.load();
    };
    camValue(shared.specCamYaw, cam.yaw);
    camValue(shared.specCamPitch, cam.pitch);
    camValue(shared.specCamDist, cam.orbitDistance);
    camValue(shared.specCamRoll, cam.roll);
    camValue(shared.specCamTgtX, cam.orbitCentre.x);
    camValue(shared.specCamTgtY, cam.orbitCentre.y);
    camValue(shared.specCamTgtZ, cam.orbitCentre.z);
    // A pitch this close to the pole is one the view would have held straight up or down.
    constexpr float kHalfPi = 1.5707963f;
    if (std::fabs(cam.pitch) >= 1.5694f) cam.pitch = std::copysign(kHalfPi, cam.pitch);
}

}  // namespace zelt
