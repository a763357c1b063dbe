#include <cmath>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad_session.h"
#include "scene/geometry.h"

namespace zelt {
namespace {

using test::CadSession;

TEST(CadContext, EditRecordsOneStepOnlyWhenSomethingChanged)
{
    CadSession s;
    EXPECT_FALSE(s.ctx.edit([](draw::Drawing&) { return false; }));
    EXPECT_EQ(s.history.undoStack.size(), 0u);
    EXPECT_EQ(s.ctx.lastStep, nullptr);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(s.ctx.edit([&](draw::Drawing& d) { return d.createPoint({double(i), 0, 0}) != 0; }));
    ASSERT_EQ(s.history.undoStack.size(), 2u);
    // Consecutive steps hold what changed, not two copies, and meet at the drawing between them.
    EXPECT_FALSE(s.history.undoStack[0].drawingAfter || s.history.undoStack[1].drawingBefore);
    EXPECT_EQ(s.history.stepDrawing(s.history.undoStack[0], false)->points.size(), 1u);
    EXPECT_EQ(s.history.stepDrawing(s.history.undoStack[1], true)->points.size(), 1u);
    EXPECT_EQ(s.ctx.lastStep, s.history.undoStack[1].drawingChange.get());
}

TEST(CadContext, BeforeSnapshotIncludesChangesMadeOutsideTheCommands)
{
    CadSession s;
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) { return d.createPoint({1, 0, 0}) != 0; }));
    s.addLine({0, 0, 0}, {0, 1, 0});  // another writer, not undoable from here
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) { return d.createPoint({2, 0, 0}) != 0; }));
    // Undoing the second step must keep the other writer's line.
    ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
    EXPECT_EQ(s.entityCount(), 1u);
}

TEST(CadContext, AVrEditLandingBetweenSnapshotAndEditIsNotSwallowedByTheDesktopStep)
{
    // The VR session writes from its own thread: through the transaction, or by moving a line record.
    struct Case {
        const char* what;
        std::function<void(CadSession&)> vrEdit;
    } cases[] = {
        {"transaction", [](CadSession& s) { s.addLine({0, 5, 0}, {1, 5, 0}); }},
        {"line record",
         [](CadSession& s) {
             std::lock_guard lock(s.vr.stateMutex);
             s.vr.lines[0].b.y += 1.0;
             s.vr.lineGeneration.fetch_add(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CadSession s;
        s.addLine({0, 0, 0}, {1, 0, 0});
        std::string afterVr;
        auto drawingText = [&] {
            std::lock_guard lock(s.vr.stateMutex);
            s.vr.absorbLineEdits();
            std::string out;
            for (const draw::DrawPoint& p : s.vr.drawing.points)
                out += std::to_string(p.p.x) + "," + std::to_string(p.p.y) + ";";
            return out + std::to_string(s.vr.drawing.entities.size());
        };
        s.ctx.afterSnapshot = [&] {
            if (!afterVr.empty()) return;  // only the first edit
            std::thread vr([&] { c.vrEdit(s); });
            vr.join();
            afterVr = drawingText();
        };
        ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) { return d.createPoint({9, 9, 0}) != 0; }));
        ASSERT_FALSE(afterVr.empty()) << "the seam ran";
        ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
        EXPECT_EQ(drawingText(), afterVr) << "undo takes back the desktop's point only";
    }
}

TEST(CadContext, UndoOwnStepRefusesWhenAnotherStepIsOnTop)
{
    CadSession s;
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) { return d.createPoint({1, 0, 0}) != 0; }));
    const void* mine = s.ctx.lastStep;
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) { return d.createPoint({2, 0, 0}) != 0; }));
    EXPECT_FALSE(s.ctx.undoOwnStep(mine));
    EXPECT_EQ(s.history.undoStack.size(), 2u);
    EXPECT_TRUE(s.ctx.undoOwnStep(s.ctx.lastStep));
    EXPECT_TRUE(s.ctx.undoOwnStep(mine));
    EXPECT_FALSE(s.ctx.undoOwnStep(nullptr));
}

