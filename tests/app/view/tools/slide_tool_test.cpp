// The slide tool in an App without a window, seen from above: a lone line slides along itself, a vertex rides
// the connected line that follows the cursor (also past its far end) and snaps onto another line's end dropped
// onto the rail, never onto itself; faces on the slid point follow and come back on cancel, only their slid
// corners, so the headset's face edits meanwhile stay; a commit is one undo step; refusals by their texts.
#include <cstring>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/drafting/cad_view.h"
#include "app/app_fixture.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

constexpr int kWidth = 800, kHeight = 600;

struct SlideTool : test::AppFixture {
    void SetUp() override
    {
        AppFixture::SetUp();
        CameraSettings cam;
        cam.orbitDistance = 10.0f;
        cam.framed = true;
        app->commands.cadView.setCamera(buildCameraFrame(cam, nullptr, false, VrPoses{}, float(kWidth) / float(kHeight)),
                                        kWidth, kHeight, nullptr, {});
        app->commands.commandView();  // the snap switches and drafting settings, as every frame wires them
    }
    void addLines(const std::vector<std::pair<glm::dvec3, glm::dvec3>>& lines)
    {
        app->shared.editDrawing([&](draw::Drawing& d) {
            for (const auto& [a, b] : lines) d.addLine(d.weldPoint(a, 1e-9, "0"), d.weldPoint(b, 1e-9, "0"), "0");
            return true;
        });
    }
    // The point at p; a slid point lands where the cursor ray meets the rail, within a millimetre.
    std::uint32_t pointAt(const glm::dvec3& p, double within = 1e-9)
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::DrawPoint& q : app->shared.drawing.points)
            if (glm::length(q.p - p) < within) return q.id;
        return 0;
    }
    glm::dvec3 positionOf(std::uint32_t id)
    {
        std::lock_guard lock(app->shared.stateMutex);
        const draw::DrawPoint* q = app->shared.drawing.findPoint(id);
        return q ? q->p : glm::dvec3(1e9);
    }
    ImVec2 screenOf(const glm::dvec3& p)
    {
        ImVec2 s;
        EXPECT_TRUE(worldToImVec2(app->commands.cadView, p, s));
        return s;
    }
    ViewSlideTool& slide() { return app->viewObjects.slide; }
};

TEST_F(SlideTool, ALoneLineSlidesAlongItselfAndACommitIsOneUndoStep)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}});
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {0};
    }
    ASSERT_TRUE(slide().start());
    EXPECT_TRUE(slide().slide.lineMode);
    EXPECT_EQ(app->shared.statusText(), "Slide: move the line along its own direction, click to place");
    // The cursor just beside (2, 0, 0): the line's start rides to x = 2 on its own line.
    slide().follow(screenOf({2, 0.05, 0}));
    ASSERT_NE(pointAt({2, 0, 0}, 1e-3), 0u) << "the first end moved to (2, 0, 0)";
    EXPECT_NE(pointAt({3, 0, 0}, 1e-3), 0u) << "the second end moved with it";
    const std::size_t steps = app->document.history.undoStack.size();
    slide().commit();
    EXPECT_EQ(app->shared.statusText(), "Line slid along its rail (selection kept)");
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    EXPECT_FALSE(slide().slide.active);
    {
        std::lock_guard lock(app->shared.editMutex);
        EXPECT_EQ(app->shared.selectedLines.size(), 1u) << "the selection is kept";
    }
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_NE(pointAt({0, 0, 0}), 0u);
    EXPECT_EQ(pointAt({2, 0, 0}, 1e-3), 0u);
}

TEST_F(SlideTool, AVertexRidesTheConnectedLineUnderTheCursorAndSnapsOntoOtherGeometry)
{
    // An L: (0,0)-(1,0) and (1,0)-(1,1); a third line off to the side whose end lies 2 cm beside the upright.
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1.02, 0.7, 0}, {2.5, 0.7, 0}}});
    const std::uint32_t corner = pointAt({1, 0, 0});
    ASSERT_NE(corner, 0u);
    app->commands.cadView.selectedPointIds() = {corner};
    ASSERT_TRUE(slide().start());
    EXPECT_FALSE(slide().slide.lineMode);
    EXPECT_EQ(app->shared.statusText(), "Slide: move along a connected line, click to place (Esc cancels)");
    ASSERT_EQ(slide().slide.rails.size(), 2u);
    struct Case {
        const char* name;
        glm::dvec3 cursor;
        glm::dvec3 lands;
        int kind;
    };
    const std::vector<Case> cases = {
        {"along the upright", {1.15, 0.4, 0}, {1, 0.4, 0}, -1},
        // 2 px from where the point now is: the moving point and its lines offer no snap.
        {"never onto itself", {1.0, 0.43, 0}, {1, 0.43, 0}, -1},
        {"back along the base", {0.4, -0.15, 0}, {0.4, 0, 0}, -1},
        {"past the upright's far end", {1.1, 1.5, 0}, {1, 1.5, 0}, -1},
        {"onto the other line's end, dropped onto the rail", {1.021, 0.701, 0}, {1, 0.7, 0}, kSnapKindEnd},
    };
    for (const Case& c : cases) {
        slide().follow(screenOf(c.cursor));
        EXPECT_LT(glm::length(positionOf(corner) - c.lands), 2e-3) << c.name;
        EXPECT_EQ(slide().slide.shownKind, c.kind) << c.name;
    }
    slide().end(true);
    EXPECT_EQ(positionOf(corner), glm::dvec3(1, 0, 0));
}

