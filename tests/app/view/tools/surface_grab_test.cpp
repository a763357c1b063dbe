// Grabs of 3D-surface points in an App without a window: G moves the selected points with the mouse (Esc puts
// every touched surface back without an undo step, a click is one undo step), a Ctrl+press drags one vertex
// along the surface's normal until the release, "Smooth edit" drags the neighbours by the falloff, pinned
// outline points stay, and E grows a surface from a run of its outline points.
#include <algorithm>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/docked/desk_panels.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/transform_tool.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/app_fixture.h"
#include "app/drafting/cad_view.h"
#include "app/view/tools/surface_edits.h"
#include "app/view/shell.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// The view's size in pixels; the default mouse position of key(), (400, 300), is its centre.
constexpr int kWidth = 800, kHeight = 600;

// An n x n grid of 1 m cells in the xy plane, its outline rebuilt from the triangles.
Surface3d grid(int n)
{
    // Vertices run row by row, so vertex j * n + i sits at (i, j, 0): in grid(3) vertex 4 is the
    // middle (1, 1, 0), in grid(5) it is vertex 12. The tests below name vertices by these
    // numbers. baseVertices is not filled here.
    Surface3d s;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) s.vertices.push_back({double(i), double(j), 0.0});
    const std::uint32_t w = std::uint32_t(n);
    for (std::uint32_t j = 0; j + 1 < w; ++j)
        for (std::uint32_t i = 0; i + 1 < w; ++i) {
            // a is the cell's lower left corner. Both triangles run counter-clockwise seen from
            // +z: for n = 3 the first cell gives 0 1 4 and 0 4 3.
            const std::uint32_t a = j * w + i;
            s.triangles.push_back({a, a + 1, a + w + 1});
            s.triangles.push_back({a, a + w + 1, a + w});
        }
    s.rebuildBoundaryEdges();
    return s;
}

// Puts two outlines into one order so that they can be compared as lists. Only the order of the
// edges changes, not the two indices within an edge, so both outlines must store an edge's ends
// the same way round.
std::vector<std::array<std::uint32_t, 2>> sorted(std::vector<std::array<std::uint32_t, 2>> edges)
{
    std::sort(edges.begin(), edges.end());
    return edges;
}

// The outline the triangles give: what an extrusion's stored outline must agree with once the copies moved.
std::vector<std::array<std::uint32_t, 2>> outlineOfTriangles(Surface3d s)
{
    // The surface came in by value, so the rebuild leaves the caller's stored outline as it was
    // and the two can be compared.
    s.rebuildBoundaryEdges();
    return sorted(s.boundaryEdges);
}

// Exact comparison of geometry, without a tolerance: an undo or a cancel passes only if it
// restores the stored numbers. An empty baseVertices differs from a filled one, so a restore must
// bring that back too. Settings such as boundaryLocked, planeNormal and heightSmoothPasses are not
// compared.
bool sameSurface(const Surface3d& a, const Surface3d& b)
{
    return a.vertices == b.vertices && a.baseVertices == b.baseVertices && a.triangles == b.triangles &&
           a.boundaryEdges == b.boundaryEdges && a.breakStart == b.breakStart;
}

