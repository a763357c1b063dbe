// The resample settings and their mirror in the shared state, through which the project saves them under its
// "spec2d*" keys and the VR session may change them.
#include "app/surfaces/part.h"

#include "app/app.h"
#include "app/surfaces/view_surfaces.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// One table of the fields and their keys, walked both ways.
template <class Visit>
void eachSetting(VrShared& s, ResParams& p, bool& live, bool& mesh, Visit&& visit)
{
    // Each row pairs one shared atomic with one setting, and both directions walk the same rows. A
    // setting added here is therefore read, written and compared together, and one left out would
    // not be mirrored at all.
    visit(s.spec2dResSpacing, p.spacing);
    visit(s.spec2dResKeep, p.keep);
    visit(s.spec2dResPlace, p.placeAt);
    visit(s.spec2dResReject, p.rejectOutliers);
    visit(s.spec2dResInterp, p.interpolateEmpty);
    visit(s.spec2dEdgePlanar, p.planarity);
    visit(s.spec2dEdgeStrength, p.creaseStrength);
    visit(s.spec2dEdgeAngle, p.minCreaseAngleDeg);
    visit(s.spec2dEdgeHalfPlanar, p.wingFlatness);
    visit(s.spec2dEdgeMinPts, p.minNeighbours);
    visit(s.spec2dEdgeReach, p.creaseReach);
    visit(s.spec2dEdgeHoles, p.detectHoles);
    visit(s.spec2dEdgeHoleGap, p.rimSensitivity);
    visit(s.spec2dEdgeMerge, p.mergeToEdges);
    visit(s.spec2dEdgeMergeRad, p.mergeRadius);
    visit(s.spec2dVertAware, p.preserveVertical);
    visit(s.spec2dVertSpanMul, p.verticalFactor);
    visit(s.spec2dVertTopEdge, p.sampleTopEdge);
    visit(s.spec2dVertTopOffset, p.topEdgeOffset);
    visit(s.spec2dInterpRecover, p.recoverRejected);
    visit(s.spec2dInterpMaxDist, p.maxFillDistance);
    visit(s.spec2dInterpMode, p.fillShape);
    visit(s.spec2dInterpToLimits, p.fillToLimitLines);
    visit(s.spec2dInterpStepAware, p.keepVerticalSteps);
    visit(s.spec2dInterpStepTol, p.stepTolerance);
    visit(s.spec2dWaterDetect, p.detectWater);
    visit(s.spec2dWaterTol, p.levelTolerance);
    visit(s.spec2dWaterMinCells, p.minWaterArea);
    visit(s.spec2dResPreview, live);
    visit(s.spec2dResPreviewMesh, mesh);
}

struct Read {
    template <class A, class T>
    void operator()(A& from, T& to) const
    {
        // Any stored number other than 0 reads as true, so a switch kept as an integer needs no
        // exact 1.
        if constexpr (std::is_same_v<T, bool>) to = from.load() != 0;
        else to = T(from.load());
    }
};
struct Write {
    template <class A, class T>
    void operator()(A& to, T& from) const
    {
        using Stored = typename A::value_type;
        // Converts to the type the atomic holds, which may differ from the setting's own type.
        to.store(Stored(from));
    }
};

}  // namespace

// Compares the shared values with those seen at the end of the last call. A difference means
// someone else wrote them, and then they replace the local settings; otherwise the local settings
// are written out. If both sides changed in between, the shared side wins.
void SurfacesPanel::syncSettingsMirror()
{
    VrShared& shared = app.shared;
    ResParams fromShared;
    bool live = false, mesh = false;
    eachSetting(shared, fromShared, live, mesh, Read{});
    ResParams& settings = app.viewSurfaces.settings;
    // worldAxes has no shared counterpart, so the local value is copied in. Otherwise it would
    // look like an outside change.
    fromShared.worldAxes = settings.worldAxes;
    if (!(fromShared == mirrored_) || live != mirroredLive_ || mesh != mirroredMesh_) {
        settings = fromShared;  // read from a project or changed in the headset
        livePreview = live;
        // The mesh preview needs the live preview. A shared pair of mesh on and live off gives
        // false here, and the next call writes that false back.
        previewMesh = mesh && live;
    } else {
        eachSetting(shared, settings, livePreview, previewMesh, Write{});
    }
    // Read back from the shared state rather than copied from the settings, so any rounding by a
    // stored type is already in the values compared next time.
    eachSetting(shared, mirrored_, mirroredLive_, mirroredMesh_, Read{});
    mirrored_.worldAxes = settings.worldAxes;
}

}  // namespace zelt
