// The keyboard transforms of the drawing selection in an App without a window, seen from above: G / E / R / S
// with axis keys and typed values (read, refused or ignored), Esc putting the drawing back exactly, one undo
// step per commit, extrusions joined to their sources with faces made at the commit, the two-point Move / Copy
// and the recorded operation done again with edited values.
#include <algorithm>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/view/tools/transform_tool.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/drafting/cad_view.h"
#include "app/app_fixture.h"
#include "app/common/transform_text.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// The camera's aspect ratio and viewport both come from this size, so screen positions run to 800
// by 600 and the default mouse position of press, (400, 300), is the middle of the view.
constexpr int kWidth = 800, kHeight = 600;

struct Keys {
    const char* keys;  // one frame per character: G E R S X Y Z N, '!' Enter, '~' Esc, '<' Backspace,
                       // lower-case x y z with Shift; any other character is typed
};

// Drives the transform tool the way a frame loop would: lines and a selection are put into the
// shared state, then press feeds the tool one input per frame, and the helpers read the result
// back under the matching mutex. No window takes part; the mouse is a projected world point or a
// fixed pixel.
struct TransformTool : test::AppFixture {
    void SetUp() override
    {
        // The base set-up comes first because the lines below already go through app.
        AppFixture::SetUp();
        CameraSettings cam;
        cam.orbitDistance = 10.0f;
        cam.framed = true;
        // Without this camera worldToImVec2 has no view to project with, and screenOf and the
        // mouse positions built from it would mean nothing.
        app->commands.cadView.setCamera(buildCameraFrame(cam, nullptr, false, VrPoses{}, float(kWidth) / float(kHeight)),
                                        kWidth, kHeight, nullptr, {});
        app->commands.commandView();
    }
    ViewTransformTool& tool() { return app->viewTransform; }
    // Adds the lines in the order given, so their indices are the ones selectLines takes. Ends
    // within 1e-9 are welded into one point: (0,0,0)-(1,0,0) and (1,0,0)-(1,1,0) make three
    // points, not four, and moving one line then drags the shared end of the other. No undo step
    // is recorded for this, as the tests that count steps from zero show.
    void addLines(const std::vector<std::pair<glm::dvec3, glm::dvec3>>& lines)
    {
        app->shared.editDrawing([&](draw::Drawing& d) {
            for (const auto& [a, b] : lines) d.addLine(d.weldPoint(a, 1e-9, "0"), d.weldPoint(b, 1e-9, "0"), "0");
            return true;
        });
    }
    // Replaces the whole selection; an empty list clears it. The indices are positions in the
    // drawing's list of lines, and the list is guarded by editMutex, not by stateMutex.
    void selectLines(std::vector<std::int32_t> lines)
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = std::move(lines);
    }
    // The frames of a key string, the mouse held still at `at`.
    void press(const std::string& keys, ImVec2 at = ImVec2(400, 300))
    {
        // A fresh input per character means no key stays held into the next frame. "GX2!" is four
        // frames: start the grab, lock X, type 2, press Enter.
        for (char c : keys) {
            TransformInput in;
            in.mouse = at;
            switch (c) {
            case 'G': in.g = true; break;
            case 'E': in.e = true; break;
            case 'R': in.r = true; break;
            case 'S': in.s = true; break;
            case 'X': in.x = true; break;
            case 'Y': in.y = true; break;
            case 'Z': in.z = true; break;
            case 'N': in.n = true; break;
            // Shift and the axis key must arrive in the same frame, so both flags are set
            // together.
            case 'x': in.x = in.shift = true; break;
            case 'y': in.y = in.shift = true; break;
            case 'z': in.z = in.shift = true; break;
            case '!': in.enter = true; break;
            case '~': in.escape = true; break;
            case '<': in.backspace = true; break;
            // Digits, signs, brackets, points and operators all arrive here as typed text, one
            // character a frame.
            default: in.chars = std::string(1, c); break;
            }
            tool().step(in);
        }
    }
    // Flattens the lines into one list: line i has its ends at 2i and 2i + 1. The copy is taken
    // under stateMutex, so the caller can compare without holding the lock.
    std::vector<glm::dvec3> ends()
    {
        std::lock_guard lock(app->shared.stateMutex);
        std::vector<glm::dvec3> out;
        for (const LineRecord& l : app->shared.lines) {
            out.push_back(l.a);
            out.push_back(l.b);
        }
        return out;
    }
    // Counts the drawing's entities, so the copies and joining lines of an extrusion are included.
    std::size_t entityCount()
    {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.drawing.entities.size();
    }
    // Projects a world point to the pixel the mouse must be at to point to it. A point that can't
    // be projected fails the test but does not stop it, since EXPECT is used in a function that
    // returns a value.
    ImVec2 screenOf(const glm::dvec3& p)
    {
        ImVec2 s;
        EXPECT_TRUE(worldToImVec2(app->commands.cadView, p, s));
        return s;
    }
};

// Compares by straight-line distance, with the tolerance itself still counting as near.
bool near(const glm::dvec3& a, const glm::dvec3& b, double tolerance = 1e-9) { return glm::length(a - b) <= tolerance; }

