// The 3D view's object tools in an App without a window: a click selects the line a brute-force search finds
// under it (and combines by Shift / Ctrl), a click on empty space clears after the double-click time, Create
// Face makes faces with one undo step (connector lines on the active layer, a locked layer refused), the face
// selection follows the lines, faces and layer locks, and deleting faces pushes undo only when it deleted.
#include <cmath>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/docked/desk_panels.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/app_fixture.h"
#include "app/drafting/cad_view.h"
#include "app/view/tools/dimension_handles.h"
#include "app/view/tools/line_chains.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// Drives the view's object tools through their public calls and reads the result back from the
// shared state. The fixture fills two layers, helpers put lines, faces or surfaces into the shared
// lists, a camera is set, and a world position is projected to a pixel that becomes a ViewClick
// for clickSelect or a pick. What follows is checked in the line, point, face and surface
// selections, the status text and the size of the undo stack. No frame loop runs here, so a test
// calls refreshSelectedFaces or leftPress itself where the tools need it. Objects are named by
// their index in the shared lists, so the order in which a test adds them matters, and each list
// is touched under its own mutex.
constexpr int kWidth = 800, kHeight = 600;

// Builds a frame without VR for the 800 x 600 picture. The aspect ratio given here has to match
// the size later passed to setCamera, or projected pixels and picks would disagree. Both sizes are
// cast to float first, as 800 / 600 in integers would be 1.
CameraFrame cameraFrame(float yaw, float pitch, float distance)
{
    CameraSettings cam;
    cam.yaw = yaw;
    cam.pitch = pitch;
    cam.orbitDistance = distance;
    cam.framed = true;
    return buildCameraFrame(cam, nullptr, false, VrPoses{}, float(kWidth) / float(kHeight));
}

struct ObjectTools : test::AppFixture {
    void SetUp() override
    {
        // The base fixture comes first, because the lines below already use app.
        AppFixture::SetUp();
        Layer zero;
        std::strcpy(zero.name, "0");
        // The red value 40 comes back in the Create Face test, where a new face takes the colour
        // of the active layer.
        zero.r = 40, zero.g = 200, zero.b = 90;
        Layer locked;
        std::strcpy(locked.name, "Locked");
        locked.locked = 1;
        std::lock_guard lock(app->shared.layersMutex);
        // The order is part of the set-up: index 0 is the open layer \"0\" and index 1 the locked
        // one. Tests choose a layer by this index (activeLayer, Surface3d::layer) or by its name
        // (lines and faces).
        app->shared.layers = {zero, locked};
        app->shared.activeLayer.store(0);
    }
    // The xy plane face on: without a cloud render space is world space, and the camera looks along -z.
    void topView() { app->commands.cadView.setCamera(cameraFrame(0.0f, 0.0f, 10.0f), kWidth, kHeight, nullptr, {}); }
    // Ends closer than 1e-9 become one shared Point, so a square given as four pairs has four
    // Points and not eight. Tests that need separate Points at one place call createPoint instead.
    // The lines get their indices in the order of the list.
    void addLines(const std::vector<std::pair<glm::dvec3, glm::dvec3>>& lines, const char* layer = "0")
    {
        app->shared.editDrawing([&](draw::Drawing& d) {
            for (const auto& [a, b] : lines) d.addLine(d.weldPoint(a, 1e-9, layer), d.weldPoint(b, 1e-9, layer), layer);
            return true;
        });
    }
    // Fills the selection by index, in ascending order. The lines are read and the selection
    // written in one go, so no edit can come between them and leave an index past the end.
    void selectAllLines()
    {
        // editMutex guards selectedLines and stateMutex guards lines. Code that holds both must
        // take them in one order, since two threads taking them in opposite orders can block each
        // other for good.
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        app->shared.selectedLines.clear();
        for (std::size_t i = 0; i < app->shared.lines.size(); ++i) app->shared.selectedLines.push_back(std::int32_t(i));
    }
    // Returns a copy made under the lock, so a test can compare it after the lock is gone. The
    // order of the entries is kept and several tests rely on it.
    std::vector<std::int32_t> selected()
    {
        std::lock_guard lock(app->shared.editMutex);
        return app->shared.selectedLines;
    }
    std::size_t faceCount()
    {
        std::lock_guard lock(app->shared.facesMutex);
        return app->shared.faces.size();
    }
    std::size_t lineCount()
    {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.lines.size();
    }
    // Projects with the camera that is set at this moment, so setCamera or topView has to come
    // before it. The time stays at its default, and tests about the delayed clear set it
    // themselves.
    ViewClick clickAt(const glm::dvec3& world, bool shift = false, bool ctrl = false)
    {
        ViewClick c;
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one. A point that cannot be projected therefore marks the test as
        // failed but lets it go on.
        EXPECT_TRUE(worldToImVec2(app->commands.cadView, world, c.at));
        c.shift = shift;
        c.ctrl = ctrl;
        return c;
    }
};

// The nearest line within 8 pixels by sampling each line densely on screen: what a click must select.
int bruteForceLine(const AppCadView& view, const std::vector<LineRecord>& lines, const ImVec2& at)
{
    int best = -1;
    // The comparison below is strict, so a line at exactly 8 pixels is no hit, and of two lines at
    // the same distance the one with the lower index stays. The result is -1 when nothing is
    // nearer than that.
    double bestDistance = 8.0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (int k = 0; k <= 4000; ++k) {
            // The divisor is a double, as integer division would give 0 for every k but the last.
            // The 4001 samples include both ends. With coordinates from -4 to 4 a line is at most
            // about 13.9 m long, so neighbouring samples lie at most about 3.5 mm apart.
            const glm::dvec3 p = glm::mix(lines[i].a, lines[i].b, k / 4000.0);
            ImVec2 s;
            // A sample that cannot be projected is skipped by itself, so a line that is partly out
            // of view still counts with the rest of its samples.
            if (!worldToImVec2(view, p, s)) continue;
            const double d = std::hypot(double(s.x - at.x), double(s.y - at.y));
            if (d < bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
    return best;
}

TEST_F(ObjectTools, AClickSelectsTheLineABruteForceSearchFindsOnRandomViews)
{
    // The fixed seed makes a run repeatable with the same build. The standard does not fix the
    // numbers the distributions draw from it, so they can differ between standard libraries, and
    // the counts at the end are lower bounds for that reason.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-4.0, 4.0);
    std::vector<std::pair<glm::dvec3, glm::dvec3>> lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back({{coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)}});
    addLines(lines);
    std::uniform_real_distribution<float> yaw(-3.1f, 3.1f), pitch(-1.4f, 1.4f), px(0.0f, float(kWidth)),
        py(0.0f, float(kHeight));
    int hits = 0, misses = 0;
    for (int view = 0; view < 20; ++view) {
        // The camera changes 20 times while the lines stay, so each view tests the same 12 lines
        // from another side, at 12 m distance.
        app->commands.cadView.setCamera(cameraFrame(yaw(rng), pitch(rng), 12.0f), kWidth, kHeight, nullptr, {});
        std::vector<LineRecord> records;
        {
            std::lock_guard lock(app->shared.stateMutex);
            // Copied under the lock, so that the slow search below runs without holding it.
            records = app->shared.lines;
        }
        for (int k = 0; k < 40; ++k) {
            // Half the clicks near a point of a line, half anywhere.
            ImVec2 at(px(rng), py(rng));
            if (k % 2 == 0) {
                const LineRecord& r = records[std::size_t(k / 2) % records.size()];
                ImVec2 s;
                // A line point that cannot be projected drops this click, which then counts
                // neither as a hit nor as a miss. Its random pixel is already drawn by then, so
                // the skip does not shift the clicks that follow.
                if (!worldToImVec2(app->commands.cadView, glm::mix(r.a, r.b, 0.3), s)) continue;
                at = ImVec2(s.x + float(k % 7) - 3.0f, s.y + float(k % 5) - 2.0f);
            }
            // Not simply the line the click was aimed at, because another line may pass nearer to
            // the pixel in this view.
            const int want = bruteForceLine(app->commands.cadView, records, at);
            double t = 0;
            // ASSERT ends the test at the first difference, so one wrong pick does not fill the
            // log with up to 800 messages. The view and click numbers are enough to find the case
            // again under the same seed.
            ASSERT_EQ(app->commands.cadView.pickLine(toScreenPoint(at), t), want) << "view " << view << " click " << k;
            ViewClick c;
            c.at = at;
            app->viewObjects.clickSelect(c);
            // A line end within 14 pixels takes the click before any line.
            if (int line = -1, end = 0; app->commands.cadView.pickLineEnd(toScreenPoint(at), line, end)) {
                // This branch has to be asked first. A click 10 pixels past the end of a line has
                // no line within 8 pixels but still takes the end, and a click near an end that
                // also lies on a line selects points and no line.
                EXPECT_EQ(app->commands.cadView.selectedPointIds(), app->commands.cadView.lineEndVertexPoints(line, end));
                EXPECT_TRUE(selected().empty());
            } else if (want >= 0) {
                EXPECT_EQ(selected(), std::vector<std::int32_t>{want});
                ++hits;
            } else {
                // The selection is not checked here: a click on nothing leaves it as it was until
                // a later press, and this loop sends no press.
                ++misses;
            }
        }
    }
    // Without these bounds the test would also pass if nearly every click were skipped or went to
    // a line end, and then the comparison with the search would prove little.
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 50);
}

