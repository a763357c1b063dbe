// The view's settings mirrored in the shared state: published every frame for the project writer and the VR
// session, and taken back (each held to its range) when a project's settings are applied. A value that is not
// a finite number (a damaged or hand-edited project) takes the setting's default before the range applies.
#include "render/desktop_view.h"

#include "scene/vr_shared.h"

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

// Built on first use and never deleted, so the reference stays good even while other static
// objects are being destroyed.
const VrShared& sharedDefaults()
{
    static const VrShared* defaults = new VrShared();  // the table's defaults, never written
    return *defaults;
}

// A pointer to member rather than to a value, so that one entry reads the same setting from the
// live state and from the defaults. low must not exceed high, as std::clamp requires.
struct FloatRange {
    std::atomic<float> VrShared::*key;
    float low, high;
};
// Integers have no non-finite values, so these settings are clamped without a look at the
// defaults.
struct IntRange {
    std::atomic<std::int32_t> VrShared::*key;
    std::int32_t low, high;
};

// The clamped settings; those the view holds no member for are held to their range in the shared state.
const FloatRange kFloatRanges[] = {
    {&VrShared::spec2dOrthoClip, 0, 95}, {&VrShared::spec2dClipMetres, 0, 10000},
    {&VrShared::spec2dGuideThick, 1, 8}, {&VrShared::spec2dPlaneGizmoThick, 1, 8},
    {&VrShared::spec2dSurfPtSize, 1, 20}, {&VrShared::spec2dHatchSpacing, 4, 60},
    {&VrShared::spec2dHatchThick, 0.5f, 6}, {&VrShared::spec2dResSpacing, 0.02f, 5},
    {&VrShared::spec2dEdgePlanar, 0.001f, 0.5f}, {&VrShared::spec2dEdgeStrength, 0.01f, 1},
    {&VrShared::spec2dEdgeAngle, 1, 89}, {&VrShared::spec2dEdgeHalfPlanar, 0.001f, 0.5f},
    {&VrShared::spec2dEdgeReach, 0.1f, 5}, {&VrShared::spec2dEdgeMergeRad, 0.1f, 3},
    {&VrShared::spec2dVertSpanMul, 1, 20}, {&VrShared::spec2dVertTopOffset, 0.05f, 0.5f},
    {&VrShared::spec2dInterpStepTol, 0, 100}, {&VrShared::spec2dWaterTol, 0.005f, 5},
    {&VrShared::spec2dGuideDist, 0.01f, 100}, {&VrShared::spec2dSmoothRadius, 0.01f, 500},
    {&VrShared::spec2dBrushRadius, 3, 400}, {&VrShared::spec2dFpSpeed, 0.05f, 50},
    {&VrShared::spec2dAutoPlaneCell, 0.01f, 10}, {&VrShared::spec2dAutoPlaneEdge, 0, 500},
    {&VrShared::spec2dWeldTol, 0.0001f, 10}, {&VrShared::spec2dFontScale, 0.6f, 2.5f},
    {&VrShared::spec2dTitleScale, 0.8f, 3}, {&VrShared::spec2dCardScale, 0.8f, 3},
};
const IntRange kIntRanges[] = {
    {&VrShared::spec2dClipMode, 0, 1}, {&VrShared::spec2dLineRamp, 0, 5},
    {&VrShared::spec2dResKeep, 0, 1}, {&VrShared::spec2dResPlace, 0, 5},
    {&VrShared::spec2dEdgeMinPts, 6, 200}, {&VrShared::spec2dEdgeHoleGap, 1, 8},
    {&VrShared::spec2dInterpMaxDist, 0, 500}, {&VrShared::spec2dInterpMode, 0, 1},
    {&VrShared::spec2dWaterMinCells, 4, 1000000}, {&VrShared::spec2dOrbitBtn, 0, 2},
    {&VrShared::spec2dPanBtn, 0, 2}, {&VrShared::spec2dAutoPlaneMode, 0, 3},
    {&VrShared::spec2dPselCombine, 0, 3}, {&VrShared::spec2dSelShapeMode, 0, 3},
};

// Any float setting as the view takes it: a finite value, else the default.
float finiteOr(const std::atomic<float>& value, const std::atomic<float>& fallback)
{
    // Loaded once, so the value tested is the value returned even if another thread stores in
    // between.
    const float v = value.load();
    // std::clamp would pass a NaN through unchanged and turn an infinity into a range end, so both
    // are replaced here first.
    return std::isfinite(v) ? v : fallback.load();
}

// Packs as 0xRRGGBB with red highest. Parts are cut down, not rounded: 0.5 gives 127.5 and is
// stored as 127, while 1.2 gives 306 and is held to 255.
std::uint32_t packColour(const float c[3])
{
    auto byte = [](float v) { return std::uint32_t(std::clamp(int(v * 255.0f), 0, 255)); };
    return (byte(c[0]) << 16) | (byte(c[1]) << 8) | byte(c[2]);
}