TEST(CadContext, LineUndoTakesBackOnlyItsOwnSegment)
{
    CadSession s;
    s.addLine({50, 50, 0}, {60, 50, 0});
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) { return d.createPoint({-5, -5, 0}) != 0; }));  // an earlier step
    s.type("LINE");
    s.type("0,0");
    s.type("Undo");  // one point, no segment yet: nothing to undo
    EXPECT_EQ(s.history.undoStack.size(), 1u);
    s.type("0,0");
    s.type("0,0");  // refused: both ends on one point
    s.type("Undo");
    EXPECT_EQ(s.history.undoStack.size(), 1u);
    s.type("5,0");
    EXPECT_EQ(s.history.undoStack.size(), 2u);
    // A change from elsewhere lands on top: the segment is no longer the newest step.
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) { return d.createPoint({-9, -9, 0}) != 0; }));
    s.type("Undo");
    EXPECT_EQ(s.history.undoStack.size(), 3u);
    EXPECT_EQ(s.lastLine(), "Specify next point [Undo]:");
    EXPECT_NE(std::find(s.console.history.begin(), s.console.history.end(),
                        "The last segment can no longer be undone here: a later change lies on top of it."),
              s.console.history.end());
}

TEST(CadContext, DrawingPlaneWithoutAWorkPlane)
{
    CadSession s;
    glm::dvec3 u, v;
    s.ctx.planeAxes(u, v);
    EXPECT_EQ(u, glm::dvec3(1, 0, 0));
    EXPECT_EQ(v, glm::dvec3(0, 1, 0));
    EXPECT_DOUBLE_EQ(s.ctx.planeAngle({0, 1, 0}), 90.0);
    EXPECT_DOUBLE_EQ(s.ctx.planeAngle({-1, -1e-300, 0}), -180.0);
    const glm::dvec3 d = s.ctx.planeDirection(90);
    EXPECT_NEAR(d.x, 0, 1e-15);
    EXPECT_NEAR(d.y, 1, 1e-15);
}

TEST(CadContext, TheWorkPlaneFrameIsReadAsColumnsXYNormalOrigin)
{
    // The project stores a plane as a column-major 4 x 4 frame: its in-plane X and Y (X turned by the roll
    // from perpendicularUnit of the normal), the normal, then the origin in the last column.
    test::CadSession s;
    const glm::dvec3 n = glm::normalize(glm::dvec3(0.2, -0.5, 1.0));
    const glm::dvec3 x0 = perpendicularUnit(n), y0 = glm::cross(n, x0);
    const double roll = 30.0 * 3.14159265358979323846 / 180.0;
    const glm::dvec3 x = x0 * std::cos(roll) + y0 * std::sin(roll), y = y0 * std::cos(roll) - x0 * std::sin(roll);
    {
        std::lock_guard lock(s.vr.workPlanesMutex);
        WorkPlane plane;
        plane.frame = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, n.x, n.y, n.z, 0, 5, 6, 7, 1};
        s.vr.workPlanes.push_back(plane);
        s.vr.activePlane = 0;
    }
    glm::dvec3 u, v;
    s.ctx.planeAxes(u, v);
    EXPECT_LT(glm::length(s.ctx.planeNormal() - n), 1e-12);
    EXPECT_LT(glm::length(u - x), 1e-12);
    EXPECT_LT(glm::length(v - y), 1e-12);
    EXPECT_NEAR(s.ctx.planeAngle(y), 90.0, 1e-9);
    EXPECT_LT(glm::length(s.ctx.planeDirection(0.0) - x), 1e-12);
}

TEST(CadContext, PickEntityRespectsKindsAndTexts)
{
    CadSession s;
    std::uint32_t circle = 0, text = 0;
    s.vr.editDrawing([&](draw::Drawing& d) {
        circle = d.addCircle(d.createPoint({0, 0, 0}), 2.0, {0, 0, 1});
        text = d.addText(draw::KindText, d.createPoint({20, 20, 0}), "HELLO", 2.0, 0.0, {0, 0, 1}, 0, 0.0);
        return true;
    });
    ASSERT_NE(circle, 0u);
    ASSERT_NE(text, 0u);
    const ScreenPoint onCircle = s.view.toScreen(2, 0);
    glm::dvec3 at{-1};
    EXPECT_EQ(s.ctx.pickEntity(onCircle.x, onCircle.y, &at, false), 0u);
    EXPECT_EQ(s.ctx.pickEntity(onCircle.x, onCircle.y, &at, true), circle);
    EXPECT_NEAR(std::hypot(at.x, at.y), 2.0, 1e-3);
    // A text gives the hit point on its drawn strokes as it is.
    glm::dvec3 mid{0.0};
    bool found = false;
    for (std::size_t i = 0; i < s.vr.lines.size() && !found; ++i)
        if (s.vr.lineEntityIds[i] == text) {
            mid = (s.vr.lines[i].a + s.vr.lines[i].b) * 0.5;
            found = true;
        }
    ASSERT_TRUE(found);
    const ScreenPoint onText = s.view.toScreen(mid.x, mid.y);
    EXPECT_EQ(s.ctx.pickEntity(onText.x, onText.y, &at, true), text);
    EXPECT_NEAR(at.x, mid.x, 0.2);
    EXPECT_EQ(s.ctx.pickEntity(onText.x, onText.y, &at, false), 0u);
    const ScreenPoint empty = s.view.toScreen(-40, 40);
    EXPECT_EQ(s.ctx.pickEntity(empty.x, empty.y, &at, true), 0u);
}