TEST(TypedValue, ExpressionsReadAsTheirValueAndNonFiniteOnesAreTold)
{
    // The half-typed texts matter because a value is read while the user is still typing: an open
    // bracket counts as closed, so "(1+2" is 3, and a dangling operator is dropped, so "2*" is 2.
    // The power binds tighter than a leading minus, so "-2^2" is -4. Text after a second decimal
    // point is ignored.
    struct Case {
        const char* text;
        TypedValueResult result;
        double value;
    } cases[] = {{"2", TypedValueResult::Read, 2},        {"2*1.5", TypedValueResult::Read, 3},
                 {"3/4+1", TypedValueResult::Read, 1.75}, {"(1+2)^2", TypedValueResult::Read, 9},
                 {"(1+2", TypedValueResult::Read, 3},     {"2*", TypedValueResult::Read, 2},
                 {"-2^2", TypedValueResult::Read, -4},    {"2^-1", TypedValueResult::Read, 0.5},
                 {"1,5", TypedValueResult::Read, 1.5},    {"", TypedValueResult::Read, 0},
                 {"2-3", TypedValueResult::Read, -1},     {"1.5.2", TypedValueResult::Read, 1.5},
                 {"1/0", TypedValueResult::NotFinite, 0}, {"9^999", TypedValueResult::NotFinite, 0},
                 {")", TypedValueResult::Unreadable, 0}};
    for (const Case& c : cases) {
        // The start value matches no expected result, so the check below also proves that the
        // value is written, as 0, when the text is refused.
        double v = -99;
        EXPECT_EQ(evalTypedValue(c.text, v), c.result) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    std::string text;
    int sign = 1;
    // Traced: the first '-' meets an empty text and turns the sign to -1, "12" is appended, ','
    // becomes '.', "5" is appended, 'a' is dropped, and the last '-' stays in the text as an
    // operator because the text is no longer empty.
    for (char c : std::string("-12,5a-"))
        typeTransformChar(text, sign, static_cast<unsigned char>(c));
    EXPECT_EQ(text, "12.5-") << "a leading minus flips the sign, a comma is a point, letters are not taken";
    EXPECT_EQ(sign, -1);
}

// The prompt lines name the project's unit: metres as written, feet in a project in feet.
TEST(TransformPrompts, TheirLengthsAreInTheProjectsUnit)
{
    // A 3-4-5 triangle, so the length shown must be exactly 5.000.
    const double offset[3] = {3, 4, 0};
    // The same offset goes in with both units and the same figures come out: the prompt changes
    // the unit's name and converts nothing.
    const LengthText metres{LengthUnit::metre}, feet{LengthUnit::usSurveyFoot};
    const struct {
        std::string shown;
        const char* expected;
    } cases[] = {
        {grabPromptLine(false, false, offset, -1, -1, "", 1, metres),
         "MOVE LINES  5.000 m (dx 3.00 dy 4.00 dz 0.00)   click/Enter: set, Esc: cancel"},
        {grabPromptLine(false, false, offset, -1, -1, "", 1, feet),
         "MOVE LINES  5.000 ft (dx 3.00 dy 4.00 dz 0.00)   click/Enter: set, Esc: cancel"},
        {grabPromptLine(true, true, offset, 0, -1, "2.5", -1, metres),
         "EXTRUDE VERTEX  5.000 m (dx 3.00 dy 4.00 dz 0.00)  typed -2.5 m   click/Enter: set, Esc: cancel"},
        {grabPromptLine(true, true, offset, 0, -1, "2.5", -1, feet),
         "EXTRUDE VERTEX  5.000 ft (dx 3.00 dy 4.00 dz 0.00)  typed -2.5 ft   click/Enter: set, Esc: cancel"},
        {twoPointPrompt(true, true, true, offset, 2, metres),
         "DUPLICATE  offset 5.000 m (dx 3.00 dy 4.00 dz 0.00)  [Z]   Esc: cancel"},
        {twoPointPrompt(true, true, true, offset, 2, feet),
         "DUPLICATE  offset 5.000 ft (dx 3.00 dy 4.00 dz 0.00)  [Z]   Esc: cancel"},
        {twoPointPrompt(false, false, false, offset, -1, feet), "MOVE  click the origin point   Esc: cancel"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected);
}

TEST_F(TransformTool, KeysAxisLocksAndTypedValuesMoveTheLineAsTyped)
{
    // The second press of X takes the other orientation, which here still runs along X, and the
    // third press drops the lock; the mouse has not moved, so "GXXX2!" has no direction to go in
    // and moves nothing. Backspace takes back the last character: 25 becomes 2. Arithmetic is
    // worked out before the move, so "2-3" goes 1 m backwards.
    struct Case {
        const char* keys;
        glm::dvec3 moved;  // where the line's first end went
    } cases[] = {
        {"GX2!", {2, 0, 0}},      {"GX1+1!", {2, 0, 0}},  {"GX2-3!", {-1, 0, 0}}, {"GY2!", {0, 2, 0}},
        {"GZ0.5!", {0, 0, 0.5}},  {"GXX2!", {2, 0, 0}},   {"GXXX2!", {0, 0, 0}},  {"GX25<!", {2, 0, 0}},
        {"GX-2!", {-2, 0, 0}},    {"Gz2!", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each case starts again from one line at the origin; otherwise the moves of the earlier
        // cases would add up.
        app->shared.editDrawing([](draw::Drawing& d) {
            d.clear();
            return true;
        });
        addLines({{{0, 0, 0}, {1, 0, 0}}});
        selectLines({0});
        // Counted after the line is in place, so that the difference below belongs to the key
        // string alone.
        const std::size_t steps = app->document.history.undoStack.size();
        press(c.keys, screenOf({0.5, 0, 0}));
        EXPECT_FALSE(tool().move.active) << c.keys;
        const std::vector<glm::dvec3> e = ends();
        ASSERT_EQ(e.size(), 2u) << c.keys;
        // Both ends are checked against the same shift, which also proves that the line kept its
        // length and direction.
        EXPECT_TRUE(near(e[0], c.moved, 1e-6) && near(e[1], c.moved + glm::dvec3(1, 0, 0), 1e-6))
            << c.keys << ": " << e[0].x << ", " << e[0].y << ", " << e[0].z;
        // Enter on a transform that changed nothing must leave the undo history alone, so these
        // cases expect no new step.
        const bool movedAtAll = glm::length(c.moved) > 0;
        EXPECT_EQ(app->document.history.undoStack.size(), steps + (movedAtAll ? 1u : 0u)) << c.keys << ": one undo step";
    }
}

TEST_F(TransformTool, EscLeavesTheDrawingAsItWasAndRefusedValuesKeepTheTransformRunning)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}});
    // The face has its corners on the lines' points, so a running transform moves it too and Esc
    // has to bring it back.
    Face f;
    f.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces = {f};
    }
    selectLines({0});
    // A copy by value: the comparison below needs the drawing as it was, whatever the tool does to
    // the shared one in the meantime.
    const draw::Drawing before = *app->shared.snapshotDrawing();
    const std::size_t steps = app->document.history.undoStack.size();
    // The first six end in Enter with a value that can't be used, and the transform must go on
    // running. The last two have no Enter and test Esc in the middle of an extrusion and of a
    // move. The factor 1e-10 is refused like 0, so the limit is a small size and not just equality
    // with zero.
    struct Case {
        const char* keys;
        const char* status;  // what the status line says before Esc; empty: not checked
        glm::dvec3 mouse{0.5, 0.2, 0};
    } cases[] = {
        {"GX1/0!", "Move: \"1/0\" is not a finite number; type another value or Esc"},
        {"GX9^999!", "is not a finite number"},
        {"S0!", "Scale: \"0\" is not a usable factor"},
        {"S0.0000000001!", "is not a usable factor"},
        {"R1/0!", "Rotate: \"1/0\" is not a finite number"},
        {"S!", "Scale: a factor of 0 is not used", {0.5, 0, 0}},  // the mouse on the pivot
        {"EZ2", ""},
        {"GX3", ""},
    };
    for (const Case& c : cases) {
        press(c.keys, screenOf(c.mouse));
        EXPECT_TRUE(tool().move.active) << c.keys << ": a refused value commits nothing";
        if (*c.status) {
            // A search for part of the text, so a case may give just the piece that matters to it.
            EXPECT_NE(app->shared.statusText().find(c.status), std::string::npos) << app->shared.statusText();
        }
        press("~");
        EXPECT_FALSE(tool().move.active);
        const draw::Drawing after = *app->shared.snapshotDrawing();
        ASSERT_EQ(after.points.size(), before.points.size()) << c.keys;
        ASSERT_EQ(after.entities.size(), before.entities.size()) << c.keys;
        // Ids are compared as well as positions, because selections and entities refer to points
        // by id. The positions are compared byte by byte: moving a point back by the opposite
        // offset could leave a rounding error that a tolerance would hide.
        for (std::size_t i = 0; i < before.points.size(); ++i) {
            EXPECT_EQ(after.points[i].id, before.points[i].id) << c.keys;
            EXPECT_EQ(std::memcmp(&after.points[i].p, &before.points[i].p, sizeof(glm::dvec3)), 0) << c.keys;
        }
        std::lock_guard lock(app->shared.facesMutex);
        EXPECT_EQ(app->shared.faces[0].vertices[1], glm::dvec3(1, 0, 0)) << c.keys << ": the face is back";
    }
    // Neither a refused Enter nor an Esc may leave a step behind, over all eight cases together.
    EXPECT_EQ(app->document.history.undoStack.size(), steps);
    std::lock_guard lock(app->shared.editMutex);
    EXPECT_EQ(app->shared.selectedLines, std::vector<std::int32_t>{0}) << "the selection as it was";
}