// Bits above the lowest 24 are ignored. 0xFF8000 gives 1.0, about 0.502 and 0.
void unpackColour(std::uint32_t v, float c[3])
{
    c[0] = float((v >> 16) & 255) / 255.0f;
    c[1] = float((v >> 8) & 255) / 255.0f;
    c[2] = float(v & 255) / 255.0f;
}

}  // namespace

// Works in the shared state itself, one setting at a time, so another thread can see some settings
// corrected and others not yet. The ranges come first because the later steps count on values
// already inside them.
void sanitizeSharedViewSettings(VrShared& shared)
{
    const VrShared& d = sharedDefaults();
    for (const FloatRange& r : kFloatRanges) {
        // A spec2dWeldTol of 50 ends as 10, and a NaN ends as its default, which is clamped as
        // well.
        const float v = finiteOr(shared.*r.key, d.*r.key);
        (shared.*r.key).store(std::clamp(v, r.low, r.high));
    }
    for (const IntRange& r : kIntRanges) (shared.*r.key).store(std::clamp((shared.*r.key).load(), r.low, r.high));
    const float title = shared.spec2dTitleScale.load();
    // Title scales of 1.5 and 1.75 are replaced by 1.2. The tolerance also catches values that
    // rounding has moved slightly, while 1.6 stays as it is.
    if (std::fabs(title - 1.5f) <= 0.001f || std::fabs(title - 1.75f) <= 0.001f) shared.spec2dTitleScale.store(1.2f);
    // Orbit and pan may not share a button, and orbit keeps its choice. Both at 2 moves pan to 0;
    // both at 0 or both at 1 moves pan to 2. With both already held to 0..2 the result always
    // differs.
    if (shared.spec2dPanBtn.load() == shared.spec2dOrbitBtn.load())
        shared.spec2dPanBtn.store(shared.spec2dOrbitBtn.load() == 2 ? 0 : 2);
    // Folds every mode other than 0 into 1, so a stored 3 passes its range above and still ends as
    // 1.
    shared.spec2dAutoPlaneMode.store(shared.spec2dAutoPlaneMode.load() != 0 ? 1 : 0);
}

// Corrects the shared state first, then copies it into the view. It must run before the next
// publishToShared once a project's values are stored, because publishing would overwrite them with
// the view's old ones.
void SpectatorView::pullFromShared(VrShared& s)
{
    sanitizeSharedViewSettings(s);
    const VrShared& d = sharedDefaults();
    // The finite check is repeated because some settings read here, such as spec2dCubeAngle and
    // spec2dEdlStr, have no entry in the range table and were not checked by the step above.
    auto f = [&](std::atomic<float> VrShared::*key) { return finiteOr(s.*key, d.*key); };
    // Flags are stored as bytes, and any value other than 0 counts as on.
    auto flag = [&](std::atomic<std::uint8_t> VrShared::*key) { return (s.*key).load() != 0; };
    camera.orthographic = flag(&VrShared::spec2dOrtho);
    camera.depthCutPercent = f(&VrShared::spec2dOrthoClip);
    camera.depthCutMode = s.spec2dClipMode.load();
    camera.depthCutMetres = f(&VrShared::spec2dClipMetres);
    camera.flySpeed = f(&VrShared::spec2dFpSpeed);
    camera.cubeAngle = f(&VrShared::spec2dCubeAngle);
    camera.followHeadset = flag(&VrShared::spec2dFollowHead);
    lines.guideWidth = f(&VrShared::spec2dGuideThick);
    float guide[3];
    unpackColour(s.spec2dGuideColor.load(), guide);
    lines.guideColour = {guide[0], guide[1], guide[2]};
    post.edl = flag(&VrShared::spec2dEdl);
    post.ssao = flag(&VrShared::spec2dSsao);
    post.ssne = flag(&VrShared::spec2dSsne);
    post.sobel = flag(&VrShared::spec2dSobel);
    post.edlStrength = f(&VrShared::spec2dEdlStr);
    post.edlRadius = f(&VrShared::spec2dEdlRad);
    post.lineEdl = flag(&VrShared::spec2dLineEdl);
    post.lineEdlStrength = f(&VrShared::spec2dLineEdlStr);
    post.lineEdlRadius = f(&VrShared::spec2dLineEdlRad);
    post.shadeSurfaceContours = flag(&VrShared::spec2dLineEdlSurf);
    post.ssaoStrength = f(&VrShared::spec2dSsaoStr);
    post.ssaoRadius = f(&VrShared::spec2dSsaoRad);
    cloudDisplay.pointSize = f(&VrShared::spec2dPointSize);
    cloudDisplay.opacity = f(&VrShared::spec2dPointOpacity);
    unpackColour(s.spec2dBg.load(), background);
    cloudDisplay.biggerWhenClose = flag(&VrShared::spec2dBiggerClose);
    cloudDisplay.referenceDistance = f(&VrShared::spec2dBaseDist);
    cloudDisplay.roundPoints = flag(&VrShared::spec2dRoundPts);
    cloudDisplay.shown = flag(&VrShared::spec2dShowCloud);
    lines.lineWidth = f(&VrShared::spec2dLineThick);
    // Taken without a range. clampSampleCount turns any number into 1, 2, 4 or 8 when a sample
    // count is needed.
    antiAliasing = s.spec2dMsaa.load();
    lines.depthColours = flag(&VrShared::spec2dLineFade);
    lines.drawingShown = flag(&VrShared::spec2dShowLines);
    lines.depthRampType = s.spec2dLineRamp.load();
    lines.facesShown = flag(&VrShared::spec2dShowFaces);
    lines.surfacesShown = flag(&VrShared::spec2dShowSurfaces);
    lines.surfaceVertexPointSize = f(&VrShared::spec2dSurfPtSize);
    lines.facesHideLines = flag(&VrShared::spec2dFacesHideLines);
    lines.facesAfterPost = flag(&VrShared::spec2dFacesVsCloud);
    cropHidesInside = flag(&VrShared::spec2dCropHideInside);
}