TEST(CadContext, CentreOfEntitiesAndNumbers)
{
    CadSession s;
    const std::uint32_t line = s.addLine({0, 0, 0}, {2, 4, 0});
    glm::dvec3 c{-1};
    ASSERT_TRUE(s.ctx.centreOfEntities({line}, c));
    EXPECT_EQ(c, glm::dvec3(1, 2, 0));
    glm::dvec3 untouched{7, 7, 7};
    EXPECT_FALSE(s.ctx.centreOfEntities({12345}, untouched));
    EXPECT_EQ(untouched, glm::dvec3(7, 7, 7));

    EXPECT_EQ(fmtFixed(1, 3), "1.000");
    EXPECT_EQ(fmtFixed(-0.5, 0), "-0");
    EXPECT_EQ(fmtFixed(2.25, 1), "2.2");
    EXPECT_LE(fmtFixed(1e300, 20).size(), 63u);
    double rows[12];
    glm::dmat4 m(1.0);
    m[3] = glm::dvec4(5, 6, 7, 1);
    toRowMajor3x4(m, rows);
    EXPECT_EQ(rows[3], 5);
    EXPECT_EQ(rows[7], 6);
    EXPECT_EQ(rows[11], 7);
    EXPECT_FALSE(isFiniteVec3({0, std::nan(""), 0}));
}

TEST(CadContext, AskResetsTheWholeRequest)
{
    struct Cmd : CadCmd {};
    Cmd c;
    const glm::dvec3 base{1, 2, 3};
    c.ask(CadInputPoint, "First", {"Close"}, &base, true, "x");
    c.request.anyKind = false;
    c.ask(CadInputNumber, "Second");
    EXPECT_EQ(c.request.kind, std::uint32_t(CadInputNumber));
    EXPECT_TRUE(c.request.keywords.empty());
    EXPECT_FALSE(c.request.hasBase);
    EXPECT_FALSE(c.request.acceptsEmpty);
    EXPECT_TRUE(c.request.defaultText.empty());
    EXPECT_TRUE(c.request.anyKind);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST(CadContext, AVrFaceEditBetweenSnapshotAndMoveIsNotUndoneWithTheDesktopStep)
{
    test::CadSession s;
    std::uint32_t corner = 0;
    s.vr.editDrawing([&](draw::Drawing& d) { return (corner = d.createPoint({0, 0, 0})) != 0; });
    Face face;
    face.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    {
        std::lock_guard lock(s.vr.facesMutex);
        s.vr.faces = {face};
    }
    s.ctx.afterSnapshot = [&] {
        std::thread vr([&] {
            Face added;
            added.vertices = {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}};
            std::lock_guard lock(s.vr.facesMutex);
            s.vr.faces.push_back(added);
            s.vr.facesRevision.fetch_add(1);
        });
        vr.join();
    };
    ASSERT_TRUE(s.ctx.editMoved([&](draw::Drawing& d) {
        d.findPoint(corner)->p = {0, 0, 1};
        return true;
    }));
    s.ctx.afterSnapshot = nullptr;
    {
        std::lock_guard lock(s.vr.facesMutex);
        ASSERT_EQ(s.vr.faces.size(), 2u);
        EXPECT_EQ(s.vr.faces[0].vertices[0], glm::dvec3(0, 0, 1)) << "the face followed its point";
    }
    ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
    std::lock_guard lock(s.vr.facesMutex);
    ASSERT_EQ(s.vr.faces.size(), 2u) << "the VR session's face stays";
    EXPECT_EQ(s.vr.faces[0].vertices[0], glm::dvec3(0, 0, 0)) << "the desktop's move is undone";
}

}  // namespace
}  // namespace zelt