TEST_F(ObjectTools, ModifierKeysCombineAndAnEmptyClickClearsAfterTheDoubleClickTime)
{
    addLines({{{-3, 0, 0}, {-1, 0, 0}}, {{1, 0, 0}, {3, 0, 0}}});
    topView();
    app->viewObjects.clickSelect(clickAt({-2, 0, 0}));
    EXPECT_EQ(selected(), std::vector<std::int32_t>{0});
    app->viewObjects.clickSelect(clickAt({2, 0, 0}, true));
    EXPECT_EQ(selected(), (std::vector<std::int32_t>{0, 1})) << "Shift adds";
    app->viewObjects.clickSelect(clickAt({-2, 0, 0}, false, true));
    EXPECT_EQ(selected(), std::vector<std::int32_t>{1}) << "Ctrl removes";
    // With pickAdd on, the plain click adds and Shift takes away, so the next two clicks swap the
    // roles they had above.
    app->document.console.pickAdd = true;
    app->viewObjects.clickSelect(clickAt({-2, 0, 0}));
    EXPECT_EQ(selected(), (std::vector<std::int32_t>{1, 0})) << "with pick-adds a plain click adds";
    app->viewObjects.clickSelect(clickAt({2, 0, 0}, true));
    EXPECT_EQ(selected(), std::vector<std::int32_t>{0}) << "and Shift removes";
    app->document.console.pickAdd = false;

    // Empty space: nothing happens until a later press, after the double-click time, without a double-click.
    ViewClick empty = clickAt({0, 3, 0});
    empty.now = 10.0;
    app->viewObjects.clickSelect(empty);
    EXPECT_EQ(selected(), std::vector<std::int32_t>{0});
    app->viewObjects.leftPress(10.1, true, 0.3);  // the second click of a double-click cancels the clear
    // This press comes 1.0 s after the click, well past the 0.3 s, and would clear if the
    // double-click had only put the clearing off instead of cancelling it.
    app->viewObjects.leftPress(11.0, false, 0.3);
    EXPECT_EQ(selected(), std::vector<std::int32_t>{0});
    // The same click again, still with its time of 10.0. The press at 10.5 is 0.5 s later and no
    // double-click, so now the selection goes. The tools know the time only from these values,
    // which is why it may step back here from 11.0.
    app->viewObjects.clickSelect(empty);
    app->viewObjects.leftPress(10.5, false, 0.3);
    EXPECT_TRUE(selected().empty());
}

TEST_F(ObjectTools, AClickedPointJoinsOrLeavesThePointSelectionAndTheStatusSaysWhetherAnyIsLeft)
{
    addLines({{{-2, 0, 0}, {2, 0, 0}}});
    topView();
    // The steps below hold pointers into this string, so it has to outlive them and must not be
    // changed in between.
    const std::string selectedText = "Point selected -- G moves it, Properties edits it, Del removes it";
    // The steps build on each other: each starts from the points the one before left, so the
    // counts run 1, 2, 2, 1, 0 and the order cannot be changed.
    struct Step {
        glm::dvec3 at;
        bool shift, ctrl;
        std::size_t points;
        const char* status;
    } steps[] = {
        {{-2, 0, 0}, false, false, 1, selectedText.c_str()},
        {{2, 0, 0}, true, false, 2, selectedText.c_str()},
        {{2, 0, 0}, true, false, 2, selectedText.c_str()},  // Shift on a selected point: listed once
        {{-2, 0, 0}, false, true, 1, selectedText.c_str()},  // one of two removed
        {{2, 0, 0}, false, true, 0, "Point deselected"},
    };
    for (const Step& s : steps) {
        app->viewObjects.clickSelect(clickAt(s.at, s.shift, s.ctrl));
        // The position and the two keys are printed when a step fails, because the steps have no
        // names.
        EXPECT_EQ(app->commands.cadView.selectedPointIds().size(), s.points) << s.at.x << s.shift << s.ctrl;
        EXPECT_EQ(app->shared.statusText(), s.status) << s.at.x << s.shift << s.ctrl;
    }
    EXPECT_TRUE(selected().empty()) << "a point click selects no line";
}

TEST_F(ObjectTools, AClickOnALineEndTakesTheWholeVertexAndTheKeysGoByThePointUnderTheCursor)
{
    // Three Lines with Points of their own meeting at (0, 0), and one more Line's end 2 m away.
    app->shared.editDrawing([&](draw::Drawing& d) {
        // createPoint makes a new Point on each call, so three different ids lie at (0, 0, 0).
        // With addLines they would be welded into one, and a click that takes a single Point could
        // not be told from one that takes the whole vertex.
        for (const glm::dvec3& far : {glm::dvec3(-2, 0, 0), glm::dvec3(0, 2, 0), glm::dvec3(2, 0, 0)})
            d.addLine(d.createPoint({0, 0, 0}), d.createPoint(far), "0");
        d.addLine(d.createPoint({0, -2, 0}), d.createPoint({0, -4, 0}), "0");
        return true;
    });
    topView();
    // Counts the selected Points that lie at the corner. The exact comparison holds because the
    // Points were created from these same numbers and nothing moves them. An id without a Point in
    // the drawing is not counted.
    auto cornerPoints = [&] {
        std::size_t n = 0;
        std::lock_guard lock(app->shared.stateMutex);
        for (std::uint32_t id : app->commands.cadView.selectedPointIds())
            if (const draw::DrawPoint* p = app->shared.drawing.findPoint(id); p && p->p == glm::dvec3(0, 0, 0)) ++n;
        return n;
    };
    // The steps run on one selection. The corner brings 3 Points, the other end makes 4, Shift on
    // the corner again changes nothing, and Ctrl takes the 3 away and leaves 1. The second Ctrl
    // shows that removing is no toggle: Points that are not selected stay out.
    struct Step {
        const char* what;
        glm::dvec3 at;
        bool shift, ctrl;
        std::size_t points, atCorner;
    } steps[] = {
        {"a click on the corner", {0, 0, 0}, false, false, 3, 3},
        {"Shift on the other end", {0, -2, 0}, true, false, 4, 3},
        {"Shift on the corner again", {0, 0, 0}, true, false, 4, 3},
        {"Ctrl on the corner", {0, 0, 0}, false, true, 1, 0},
        {"Ctrl on the corner, none of it selected", {0, 0, 0}, false, true, 1, 0},
        {"a click on the other end alone", {0, -2, 0}, false, false, 1, 0},
    };
    for (const Step& s : steps) {
        app->viewObjects.clickSelect(clickAt(s.at, s.shift, s.ctrl));
        EXPECT_EQ(app->commands.cadView.selectedPointIds().size(), s.points) << s.what;
        EXPECT_EQ(cornerPoints(), s.atCorner) << s.what;
        EXPECT_TRUE(selected().empty()) << s.what << ": a line end selects no line";
    }
}