TEST(SculptFalloff, HalfwayHalfOfTheOffsetNothingFromTheRadiusOnTheLargerOfTwoAndPinnedPointsLeftOut)
{
    EXPECT_DOUBLE_EQ(sculptFalloff(0.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(sculptFalloff(0.5, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(sculptFalloff(1.0, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(sculptFalloff(3.0, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(sculptFalloff(0.1, 0.0), 0.0) << "no radius, no falloff";

    // Points along x at 0, 0.5, 1, 1.5, 2.2 and 3: 0 and 2.2 grabbed.
    const std::vector<glm::dvec3> saved = {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1.5, 0, 0}, {2.2, 0, 0}, {3, 0, 0}};
    // The grabbed list holds 99 and -1 on purpose: indices outside the six points are passed over.
    // The empty third argument means that no point is pinned.
    const std::vector<SculptWeight> w = sculptWeights(saved, {0, 4, 99, -1}, {}, 1.0);
    // Gives -1 for a vertex without an entry, which tells "left out" from an entry with weight 0.
    auto weightOf = [&](std::int32_t v) {
        for (const SculptWeight& e : w)
            if (e.vertex == v) return double(e.weight);
        return -1.0;
    };
    EXPECT_FLOAT_EQ(float(weightOf(0)), 1.0f);
    EXPECT_FLOAT_EQ(float(weightOf(1)), 0.5f) << "0.5 m of a 1 m radius";
    EXPECT_EQ(weightOf(2), -1.0) << "1 m away: no entry, however near the other grabbed point (1.2 m)";
    // Vertex 3 at x = 1.5 is 1.5 m from the first grabbed point, where the falloff is 0, and 0.7 m
    // from the one at 2.2, so the second alone decides its weight.
    EXPECT_NEAR(weightOf(3), std::max(sculptFalloff(1.5, 1.0), sculptFalloff(0.7, 1.0)), 1e-6)
        << "the larger of the two falloffs, not their sum";
    EXPECT_FLOAT_EQ(float(weightOf(4)), 1.0f);
    EXPECT_NEAR(weightOf(5), sculptFalloff(0.8, 1.0), 1e-6);
    // Strictly rising numbers also mean that a vertex within reach of both grabbed points gets one
    // entry, not two.
    for (std::size_t i = 1; i < w.size(); ++i) EXPECT_LT(w[i - 1].vertex, w[i].vertex) << "in vertex order";

    // Vertices 0 and 1 are pinned and 0 is grabbed. Vertex 1 lies 0.5 m away and would weigh 0.5,
    // so only its pin keeps it out; vertex 2 is already at the radius.
    const std::vector<std::uint8_t> pinned = {1, 1, 0, 0, 0, 0};
    const std::vector<SculptWeight> p = sculptWeights(saved, {0}, pinned, 1.0);
    ASSERT_EQ(p.size(), 1u) << "a pinned point follows no smooth edit, a grabbed one is still moved";
    EXPECT_EQ(p[0].vertex, 0);
    EXPECT_TRUE(sculptWeights(saved, {42}, {}, 1.0).empty()) << "nothing grabbed";
}

TEST(BoundaryExtrusion, ThreeOutlinePointsOfASquareGiveTwoStripsAndTheOutlineRunsOverTheCopies)
{
    // 0 1 2 along the bottom of a 3 x 3 grid.
    Surface3d s = grid(3);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    // The run is given out of order and with 1 twice; the pairs still come back as one per source,
    // in vertex order.
    ASSERT_TRUE(extrudeBoundaryRun(s, {2, 0, 1, 1}, pairs));
    EXPECT_EQ(pairs, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 9}, {1, 10}, {2, 11}}));
    ASSERT_EQ(s.vertices.size(), 12u);
    // grid() left baseVertices empty, so the extrusion has filled it to match the vertices, copies
    // included.
    EXPECT_EQ(s.baseVertices.size(), 12u);
    // Two outline edges are swept, 0-1 and 1-2, and each adds two triangles to the grid's eight.
    EXPECT_EQ(s.triangles.size(), 8u + 4u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.vertices[std::size_t(9 + k)], s.vertices[std::size_t(k)]) << "copies sit on their sources";
    // Looks an edge up exactly as stored, with the ends in the order given; the calls below pass
    // the lower index first.
    auto has = [&](std::uint32_t a, std::uint32_t b) {
        return std::find(s.boundaryEdges.begin(), s.boundaryEdges.end(), std::array<std::uint32_t, 2>{a, b}) !=
               s.boundaryEdges.end();
    };
    EXPECT_TRUE(has(0, 9) && has(9, 10) && has(10, 11) && has(2, 11)) << "A-A', A'-B', B'-C', C'-C";
    EXPECT_FALSE(has(0, 1) || has(1, 2)) << "A-B and B-C are inside now";
    // Of the grid's 8 outline edges the 2 swept ones go inside, while 2 edges between copies and 2
    // at the sides come in: 10.
    EXPECT_EQ(s.boundaryEdges.size(), 8u - 2u + 4u);
    // Once the copies move out, the triangles' own outline is the stored one and the strip is wound as the grid.
    for (int k = 9; k < 12; ++k) s.vertices[std::size_t(k)].y -= 1.0;
    EXPECT_EQ(outlineOfTriangles(s), sorted(s.boundaryEdges));
    // A corner pair swapped in the strip would give a negative z here; the grid's own triangle 0 1
    // 4 gives +1.
    for (const auto& t : s.triangles) {
        const glm::dvec3 a = s.vertices[t[0]], b = s.vertices[t[1]], c = s.vertices[t[2]];
        EXPECT_GT(glm::cross(b - a, c - a).z, 0.0) << "every triangle faces up";
    }
}

TEST(BoundaryExtrusion, AClosedRingHasNoSideEdgesBreakLinePointsStayLastAndOnePointIsRefused)
{
    Surface3d ring = grid(3);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    // All vertices but the middle one, 4: the whole outline of 8 edges is swept, giving 16
    // triangles. With no first or last point in the run there is nothing to close at the sides.
    ASSERT_TRUE(extrudeBoundaryRun(ring, {0, 1, 2, 3, 5, 6, 7, 8}, pairs));
    EXPECT_EQ(pairs.size(), 8u);
    EXPECT_EQ(ring.triangles.size(), 8u + 16u);
    EXPECT_EQ(ring.boundaryEdges.size(), 8u) << "only the copies' ring: no side edges";
    for (const auto& e : ring.boundaryEdges) EXPECT_GE(e[0], 9u);

    // Two break-line vertices at the end (9, 10): the copies go in front of them.
    Surface3d withBreaks = grid(3);
    withBreaks.vertices.push_back({0.5, 0.5, 0});
    withBreaks.vertices.push_back({1.5, 1.5, 0});
    // breakStart is the index of the first break-line vertex. Everything from there on must stay
    // at the end of the list, so the copies cannot simply be appended.
    withBreaks.breakStart = 9;
    withBreaks.triangles.push_back({4, 9, 10});  // a stand-in use of them
    // pairs still holds the ring's eight entries; the call replaces them instead of adding to
    // them.
    ASSERT_TRUE(extrudeBoundaryRun(withBreaks, {6, 7}, pairs));
    EXPECT_EQ(pairs, (std::vector<std::pair<std::int32_t, std::int32_t>>{{6, 9}, {7, 10}}));
    // Two copies take places 9 and 10, so the break-line vertices move to 11 and 12 and any
    // triangle naming them has to be renumbered with them.
    EXPECT_EQ(withBreaks.breakStart, 11) << "grows by the copies";
    EXPECT_EQ(withBreaks.vertices[11], glm::dvec3(0.5, 0.5, 0)) << "break-line vertices keep their order";
    EXPECT_EQ(withBreaks.vertices[12], glm::dvec3(1.5, 1.5, 0));
    EXPECT_EQ(withBreaks.triangles[8], (std::array<std::uint32_t, 3>{4, 11, 12})) << "their indices shift";

    // One point, or two without an outline edge between them: refused, nothing changed.
    for (const std::vector<std::int32_t>& chosen : {std::vector<std::int32_t>{1}, std::vector<std::int32_t>{0, 8, 4, -3, 77}}) {
        Surface3d s = grid(3);
        // Filled beforehand so that both vertex lists have contents for the comparison after the
        // refusal.
        s.baseVertices = s.vertices;
        const Surface3d before = s;
        EXPECT_FALSE(extrudeBoundaryRun(s, chosen, pairs));
        // The pairs of the call before are cleared as well, so a caller cannot mistake them for
        // this call's result.
        EXPECT_TRUE(pairs.empty());
        EXPECT_TRUE(sameSurface(s, before));
    }
}

struct SurfaceGrab : test::AppFixture {
    void SetUp() override
    {
        AppFixture::SetUp();
        view(0.0f);
    }
    // Face on from above (pitch 0), or tilted towards the horizon.
    void view(float pitch)
    {
        CameraSettings cam;
        cam.orbitDistance = 10.0f;
        cam.pitch = pitch;
        cam.framed = true;
        app->commands.cadView.setCamera(buildCameraFrame(cam, nullptr, false, VrPoses{}, float(kWidth) / float(kHeight)),
                                        kWidth, kHeight, nullptr, {});
    }
    ViewTransformTool& tool() { return app->viewTransform; }
    // Replaces the whole list under its mutex; surfacesRevision is left as it is. Called while no
    // grab runs, since a grab refers to surfaces by their index.
    void setSurfaces(std::vector<Surface3d> surfaces)
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = std::move(surfaces);
    }
    // A copy taken under the lock, so a test can keep it as a "before" picture while the tool goes
    // on editing.
    std::vector<Surface3d> surfaces()
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        return app->shared.surfaces;
    }
    // The edited position, before any smoothing. Ask only once a grab or an extrusion has filled
    // baseVertices: surfaces fresh from grid() have none to index.
    glm::dvec3 base(int s, int v) { return surfaces()[std::size_t(s)].baseVertices[std::size_t(v)]; }
    glm::dvec3 shown(int s, int v) { return surfaces()[std::size_t(s)].vertices[std::size_t(v)]; }
    // Writes both selections directly and checks no reference, which lets the tests pass surfaces
    // and vertices that do not exist.
    void select(std::vector<int> selectedSurfaces, std::vector<SurfacePointRef> points)
    {
        app->view.surfaceSelection = std::move(selectedSurfaces);
        app->viewSurfaces.selectedSurfacePoints = std::move(points);
    }
    ImVec2 screenOf(const glm::dvec3& p)
    {
        ImVec2 s;
        EXPECT_TRUE(worldToImVec2(app->commands.cadView, p, s));
        return s;
    }
    // One frame's input with the mouse somewhere and no key or button down: stepping the tool with
    // it is a plain mouse move.
    TransformInput at(ImVec2 mouse)
    {
        TransformInput in;
        in.mouse = mouse;
        return in;
    }
    // Runs one frame of the tool with a single key. '!' stands for Enter, '~' for Escape and 'c'
    // for a left click; a character without a case of its own, such as a digit, arrives as typed
    // text. The mouse position counts in that frame too, so a test that must not move the points
    // passes the same one again.
    void key(char k, ImVec2 mouse = ImVec2(400, 300))
    {
        TransformInput in = at(mouse);
        switch (k) {
        case 'G': in.g = true; break;
        case 'E': in.e = true; break;
        case 'R': in.r = true; break;
        case 'S': in.s = true; break;
        case 'N': in.n = true; break;
        case 'Z': in.z = true; break;
        case '!': in.enter = true; break;
        case '~': in.escape = true; break;
        case 'c': in.leftClick = true; break;
        default: in.chars = std::string(1, k); break;
        }
        tool().step(in);
    }
    std::size_t steps() { return app->document.history.undoStack.size(); }
};

TEST_F(SurfaceGrab, GMovesTheSelectedPointsWithTheMouseEscPutsThemBackAndAClickIsOneUndoStep)
{
    Surface3d smoothed = grid(4);
    // One smoothing pass makes the shown vertices differ from the edited base ones, which the
    // first surface cannot show.
    smoothed.heightSmoothPasses = 1;
    setSurfaces({grid(3), smoothed});
    const std::vector<Surface3d> start = surfaces();
    // Surface 7 and vertex 99 do not exist, so three of the five references are left. Vertex 4 of
    // the first grid and vertex 5 of the second both sit at (1, 1, 0), under the press.
    select({0, 1}, {{0, 4}, {1, 5}, {1, 6}, {7, 1}, {0, 99}});
    const ImVec2 from = screenOf({1, 1, 0}), to(from.x + 60.0f, from.y - 30.0f);

    // Esc: every touched surface as it was, no undo step.
    const std::size_t before = steps();
    key('G', from);
    ASSERT_TRUE(tool().move.active);
    EXPECT_TRUE(tool().move.vertexMode);
    EXPECT_EQ(tool().surfaceGrab.grabbed.size(), 3u) << "the invalid references are passed over";
    tool().step(at(to));
    // The base position is held against the start's plain vertices because the start has no base
    // vertices yet; for an unsmoothed surface the two mean the same place.
    EXPECT_NE(base(0, 4), start[0].vertices[4]);
    key('~', to);
    EXPECT_FALSE(tool().move.active);
    EXPECT_EQ(app->shared.statusText(), "Reposition: cancelled");
    EXPECT_EQ(steps(), before);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(surfaces()[i].vertices, start[i].vertices) << i;

    // A click: the points sit where the mouse took them (on screen), one undo step; Ctrl+Z brings the list back.
    key('G', from);
    tool().step(at(to));
    key('c', to);
    EXPECT_FALSE(tool().surfaceGrab.running);
    EXPECT_EQ(steps(), before + 1);
    // Projects the moved vertex back to the screen: it was pressed exactly on its centre, so it
    // must end under the mouse, within half a pixel.
    const ImVec2 landed = screenOf(base(0, 4));
    EXPECT_NEAR(landed.x, to.x, 0.5f);
    EXPECT_NEAR(landed.y, to.y, 0.5f);
    EXPECT_NEAR(glm::length(base(1, 5) - start[1].vertices[5] - (base(0, 4) - start[0].vertices[4])), 0.0, 1e-9)
        << "every grabbed point by the same offset";
    // Smoothed once after all its points were set: as the surface smoothed from its edited base vertices.
    Surface3d expected = surfaces()[1];
    // Smoothing again from the same base vertices must give the same result. Had the tool smoothed
    // after each of the two points, or on top of a smoothed result, the lists would differ.
    expected.smooth();
    EXPECT_EQ(surfaces()[1].vertices, expected.vertices);
    ASSERT_TRUE(app->commands.undoRedo(true));
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(surfaces()[i].vertices, start[i].vertices) << "undone " << i;

    // A typed distance along Z; set where it began, no step.
    key('G', from);
    key('Z', from);
    // A typed 2 with the Z axis chosen takes (1, 1, 0) to (1, 1, 2), whatever the mouse does.
    key('2', from);
    key('!', from);
    EXPECT_NEAR(glm::length(base(0, 4) - glm::dvec3(1, 1, 2)), 0.0, 1e-9);
    // The undo above had brought the count back to before, so this grab's single step makes it
    // before + 1 again.
    EXPECT_EQ(steps(), before + 1);
    key('G', from);
    key('!', from);
    EXPECT_EQ(steps(), before + 1) << "a grab that never moved leaves no step";
}

// The headset edits a surface the grab does not touch while G moves points of another (or E extrudes its
// outline): Esc, and the undo of the kept grab, take back the grab's own change and keep the headset's edit.
TEST_F(SurfaceGrab, EscAndTheUndoOfAGrabKeepASurfaceTheHeadsetEditedDuringTheDrag)
{
    // Four runs: moving a point and extruding an outline, each ended once by Esc and once by a
    // click that is then undone.
    for (const char how : {'G', 'E'})
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(1, how) + (keep ? ", the undo of the kept grab" : ", Esc"));
            setSurfaces({grid(3), grid(3)});
            const std::vector<Surface3d> start = surfaces();
            select({0}, how == 'G' ? std::vector<SurfacePointRef>{{0, 4}} : std::vector<SurfacePointRef>{{0, 0}, {0, 1}, {0, 2}});
            const ImVec2 from = screenOf({1, 1, 0}), to(from.x + 60.0f, from.y + 40.0f);
            key(how, from);
            ASSERT_TRUE(tool().surfaceGrab.running);
            // The drag is already under way before the other surface changes, so whatever the tool
            // saved at its start is older than that edit.
            tool().step(at(ImVec2(from.x + 20.0f, from.y + 10.0f)));
            {
                std::lock_guard lock(app->shared.surfacesMutex);
                Surface3d& other = app->shared.surfaces[1];
                // The base vertices are filled first because smooth() works from them; the raised
                // middle then reaches the shown vertices.
                other.baseVertices = other.vertices;
                other.baseVertices[4].z = 0.5;
                other.smooth();
            }
            app->shared.surfacesRevision.fetch_add(1);
            // Taken before the next step of the tool: a step that wrote back an older copy of the
            // second surface would show up against it.
            const Surface3d edited = surfaces()[1];
            tool().step(at(to));
            EXPECT_FALSE(sameSurface(surfaces()[0], start[0])) << "the grab changed its surface";
            key(keep ? 'c' : '~', to);
            if (keep) { ASSERT_TRUE(app->commands.undoRedo(true)); }

            EXPECT_TRUE(sameSurface(surfaces()[0], start[0])) << "the grab's own change taken back";
            EXPECT_TRUE(sameSurface(surfaces()[1], edited)) << "the headset's edit";
            if (!keep) continue;
            // The redo is held to the same rule: it changes the grabbed surface again and must not
            // bring the other one back to its state at the start of the grab.
            ASSERT_TRUE(app->commands.undoRedo(false));
            EXPECT_FALSE(sameSurface(surfaces()[0], start[0])) << "the grab again";
            EXPECT_TRUE(sameSurface(surfaces()[1], edited));
        }
}