// The headset moves the other line's far end while a move, an extrusion, a turn or a scale runs: Esc puts back
// only what the tool did, and the headset's edit stays.
TEST_F(TransformTool, EscKeepsALineTheHeadsetEditedDuringTheMove)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{5, 0, 0}, {6, 0, 0}}});
    double headsetY = 7.0;
    // One key string for each kind of transform, left running without Enter. The extrusion has
    // added its copies and joins by then, so Esc has entities to remove there, not just positions
    // to restore.
    for (const char* keys : {"GX3", "EZ2", "R45", "S2"}) {
        SCOPED_TRACE(keys);
        selectLines({0});
        press(keys);
        ASSERT_TRUE(tool().move.active);
        {
            // The edit goes straight into the line records and is announced by raising
            // lineGeneration, past the tool. The limit of 4.5 picks the second line, which starts
            // at x = 5; the first line's start has reached x = 3 at most, under "GX3".
            std::lock_guard lock(app->shared.stateMutex);
            for (LineRecord& line : app->shared.lines)
                if (line.a.x > 4.5) line.b.y = headsetY;
            app->shared.lineGeneration.fetch_add(1);
        }
        press("0");  // one more frame of the move, which takes the headset's edit in
        press("~");
        EXPECT_FALSE(tool().move.active);
        EXPECT_EQ(entityCount(), 2u) << "an extrusion's copies are gone";
        const std::vector<glm::dvec3> e = ends();
        ASSERT_EQ(e.size(), 4u);
        // Exact equality, no tolerance: the first line must be put back, not moved back.
        EXPECT_EQ(e[0], glm::dvec3(0, 0, 0));
        EXPECT_EQ(e[1], glm::dvec3(1, 0, 0));
        EXPECT_EQ(e[3], glm::dvec3(6, headsetY, 0)) << "the headset's edit stays";
        // A new value each round, 7, 8, 9 and 10, so an edit left over from the round before can't
        // pass for this round's.
        headsetY += 1.0;
    }
}

