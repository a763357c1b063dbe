// The desktop view as the drafting commands' view: projection against the mouse ray for perspective and
// orthographic cameras (with a far-off cloud origin), near-plane clipping, and picking and snapping through a
// perspective camera.
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <imgui.h>

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "cad/dxf_reader.h"
#include "support/dxf_import_landing.h"
#include "app/project/flow.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "app/drafting/cad_view.h"
#include "render/section_slab.h"
#include "platform/paths.h"
#include "support/test_paths.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

constexpr int kWidth = 800, kHeight = 600;

// A camera looking at the render-space origin from `distance` away, yaw and pitch in radians.
CameraFrame cameraFrame(bool orthographic, float yaw, float pitch, float distance, const float centre[3] = nullptr)
{
    CameraSettings cam;
    cam.orthographic = orthographic;
    cam.yaw = yaw;
    cam.pitch = pitch;
    cam.orbitDistance = distance;
    cam.framed = true;
    CameraFrame f = buildCameraFrame(cam, nullptr, false, VrPoses{}, float(kWidth) / float(kHeight));
    if (centre) {
        f.base = cloudBaseMatrix(centre);
        f.mvp = f.viewProjection * f.base;
    }
    return f;
}

double distanceToRay(const glm::dvec3& p, const glm::dvec3& origin, const glm::dvec3& direction)
{
    const glm::dvec3 d = glm::normalize(direction);
    const glm::dvec3 w = p - origin;
    return glm::length(w - glm::dot(w, d) * d);
}

TEST(AppCadView, ScreenAndMouseRayAgreeForBothProjections)
{
    VrShared shared;
    const double origin[3] = {651234.5, 4123456.25, 312.0};  // a surveyed cloud far from zero
    const float centre[3] = {5.0f, 3.0f, 1.0f};
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        AppCadView view(shared);
        view.setCamera(cameraFrame(ortho, 0.6f, 0.4f, 30.0f, centre), kWidth, kHeight, origin, glm::vec3(0.0f));
        ASSERT_TRUE(view.hasCamera());
        const glm::dvec3 o(origin[0], origin[1], origin[2]);
        for (const glm::dvec3& offset : {glm::dvec3(5, 3, 1), glm::dvec3(0, 0, 0), glm::dvec3(9, -2, 4),
                                         glm::dvec3(2.5, 7, -3)}) {
            const glm::dvec3 world = o + offset;
            ScreenPoint s{};
            ASSERT_TRUE(view.worldToScreen(world, s));
            glm::dvec3 rayOrigin, direction;
            ASSERT_TRUE(view.screenRay(s, rayOrigin, direction));
            EXPECT_NEAR(glm::length(direction), 1.0, 1e-9);
            // Float screen coordinates at 800 pixels over tens of metres: a millimetre or so.
            EXPECT_LT(distanceToRay(world, rayOrigin, direction), 5e-3);
            EXPECT_GT(glm::dot(world - rayOrigin, direction), 0.0);  // in front of the ray's start
        }
        // The orbit centre maps back to the render-space origin's world point.
        const glm::dvec3 c = view.orbitCentre();
        ScreenPoint s{};
        ASSERT_TRUE(view.worldToScreen(c, s));
        EXPECT_NEAR(s.x, kWidth / 2.0, 0.01);
        EXPECT_NEAR(s.y, kHeight / 2.0, 0.01);
    }
}

TEST(AppCadView, AClickOverAHighCloudLandsAtTheOrbitCentresHeightNotOnTheOriginPlane)
{
    App app;
    {
        // As start-up leaves it: the saved "ORIGIN" plane at height 0 is the active plane, the work plane is off.
        std::lock_guard lock(app.shared.workPlanesMutex);
        WorkPlane origin;
        origin.name = "ORIGIN";
        app.shared.workPlanes = {origin};
        app.shared.activePlane = 0;
    }
    const double cloudOrigin[3] = {651234.5, 4123456.25, 100.0};  // terrain about 100 m above zero
    const float centre[3] = {5.0f, 3.0f, 1.0f};
    CadView* view = app.commands.commandView();
    ASSERT_TRUE(app.commands.snaps.on[kSnapPlane]) << "the plane snap is on from the start";
    for (const ScreenPoint click : {ScreenPoint(kWidth / 2.0f, kHeight / 2.0f), ScreenPoint(200, 420), ScreenPoint(650, 380)}) {
        app.commands.cadView.setCamera(cameraFrame(false, 0.6f, 0.4f, 30.0f, centre), kWidth, kHeight, cloudOrigin,
                                       glm::vec3(0.0f));
        glm::dvec3 w;
        int kind = 0;
        ASSERT_TRUE(view->cursorPoint(click, w, kind));
        EXPECT_EQ(kind, -1) << "no snap";
        EXPECT_NEAR(w.z, view->orbitCentre().z, 1e-6);
        EXPECT_GT(w.z, 90.0);
    }
}