TEST_F(SurfaceGrab, WithSurfacePointsSelectedSStartsNoScaleAndRTurnsOnlyTheDrawingLines)
{
    setSurfaces({grid(3)});
    app->shared.editDrawing([](draw::Drawing& d) {
        d.addLine(d.weldPoint({0, 0, 0}, 1e-9, "0"), d.weldPoint({2, 0, 0}, 1e-9, "0"), "0");
        return true;
    });
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {0};
    }
    // A line and a surface point are selected together, so each key has to decide which of the two
    // it acts on.
    select({0}, {{0, 4}});
    const std::vector<Surface3d> start = surfaces();
    key('S');
    EXPECT_FALSE(tool().move.active) << "no scale while surface points are selected";
    key('R');
    ASSERT_TRUE(tool().move.active);
    EXPECT_TRUE(tool().move.rotate);
    EXPECT_FALSE(tool().surfaceGrab.running);
    key('9');
    key('0');
    key('!');
    std::lock_guard lock(app->shared.stateMutex);
    ASSERT_EQ(app->shared.lines.size(), 1u);
    // The line from (0, 0) to (2, 0) has its middle at (1, 0), so a quarter turn takes its first
    // end to (1, 1) or (1, -1). The sign depends on the sense of the turn, hence the absolute
    // value below.
    EXPECT_NEAR(app->shared.lines[0].a.x, 1.0, 1e-9) << "the line turned a quarter about its middle";
    EXPECT_NEAR(std::fabs(app->shared.lines[0].a.y), 1.0, 1e-9);
    std::lock_guard surfacesLock(app->shared.surfacesMutex);
    EXPECT_EQ(app->shared.surfaces[0].vertices, start[0].vertices) << "the surface's points stay";
}