TEST_F(ObjectTools, WithStickySelectionsAPlainClickAddsAndAnEmptyClickKeepsTheSelection)
{
    addLines({{{-3, 0, 0}, {-1, 0, 0}}, {{1, 0, 0}, {3, 0, 0}}});
    topView();
    app->shared.spec2dStickySel.store(1);  // as the Controls panel's row sets it
    // The view tools take the flag over in this call, so it follows the store both times the flag
    // changes.
    app->viewTools.takeSharedSelectionSettings();
    app->viewObjects.clickSelect(clickAt({-2, 0, 0}));
    app->viewObjects.clickSelect(clickAt({2, 0, 0}));
    EXPECT_EQ(selected(), (std::vector<std::int32_t>{0, 1})) << "a plain click adds";
    app->viewObjects.clickSelect(clickAt({-2, 0, 0}, false, true));
    EXPECT_EQ(selected(), std::vector<std::int32_t>{1}) << "Ctrl still removes";
    ViewClick empty = clickAt({0, 3, 0});
    empty.now = 10.0;
    app->viewObjects.clickSelect(empty);
    app->viewObjects.leftPress(11.0, false, 0.3);
    EXPECT_EQ(selected(), std::vector<std::int32_t>{1}) << "a click on nothing clears nothing";

    app->shared.spec2dStickySel.store(0);
    app->viewTools.takeSharedSelectionSettings();
    app->viewObjects.clickSelect(clickAt({-2, 0, 0}));
    EXPECT_EQ(selected(), std::vector<std::int32_t>{0}) << "off again, a click replaces";
}

TEST_F(ObjectTools, CreateFaceOnAClosedSquareAddsOneFaceWithAFacesUndoStep)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}}});
    selectAllLines();
    // Counted after the lines are in, so that whatever adding them puts on the stack does not
    // enter into the comparison.
    const std::size_t stepsBefore = app->document.history.undoStack.size();
    app->viewObjects.createFace();
    EXPECT_EQ(app->shared.statusText(), "Face created (4 vertices)");
    ASSERT_EQ(faceCount(), 1u);
    {
        std::lock_guard lock(app->shared.facesMutex);
        // The colour and the layer name come from the active layer, index 0 of the fixture, with
        // full opacity added.
        const Face& f = app->shared.faces[0];
        EXPECT_EQ(f.colour[0], 40);
        EXPECT_EQ(f.colour[3], 255);
        EXPECT_STREQ(f.layer, "0");
    }
    ASSERT_EQ(app->document.history.undoStack.size(), stepsBefore + 1);
    // No line was drawn, so the step has to hold the faces alone. When a connector is drawn the
    // step is an UndoDrawing that carries the faces as well.
    EXPECT_EQ(app->document.history.undoStack.back().kind, UndoFaces);
    EXPECT_EQ(lineCount(), 4u);

    // The face is selected in the same frame: its key follows the faces, not only the lines and the drawing.
    app->viewObjects.refreshSelectedFaces();
    EXPECT_EQ(app->viewObjects.selectedFaces, std::vector<std::int32_t>{0});
    // undoRedo(true) undoes. The lines and their selection stay, which leaves the missing face as
    // the reason the list must be rebuilt below.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(faceCount(), 0u);
    app->viewObjects.refreshSelectedFaces();
    EXPECT_TRUE(app->viewObjects.selectedFaces.empty()) << "a stale list would point at a face that is gone";
}

TEST_F(ObjectTools, CreateFaceOnAUDrawsOneConnectorThatUndoTakesAwayWithTheFace)
{
    // The side from (0, 1, 0) to (0, 0, 0) is missing. The three lines form an open chain of four
    // corners, and the connector closes it between the two loose ends, giving 3 + 1 = 4 lines.
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}}});
    selectAllLines();
    app->viewObjects.createFace();
    EXPECT_EQ(app->shared.statusText(), "Face created (4 vertices, 1 connector(s))");
    EXPECT_EQ(faceCount(), 1u);
    EXPECT_EQ(lineCount(), 4u);
    EXPECT_EQ(selected().size(), 4u) << "the connector is selected with the lines";
    EXPECT_EQ(app->document.history.undoStack.back().kind, UndoDrawing);
    // The new line and the new face have to sit in one step. In two steps, a single undo would
    // leave either the connector without its face or the face without its edge.
    EXPECT_TRUE(app->document.history.undoStack.back().hasFaces);
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(faceCount(), 0u);
    EXPECT_EQ(lineCount(), 3u);
}

TEST_F(ObjectTools, CreateFaceUsesAnExistingLineAsItsConnectorAndRefusesBadOutlines)
{
    // The closing line exists but is not selected: it is taken (and selected), no line is drawn.
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 0, 0}}});
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {0, 1};
    }
    app->viewObjects.createFace();
    EXPECT_EQ(app->shared.statusText(), "Face created (3 vertices)");
    EXPECT_EQ(lineCount(), 3u);
    EXPECT_EQ(selected().size(), 3u);
    EXPECT_EQ(app->document.history.undoStack.back().kind, UndoFaces);

    // From here the refusal is tested, with the face made above still present. The face count
    // therefore has to stay at 1, and the undo stack at this size.
    const std::size_t steps = app->document.history.undoStack.size();
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {0};
    }
    app->viewObjects.createFace();
    EXPECT_EQ(app->shared.statusText(), "Create Face: select at least 2 lines (a loop, chain, or 2 lines)");
    EXPECT_EQ(faceCount(), 1u);
    EXPECT_EQ(app->document.history.undoStack.size(), steps);
}

TEST_F(ObjectTools, CreateFaceOnALockedActiveLayerIsRefusedAndChangesNothing)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}}});
    selectAllLines();
    // The lines themselves lie on the open layer \"0\". The refusal depends on the active layer
    // alone, as the connector and the face would go there.
    app->shared.activeLayer.store(1);
    const std::size_t steps = app->document.history.undoStack.size();
    app->viewObjects.createFace();
    EXPECT_EQ(app->shared.statusText(),
              "Create Face: the active layer 'Locked' is locked -- unlock it or choose another active layer first.");
    EXPECT_EQ(faceCount(), 0u);
    EXPECT_EQ(lineCount(), 3u) << "no connector on the locked layer";
    EXPECT_EQ(app->document.history.undoStack.size(), steps);
}