TEST_F(TransformTool, ACommittedGrabIsOneUndoStepAndFacesOnTheMovedPointsFollow)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}});
    Face f;
    f.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces = {f};
    }
    selectLines({1});
    const std::size_t steps = app->document.history.undoStack.size();
    press("GY2!");
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    {
        std::lock_guard lock(app->shared.facesMutex);
        EXPECT_TRUE(near(app->shared.faces[0].vertices[1], {1, 2, 0}));
        EXPECT_TRUE(near(app->shared.faces[0].vertices[2], {1, 3, 0}));
        EXPECT_TRUE(near(app->shared.faces[0].vertices[0], {0, 0, 0}));
    }
    ASSERT_TRUE(app->commands.undoRedo(true));
    // Both ends of the line are tried because the order of its ends after the undo is not what is
    // tested.
    EXPECT_TRUE(near(ends()[2], {1, 0, 0}) || near(ends()[3], {1, 0, 0}));
    std::lock_guard lock(app->shared.facesMutex);
    EXPECT_TRUE(near(app->shared.faces[0].vertices[2], {1, 1, 0})) << "one undo brings the face back too";
}

// The headset edits a face of its own while the selection moves a face on its points: Esc, and the undo of the
// kept move, take back the move's face with its points and keep the headset's edit; a scale through nothing
// leaves the moved face whole.
TEST_F(TransformTool, EscAndTheUndoOfAMoveKeepAFaceTheHeadsetEditedDuringTheMove)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}});
    // Returns a copy, so the lock is gone before press runs the tool again.
    const auto faces = [&] {
        std::lock_guard lock(app->shared.facesMutex);
        return app->shared.faces;
    };
    // "S0" is the hard case: both moved corners fall onto the pivot for a frame, and the face must
    // still know them apart when the factor grows again. The lines are added once for all six
    // rounds, so each round also relies on the one before having put the drawing back.
    for (const char* keys : {"GY2", "S0", "R90"}) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(keys) + (keep ? ", undo of the kept move" : ", Esc"));
            Face moved, headset;
            moved.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
            headset.vertices = {{5, 5, 0}, {6, 5, 0}, {6, 6, 0}};
            {
                std::lock_guard lock(app->shared.facesMutex);
                app->shared.faces = {moved, headset};
            }
            // A direct write to the faces is made known by raising the revision, here and after
            // the headset's edit below.
            app->shared.facesRevision.fetch_add(1);
            const std::vector<Face> start = faces();
            selectLines({1});
            press(keys);
            ASSERT_TRUE(tool().move.active);
            {
                std::lock_guard lock(app->shared.facesMutex);
                app->shared.faces[1].vertices[2].z = 0.5;
                app->shared.faces[1].colour = {255, 0, 0, 255};
            }
            app->shared.facesRevision.fetch_add(1);
            // Adds to the value already typed: 2 becomes 2.5, 0 becomes 0.5 and 90 becomes 90.5.
            // The scale so comes back from nothing to a half.
            press(".5");  // more frames of the move, which take the headset's edit in
            EXPECT_NE(faces()[0].vertices, start[0].vertices) << "the face on the moved points follows them";
            // After the scale through 0 the two moved corners must be apart again; had the face
            // taken on the collapsed positions for good, they would be equal.
            EXPECT_NE(faces()[0].vertices[1], faces()[0].vertices[2]);
            press(keep ? "!" : "~");
            EXPECT_FALSE(tool().move.active);
            if (keep) {
                ASSERT_TRUE(app->commands.undoRedo(true));
            }

            const std::vector<Face> now = faces();
            ASSERT_EQ(now.size(), 2u);
            // The tool's own face is back exactly, whether by Esc or by the undo, while the checks
            // below find the other face still as the headset left it. Putting back the whole list
            // of faces would lose that edit.
            EXPECT_EQ(now[0].vertices, start[0].vertices);
            EXPECT_EQ(now[1].vertices[2].z, 0.5) << "the headset's edit";
            EXPECT_EQ(now[1].colour[0], 255);
            EXPECT_EQ(ends()[2], glm::dvec3(1, 0, 0));
        }
    }
}