TEST_F(SurfaceGrab, PinnedOutlinePointsStartNoGrabAndNeverFollowASmoothEdit)
{
    Surface3d pinned = grid(5);
    pinned.boundaryLocked = true;
    setSurfaces({pinned});
    select({0}, {{0, 0}, {0, 1}});
    key('G');
    EXPECT_FALSE(tool().move.active) << "only outline points of a locked outline: G does nothing";
    EXPECT_FALSE(tool().surfaceGrab.running);

    // The middle vertex (2, 2) with a 3 m smooth edit: inner points follow by the falloff, the outline stays.
    app->viewTools.smoothEdit = true;
    app->viewTools.sculptRadius = 3.0f;
    // Vertex 0 is on the locked outline and is dropped from the grab; vertex 12 is inside, so this
    // time the grab starts.
    select({0}, {{0, 0}, {0, 12}});
    key('G');
    ASSERT_TRUE(tool().move.active);
    EXPECT_EQ(tool().surfaceGrab.grabbed, (std::vector<SurfacePointRef>{{0, 12}}));
    // Calls the move directly with an offset of 1 m up, past the mouse, so the expected heights
    // are exact and not tied to pixels.
    tool().moveSurfacePoints({0, 0, 1});
    EXPECT_DOUBLE_EQ(base(0, 12).z, 1.0);
    EXPECT_NEAR(base(0, 13).z, sculptFalloff(1.0, 3.0), 1e-6) << "1 m from the grabbed point";
    EXPECT_NEAR(base(0, 18).z, sculptFalloff(std::sqrt(2.0), 3.0), 1e-6);
    // These vertices are at most about 2.83 m from the grabbed one, inside the 3 m radius: the
    // falloff alone would lift them, so a height of 0 comes from the locked outline.
    for (int v : {0, 1, 2, 10, 14, 22, 24}) EXPECT_DOUBLE_EQ(base(0, v).z, 0.0) << "outline vertex " << v;
    // Ctrl+wheel changed the radius: the next frame uses the new falloff.
    app->viewTools.sculptRadius = 1.5f;
    // The offset counts from where the grab began, not from the last frame. Vertex 13 therefore
    // ends at the new falloff alone; were the moves added up, it would stand at the sum of both.
    tool().moveSurfacePoints({0, 0, 1});
    EXPECT_NEAR(base(0, 13).z, sculptFalloff(1.0, 1.5), 1e-6);
    EXPECT_NEAR(base(0, 18).z, sculptFalloff(std::sqrt(2.0), 1.5), 1e-6);
    EXPECT_EQ(tool().surfaceGrab.weightsRadius, 1.5f);
    key('~');
    for (const glm::dvec3& v : surfaces()[0].baseVertices) EXPECT_DOUBLE_EQ(v.z, 0.0);
}