TEST_F(ObjectTools, AFaceOnALockedLayerIsNeverInTheFaceSelection)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 0, 0}}});
    selectAllLines();
    app->viewObjects.createFace();
    app->viewObjects.refreshSelectedFaces();
    ASSERT_EQ(app->viewObjects.selectedFaces.size(), 1u);
    {
        std::lock_guard lock(app->shared.layersMutex);
        // Locks the layer the face lies on and changes nothing else. The lines, the faces and the
        // selection are as before, so a refresh that compared only those would keep the old list.
        app->shared.layers[0].locked = 1;
    }
    app->viewObjects.refreshSelectedFaces();
    EXPECT_TRUE(app->viewObjects.selectedFaces.empty()) << "the lock state is part of the key";
}

TEST_F(ObjectTools, ClickingAFaceSelectsItsEdgeLinesAndDeletingKeepsOrDropsThem)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}}});
    selectAllLines();
    app->viewObjects.createFace();
    // createFace leaves the edge lines selected. Without this, the first click could not show that
    // it selects them.
    app->viewObjects.clearSelection();
    topView();
    // The middle of the square is 0.5 m from each edge, far enough on screen that no line or line
    // end takes the click before the face.
    app->viewObjects.clickSelect(clickAt({0.5, 0.5, 0}));
    EXPECT_EQ(app->shared.statusText(), "Selected face (4 lines)");
    EXPECT_EQ(selected().size(), 4u);
    app->viewObjects.clickSelect(clickAt({0.5, 0.5, 0}, false, true));
    EXPECT_EQ(app->shared.statusText(), "Deselected face (4 lines)");
    EXPECT_TRUE(selected().empty());

    // Keep the lines: the face goes with one undo step, the lines stay.
    app->viewObjects.clickSelect(clickAt({0.5, 0.5, 0}));
    // The click selects lines only. The list of faces that deleteKey and the deletion work on is
    // worked out from them here.
    app->viewObjects.refreshSelectedFaces();
    // A true result means the tools take the key because faces are selected. The faces go in
    // deleteFacesKeepLines, whose argument says whether the lines stay, and the undo steps are
    // counted between the two calls.
    ASSERT_TRUE(app->viewObjects.deleteKey());
    const std::size_t steps = app->document.history.undoStack.size();
    app->viewObjects.deleteFacesKeepLines(true);
    EXPECT_EQ(app->shared.statusText(), "Face(s) deleted, lines kept");
    EXPECT_EQ(faceCount(), 0u);
    EXPECT_EQ(lineCount(), 4u);
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    // A face selection whose faces went meanwhile deletes nothing and leaves no undo step.
    app->viewObjects.selectedFaces = {0};
    app->viewObjects.deleteFacesKeepLines(true);
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);

    // Undone, selected again and deleted with its lines: one step takes both away and brings both back.
    ASSERT_TRUE(app->commands.undoRedo(true));
    ASSERT_EQ(faceCount(), 1u);
    // Deleting with the lines needs both selections: the lines first, then the refresh that finds
    // the face from them.
    selectAllLines();
    app->viewObjects.refreshSelectedFaces();
    ASSERT_EQ(app->viewObjects.selectedFaces.size(), 1u);
    app->viewObjects.deleteFacesKeepLines(false);
    EXPECT_EQ(faceCount(), 0u);
    EXPECT_EQ(lineCount(), 0u);
    // One undo must restore both lists. If the lines and the face had gone in separate steps, one
    // of the two counts below would still be 0.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(faceCount(), 1u);
    EXPECT_EQ(lineCount(), 4u);
}

// The face pick passes over faces the section cuts away whole (and only when the section clips lines and faces
// in this view): the click then takes the face behind.
TEST_F(ObjectTools, TheFacePickPassesOverFacesTheSectionCutsAway)
{
    topView();
    // A unit square at height z, on the open layer so that its layer does not keep it from being
    // picked.
    auto square = [](double z) {
        Face f;
        f.vertices = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
        std::strcpy(f.layer, "0");
        return f;
    };
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces = {square(2.0), square(0.0)};  // the camera looks down from z = 10: face 0 is nearer
    }
    // The slab reaches half its thickness to each side of the position. At 0.0 it spans -0.5 to
    // 0.5 and keeps the face at z = 0, at 2.0 it spans 1.5 to 2.5 and keeps the one at z = 2, and
    // at 5.0 it spans 4.5 to 5.5 and keeps neither, so the pick gives -1.
    struct Case {
        const char* name;
        bool section, clipGeometry, clipsThisView;
        float position;  // the slab's centre on z, 1 m thick
        int face;
    };
    const std::vector<Case> cases = {
        {"no section", false, true, true, 0.0f, 0},
        {"the section hides points only", true, false, true, 0.0f, 0},
        {"the nearer face cut away", true, true, true, 0.0f, 1},
        {"the section off in this view", true, true, false, 0.0f, 0},
        {"the farther face cut away", true, true, true, 2.0f, 0},
        {"both cut away", true, true, true, 5.0f, -1},
    };
    // One pixel serves for all the cases, since the camera stays and both squares lie under it.
    // What changes from case to case is the section alone.
    const ViewClick at = clickAt({0.5, 0.5, 0});
    for (const Case& c : cases) {
        app->shared.sectionEnabled.store(c.section ? 1 : 0);
        app->shared.sectionGeom.store(c.clipGeometry ? 1 : 0);
        // Axis 2 is z, the direction in which the two squares are apart.
        app->shared.sectionAxis.store(2);
        app->shared.sectionPosM.store(c.position);
        app->shared.sectionThickness.store(1.0f);
        app->view.sectionClipsThisView = c.clipsThisView;
        EXPECT_EQ(app->viewObjects.pickFace(at.at), c.face) << c.name;
    }
}