// The counterpart of pullFromShared: a view setting added to one has to be added to the other, or
// a project would store it without getting it back, or the reverse.
void SpectatorView::publishToShared(VrShared& s) const
{
    auto flag = [](bool b) { return std::uint8_t(b ? 1 : 0); };
    // The old value that exchange returns is dropped, so each call acts as an atomic store. Only
    // single settings are atomic: a reader on another thread can meet a mix of two frames.
    s.spec2dOrtho.exchange(flag(camera.orthographic));
    s.spec2dOrthoClip.exchange(camera.depthCutPercent);
    s.spec2dClipMode.exchange(camera.depthCutMode);
    s.spec2dClipMetres.exchange(camera.depthCutMetres);
    s.spec2dFpSpeed.exchange(camera.flySpeed);
    s.spec2dCubeAngle.exchange(camera.cubeAngle);
    s.spec2dFollowHead.exchange(flag(camera.followHeadset));
    s.spec2dGuideThick.exchange(lines.guideWidth);
    const float guide[3] = {lines.guideColour.r, lines.guideColour.g, lines.guideColour.b};
    s.spec2dGuideColor.exchange(packColour(guide));
    s.spec2dEdl.exchange(flag(post.edl));
    s.spec2dSsao.exchange(flag(post.ssao));
    s.spec2dSsne.exchange(flag(post.ssne));
    s.spec2dSobel.exchange(flag(post.sobel));
    s.spec2dEdlStr.exchange(post.edlStrength);
    s.spec2dEdlRad.exchange(post.edlRadius);
    s.spec2dLineEdl.exchange(flag(post.lineEdl));
    s.spec2dLineEdlStr.exchange(post.lineEdlStrength);
    s.spec2dLineEdlRad.exchange(post.lineEdlRadius);
    s.spec2dLineEdlSurf.exchange(flag(post.shadeSurfaceContours));
    s.spec2dSsaoStr.exchange(post.ssaoStrength);
    s.spec2dSsaoRad.exchange(post.ssaoRadius);
    s.spec2dPointSize.exchange(cloudDisplay.pointSize);
    s.spec2dPointOpacity.exchange(cloudDisplay.opacity);
    s.spec2dBg.exchange(packColour(background));
    s.spec2dBiggerClose.exchange(flag(cloudDisplay.biggerWhenClose));
    s.spec2dBaseDist.exchange(cloudDisplay.referenceDistance);
    s.spec2dRoundPts.exchange(flag(cloudDisplay.roundPoints));
    s.spec2dShowCloud.exchange(flag(cloudDisplay.shown));
    s.spec2dLineThick.exchange(lines.lineWidth);
    s.spec2dMsaa.exchange(antiAliasing);
    s.spec2dLineFade.exchange(flag(lines.depthColours));
    s.spec2dShowLines.exchange(flag(lines.drawingShown));
    s.spec2dLineRamp.exchange(lines.depthRampType);
    s.spec2dShowFaces.exchange(flag(lines.facesShown));
    s.spec2dShowSurfaces.exchange(flag(lines.surfacesShown));
    s.spec2dSurfPtSize.exchange(lines.surfaceVertexPointSize);
    s.spec2dFacesHideLines.exchange(flag(lines.facesHideLines));
    s.spec2dFacesVsCloud.exchange(flag(lines.facesAfterPost));
    s.spec2dCropHideInside.exchange(flag(cropHidesInside));
    // The camera's pose goes out only; pullFromShared does not read these values back.
    s.specCamYaw.exchange(camera.yaw);
    s.specCamPitch.exchange(camera.pitch);
    s.specCamDist.exchange(camera.orbitDistance);
    s.specCamRoll.exchange(camera.roll);
    s.specCamTgtX.exchange(camera.orbitCentre.x);
    s.specCamTgtY.exchange(camera.orbitCentre.y);
    s.specCamTgtZ.exchange(camera.orbitCentre.z);
}

}  // namespace zelt