TEST_F(SurfaceGrab, ACtrlPressOnAVertexDragsItAlongTheNormalUntilTheRelease)
{
    // Tilted because the surface's normal is z: seen from straight above it points at the eye, and
    // a mouse move could not be read as a distance along it.
    view(0.9f);
    Surface3d tilted = grid(3);
    // Length 2 on purpose, so the drag meets a normal that is not of unit length.
    tilted.planeNormal = {0, 0, 2};
    setSurfaces({tilted});
    select({0}, {{0, 0}});
    const std::size_t before = steps();
    const ImVec2 press = screenOf({1, 1, 0});
    TransformInput in = at(press);
    in.leftClick = in.ctrl = true;
    // The step reports that it took the press; off a vertex, at the end of this test, it returns
    // false.
    EXPECT_TRUE(tool().step(in));
    ASSERT_TRUE(tool().move.active);
    EXPECT_EQ(tool().move.constraint, 3);
    EXPECT_EQ(app->viewSurfaces.selectedSurfacePoints, (std::vector<SurfacePointRef>{{0, 0}, {0, 4}})) << "added";
    EXPECT_EQ(app->shared.statusText(), "Surface point: dragging along the surface normal");
    in = at(ImVec2(press.x, press.y - 80.0f));
    in.ctrl = true;
    tool().step(in);
    EXPECT_TRUE(tool().move.active) << "held: still dragging";
    // The same input goes in again with only the release added, so the mouse has not moved between
    // the last drag frame and the drop.
    in.leftRelease = true;
    tool().step(in);
    EXPECT_FALSE(tool().move.active);
    const glm::dvec3 moved = base(0, 4), corner = base(0, 0);
    EXPECT_GT(std::fabs(moved.z), 0.1);
    EXPECT_DOUBLE_EQ(moved.x, 1.0) << "along the normal alone";
    EXPECT_DOUBLE_EQ(moved.y, 1.0);
    // Both points started at height 0, so equal heights now mean equal offsets.
    EXPECT_NEAR(corner.z - moved.z, 0.0, 1e-9) << "the other selected point went the same way";
    EXPECT_EQ(steps(), before + 1);

    // Off every vertex of a selected surface the press starts nothing.
    in = at(ImVec2(5, 5));
    in.leftClick = in.ctrl = true;
    EXPECT_FALSE(tool().step(in));
    EXPECT_FALSE(tool().move.active);
}