// A click where a face and a 3D surface overlap takes the nearer one; surfaces combine with the surface selection by the keys, and a click on a line replaces it.
TEST_F(ObjectTools, AClickTakesTheNearerOfAFaceAndASurfaceAndCombinesSurfacesByTheKeys)
{
    topView();
    // A unit square starting at x0, made of two triangles that share the diagonal from vertex 0 to
    // vertex 2. Its layer is left at the default, and the locked case further down sets it.
    auto square = [](double x0, double z) {
        Surface3d s;
        s.vertices = {{x0, 0, z}, {x0 + 1, 0, z}, {x0 + 1, 1, z}, {x0, 1, z}};
        s.triangles = {{0, 1, 2}, {0, 2, 3}};
        return s;
    };
    // A reference and not a copy, so it shows the selection as it is after each click, and
    // clearing it clears the view's own list.
    std::vector<int>& picked = app->view.surfaceSelection;
    struct Case {
        const char* name;
        double faceZ;
        bool faceWins;
    };
    // The camera looks down from z = 10: a higher face is nearer.
    const std::vector<Case> cases = {
        {"face above the surface", 0.5, true},
        {"face below the surface", -0.5, false},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(app->shared.surfacesMutex);
            app->shared.surfaces = {square(0, 0)};
        }
        {
            Face f;
            f.vertices = {{0, 0, c.faceZ}, {1, 0, c.faceZ}, {1, 1, c.faceZ}, {0, 1, c.faceZ}};
            std::strcpy(f.layer, "0");
            std::lock_guard lock(app->shared.facesMutex);
            app->shared.faces = {f};
        }
        picked.clear();
        app->viewObjects.clickSelect(clickAt({0.5, 0.5, 0}));
        if (c.faceWins) {
            EXPECT_TRUE(picked.empty()) << c.name;
            // The drawing has no lines yet, so the face has no edge lines to select and the count
            // is 0. The status text tells this result apart from a click that hit nothing, which
            // would leave the surface list empty too.
            EXPECT_EQ(app->shared.statusText(), "Selected face (0 lines)") << c.name;
        } else {
            EXPECT_EQ(picked, std::vector<int>{0}) << c.name;
            EXPECT_EQ(app->shared.statusText(), "Surface 'Surface 1' selected") << c.name;
        }
    }
    {
        // The face left from the last case lies under the first surface and would still take part
        // in the picking.
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces.clear();
    }
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        // The squares cover x from 0 to 1, 2 to 3 and 4 to 5. The gaps let each click at 0.5, 2.5
        // or 4.5 meet a single surface.
        app->shared.surfaces = {square(0, 0), square(2, 0), square(4, 0)};
        app->shared.surfaces[2].layer = 1;  // the locked layer: never picked
    }
    picked.clear();
    app->viewObjects.clickSelect(clickAt({0.5, 0.5, 0}));
    app->viewObjects.clickSelect(clickAt({2.5, 0.5, 0}, true));
    EXPECT_EQ(picked, (std::vector<int>{0, 1})) << "Shift adds";
    app->viewObjects.clickSelect(clickAt({4.5, 0.5, 0}, true));
    EXPECT_EQ(picked, (std::vector<int>{0, 1})) << "a surface on a locked layer is not picked";
    app->viewObjects.clickSelect(clickAt({0.5, 0.5, 0}, false, true));
    EXPECT_EQ(picked, std::vector<int>{1}) << "Ctrl removes";
    EXPECT_EQ(app->shared.statusText(), "Surface 'Surface 1' deselected");
    app->viewObjects.clickSelect(clickAt({2.5, 0.5, 0}));
    EXPECT_EQ(picked, std::vector<int>{1}) << "a plain click takes it alone";
    // The line runs from x = -3 to -1, clear of all three surfaces, so the click on its middle can
    // mean nothing but the line.
    addLines({{{-3, 0, 0}, {-1, 0, 0}}});
    app->viewObjects.clickSelect(clickAt({-2, 0, 0}));
    EXPECT_TRUE(picked.empty()) << "a plain click on a line replaces the selection";
    EXPECT_EQ(selected().size(), 1u);
}