TEST_F(SlideTool, AFaceOnTheSlidPointFollowsAndCancelPutsEverythingBack)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}});
    Face f;
    f.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::strcpy(f.layer, "0");
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces = {f};
    }
    const std::uint32_t corner = pointAt({1, 0, 0});
    app->commands.cadView.selectedPointIds() = {corner};
    ASSERT_TRUE(slide().start());
    const std::size_t steps = app->document.history.undoStack.size();
    slide().follow(screenOf({1.1, 0.5, 0}));
    {
        std::lock_guard lock(app->shared.facesMutex);
        ASSERT_EQ(app->shared.faces.size(), 1u);
        EXPECT_LT(glm::length(app->shared.faces[0].vertices[1] - glm::dvec3(1, 0.5, 0)), 2e-3) << "the face follows";
    }
    slide().follow(screenOf({1.1, 0.8, 0}));
    {
        std::lock_guard lock(app->shared.facesMutex);
        EXPECT_LT(glm::length(app->shared.faces[0].vertices[1] - glm::dvec3(1, 0.8, 0)), 2e-3) << "every frame";
    }
    slide().end(true);
    EXPECT_EQ(positionOf(corner), glm::dvec3(1, 0, 0));
    {
        std::lock_guard lock(app->shared.facesMutex);
        EXPECT_EQ(app->shared.faces[0].vertices[1], glm::dvec3(1, 0, 0)) << "the face is back";
    }
    EXPECT_EQ(app->document.history.undoStack.size(), steps) << "a cancel leaves no undo step";
    EXPECT_FALSE(slide().slide.active);
    EXPECT_TRUE(app->commands.cadView.excludedLines.empty());
}

TEST_F(SlideTool, OnlyTheSlidFaceCornersMoveSoWhatTheHeadsetChangedMeanwhileStays)
{
    // A face on the slid corner and one beside it; mid-slide the headset moves the first face's far corner,
    // moves the other face and adds a third: every frame, the cancel and the commit keep those changes.
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}});
    Face onCorner, beside;
    onCorner.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    beside.vertices = {{3, 0, 0}, {4, 0, 0}, {3, 1, 0}};
    std::strcpy(onCorner.layer, "0");
    std::strcpy(beside.layer, "0");
    const glm::dvec3 editedFar(0, 1.5, 0), movedBeside(3, 2, 0);
    auto faces = [&] {
        std::lock_guard lock(app->shared.facesMutex);
        return app->shared.faces;
    };
    auto keepsHeadsetEdits = [&](const std::vector<Face>& f, const glm::dvec3& slidCorner, const char* when) {
        ASSERT_EQ(f.size(), 3u) << when << ": the added face stays";
        EXPECT_LT(glm::length(f[0].vertices[1] - slidCorner), 2e-3) << when << ": the slid corner";
        EXPECT_EQ(f[0].vertices[2], editedFar) << when << ": the edited corner of the slid face";
        EXPECT_EQ(f[1].vertices[2], movedBeside) << when << ": the other face";
        EXPECT_EQ(f[0].vertices[0], glm::dvec3(0, 0, 0)) << when;
    };
    for (const bool place : {false, true}) {
        SCOPED_TRACE(place ? "placed" : "cancelled");
        {
            std::lock_guard lock(app->shared.facesMutex);
            app->shared.faces = {onCorner, beside};
        }
        const std::uint32_t corner = pointAt({1, 0, 0});
        ASSERT_NE(corner, 0u);
        app->commands.cadView.selectedPointIds() = {corner};
        ASSERT_TRUE(slide().start());
        slide().follow(screenOf({1.1, 0.5, 0}));
        {
            std::lock_guard lock(app->shared.facesMutex);
            app->shared.faces[0].vertices[2] = editedFar;
            app->shared.faces[1].vertices[2] = movedBeside;
            app->shared.faces.push_back(beside);
        }
        slide().follow(screenOf({1.1, 0.8, 0}));
        keepsHeadsetEdits(faces(), {1, 0.8, 0}, "the next frame");
        if (!place) {
            slide().end(true);
            keepsHeadsetEdits(faces(), {1, 0, 0}, "the cancel");
            continue;
        }
        slide().commit();
        ASSERT_FALSE(app->document.history.undoStack.empty());
        keepsHeadsetEdits(facesOf(app->document.history.undoStack.back().facesAfter), {1, 0.8, 0}, "the step's after");
        keepsHeadsetEdits(facesOf(app->document.history.undoStack.back().facesBefore), {1, 0, 0}, "the step's before");
        ASSERT_TRUE(app->commands.undoRedo(true));
        keepsHeadsetEdits(faces(), {1, 0, 0}, "the undo");
    }
}

TEST_F(SlideTool, RefusalsByTheirTexts)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}});
    EXPECT_FALSE(slide().start());
    EXPECT_EQ(app->shared.statusText(), "Slide: select a vertex or a line first");
    app->commands.cadView.selectedPointIds() = {pointAt({0, 0, 0}), pointAt({1, 0, 0})};
    EXPECT_FALSE(slide().start());
    EXPECT_EQ(app->shared.statusText(), "Slide: the selected vertices must share one position");
    EXPECT_FALSE(slide().slide.active);
}

}  // namespace
}  // namespace zelt