TEST_F(SurfaceGrab, EExtrudesTheRunMovesTheCopiesAndEscRightAfterLeavesEverythingAsItWas)
{
    Surface3d locked = grid(3);
    locked.boundaryLocked = true;
    setSurfaces({grid(3), locked});
    const std::vector<Surface3d> start = surfaces();
    // Three neighbours on the free outline and two on the locked one; only the first three are
    // extruded and counted in the text.
    const std::vector<SurfacePointRef> run = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    select({0, 1}, run);
    const std::size_t before = steps();

    key('E');
    ASSERT_TRUE(tool().move.active);
    EXPECT_TRUE(tool().move.extrude);
    EXPECT_EQ(app->shared.statusText(),
              "Extruding 3 boundary point(s) -- click to drop, Esc cancels, N locks to the normal");
    // The selection moves on to the copies, the points that the drag carries; the sources stay
    // where they are.
    EXPECT_EQ(app->viewSurfaces.selectedSurfacePoints, (std::vector<SurfacePointRef>{{0, 9}, {0, 10}, {0, 11}}));
    EXPECT_EQ(surfaces()[0].triangles.size(), 12u);
    EXPECT_TRUE(sameSurface(surfaces()[1], start[1])) << "a locked outline is skipped";
    key('~');
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(sameSurface(surfaces()[i], start[i])) << i;
    // The selection must come back together with the geometry: vertices 9 to 11 are gone after
    // Esc, and references to them would point past the end of the list.
    EXPECT_EQ(app->viewSurfaces.selectedSurfacePoints, run);
    EXPECT_EQ(steps(), before);

    // A click without moving takes the extrusion back too.
    key('E');
    key('c');
    EXPECT_TRUE(sameSurface(surfaces()[0], start[0]));
    EXPECT_EQ(steps(), before);

    // Dragged out and dropped: one undo step, the copies where the mouse took them.
    const ImVec2 from = screenOf({1, 0, 0}), to(from.x, from.y + 50.0f);
    key('E', from);
    tool().step(at(to));
    key('c', to);
    EXPECT_EQ(steps(), before + 1);
    const Surface3d grown = surfaces()[0];
    ASSERT_EQ(grown.vertices.size(), 12u);
    EXPECT_GT(std::fabs(grown.vertices[10].y), 0.1);
    EXPECT_EQ(grown.vertices[1], start[0].vertices[1]) << "the sources stay";
    EXPECT_EQ(outlineOfTriangles(grown), sorted(grown.boundaryEdges));
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(surfaces()[0].vertices, start[0].vertices);

    // Refusals: one point alone; only points of a locked outline.
    select({0, 1}, {{0, 1}});
    key('E');
    EXPECT_FALSE(tool().move.active);
    EXPECT_EQ(app->shared.statusText(),
              "Extrude: select a RUN of neighbouring boundary points (one point alone has no edge to sweep)");
    select({0, 1}, {{1, 0}, {1, 1}, {5, 0}});
    key('E');
    EXPECT_FALSE(tool().move.active);
    EXPECT_EQ(app->shared.statusText(), "Extrude: no extrudable boundary points selected");
    EXPECT_TRUE(sameSurface(surfaces()[0], start[0]));
    EXPECT_TRUE(sameSurface(surfaces()[1], start[1]));
}

}  // namespace
}  // namespace zelt