TEST_F(ObjectTools, SelectLoopTakesAClosedSquareOnlyAndSelectConnectedTakesWhatMeetsWithinAMillimetre)
{
    topView();
    // A loop needs exactly two lines at each corner. The fifth line makes corner c a junction of
    // three, so the loop is refused with 0, while the connected selection goes through junctions
    // and takes all 5. The last two cases lie on either side of the 1 mm limit, 0.9 mm and 2 mm.
    struct Case {
        const char* name;
        std::vector<std::pair<glm::dvec3, glm::dvec3>> lines;
        int loop;          // what "Select loop" on line 0 returns
        std::size_t chain;  // what "Select connected" on line 0 selects
    };
    const glm::dvec3 a(-2, -2, 0), b(2, -2, 0), c(2, 2, 0), d(-2, 2, 0);
    const std::vector<Case> cases = {
        {"a square", {{a, b}, {b, c}, {c, d}, {d, a}}, 4, 4},
        {"a square with a fifth line at a corner", {{a, b}, {b, c}, {c, d}, {d, a}, {c, {4, 4, 0}}}, 0, 5},
        {"an open zigzag", {{a, b}, {b, {3, 0, 0}}, {{3, 0, 0}, {4, 2, 0}}}, 0, 3},
        {"a corner 0.9 mm apart meets", {{a, b}, {b + glm::dvec3(0.0009, 0, 0), c}}, 0, 2},
        {"a corner 2 mm apart does not", {{a, b}, {b + glm::dvec3(0.002, 0, 0), c}}, 0, 1},
    };
    for (const Case& t : cases) {
        app->shared.editDrawing([](draw::Drawing& dr) {
            dr.clear();
            return true;
        });
        // Each line on its own points, so the ends meet only by position.
        app->shared.editDrawing([&](draw::Drawing& dr) {
            for (const auto& [p, q] : t.lines) dr.addLine(dr.createPoint(p, "0"), dr.createPoint(q, "0"), "0");
            return true;
        });
        const ImVec2 on = clickAt((t.lines[0].first + t.lines[0].second) * 0.5).at;
        {
            std::lock_guard lock(app->shared.editMutex);
            app->shared.selectedLines = {std::int32_t(t.lines.size()) - 1};
        }
        const std::vector<std::int32_t> before = selected();
        EXPECT_EQ(app->viewObjects.selectLoopAt(on, false), t.loop) << t.name;
        if (t.loop == 0) {
            EXPECT_EQ(selected(), before) << t.name << ": no loop keeps the selection";
            EXPECT_EQ(app->shared.statusText(), "No closed loop through that line (it dead-ends or runs into a junction)");
        } else {
            EXPECT_EQ(selected().size(), std::size_t(t.loop)) << t.name;
            EXPECT_EQ(app->shared.statusText(), "Selected a closed loop of 4 line(s)");
        }
        // The second argument is false, so the chain replaces what the loop step left. The count
        // is the chain alone.
        ASSERT_TRUE(app->viewObjects.selectChainAt(on, false)) << t.name;
        EXPECT_EQ(selected().size(), t.chain) << t.name;
    }
    // Shift adds to what is there; off every line nothing happens.
    app->shared.editDrawing([&](draw::Drawing& dr) {
        dr.clear();
        for (const auto& [p, q] : std::vector<std::pair<glm::dvec3, glm::dvec3>>{{a, b}, {b, c}, {c, d}, {d, a}, {{6, 0, 0}, {7, 0, 0}}})
            dr.addLine(dr.weldPoint(p, 1e-9, "0"), dr.weldPoint(q, 1e-9, "0"), "0");
        return true;
    });
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {4};
    }
    EXPECT_EQ(app->viewObjects.selectLoopAt(clickAt((a + b) * 0.5).at, true), 4);
    // The earlier line stays in front and the loop follows it, as adding puts new lines at the
    // end.
    EXPECT_EQ(selected(), (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
    // The origin is the middle of the square, 2 m from each side. Although this call would replace
    // the selection, a miss leaves all 5 lines selected.
    EXPECT_FALSE(app->viewObjects.selectChainAt(clickAt({0, 0, 0}).at, false));
    EXPECT_EQ(selected().size(), 5u);
    EXPECT_EQ(app->viewObjects.selectLoopAt(clickAt({0, 0, 0}).at, false), 0);
}

TEST_F(ObjectTools, RemoveThisPointTakesTheNearestPolylineVertexWithin14PixelsUntilTooFewAreLeft)
{
    topView();
    std::vector<std::uint32_t> ids;
    app->shared.editDrawing([&](draw::Drawing& d) {
        for (const glm::dvec3& p : {glm::dvec3(-2, 0, 0), glm::dvec3(0, 0, 0), glm::dvec3(2, 0, 0)})
            ids.push_back(d.createPoint(p, "0"));
        d.addPolyline(ids, false, "0");
        d.addLine(d.createPoint({0, 3, 0}, "0"), d.createPoint({2, 3, 0}, "0"), "0");
        return true;
    });
    const ImVec2 middle = clickAt({0, 0, 0}).at;
    std::uint32_t entity = 0;
    // The result is the id of the Point, or 0 when none is near enough, and the entity that owns
    // it comes back through the optional pointer. The limit is strict: 13.9 pixels is near enough
    // and 14.0 is not.
    EXPECT_EQ(app->viewObjects.pickPolylineVertex(ImVec2(middle.x + 13.9f, middle.y), &entity), ids[1]);
    EXPECT_NE(entity, 0u);
    EXPECT_EQ(app->viewObjects.pickPolylineVertex(ImVec2(middle.x + 14.0f, middle.y)), 0u) << "14 px is too far";
    EXPECT_EQ(app->viewObjects.pickPolylineVertex(clickAt({0, 3, 0}).at), 0u) << "a Line's end is no polyline vertex";
    EXPECT_FALSE(app->viewObjects.removePolylinePoint(clickAt({0, 3, 0}).at));

    // Two Points are selected, so the check below shows that the removed one leaves the selection
    // and the other one stays in it.
    app->commands.cadView.selectedPointIds() = {ids[1], ids[0]};
    const std::size_t steps = app->document.history.undoStack.size();
    ASSERT_TRUE(app->viewObjects.removePolylinePoint(middle));
    EXPECT_EQ(app->shared.statusText(), "Point removed");
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    EXPECT_EQ(app->commands.cadView.selectedPointIds(), std::vector<std::uint32_t>{ids[0]});
    {
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Entity* e = app->shared.drawing.findEntity(entity);
        ASSERT_TRUE(e);
        // The neighbours close up in their old order, and the entity keeps its id.
        EXPECT_EQ(e->pts, (std::vector<std::uint32_t>{ids[0], ids[2]}));
    }
    // Two Points are left, the least an open polyline can have, so the removal is refused with a
    // message and without an undo step.
    EXPECT_FALSE(app->viewObjects.removePolylinePoint(clickAt({2, 0, 0}).at));
    EXPECT_EQ(app->shared.statusText(), "It keeps too few Points to lose one");
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
}

TEST_F(ObjectTools, AddPointHereInsertsIntoTheCurveUnderTheCursorAfterTheVertexOfItsSegment)
{
    topView();
    std::vector<std::uint32_t> open, closed;
    std::uint32_t openId = 0, closedId = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        for (const glm::dvec3& p : {glm::dvec3(-3, -3, 0), glm::dvec3(-1, -3, 0), glm::dvec3(1, -3, 0)})
            open.push_back(d.createPoint(p, "0"));
        openId = d.addPolyline(open, false, "0");
        for (const glm::dvec3& p : {glm::dvec3(-2, 0, 0), glm::dvec3(2, 0, 0), glm::dvec3(2, 2, 0), glm::dvec3(-2, 2, 0)})
            closed.push_back(d.createPoint(p, "0"));
        closedId = d.addPolyline(closed, true, "0");
        d.addLine(d.createPoint({3, -3, 0}, "0"), d.createPoint({4, -1, 0}, "0"), "0");
        return true;
    });
    // Returns a copy taken under the lock, and an empty list when the entity is missing. The size
    // check after it then fails cleanly, before any index is used.
    auto pointsOf = [&](std::uint32_t id) {
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Entity* e = app->shared.drawing.findEntity(id);
        return e ? std::vector<std::uint32_t>(e->pts) : std::vector<std::uint32_t>{};
    };
    const std::size_t steps = app->document.history.undoStack.size();
    // (0, -3, 0) lies between the second Point at x = -1 and the third at x = 1. The new Point
    // therefore gets index 2 and the old third one moves to index 3.
    ASSERT_TRUE(app->viewObjects.addPolylinePoint(clickAt({0, -3, 0}).at));
    EXPECT_EQ(app->shared.statusText(), "Point added -- G moves it, Properties edits it");
    std::vector<std::uint32_t> pts = pointsOf(openId);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0], open[0]);
    EXPECT_EQ(pts[1], open[1]);
    EXPECT_EQ(pts[3], open[2]);
    EXPECT_EQ(app->commands.cadView.selectedPointIds(), std::vector<std::uint32_t>{pts[2]}) << "the new point alone";
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    EXPECT_FALSE(selected().empty()) << "the polyline is selected";

    // The closing segment of a closed polyline: after its last vertex.
    ASSERT_TRUE(app->viewObjects.addPolylinePoint(clickAt({-2, 1, 0}).at));
    pts = pointsOf(closedId);
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(std::vector<std::uint32_t>(pts.begin(), pts.begin() + 4), closed);

    // A Line: refused; off every line: nothing, no message.
    EXPECT_EQ(app->viewObjects.curveUnderCursor(clickAt({3.5, -2, 0}).at), 0u);
    EXPECT_FALSE(app->viewObjects.addPolylinePoint(clickAt({3.5, -2, 0}).at));
    EXPECT_EQ(app->shared.statusText(), "Add Point works on a polyline or a spline");
    // Emptied first, as otherwise the message of the refused Line would still be there and hide
    // that nothing was said.
    app->shared.setStatus("");
    EXPECT_FALSE(app->viewObjects.addPolylinePoint(clickAt({0, 5, 0}).at));
    EXPECT_EQ(app->shared.statusText(), "");
    // Two Points were added and each left one step. The two refused clicks left none.
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 2);
}

TEST_F(ObjectTools, SplitHereCutsTheLineKeepsItsFaceConformingAndOneUndoTakesBothBack)
{
    topView();
    std::uint32_t lineId = 0, polyId = 0;
    std::vector<std::uint32_t> poly;
    app->shared.editDrawing([&](draw::Drawing& d) {
        lineId = d.addLine(d.createPoint({-2, 0, 0}, "0"), d.createPoint({2, 0, 0}, "0"), "0");
        for (const glm::dvec3& p : {glm::dvec3(-2, 3, 0), glm::dvec3(0, 3, 0), glm::dvec3(2, 3, 0)})
            poly.push_back(d.createPoint(p, "0"));
        polyId = d.addPolyline(poly, false, "0");
        return true;
    });
    Face square;
    // The first edge, from vertex 0 to vertex 1, is the same as the Line to be split, so the split
    // point has to go in between them at index 1. Without it the face would pass by the new Point
    // with one long edge.
    square.vertices = {{-2, 0, 0}, {2, 0, 0}, {2, -2, 0}, {-2, -2, 0}};
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces = {square};
    }
    const std::size_t steps = app->document.history.undoStack.size();
    ASSERT_TRUE(app->viewObjects.splitPolylineAt(clickAt({0.5, 0, 0}).at));
    EXPECT_EQ(app->shared.statusText(), "Split there");
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    EXPECT_EQ(selected().size(), 2u) << "both pieces selected";
    {
        std::lock_guard lock(app->shared.facesMutex);
        ASSERT_EQ(app->shared.faces[0].vertices.size(), 5u) << "the split point joins the face's outline";
        // x is checked loosely, because the click passes through float pixel positions on its way
        // back to the line. y is checked tightly, because the split point lies on the line, where
        // y is 0.
        EXPECT_NEAR(app->shared.faces[0].vertices[1].x, 0.5, 0.05);
        EXPECT_NEAR(app->shared.faces[0].vertices[1].y, 0.0, 1e-9);
    }
    ASSERT_TRUE(app->commands.undoRedo(true));
    {
        std::lock_guard lock(app->shared.facesMutex);
        EXPECT_EQ(app->shared.faces[0].vertices.size(), 4u) << "one undo takes the split and the vertex back";
    }
    {
        std::lock_guard lock(app->shared.stateMutex);
        // The Line in one piece and the polyline: the second piece is gone again.
        EXPECT_EQ(app->shared.drawing.entities.size(), 2u);
    }
    // At the very end of the open polyline there is nothing to cut; off every line nothing happens.
    EXPECT_FALSE(app->viewObjects.splitPolylineAt(clickAt({2, 3, 0}).at));
    EXPECT_EQ(app->shared.statusText(), "Nothing to split there (at an end already?)");
    // The undo above took the one step off the stack, and the refused split puts none on, so the
    // size is the one from the start.
    EXPECT_EQ(app->document.history.undoStack.size(), steps);
    EXPECT_FALSE(app->viewObjects.splitPolylineAt(clickAt({0, 6, 0}).at));
    (void)lineId;
    (void)polyId;
}