TEST_F(TransformTool, RotateAndScaleByTypedValuesAboutTheSelectionsCentre)
{
    // The pivot is (1,0,0) and the line reaches 1 m to either side. "2*1.5" is a factor of 3,
    // giving -2 to 4; -1 swaps the ends; a scale along Y changes nothing on a line at y = 0 but is
    // still recorded. Kind 3 is a rotation and kind 4 a scale, and a plain R turns about Z in this
    // view.
    struct Case {
        const char* keys;
        glm::dvec3 a, b;  // the line's ends afterwards, either way round
        int kind;
    } cases[] = {
        {"RZ90!", {1, -1, 0}, {1, 1, 0}, 3},
        {"R90!", {1, -1, 0}, {1, 1, 0}, 3},
        {"S2*1.5!", {-2, 0, 0}, {4, 0, 0}, 4},
        {"SY3!", {0, 0, 0}, {2, 0, 0}, 4},
        {"S-1!", {2, 0, 0}, {0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        app->shared.editDrawing([](draw::Drawing& d) {
            d.clear();
            return true;
        });
        addLines({{{0, 0, 0}, {2, 0, 0}}});
        selectLines({0});
        app->document.console.xfPivot = 0;  // the median point: the line's middle
        press(c.keys, ImVec2(700, 100));
        EXPECT_FALSE(tool().move.active) << c.keys;
        const std::vector<glm::dvec3> e = ends();
        ASSERT_EQ(e.size(), 2u);
        // The ends are accepted in either order, since the direction of the turn decides which one
        // comes first.
        EXPECT_TRUE((near(e[0], c.a, 1e-9) && near(e[1], c.b, 1e-9)) || (near(e[0], c.b, 1e-9) && near(e[1], c.a, 1e-9)))
            << c.keys << ": " << e[0].x << "," << e[0].y << " " << e[1].x << "," << e[1].y;
        EXPECT_EQ(tool().lastTransform.kind, c.kind) << c.keys;
    }
}

TEST_F(TransformTool, ExtrudeMakesJoinedCopiesAndTheFacesOfALoopAtTheCommit)
{
    // A closed square that is one face's outline, extruded 1 m up.
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}}});
    Face f;
    f.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    f.colour = {10, 20, 30, 255};
    std::strcpy(f.layer, "walls");
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces = {f};
    }
    selectLines({0, 1, 2, 3});
    const std::size_t steps = app->document.history.undoStack.size();
    // The commit is where the faces appear; the four edges together are the face's outline, which
    // is what gives a cap and sides rather than lines alone.
    press("EZ1!");
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1) << "one undo step";
    EXPECT_EQ(entityCount(), 12u) << "four sources, four copies, four joining lines";
    {
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        int joins = 0;
        for (const draw::Entity& e : d.entities) {
            // An entity holds point ids, so the positions are looked up. A join is an upright line
            // exactly 1 m high; the exact comparison works because the coordinates are whole
            // numbers.
            const glm::dvec3 a = d.findPoint(e.pts[0])->p, b = d.findPoint(e.pts[1])->p;
            if (std::fabs(a.z - b.z) == 1.0 && a.x == b.x && a.y == b.y) ++joins;
        }
        EXPECT_EQ(joins, 4) << "every copied corner is joined to its source, sharing its point";
        EXPECT_EQ(d.points.size(), 8u) << "the copies share their corners with the joins";
    }
    {
        std::lock_guard lock(app->shared.facesMutex);
        ASSERT_EQ(app->shared.faces.size(), 6u) << "the face, its cap and four sides";
        // The new faces take layer and colour from the face they were extruded from.
        for (const Face& g : app->shared.faces) {
            EXPECT_STREQ(g.layer, "walls");
            EXPECT_EQ(g.colour, f.colour);
        }
        EXPECT_EQ(app->shared.faces[1].vertices[0], glm::dvec3(0, 0, 1)) << "the cap 1 m up";
    }
    // Kind 2 stands for an extrusion in the recorded operation.
    EXPECT_EQ(tool().lastTransform.kind, 2);
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(entityCount(), 4u) << "one undo takes copies and joins away";
    std::lock_guard lock(app->shared.facesMutex);
    EXPECT_EQ(app->shared.faces.size(), 1u);
}

TEST_F(TransformTool, AVertexExtrudeMakesOnePointAndOneJoiningLine)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}});
    // Vertices are selected by id, not by index, so the id of the point at (1,0,0) is looked up
    // first.
    std::uint32_t end = 0;
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (p.p == glm::dvec3(1, 0, 0)) end = p.id;
    }
    // No line is selected, so E has just this vertex to work on and makes a point and a join, with
    // no copied line.
    app->commands.cadView.selectedPointIds() = {end};
    press("EX2!", screenOf({1.5, 0.4, 0}));  // right of the point, away from the line's other end
    EXPECT_EQ(entityCount(), 2u);
    const std::vector<glm::dvec3> e = ends();
    ASSERT_EQ(e.size(), 4u);
    // The new line is the second one and runs from the source point to the new point, 2 m further
    // along X.
    EXPECT_TRUE(near(e[2], {1, 0, 0}) && near(e[3], {3, 0, 0}))
        << e[2].x << "," << e[2].y << "," << e[2].z << " " << e[3].x << "," << e[3].y << "," << e[3].z;
    ASSERT_EQ(app->commands.cadView.selectedPointIds().size(), 1u) << "the new vertex is selected, so E goes on from it";
    EXPECT_NE(app->commands.cadView.selectedPointIds()[0], end);
}