TEST(AppCadView, PointsBehindTheEyeDoNotProjectAndSegmentsAreClipped)
{
    VrShared shared;
    AppCadView view(shared);
    // Looking along -Z in render space from z = 10 (no cloud: render and world coordinates are the same).
    view.setCamera(cameraFrame(false, 0.0f, 0.0f, 10.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
    ScreenPoint s{}, a{}, b{};
    EXPECT_FALSE(view.worldToScreen({0, 0, 20}, s));
    EXPECT_TRUE(view.worldToScreen({0, 0, 0}, s));
    // A segment from in front to behind the eye keeps its front part, which passes the image centre.
    ASSERT_TRUE(view.segmentToScreen({0, 0, 0}, {0, 0.001, 30}, a, b));
    EXPECT_NEAR(a.x, kWidth / 2.0, 0.01);
    EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y));
    EXPECT_FALSE(view.segmentToScreen({0, 0, 15}, {1, 0, 30}, a, b));
    // Without a camera nothing projects.
    AppCadView none(shared);
    EXPECT_FALSE(none.worldToScreen({0, 0, 0}, s));
    glm::dvec3 o, d;
    EXPECT_FALSE(none.screenRay(ScreenPoint(1, 1), o, d));
}

struct PerspectiveScene {
    VrShared shared;
    AppCadView view{shared};
    SnapState snaps;
    PerspectiveScene()
    {
        shared.editDrawing([](draw::Drawing& d) {
            d.addLine(d.createPoint({-2, 0, 0}), d.createPoint({2, 0, 0}));
            d.createPoint({0, 2, 0}, nullptr, nullptr, draw::kPointStandalone | draw::kPointColourByLayer);
            return true;
        });
        Dimension dim;
        dim.kind = DimAligned;
        dim.a = {-2, -2, 0};
        dim.b = {2, -2, 0};
        dim.off = {0, -1, 0};
        std::lock_guard lock(shared.dimensionsMutex);
        shared.dimensions.push_back(dim);
        view.setCamera(cameraFrame(false, 0.3f, 0.2f, 12.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
        snaps.on[kSnapEnd] = snaps.on[kSnapMid] = snaps.on[kSnapNode] = true;
        view.snaps = &snaps;
    }
    ScreenPoint at(const glm::dvec3& w)
    {
        ScreenPoint s{};
        EXPECT_TRUE(view.worldToScreen(w, s));
        return s;
    }
};

TEST(AppCadView, PicksAndSnapsThroughAPerspectiveCamera)
{
    PerspectiveScene s;
    double t = -1;
    const ScreenPoint onLine = s.at({1, 0, 0});
    EXPECT_EQ(s.view.pickLine(ScreenPoint(onLine.x + 2, onLine.y + 3), t), 0);
    EXPECT_NEAR(t, 0.75, 0.02);
    EXPECT_EQ(s.view.pickLine(ScreenPoint(onLine.x, onLine.y + 40), t), -1);

    const ScreenPoint point = s.at({0, 2, 0});
    EXPECT_NE(s.view.pickDrawingPoint(ScreenPoint(point.x + 5, point.y - 5)), 0u);
    EXPECT_EQ(s.view.pickDimension(s.at({0, -3, 0})), 0);
    EXPECT_EQ(s.view.pickDimension(s.at({0, 6, 0})), -1);

    glm::dvec3 w;
    int kind = -1;
    const ScreenPoint end = s.at({2, 0, 0});
    ASSERT_TRUE(s.view.snapCursor(ScreenPoint(end.x + 4, end.y - 3), w, kind));
    EXPECT_EQ(kind, kSnapKindEnd);
    EXPECT_NEAR(glm::length(w - glm::dvec3(2, 0, 0)), 0.0, 1e-12);
    ASSERT_TRUE(s.view.snapCursor(ScreenPoint(point.x + 3, point.y), w, kind));
    EXPECT_EQ(kind, kSnapKindNode);

    // Object snaps switched off as a whole (F3): the cursor falls on the level plane through the orbit centre.
    EXPECT_TRUE(s.view.objectSnapsOn());
    EXPECT_FALSE(s.view.toggleObjectSnaps());
    EXPECT_FALSE(s.view.snapCursor(ScreenPoint(end.x + 4, end.y - 3), w, kind));
    const ScreenPoint free = s.at({1.5, 1.0, 0});
    ASSERT_TRUE(s.view.cursorPoint(free, w, kind));
    EXPECT_EQ(kind, -1);
    EXPECT_NEAR(glm::length(w - glm::dvec3(1.5, 1.0, 0)), 0.0, 1e-3);
}

// At every `step`-th pixel, for the end-like snaps and for the nearest point on a line, the snap search over the
// records the snap index finds near the cursor gives what the search over every record gives; returns the snaps
// found (none after the first difference).
int snapsAsOverEveryRecord(AppCadView& view, int step)
{
    SnapFlags ends{}, lines{};
    ends[kSnapEnd] = ends[kSnapMid] = ends[kSnapCentre] = ends[kSnapQuadrant] = ends[kSnapInt] = true;
    lines[kSnapOnLine] = true;
    int snaps = 0;
    for (int y = 0; y < kHeight; y += step)
        for (int x = 0; x < kWidth; x += step)
            for (const SnapFlags& flags : {ends, lines}) {
                const ScreenPoint cursor{float(x), float(y)};
                glm::dvec3 near(0.0), every(0.0);
                int nearKind = -1, everyKind = -1;
                const bool found = view.snapToDrawing(cursor, flags, 12.0, near, nearKind);
                const bool foundOverEvery = view.snapToDrawingOverEveryRecord(cursor, flags, 12.0, every, everyKind);
                if (found != foundOverEvery || (found && (nearKind != everyKind || near != every))) {
                    ADD_FAILURE() << "at " << x << ", " << y << ": kind " << nearKind << " against " << everyKind;
                    return 0;
                }
                snaps += found;
            }
    return snaps;
}

// Seen from an eye amid the drawing, low over it, lines run behind the eye and out of the picture: the snap search
// over the records whose boxes come near the cursor finds, at every pixel, what the search over every record does.
TEST(AppCadView, ThroughAnEyeAmidTheDrawingTheSnapNearTheCursorIsTheSnapOfEveryRecord)
{
    VrShared shared;
    shared.editDrawing([](draw::Drawing& d) {
        for (int i = -6; i <= 6; ++i) {
            d.addLine(d.createPoint({-20, 3.0 * i, 0}), d.createPoint({20, 3.0 * i + 1, 0}));
            d.addLine(d.createPoint({3.0 * i, -20, 0}), d.createPoint({3.0 * i + 0.5, 20, 0}));
            d.addLine(d.createPoint({1.5 * i, 1, -1}), d.createPoint({1.5 * i + 0.2, 1, 4}));  // rising past the eye
            d.addCircle(d.createPoint({2.0 * i, 2.0 * i, 0}), 0.4 + 0.1 * std::abs(i), {0, 0, 1});
        }
        d.addLine(d.createPoint({0, 20, 0.4}), d.createPoint({0.1, -20, 0.5}));  // under and behind the eye
        return true;
    });
    AppCadView view(shared);
    view.setCamera(cameraFrame(false, 0.3f, 0.1f, 4.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
    EXPECT_GT(snapsAsOverEveryRecord(view, 6), 2000);
}

// A DXF imported into the empty drawing brings the snap index the worker made beside its line records: the view
// makes none at its first search, and at every pixel that index gives the snap of the search over every record.
TEST(AppCadView, AnImportsSnapIndexMadeOnTheWorkerSnapsAsEveryRecord)
{
    test::TempDir dir;
    platform::overrideSettingsDir(dir.path());
    {
        App app;
        DxfImport import;
        auto line = [&](glm::dvec3 a, glm::dvec3 b) {
            LineRecord l;
            l.a = a, l.b = b;
            std::snprintf(l.layer, sizeof l.layer, "%s", "WALLS");
            import.lines.push_back(l);
            import.lineInsert.push_back(-1);
        };
        for (int i = -5; i <= 5; ++i) {
            line({-16, 3.0 * i, 0}, {16, 3.0 * i + 1, 0});
            line({3.0 * i, -16, 0}, {3.0 * i + 0.5, 16, 0.5});
            DxfImport::Arc circle;
            circle.layer = "TREES";
            circle.fullCircle = true;
            circle.start = {2.0 * i - 0.5, 1.0 * i, 0}, circle.mid = {2.0 * i, 1.0 * i + 0.5, 0}, circle.end = {2.0 * i + 0.5, 1.0 * i, 0};
            import.arcs.push_back(circle);
        }
        app.project.dxfImport = import;
        app.project.applyDxfImport(true);
        ASSERT_TRUE(app.project.dxfImportRunning());
        test::landDxfImport(app);
        AppCadView& view = app.commands.cadView;
        view.setCamera(cameraFrame(false, 0.3f, 0.6f, 30.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
        EXPECT_GT(snapsAsOverEveryRecord(view, 8), 1000);
        EXPECT_EQ(view.snapIndexBuilds(), 0u) << "the index came with the import";
    }
    platform::overrideSettingsDir({});
}

// A command waiting for a point asks for the snap every frame: with the cursor held still the view answers from
// its last search, and every change of what that search reads gives the answer a fresh view finds.
TEST(AppCadView, ACursorHeldStillIsAnsweredFromTheLastSearchUntilWhatItReadsChanges)
{
    PerspectiveScene s;
    const ScreenPoint end = s.at({2, 0, 0});
    const ScreenPoint cursor(end.x + 4, end.y - 3);
    glm::dvec3 origin, direction;
    ASSERT_TRUE(s.view.screenRay(cursor, origin, direction));
    const glm::dvec3 under = origin - origin.z / direction.z * direction;  // on the drawing's plane
    std::string layer;
    {
        std::lock_guard lock(s.shared.stateMutex);
        layer = s.shared.drawing.entities.front().li;
    }
    auto setLayerShown = [&](bool shown) {
        std::lock_guard lock(s.shared.layersMutex);
        Layer l;
        std::snprintf(l.name, sizeof l.name, "%s", layer.c_str());
        l.visible = shown ? 1 : 0;
        s.shared.layers = {l};
        ++s.shared.layerRevision;
    };
    CameraFrame camera = cameraFrame(false, 0.3f, 0.2f, 12.0f);
    struct Snap {
        bool found = false;
        glm::dvec3 at{0.0};
        int kind = -1;
    };
    auto snapOf = [&](AppCadView& view) {
        Snap r;
        r.found = view.snapCursor(cursor, r.at, r.kind);
        return r;
    };
    // A view made afresh over the same state, which has searched nothing before.
    auto freshSnap = [&] {
        AppCadView fresh(s.shared);
        fresh.setCamera(camera, kWidth, kHeight, nullptr, glm::vec3(0.0f));
        fresh.snaps = &s.snaps;
        fresh.excludedLines = s.view.excludedLines;
        return snapOf(fresh);
    };

    const Snap first = snapOf(s.view);
    ASSERT_TRUE(first.found);
    const std::uint64_t searched = s.view.drawingSnapSearches();
    for (int frame = 0; frame < 3; ++frame) {
        const Snap again = snapOf(s.view);
        EXPECT_TRUE(again.found && again.at == first.at && again.kind == first.kind);
    }
    EXPECT_EQ(s.view.drawingSnapSearches(), searched) << "the cursor held still searched the drawing again";

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a line drawn to under the cursor",
         [&] {
             s.shared.editDrawing([&](draw::Drawing& d) {
                 d.addLine(d.createPoint({2, -1, 0}), d.createPoint(under));
                 return true;
             });
         }},
        {"its layer hidden", [&] { setLayerShown(false); }},
        {"its layer shown again", [&] { setLayerShown(true); }},
        {"the new line moved by the present edit", [&] { s.view.excludedLines = {1}; }},
        {"the view turned", [&] {
             camera = cameraFrame(false, 0.5f, 0.2f, 12.0f);
             s.view.setCamera(camera, kWidth, kHeight, nullptr, glm::vec3(0.0f));
         }},
    };
    Snap before = first;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::uint64_t searchesBefore = s.view.drawingSnapSearches();
        change.make();
        const Snap kept = snapOf(s.view), fresh = freshSnap();
        EXPECT_GT(s.view.drawingSnapSearches(), searchesBefore);
        EXPECT_EQ(kept.found, fresh.found);
        if (kept.found && fresh.found) {
            EXPECT_EQ(kept.kind, fresh.kind);
            EXPECT_LT(glm::length(kept.at - fresh.at), 1e-12);
        }
        // Each change moves the answer, so an answer kept from before it would show.
        EXPECT_TRUE(kept.found != before.found || glm::length(kept.at - before.at) > 1e-6);
        before = kept;
    }
}

TEST(AppCadView, ALineIsPickedStrictlyWithinEightPixelsAndTheEarlierWinsATie)
{
    VrShared shared;
    AppCadView view{shared};
    view.setCamera(cameraFrame(false, 0.3f, 0.2f, 12.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
    shared.editDrawing([&](draw::Drawing& dr) {
        for (int copy = 0; copy < 2; ++copy) dr.addLine(dr.createPoint({-2, 0, 0}), dr.createPoint({2, 0, 0}));
        return true;
    });
    ScreenPoint a{}, b{};
    ASSERT_TRUE(view.worldToScreen({-2, 0, 0}, a));
    ASSERT_TRUE(view.worldToScreen({2, 0, 0}, b));
    // Beyond the first end, along the screen axis the line leaves it by: the end is the nearest point, so the
    // distance is exactly the offset.
    const bool alongX = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    const float away = (alongX ? b.x - a.x : b.y - a.y) > 0 ? -1.0f : 1.0f;
    auto beside = [&](float px) { return alongX ? ScreenPoint(a.x + away * px, a.y) : ScreenPoint(a.x, a.y + away * px); };
    struct Case {
        const char* what;
        ScreenPoint at{};
        int line;
    } cases[] = {
        {"7.99 px from the end", beside(7.99f), 0},
        {"8 px from the end", beside(8.0f), -1},
        {"on both copies at once", ScreenPoint((a.x + b.x) / 2, (a.y + b.y) / 2), 0},
    };
    for (const Case& c : cases) {
        double t = -1;
        EXPECT_EQ(view.pickLine(c.at, t), c.line) << c.what;
    }
}

TEST(AppCadView, ALineSeenEndOnOrCutAwayByTheSectionIsNotPicked)
{
    VrShared shared;
    AppCadView view{shared};
    view.setCamera(cameraFrame(false, 0.3f, 0.2f, 12.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
    const ScreenPoint centre(400, 300);
    glm::dvec3 o, d;
    ASSERT_TRUE(view.screenRay(centre, o, d));
    d = glm::normalize(d);
    const glm::dvec3 onRay = o + d * 12.0;
    struct Case {
        const char* what;
        glm::dvec3 a, b;
        float slabOffset;  // the section's slab across z at this height, half 0.5 m thick; NAN: no section
        int line;
    } cases[] = {
        {"across the cursor", onRay - glm::dvec3(1, 0, 0), onRay + glm::dvec3(1, 0, 0), NAN, 0},
        {"straight away from the eye", o + d * 2.0, o + d * 30.0, NAN, -1},
        {"of no length", onRay, onRay, NAN, -1},
        {"inside the section", onRay - glm::dvec3(1, 0, 0), onRay + glm::dvec3(1, 0, 0), float(onRay.z), 0},
        {"wholly outside the section", onRay - glm::dvec3(1, 0, 0), onRay + glm::dvec3(1, 0, 0), float(onRay.z) + 3.0f, -1},
    };
    for (const Case& c : cases) {
        shared.editDrawing([&](draw::Drawing& dr) {
            dr = draw::Drawing{};
            dr.addLine(dr.createPoint(c.a), dr.createPoint(c.b));
            return true;
        });
        view.clipSlabs = nullptr;
        if (!std::isnan(c.slabOffset))
            view.clipSlabs = [&] { return std::vector<ClipSlab>{{glm::vec3(0, 0, 1), c.slabOffset, 0.5f}}; };
        double t = -1;
        EXPECT_EQ(view.pickLine(centre, t), c.line) << c.what;
    }
}

TEST(AppCadView, ALineEndIsTheNearestEndOfALineOrACurvesOwnPointNeverAJointOfItsTessellation)
{
    VrShared shared;
    AppCadView view{shared};
    view.setCamera(cameraFrame(false, 0.0f, 0.0f, 12.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
    int line = 7, end = 7;
    EXPECT_FALSE(view.pickLineEnd(ScreenPoint(400, 300), line, end));
    EXPECT_EQ(line, 7) << "nothing found leaves the outputs";
    // Two Lines meeting at (0, 0), then a polyline and a half circle whose tessellation joints are no Points.
    std::uint32_t polyline = 0, arc = 0;
    shared.editDrawing([&](draw::Drawing& d) {
        d.addLine(d.createPoint({-2, 0, 0}), d.createPoint({0, 0, 0}));
        d.addLine(d.createPoint({0, 0, 0}), d.createPoint({0, -2, 0}));
        polyline = d.addPolyline({d.createPoint({2, 0, 0}), d.createPoint({3, 1, 0}), d.createPoint({4, 0, 0})}, false);
        arc = d.addArc(d.createPoint({-3, 2, 0}), d.createPoint({-2, 3, 0}), d.createPoint({-1, 2, 0}));
        return true;
    });
    ASSERT_NE(arc, 0u);
    std::size_t firstArcLine = 0, arcLines = 0;
    glm::dvec3 joint(0.0);
    {
        std::lock_guard lock(shared.stateMutex);
        for (std::size_t i = 0; i < shared.lines.size(); ++i)
            if (shared.lineEntityIds[i] == arc && arcLines++ == 0) firstArcLine = i;
        ASSERT_GE(arcLines, 4u);
        joint = shared.lines[firstArcLine + arcLines / 4].a;  // a quarter along: far from its own three points
    }
    auto at = [&](const glm::dvec3& w) {
        ScreenPoint s{};
        EXPECT_TRUE(view.worldToScreen(w, s));
        return s;
    };
    struct Case {
        const char* what;
        ScreenPoint at{};
        int line, end;  // line -1: nothing
    } cases[] = {
        {"a Line's start", at({-2, 0, 0}), 0, 0},
        {"the corner two Lines share: the earlier line's end", at({0, 0, 0}), 0, 1},
        {"the second Line's far end", at({0, -2, 0}), 1, 1},
        {"a polyline's middle vertex", at({3, 1, 0}), 2, 1},
        {"a joint inside the half circle", at(joint), -1, 0},
    };
    for (const Case& c : cases) {
        line = -1, end = -1;
        EXPECT_EQ(view.pickLineEnd(c.at, line, end), c.line >= 0) << c.what;
        if (c.line < 0) continue;
        EXPECT_EQ(line, c.line) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
    }
    // The vertex of the shared corner holds both Lines' Points there, the picked line's first.
    const std::vector<std::uint32_t> corner = view.lineEndVertexPoints(1, 0);
    ASSERT_EQ(corner.size(), 2u);
    std::lock_guard lock(shared.stateMutex);
    for (std::uint32_t id : corner) EXPECT_EQ(shared.drawing.findPoint(id)->p, glm::dvec3(0, 0, 0));
    EXPECT_EQ(corner.front(), shared.drawing.findEntity(shared.lineEntityIds[1])->pts[0]);
}

TEST(AppCadView, APointOfASelectedCurveIsPickedOnlyWhileTheCurveIsSelectedAndALinesEndNever)
{
    VrShared shared;
    AppCadView view{shared};
    view.setCamera(cameraFrame(false, 0.0f, 0.0f, 12.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
    std::uint32_t vertex = 0, free = 0;
    shared.editDrawing([&](draw::Drawing& d) {
        const std::uint32_t flags = draw::kPointStandalone | draw::kPointColourByLayer;
        vertex = d.createPoint({1, 1, 0}, nullptr, nullptr, flags);
        d.addPolyline({d.createPoint({0, 0, 0}), vertex, d.createPoint({2, 0, 0})}, false);
        d.addLine(d.createPoint({-3, 0, 0}), d.createPoint({-1, 0, 0}));
        free = d.createPoint({0, 2, 0}, nullptr, nullptr, flags);
        return true;
    });
    ScreenPoint v{}, e{}, f{};
    ASSERT_TRUE(view.worldToScreen({1, 1, 0}, v));
    ASSERT_TRUE(view.worldToScreen({-1, 0, 0}, e));
    ASSERT_TRUE(view.worldToScreen({0, 2, 0}, f));
    EXPECT_EQ(view.pickDrawingPoint(v), 0u) << "a polyline's vertex while nothing is selected";
    EXPECT_EQ(view.pickDrawingPoint(e), 0u) << "a Line's end";
    EXPECT_EQ(view.pickDrawingPoint(f), free);
    {
        std::lock_guard editLock(shared.editMutex);
        std::lock_guard stateLock(shared.stateMutex);
        shared.selectEntities({shared.lineEntityIds[0]});
    }
    EXPECT_EQ(view.pickDrawingPoint(v), vertex) << "the polyline selected";
    {
        std::lock_guard editLock(shared.editMutex);
        shared.selectedLines.clear();
    }
    view.selectedPointIds() = {free};
    EXPECT_EQ(view.pickDrawingPoint(v), 0u) << "a selected Point of no curve brings none";
}

TEST(AppCadView, APickedLinesParameterIsAlongTheLineNotAlongItsPerspectiveImage)
{
    VrShared shared;
    AppCadView view{shared};
    view.setCamera(cameraFrame(false, 0.3f, 0.2f, 12.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
    // From 1 m in front of the eye to 101 m, seen across the middle of the view.
    glm::dvec3 o, near, far;
    ASSERT_TRUE(view.screenRay(ScreenPoint(300, 300), o, near));
    ASSERT_TRUE(view.screenRay(ScreenPoint(500, 300), o, far));
    const glm::dvec3 a = o + glm::normalize(near) * 1.0, b = o + glm::normalize(far) * 101.0;
    shared.editDrawing([&](draw::Drawing& d) {
        d.addLine(d.createPoint(a), d.createPoint(b));
        return true;
    });
    ScreenPoint sa{}, sb{};
    ASSERT_TRUE(view.worldToScreen(a, sa));
    ASSERT_TRUE(view.worldToScreen(b, sb));
    double t = -1;
    ASSERT_EQ(view.pickLine(ScreenPoint((sa.x + sb.x) / 2, (sa.y + sb.y) / 2), t), 0);
    EXPECT_LT(t, 0.05) << "the middle of the image lies near the near end";
    ScreenPoint s{};
    ASSERT_TRUE(view.worldToScreen(a + (b - a) * t, s));
    EXPECT_NEAR(s.x, (sa.x + sb.x) / 2, 0.05f) << "the point at t is the one clicked";
    EXPECT_NEAR(s.y, (sa.y + sb.y) / 2, 0.05f);
}

TEST(AppCadView, ADrawingPointIsPickedWithinFourteenPixelsAtTheInterfaceScale)
{
    VrShared shared;
    AppCadView view{shared};
    view.setCamera(cameraFrame(false, 0.3f, 0.2f, 12.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
    std::uint32_t id = 0;
    shared.editDrawing([&](draw::Drawing& d) {
        id = d.createPoint({0, 0, 0}, nullptr, nullptr, draw::kPointStandalone | draw::kPointColourByLayer);
        return true;
    });
    ScreenPoint p{};
    ASSERT_TRUE(view.worldToScreen({0, 0, 0}, p));
    ImGuiContext* before = ImGui::GetCurrentContext();
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    struct Case {
        float scale, tolerance;
    } cases[] = {{1.0f, 14.0f}, {2.0f, 28.0f}, {3.0f, 35.0f}, {0.5f, 8.4f}};
    for (const Case& c : cases) {
        ImGui::GetIO().FontGlobalScale = c.scale;
        EXPECT_EQ(view.pickDrawingPoint(ScreenPoint(p.x + c.tolerance - 0.1f, p.y)), id) << c.scale;
        EXPECT_EQ(view.pickDrawingPoint(ScreenPoint(p.x + c.tolerance + 0.1f, p.y)), 0u) << c.scale;
    }
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(before);
}

TEST(AppCadView, TheWorkPlaneAndItsGridCatchTheCursorAfterTheDrawing)
{
    PerspectiveScene s;
    {
        std::lock_guard lock(s.shared.workPlanesMutex);
        WorkPlane plane;
        plane.frame[12] = 0.05;  // origin (0.05, 0, 0), normal +z
        s.shared.workPlanes.push_back(plane);
    }
    s.shared.gridSpacing = 0.5f;
    // Looking down on the plane from above.
    s.view.setCamera(cameraFrame(false, 0.3f, 0.9f, 12.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
    const ScreenPoint cursor = s.at({1.23, 2.31, 0});
    glm::dvec3 w;
    int kind = -1;
    s.snaps.on[kSnapPlane] = true;
    s.shared.workPlaneOn = 1;
    EXPECT_FALSE(s.view.snapCursor(cursor, w, kind)) << "no active plane";
    s.shared.activePlane = 0;
    ASSERT_TRUE(s.view.snapCursor(cursor, w, kind));
    EXPECT_EQ(kind, kSnapKindPlane);
    EXPECT_NEAR(glm::length(w - glm::dvec3(1.23, 2.31, 0)), 0.0, 1e-3);
    // On the grid: multiples of the spacing from the plane's origin.
    s.snaps.on[kSnapGrid] = true;
    ASSERT_TRUE(s.view.snapCursor(cursor, w, kind));
    EXPECT_EQ(kind, kSnapKindGrid);
    EXPECT_NEAR(glm::length(w - glm::dvec3(1.05, 2.5, 0)), 0.0, 1e-9);
    // A drawing target near the cursor still wins over the plane.
    ASSERT_TRUE(s.view.snapCursor(s.at({2, 0, 0}), w, kind));
    EXPECT_EQ(kind, kSnapKindEnd);
    // A spacing of 0 rounds to a thousandth.
    s.shared.gridSpacing = 0.0f;
    ASSERT_TRUE(s.view.snapCursor(cursor, w, kind));
    EXPECT_NEAR(w.x * 1000.0, std::round(w.x * 1000.0), 1e-6);
    EXPECT_NEAR(w.x, 1.23, 2e-3);
}

TEST(AppCadView, TheAppsCommandsWorkInTheDesktopView)
{
    test::TempDir dir;
    platform::overrideSettingsDir(dir.path());
    {
        auto app = std::make_unique<App>();
        ASSERT_EQ(app->commands.commandView(), &app->commands.cadView);
        EXPECT_EQ(app->commands.cadView.history, &app->document.history);
        app->commands.cadView.setCamera(cameraFrame(false, 0.3f, 0.2f, 12.0f), kWidth, kHeight, nullptr, glm::vec3(0.0f));
        CadCtx ctx = app->commands.commandContext();
        auto type = [&](const char* text) {
            app->document.console.line = text;
            app->document.console.submit(ctx);
            app->document.console.update(ctx);
        };
        type("LINE");
        type("0,0");
        type("4,0");
        type("");
        {
            std::lock_guard lock(app->shared.stateMutex);
            EXPECT_EQ(app->shared.drawing.entities.size(), 1u);
        }
        EXPECT_EQ(app->document.history.logicalSteps(), 1u);
        // The view's Delete removes the selected line as one more step.
        ASSERT_TRUE(app->commands.cadView.selectionCommand(9));
        EXPECT_TRUE(app->commands.cadView.selectionCommand(0));
        std::lock_guard lock(app->shared.stateMutex);
        EXPECT_TRUE(app->shared.drawing.entities.empty());
    }
    platform::overrideSettingsDir({});
}

}  // namespace
}  // namespace zelt