TEST(LineChains, ALineShorterThanAMillimetreHasNoLoopAndIndicesOutsideTheListGiveNothing)
{
    std::vector<LineRecord> lines(2);
    lines[0].a = {0, 0, 0};
    lines[0].b = {0.0005, 0, 0};
    lines[1].a = {0.0005, 0, 0};
    lines[1].b = {1, 0, 0};
    EXPECT_TRUE(closedLoopThrough(lines, 0).empty());
    EXPECT_TRUE(closedLoopThrough(lines, 7).empty());
    EXPECT_TRUE(connectedLineChain(lines, -1).empty());
    EXPECT_EQ(connectedLineChain(lines, 1), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(ObjectTools, AClickOnAVertexOfASelectedSurfaceSelectsItsPointsUntilAnotherClickOrProjectEmptiesThem)
{
    topView();
    // A 3 x 3 grid of 2 m cells; vertex 4 is the middle one, the rest make the outline.
    Surface3d grid;
    // Row by row, so the vertex in column i and row j has index j * 3 + i. Index 4 is at (2, 2, 0)
    // and index 8 at (4, 4, 0).
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) grid.vertices.push_back({2.0 * i, 2.0 * j, 0.0});
    for (std::uint32_t j = 0; j < 2; ++j)
        for (std::uint32_t i = 0; i < 2; ++i) {
            // The corner of the cell with the lowest index. The cell to the upper right has a = 4
            // and gives the triangles 4, 5, 8 and 4, 8, 7.
            const std::uint32_t a = j * 3 + i;
            grid.triangles.push_back({a, a + 1, a + 4});
            grid.triangles.push_back({a, a + 4, a + 3});
        }
    // The outline is worked out from the triangles, so this comes after the last of them is added.
    // The copies made below take it along.
    grid.rebuildBoundaryEdges();
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {grid, grid};
        // Moves the second grid to x from -6 to -2, clear of the first one at 0 to 4. Its vertex 1
        // is then at (-4, 0, 0) and its vertex 4 at (-4, 2, 0).
        for (glm::dvec3& v : app->shared.surfaces[1].vertices) v.x -= 6.0;
    }
    std::vector<SurfacePointRef>& points = app->viewSurfaces.selectedSurfacePoints;
    std::vector<int>& surfaces = app->view.surfaceSelection;
    // dx moves the click in pixels after the projection, so the pick radius can be tested without
    // knowing the scale of the view.
    auto clickOff = [&](const glm::dvec3& world, float dx, bool shift = false, bool ctrl = false) {
        ViewClick c = clickAt(world, shift, ctrl);
        c.at.x += dx;
        app->viewObjects.clickSelect(c);
    };

    // Not selected: a click on its vertex selects the surface, no point.
    clickOff({2, 2, 0}, 0.0f);
    EXPECT_EQ(surfaces, std::vector<int>{0});
    EXPECT_TRUE(points.empty());

    // The cases build on each other and start with surface 0 selected and no points. A point is
    // given as surface index and vertex index, and the list keeps the order of the clicks.
    struct Case {
        const char* name;
        glm::dvec3 at;
        float dx;
        bool shift, ctrl;
        std::vector<SurfacePointRef> expected;
    };
    const std::vector<Case> cases = {
        {"10.9 px from the middle vertex takes it", {2, 2, 0}, 10.9f, false, false, {{0, 4}}},
        {"Shift adds a corner", {0, 0, 0}, 0.0f, true, false, {{0, 4}, {0, 0}}},
        {"Shift on a selected one keeps it listed once", {0, 0, 0}, 0.0f, true, false, {{0, 4}, {0, 0}}},
        {"Ctrl removes", {2, 2, 0}, 0.0f, false, true, {{0, 0}}},
        {"a plain click takes one alone", {4, 4, 0}, 0.0f, false, false, {{0, 8}}},
    };
    for (const Case& c : cases) {
        clickOff(c.at, c.dx, c.shift, c.ctrl);
        EXPECT_EQ(points, c.expected) << c.name;
        EXPECT_EQ(app->shared.statusText(),
                  "Selected " + std::to_string(c.expected.size()) + " surface point(s) -- press G to grab") << c.name;
        EXPECT_EQ(surfaces, std::vector<int>{0}) << c.name;
    }

    // Past 11 px is no vertex: the click falls through to the surface under it, which empties the points.
    clickOff({2, 2, 0}, 11.2f);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(surfaces, std::vector<int>{0});

    // A pinned outline keeps its vertices out; the middle one is still taken.
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces[0].boundaryLocked = true;
    }
    // Vertex 0 is a corner of the outline. The click falls through to the surface, just as one
    // that is too far from a vertex does.
    clickOff({0, 0, 0}, 0.0f);
    EXPECT_TRUE(points.empty()) << "a pinned outline point";
    clickOff({2, 2, 0}, 0.0f);
    EXPECT_EQ(points, (std::vector<SurfacePointRef>{{0, 4}}));

    // The second surface, added by Shift, lends its vertices too; a plain click on a line empties everything.
    clickOff({-4, 2, 0}, 0.0f, true);
    EXPECT_EQ(surfaces, (std::vector<int>{0, 1}));
    clickOff({-4, 0, 0}, 0.0f, true);
    EXPECT_EQ(points, (std::vector<SurfacePointRef>{{1, 1}})) << "adding a surface empties the points first";
    // The line at y = -3 lies below both grids, so the click on its middle meets no surface and no
    // vertex.
    addLines({{{-1, -3, 0}, {1, -3, 0}}});
    clickOff({0, -3, 0}, 0.0f);
    EXPECT_TRUE(points.empty()) << "a plain click on a line";
    EXPECT_TRUE(surfaces.empty());

    // Opening a project hands the view its settings, and the points it names are gone.
    points = {{0, 4}, {7, 7}};
    app->applyViewSettings();
    EXPECT_TRUE(points.empty());
}