TEST_F(TransformTool, AnExtrudedEndOfABreakLineCarriesTheBreakLineOnAlongTheJoiningLine)
{
    // A 2 m square surface with one break line from (0.5, 0.5) to (1, 0.5), drawn as a drawing line too.
    Surface3d square;
    // Nine vertices, row by row with x running fastest, so vertex (i, j) has index j * 3 + i. The
    // triangles below rely on this order.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) square.vertices.push_back({double(i), double(j), 0.0});
    for (std::uint32_t j = 0; j < 2; ++j)
        for (std::uint32_t i = 0; i < 2; ++i) {
            // The cell's lower left corner; a + 1 is to its right, a + 3 above it and a + 4
            // diagonally opposite. For i = 1, j = 0 the triangles are (1, 2, 5) and (1, 5, 4),
            // both counter-clockwise seen from above.
            const std::uint32_t a = j * 3 + i;
            square.triangles.push_back({a, a + 1, a + 4});
            square.triangles.push_back({a, a + 4, a + 3});
        }
    square.rebuildBoundaryEdges();
    const glm::dvec3 a(0.5, 0.5, 0), b(1, 0.5, 0), off(1.5, 1.5, 0);
    square.breakLines = {{a, b}};
    // The surface is meshed with its first break line before the cases start, so a change of
    // vertices later on comes from the new break line.
    ASSERT_TRUE(square.triangulate(0.5));
    addLines({{a, b}, {off, {1.8, 1.5, 0}}});
    auto pointAt = [&](const glm::dvec3& p) {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::DrawPoint& q : app->shared.drawing.points)
            if (q.p == p) return q.id;
        // Written as uint32_t because both returns of the lambda must have the same type.
        return std::uint32_t(0);
    };
    // The break line goes on when the extruded point is on one and the joining line runs across
    // the surface. It must not grow along the normal, from a point on no break line, or where the
    // same segment is already held, which would double it.
    struct Case {
        const char* what;
        glm::dvec3 point;
        const char* keys;
        std::vector<std::array<glm::dvec3, 2>> extra;  // break lines the surface holds besides a-b
        bool grows;
    } cases[] = {
        {"across the surface", b, "EX0.5!", {}, true},
        {"along the surface's normal", b, "EZ1!", {}, false},
        {"a point on no break line", off, "EX0.5!", {}, false},
        {"the segment is there already", b, "EX0.5!", {{b, {1.5, 0.5, 0}}}, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own copy, so a break line added or meshed in one does not reach the
        // next.
        Surface3d surface = square;
        for (const auto& e : c.extra) surface.breakLines.push_back(e);
        {
            std::lock_guard lock(app->shared.surfacesMutex);
            app->shared.surfaces = {surface};
        }
        // An empty line selection leaves the vertex as the thing to extrude.
        selectLines({});
        app->commands.cadView.selectedPointIds() = {pointAt(c.point)};
        const std::size_t steps = app->document.history.undoStack.size();
        press(c.keys, screenOf(c.point + glm::dvec3(0.5, -0.1, 0)));
        // The extrusion itself is committed in all four cases, also where the break line does not
        // grow.
        ASSERT_EQ(app->document.history.undoStack.size(), steps + 1) << c.what;
        Surface3d after;
        {
            std::lock_guard lock(app->shared.surfacesMutex);
            after = app->shared.surfaces.at(0);
        }
        if (c.grows) {
            ASSERT_EQ(after.breakLines.size(), 2u) << c.what;
            EXPECT_TRUE(near(after.breakLines[1][0], b) && near(after.breakLines[1][1], {1.5, 0.5, 0})) << c.what;
            EXPECT_NE(after.vertices, surface.vertices) << "re-meshed with the new break line";
        } else {
            EXPECT_EQ(after.breakLines, surface.breakLines) << c.what;
        }
        // One undo takes the copy, its joining line and the surface's new break line away together.
        ASSERT_TRUE(app->commands.undoRedo(true));
        std::lock_guard lock(app->shared.surfacesMutex);
        EXPECT_EQ(app->shared.surfaces.at(0).breakLines, surface.breakLines) << c.what;
        EXPECT_EQ(app->shared.surfaces.at(0).vertices, surface.vertices) << c.what;
    }
}

TEST_F(TransformTool, TwoPointMoveAndCopyGoByTheClickedVectorWithOneUndoStepEach)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}});
    selectLines({0});
    // One frame with the button down at the point's pixel: the tool is given a screen position and
    // has to find the world point itself.
    auto click = [&](const glm::dvec3& p) {
        TransformInput in;
        in.mouse = screenOf(p);
        in.leftClick = true;
        tool().step(in);
    };
    const std::size_t steps = app->document.history.undoStack.size();
    // The argument chooses the mode: false moves the selection, true copies it.
    tool().toggleTwoPoint(false);
    click({0, 0, 0});  // on the line's end: it snaps there
    ASSERT_TRUE(tool().twoPoint.firstSet);
    EXPECT_TRUE(near(tool().twoPoint.first, {0, 0, 0}));
    press("X", screenOf({2, 0.3, 0}));
    EXPECT_EQ(tool().twoPoint.axisLock, 0);
    click({2, 0.3, 0});  // off the axis: the target drops onto it
    EXPECT_FALSE(tool().twoPoint.armed);
    std::vector<glm::dvec3> e = ends();
    // X comes from a pixel position, hence the wide tolerance. Y is held by the axis lock and must
    // be 0 whatever the mouse did, so the 0.3 of the click is gone.
    EXPECT_NEAR(e[0].x, 2.0, 0.02);
    EXPECT_NEAR(e[0].y, 0.0, 1e-9);
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);

    tool().toggleTwoPoint(true);
    // Starts from the end as it really is after the move, which may differ slightly from 2, so
    // that the click falls on the line's end.
    click({e[0].x, 0, 0});
    press("Y", screenOf({e[0].x, 1, 0}));
    click({e[0].x, 1, 0});
    EXPECT_EQ(entityCount(), 2u) << "a copy";
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 2);
    std::lock_guard lock(app->shared.editMutex);
    EXPECT_EQ(app->shared.selectedLines.size(), 1u) << "the source stays selected";
}

TEST_F(TransformTool, EscDisarmsTheTwoPointToolAndACopyByNothingDoesNothing)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}});
    selectLines({0});
    tool().toggleTwoPoint(true);
    EXPECT_TRUE(tool().twoPoint.armed);
    tool().toggleTwoPoint(true);
    EXPECT_FALSE(tool().twoPoint.armed) << "the armed mode's button again disarms";
    // A zero vector and one of 1e-10 are both turned down with false, and neither may leave a copy
    // or an undo step.
    EXPECT_FALSE(tool().duplicateSelectionBy({0, 0, 0}));
    EXPECT_FALSE(tool().moveSelectionBy({1e-10, 0, 0}));
    // Armed once more and given its origin point, so that Esc is tested halfway through, with the
    // target still open.
    tool().toggleTwoPoint(false);
    TransformInput in;
    in.mouse = screenOf({0, 0, 0});
    in.leftClick = true;
    tool().step(in);
    press("~");
    EXPECT_FALSE(tool().twoPoint.armed);
    EXPECT_EQ(entityCount(), 1u);
    EXPECT_EQ(app->document.history.undoStack.size(), 0u);
}

TEST_F(TransformTool, TheRecordedMoveIsDoneAgainWithAnEditedVectorAfterOneUndo)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}});
    selectLines({0});
    press("GX2!");
    // A copy, since the tool overwrites its own record when the operation is done again below.
    LastTransform op = tool().lastTransform;
    ASSERT_EQ(op.kind, 1);
    EXPECT_NEAR(op.move[0], 2.0, 1e-9);
    // The serial ties the record to the newest undo step; while the two agree, one undo takes back
    // exactly this move.
    EXPECT_EQ(op.undoSerial, app->document.history.topSerial()) << "the panel may adjust it";
    // Emptied so that the second run can't simply lean on the selection the move left.
    selectLines({});
    op.move[0] = 3.0;
    // The undo has to come first: applying 3 on top of the move by 2 would put the line at 5 and
    // leave two undo steps.
    ASSERT_TRUE(app->commands.undoRedo(true));
    ASSERT_TRUE(tool().applyTransform(op, true));
    const std::vector<glm::dvec3> e = ends();
    EXPECT_TRUE(near(e[0], {3, 0, 0}, 1e-9)) << e[0].x;
    EXPECT_EQ(app->document.history.undoStack.size(), 1u);
    EXPECT_EQ(tool().lastTransform.move[0], 3.0);
    EXPECT_GT(tool().lastTransform.operation, op.operation) << "a new operation the panel follows";
    EXPECT_FALSE(tool().applyTransform(LastTransform{}, true)) << "nothing recorded: nothing done";
}