TEST_F(ObjectTools, ABoxOverSelectedSurfacesTakesTheirPointsLeavingPinnedOutlinesAndHiddenLayersOut)
{
    topView();
    // Two 3 x 3 grids of 1 m cells side by side; the second on a switched-off layer.
    Surface3d grid;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) grid.vertices.push_back({double(i), double(j), 0.0});
    grid.triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}};
    grid.rebuildBoundaryEdges();
    {
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers[1].visible = 0;
    }
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {grid, grid};
        // The second grid then covers x from -4 to -2, while the first stays at 0 to 2.
        for (glm::dvec3& v : app->shared.surfaces[1].vertices) v.x -= 4.0;
        app->shared.surfaces[1].layer = 1;
    }
    std::vector<SurfacePointRef>& points = app->viewSurfaces.selectedSurfacePoints;
    // Turns two opposite corners in the world into a screen rectangle with its corners in order
    // round the outline, as the selection takes a polygon and not a pair of corners.
    auto box = [&](const glm::dvec3& a, const glm::dvec3& b) {
        ImVec2 p, q;
        EXPECT_TRUE(worldToImVec2(app->commands.cadView, a, p));
        EXPECT_TRUE(worldToImVec2(app->commands.cadView, b, q));
        return std::vector<glm::vec2>{{p.x, p.y}, {q.x, p.y}, {q.x, q.y}, {p.x, q.y}};
    };
    // Covers both grids, 18 vertices in all, so a result of 9 shows that one grid was left out and
    // not that the box was too small.
    const std::vector<glm::vec2> all = box({-5, -0.5, 0}, {2.5, 2.5, 0});
    EXPECT_EQ(app->viewSurfaces.selectSurfacePointsInShape(all, 0), 0) << "no surface selected";

    // There is no surface 9. The index has to be passed over and not used to read the list.
    app->view.surfaceSelection = {0, 1, 9};
    EXPECT_EQ(app->viewSurfaces.selectSurfacePointsInShape(all, 0), 9) << "the hidden layer's surface counts nothing";
    EXPECT_EQ(points.size(), 9u);
    // The left column leaves (Ctrl), then the middle one alone replaces the rest.
    EXPECT_EQ(app->viewSurfaces.selectSurfacePointsInShape(box({-0.5, -0.5, 0}, {0.5, 2.5, 0}), 2), 3);
    EXPECT_EQ(points.size(), 6u);
    EXPECT_EQ(app->viewSurfaces.selectSurfacePointsInShape(box({0.5, -0.5, 0}, {1.5, 2.5, 0}), 0), 3);
    EXPECT_EQ(points, (std::vector<SurfacePointRef>{{0, 1}, {0, 4}, {0, 7}}));
    // Adding what is there lists nothing twice; two corners are no shape.
    EXPECT_EQ(app->viewSurfaces.selectSurfacePointsInShape(box({0.5, -0.5, 0}, {1.5, 2.5, 0}), 1), 3);
    EXPECT_EQ(points.size(), 3u);
    // A shape with fewer than three corners returns 0 and leaves the selection alone, although
    // mode 0 would replace it.
    EXPECT_EQ(app->viewSurfaces.selectSurfacePointsInShape({all[0], all[2]}, 0), 0);
    EXPECT_EQ(points.size(), 3u);
    // A pinned outline leaves only the middle vertex to take.
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces[0].boundaryLocked = true;
    }
    // Eight of the nine vertices of the grid lie on its outline, so pinning it leaves vertex 4.
    EXPECT_EQ(app->viewSurfaces.selectSurfacePointsInShape(all, 0), 1);
    EXPECT_EQ(points, (std::vector<SurfacePointRef>{{0, 4}}));
}

// Seen from the top, an aligned dimension from (-2,0,0) to (2,0,0) with its line 1 m off, and a centre mark.
struct DimensionHandles : ObjectTools {
    void SetUp() override
    {
        ObjectTools::SetUp();
        topView();
        Dimension aligned;
        aligned.kind = 0;
        aligned.a = {-2, 0, 0};
        aligned.b = {2, 0, 0};
        aligned.off = {0, 1, 0};
        Dimension mark;
        mark.kind = 9;
        mark.a = {0, 3, 0};
        mark.b = {1, 3, 0};
        mark.c = {0, 3, 0};
        std::lock_guard lock(app->shared.dimensionsMutex);
        app->shared.dimensions = {aligned, mark};
    }
    // Selects the dimension and then tries a press at the given place, as handles are looked for
    // on the selected dimension only. The result is the index of the handle or -1.
    int handleAt(int dimension, const glm::dvec3& world)
    {
        app->commands.cadView.selectedDimension = dimension;
        return pickDimensionHandle(*app, clickAt(world).at);
    }
};

TEST_F(DimensionHandles, APressFindsTheHandlesTheKindHas)
{
    // Handles 0 and 1 are the two measured points. Handle 2 is on the dimension line: the midpoint
    // (0, 0, 0) plus the offset (0, 1, 0) gives (0, 1, 0).
    struct Case {
        int dimension;
        glm::dvec3 at;
        int handle;
    } cases[] = {
        {0, {-2, 0, 0}, 0}, {0, {2, 0, 0}, 1}, {0, {0, 1, 0}, 2},  // the line: the midpoint moved by the offset
        {0, {0, 0, 0}, -1},                                      // the midpoint itself is no handle
        {-1, {-2, 0, 0}, -1},                                    // nothing selected
        {1, {0, 3, 0}, -1}, {1, {1, 3, 0}, -1},                  // a centre mark has no grips
    };
    for (const Case& c : cases)
        EXPECT_EQ(handleAt(c.dimension, c.at), c.handle) << c.dimension << " at " << c.at.x << " " << c.at.y;
}

TEST_F(DimensionHandles, ADragIsOneUndoStepAndAPressThatDidNotMoveIsNone)
{
    UndoHistory& history = app->document.history;
    const std::size_t before = history.undoStack.size();
    // The last argument is the list as it was at the press. It equals the present list here, so
    // there is no change to record.
    commitDimensionDrag(*app, 0, app->shared.copyDimensions());
    EXPECT_EQ(history.undoStack.size(), before) << "nothing moved";
    // Copied before the change below, which stands in for the drag. Taken afterwards, it would
    // equal the new state and no step would be made.
    std::vector<Dimension> atPress = app->shared.copyDimensions();
    {
        std::lock_guard lock(app->shared.dimensionsMutex);
        app->shared.dimensions[0].b = {3, 0, 0};
    }
    commitDimensionDrag(*app, 0, std::move(atPress));
    EXPECT_EQ(history.undoStack.size(), before + 1);
    // The history hands the step and its direction to the callback, and applyUndoStep writes it
    // into the shared state.
    history.undo([&](const UndoStep& step, bool u) { applyUndoStep(app->shared, history, step, u); });
    EXPECT_EQ(app->shared.copyDimensions().at(0).b, glm::dvec3(2, 0, 0)) << "the undo puts the point back";
}

TEST_F(DimensionHandles, DeleteRemovesTheSelectedDimensionInOneUndoStep)
{
    AppCadView& view = app->commands.cadView;
    view.selectedDimension = -1;
    // The false result tells the caller that the key was not used, so something else may act on
    // it.
    EXPECT_FALSE(deleteSelectedDimension(*app)) << "nothing selected: the key goes on";
    view.selectedDimension = 1;
    const std::size_t before = app->document.history.undoStack.size();
    ASSERT_TRUE(deleteSelectedDimension(*app));
    EXPECT_EQ(app->shared.copyDimensions().size(), 1u);
    EXPECT_EQ(app->shared.copyDimensions().at(0).kind, 0) << "the other one stays";
    // The index has to be reset, as the list has one entry left and 1 would point past its end.
    EXPECT_EQ(view.selectedDimension, -1);
    EXPECT_EQ(app->shared.statusText(), "Dimension deleted.");
    EXPECT_EQ(app->document.history.undoStack.size(), before + 1);
}

}  // namespace
}  // namespace zelt