TEST_F(TransformTool, RotateAxisKeysCycleAndTheMouseTurnsInStepsOrSlowly)
{
    addLines({{{0, 0, 0}, {2, 0, 0}}});
    selectLines({0});
    app->document.console.xfPivot = 0;
    // Rotation starts about axis 2, so a first Z already counts as a second press and gives the
    // other orientation, and ZZ returns to the start. X and Y take two presses to get there and a
    // third to return to axis 2. Changing from X to Y begins again with Y's first orientation.
    struct Axis {
        const char* keys;
        int axis;
        bool secondary;
    } axes[] = {{"RX", 0, false}, {"RXX", 0, true}, {"RXXX", 2, false}, {"RY", 1, false}, {"RZ", 2, true},
                {"RZZ", 2, false}, {"RXY", 1, false}};
    for (const Axis& a : axes) {
        press(a.keys, ImVec2(700, 100));
        EXPECT_EQ(tool().move.rotationAxis, a.axis) << a.keys;
        EXPECT_EQ(tool().move.useSecondary, a.secondary) << a.keys;
        press("~");
    }
    // The mouse once round the pivot on screen: a whole turn, the wrap across +-pi kept continuous.
    const ImVec2 c = screenOf({1, 0, 0});
    auto around = [&](double degrees, bool ctrl, bool shift) {
        press("R", ImVec2(c.x + 100, c.y));
        // A full turn goes in steps of 10 degrees and ends on the pixel where it began, so 360 can
        // come only from adding up the steps; comparing the last position with the first would
        // give 0.
        for (int i = 0; i <= 36; ++i) {  // the first frame only starts the tracking
            const double a = degrees * i / 36.0 * 3.14159265358979 / 180.0;
            TransformInput in;
            in.mouse = ImVec2(float(c.x + 100 * std::cos(a)), float(c.y + 100 * std::sin(a)));
            in.ctrl = ctrl;
            in.shift = shift;
            tool().step(in);
        }
        // Read before Esc, while the rotation is still running.
        const double angle = tool().move.angle;
        press("~");
        return angle;
    };
    // The absolute value is taken because the screen's y axis points down, so the sign of the turn
    // is not what is checked.
    EXPECT_NEAR(std::fabs(around(360, false, false)), 360.0, 1e-3);
    EXPECT_NEAR(std::fabs(around(90, false, true)), 9.0, 1e-3) << "Shift: ten times slower";
    // 33 lies between 30 and 35 and goes to the nearer multiple, 35.
    const double stepped = around(33, true, false);
    EXPECT_NEAR(std::fabs(stepped), 35.0, 1e-9) << "Ctrl: multiples of 5 degrees";
    EXPECT_EQ(ends()[0], glm::dvec3(0, 0, 0)) << "every cancel put the line back";
}

TEST_F(TransformTool, IndividualOriginsTurnSeparateLinesEachAboutItsOwnMiddle)
{
    addLines({{{0, 0, 0}, {2, 0, 0}}, {{5, 0, 0}, {7, 0, 0}}});
    selectLines({0, 1});
    // Pivot 4 is the individual origins: lines that share no point turn separately.
    app->document.console.xfPivot = 4;
    press("R90!", ImVec2(700, 100));
    const std::vector<glm::dvec3> e = ends();
    ASSERT_EQ(e.size(), 4u);
    // Turned by 90 degrees about its own middle, each line stands upright at x = 1 or x = 6. About
    // a common centre all four ends would come to x = 3.5. Y is set to 0 so that just x is
    // compared.
    for (const glm::dvec3& p : e) EXPECT_TRUE(near(glm::dvec3(p.x, 0, 0), {1, 0, 0}, 1e-9) || near(glm::dvec3(p.x, 0, 0), {6, 0, 0}, 1e-9)) << p.x;
    EXPECT_EQ(tool().lastTransform.pivot, 4);
}

TEST_F(TransformTool, TheNormalOrientationLocksToTheTiltedPlaneThePointsSpreadOver)
{
    // A triangle on the plane z = x (normal (-1, 0, 1) / sqrt 2), longest along its first side.
    addLines({{{0, 0, 0}, {4, 0, 4}}, {{4, 0, 4}, {1, 1, 1}}, {{1, 1, 1}, {0, 0, 0}}});
    selectLines({0, 1, 2});
    app->document.console.xfOrient = 3;
    press("GZ1!", screenOf({1.5, 0.5, 1.5}));
    // The plane has two normals, and the upward one is expected: Z1 moves each corner by about
    // (-0.707, 0, 0.707).
    const glm::dvec3 d = glm::dvec3(-1, 0, 1) / std::sqrt(2.0);
    std::lock_guard lock(app->shared.stateMutex);
    for (const glm::dvec3& from : {glm::dvec3(0, 0, 0), glm::dvec3(4, 0, 4), glm::dvec3(1, 1, 1)})
        EXPECT_TRUE(std::any_of(app->shared.drawing.points.begin(), app->shared.drawing.points.end(),
                                [&](const draw::DrawPoint& q) { return near(q.p, from + d, 1e-6); }))
            << "Z is the plane's normal, on the work plane's side";
}

TEST_F(TransformTool, RepeatLastDoesTheRecordedTransformToTheCurrentSelection)
{
    addLines({{{0, 0, 0}, {1, 0, 0}}, {{0, 5, 0}, {1, 5, 0}}});
    EXPECT_FALSE(tool().repeatLast()) << "nothing recorded: the command line's repeat is asked";
    selectLines({0});
    press("GX2!");
    selectLines({});
    // With something recorded but nothing selected the call still returns true: the key is used up
    // with a message, and the command line's repeat is not asked.
    ASSERT_TRUE(tool().repeatLast());
    EXPECT_EQ(app->shared.statusText(), "Repeat last: select something to do it to");
    selectLines({1});
    const std::size_t steps = app->document.history.undoStack.size();
    ASSERT_TRUE(tool().repeatLast());
    EXPECT_EQ(app->shared.statusText(), "Repeat last: Move (Shift+R)");
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    // The second line's ends are at 2 and 3. It moves by the recorded 2 m although it was not part
    // of the first move.
    const std::vector<glm::dvec3> e = ends();
    EXPECT_TRUE(near(e[2], {2, 5, 0}, 1e-9) && near(e[3], {3, 5, 0}, 1e-9)) << e[2].x;
    EXPECT_TRUE(near(e[0], {2, 0, 0}, 1e-9)) << "the first line stays where its move put it";
}

}  // namespace
}  // namespace zelt
