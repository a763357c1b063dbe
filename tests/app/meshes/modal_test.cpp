// The modal slide of edit mode in an App without a window: the loop cut from pointing to keeping, its typed
// fractions and their limits, the width tools' mouse and Ctrl steps with take back, and the merge's modes.
#include "app/document/document.h"
#include "app/meshes/mesh_edit_fixture.h"
#include "app/meshes/edit_mode.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include "model/mesh_select.h"

namespace zelt {
namespace {

// Drives the modal tools with hand-made inputs, one modalFrame call per simulated frame. A test
// that reads the cut's result through fractions() first copies modalSlides into slides, while the
// slide is still running.
struct MeshModal : test::MeshEditFixture {
    // The middle of a vertical side edge of the box (x = 1, y = 0).
    ImVec2 sideEdge()
    {
        const ImVec2 a = screenOf({1, 0, 0}), b = screenOf({1, 0, 1});
        return ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
    // Every input gets a new frame number, the first one 2, and frame keeps the number of the
    // latest input. That lets cutAndSlide check which frame's click was taken.
    MeshEditInput at(const ImVec2& mouse)
    {
        MeshEditInput in;
        in.mouse = mouse;
        in.frame = ++frame;
        return in;
    }
    // Brings the box to the sliding stage: Ctrl+R over a side edge starts the pointing stage (kind
    // 5), and a click there makes the cut and starts the slide (kind 4). It returns void because
    // gtest's ASSERT macros need that.
    void cutAndSlide()
    {
        load(test::box());
        edit->enterEditMode();
        MeshEditInput ctrlR = at(sideEdge());
        ctrlR.ctrl = ctrlR.r = true;
        edit->editModeKeys(ctrlR);
        ASSERT_EQ(edit->modalKind, 5);
        EXPECT_EQ(edit->previewSegments.size(), 4u) << "a closed ring of four quads, the last back to the first";
        MeshEditInput click = at(sideEdge());
        click.leftClick = true;
        edit->modalFrame(click);
        ASSERT_EQ(edit->modalKind, 4);
        // No input was made since the click, so frame is still the click's own number.
        EXPECT_EQ(edit->clickTakenFrame, frame) << "the click is the tool's";
    }
    // The new loop's points at their fraction along their edges.
    std::vector<double> fractions()
    {
        std::vector<double> out;
        // The running slide's own list is used while it has entries; after that the copy in slides
        // says which vertices to measure and along which edges.
        for (const mesh::Slide& s : edit->modalSlides.empty() ? slides : edit->modalSlides) {
            const glm::dvec3 p = positionOf(s.vertex);
            // Projects the point on its edge and divides by the squared length, so the direction
            // need not be a unit vector: with direction (0,0,2) and an offset of (0,0,0.5) this is
            // 1 / 4 = 0.25.
            out.push_back(glm::dot(p - s.origin, s.direction) / glm::dot(s.direction, s.direction));
        }
        return out;
    }
    int frame = 1;
    std::vector<mesh::Slide> slides;
};

TEST_F(MeshModal, LoopCutEscKeepsTheMiddleAsOneStep)
{
    cutAndSlide();
    slides = edit->modalSlides;
    // Also makes sure the loop over fractions() below has points to check; with an empty list it
    // would pass without testing anything.
    EXPECT_EQ(slides.size(), 4u);
    // Moves the mouse off the middle first, so that the 0.5 after Esc is a return to the middle
    // and not just where the slide began.
    MeshEditInput moved = at(ImVec2(sideEdge().x + 40, sideEdge().y + 40));
    edit->modalFrame(moved);
    MeshEditInput esc = at(moved.mouse);
    esc.escape = true;
    edit->modalFrame(esc);
    EXPECT_EQ(edit->modalKind, 0);
    for (double f : fractions()) EXPECT_NEAR(f, 0.5, 1e-12);
    EXPECT_EQ(steps(), 1u);
    // The ring splits four of the six faces in two: 6 + 4 = 10.
    EXPECT_EQ(faceCount(), 10u);
    EXPECT_EQ(app->shared.statusText(), "Loop cut: at 50 %");
}

TEST_F(MeshModal, TypedFractionsAndTheirLimits)
{
    struct Case {
        const char* typed;
        bool backspaceFirst;
        double at;
        const char* report;
    };
    // The points are held between 0.02 and 0.98 of their edge, while the report gives the typed
    // number: 1.5 puts them at 0.98 and still reads 150 %. A comma counts as the decimal point.
    const Case cases[] = {
        {"0,25", false, 0.25, "Loop cut: at 25 %"},
        {"-0.25", true, 0.25, "Loop cut: at 25 %"},  // a leading minus is not taken; Backspace on nothing is nothing
        {"1.5", false, 0.98, "Loop cut: at 150 %"},
        {"0.0000000000000000000000125", false, 0.02, "Loop cut: at 0 %"},  // the 25th character is ignored
        {"abc", false, 0.5, "Loop cut: at 50 %"},  // not a number: the mouse gives the value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        cutAndSlide();
        slides = edit->modalSlides;
        if (c.backspaceFirst) {
            MeshEditInput backspace = at(sideEdge());
            backspace.backspace = true;
            edit->modalFrame(backspace);
            EXPECT_TRUE(edit->modalText.empty());
        }
        MeshEditInput typing = at(sideEdge());
        typing.chars = c.typed;
        edit->modalFrame(typing);
        EXPECT_LE(edit->modalText.size(), 24u);
        MeshEditInput enter = at(sideEdge());
        enter.enter = true;
        edit->modalFrame(enter);
        for (double f : fractions()) EXPECT_NEAR(f, c.at, 1e-9);
        EXPECT_EQ(app->shared.statusText(), c.report);
        // The next case loads a new box and enters edit mode again, so this one leaves edit mode
        // and drops its undo step, which belongs to the drawing about to be replaced.
        edit->enterObjectMode();
        app->document.history.undoStack.clear();
    }
}

TEST_F(MeshModal, InsetWidthFollowsTheMouseInCentimetreStepsAndIsTakenBack)
{
    load(test::box());
    const std::string before = state();
    edit->enterEditMode();
    edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
    const ImVec2 centre = screenOf({0.5, 0.5, 1.0});
    // The width depends on the mouse's distance from the face's centre on screen. It starts at 100
    // pixels; 30 further out gives 130 and no inset, 37 further in gives 63 and a positive width.
    const ImVec2 start(centre.x + 100, centre.y);
    MeshEditInput i = at(start);
    i.i = true;
    edit->editModeKeys(i);
    ASSERT_EQ(edit->modalKind, 1);
    EXPECT_EQ(edit->selectMode, 2) << "inset works on faces";
    MeshEditInput away = at(ImVec2(start.x + 30, start.y));
    edit->modalFrame(away);
    EXPECT_EQ(edit->modalValue, 0.0) << "away from the centre the inset stays at 0";
    MeshEditInput towards = at(ImVec2(start.x - 37, start.y));
    towards.ctrl = true;
    edit->modalFrame(towards);
    const double w = edit->modalValue;
    EXPECT_GT(w, 0.0);
    // Compared with a tolerance, as hundredths such as 0.07 have no exact binary value.
    EXPECT_NEAR(w * 100.0, std::round(w * 100.0), 1e-9) << "Ctrl: whole centimetres";
    MeshEditInput esc = at(towards.mouse);
    esc.escape = true;
    edit->modalFrame(esc);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(app->shared.statusText(), "Taken back");

    MeshEditInput again = at(start);
    again.i = true;
    // The first inset switched to face mode, so vertex mode is set again before the four top
    // corners are selected.
    edit->selVerts.clear();
    edit->setSelectMode(0);
    edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
    edit->editModeKeys(again);
    MeshEditInput typed = at(start);
    typed.chars = "0.1";
    edit->modalFrame(typed);
    MeshEditInput keep = at(start);
    keep.enter = true;
    edit->modalFrame(keep);
    EXPECT_EQ(app->shared.statusText(), "Inset: 0.100 m");
    EXPECT_EQ(steps(), 1u);
    // The top face becomes a smaller one with four quads around it: 6 - 1 + 5 = 10.
    EXPECT_EQ(faceCount(), 10u);
}

// The width tool's status names its Ctrl step in the project's unit: hundredths of the file's unit.
TEST_F(MeshModal, TheInsetsStatusNamesItsCtrlStepInTheProjectsUnit)
{
    const struct {
        LengthUnit unit;
        const char* status;
    } cases[] = {
        {LengthUnit::unstated, "Inset: move the mouse (Ctrl steps 1 cm, digits type the width), click / Enter sets, "
                               "Esc / right-click takes it back"},
        {LengthUnit::usSurveyFoot, "Inset: move the mouse (Ctrl steps 0.01 ft, digits type the width), click / Enter "
                                   "sets, Esc / right-click takes it back"},
    };
    load(test::box());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        app->shared.lengthUnit = c.unit;
        edit->enterEditMode();
        edit->selVerts.clear();
        edit->setSelectMode(0);
        edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
        const ImVec2 centre = screenOf({0.5, 0.5, 1.0});
        MeshEditInput i = at(ImVec2(centre.x + 100, centre.y));
        i.i = true;
        edit->editModeKeys(i);
        ASSERT_EQ(edit->modalKind, 1);
        EXPECT_EQ(app->shared.statusText(), c.status);
        // The box is loaded only once, so each pass takes its inset back to let the next start
        // from the plain box.
        MeshEditInput esc = at(i.mouse);
        esc.escape = true;
        edit->modalFrame(esc);
    }
}

// A line of the headset's beside the box, edited while the inset's width is dragged: taking the inset back
// leaves the box as it was and the headset's edit in place.
TEST_F(MeshModal, TakingTheInsetBackKeepsALineTheHeadsetEditedMeanwhile)
{
    load(test::box());
    app->shared.editDrawing([](draw::Drawing& d) {
        const std::uint32_t a = d.createPoint({5, 0, 0});
        return d.addLine(a, d.createPoint({6, 0, 0})) != 0;
    });
    const auto entityCount = [&] {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.drawing.entities.size();
    };
    // Counted with the extra line already in, so a match at the end means that line is still there
    // and the inset's own lines are not.
    const std::size_t entities = entityCount();
    edit->enterEditMode();
    edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
    const ImVec2 centre = screenOf({0.5, 0.5, 1.0});
    MeshEditInput i = at(ImVec2(centre.x + 100, centre.y));
    i.i = true;
    edit->editModeKeys(i);
    ASSERT_EQ(edit->modalKind, 1);
    {
        // Plays the headset: it writes to the shared lines under their mutex and raises the
        // generation, without going through editDrawing. The box ends at x = 1, so only the extra
        // line passes the 4.5 test, and its end goes from (6,0,0) to (6,7,0). The block releases
        // the mutex before modalFrame runs.
        std::lock_guard lock(app->shared.stateMutex);
        int moved = 0;
        for (LineRecord& line : app->shared.lines)
            if (line.a.x > 4.5) line.b.y = 7.0, ++moved;
        ASSERT_EQ(moved, 1);
        app->shared.lineGeneration.fetch_add(1);
    }
    edit->modalFrame(at(ImVec2(centre.x + 60, centre.y)));  // a narrower inset, the headset's edit taken in
    MeshEditInput esc = at(ImVec2(centre.x + 60, centre.y));
    esc.escape = true;
    edit->modalFrame(esc);
    EXPECT_EQ(app->shared.statusText(), "Taken back");
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(faceCount(), 6u);
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_EQ(positionOf(ids[k]), test::box().drawing.findPoint(ids[k])->p) << "corner " << k;
    EXPECT_EQ(entityCount(), entities) << "the inset's lines are gone";
    // entityCount and positionOf lock this same mutex themselves, so their calls come before this
    // guard, which holds it to the end of the test.
    std::lock_guard lock(app->shared.stateMutex);
    bool kept = false;
    // Either end may match, so the check does not depend on the line keeping its direction.
    for (const LineRecord& line : app->shared.lines) kept |= line.b == glm::dvec3(6, 7, 0) || line.a == glm::dvec3(6, 7, 0);
    EXPECT_TRUE(kept) << "the headset's edit stays";
}

TEST_F(MeshModal, MergeModes)
{
    load(test::box());
    edit->enterEditMode();
    edit->selVerts = {ids[0], ids[1]};
    edit->mergeSelected(1, 0.001);
    EXPECT_EQ(app->shared.statusText(), "Merge at cursor: place the 3D cursor first (Shift+right-click)");
    EXPECT_EQ(steps(), 0u);
    // At last, the active vertex outside the selection: it is appended and everything goes to it.
    edit->setSelectMode(1);
    // The edge brings two vertices and the active vertex is the third, so the box goes from 8 to 8
    // - 3 + 1 = 6.
    edit->selEdges = {mesh::edgeKey(ids[0], ids[1])};
    edit->activeVertex = ids[3];
    edit->mergeSelected(2, 0.001);
    EXPECT_EQ(steps(), 1u) << app->shared.statusText();
    EXPECT_EQ(edit->selectMode, 1) << "back to edge mode after selecting the merged vertices";
    EXPECT_EQ(edit->meshTopo()->vertices.size(), 6u) << "three vertices became one";
}

TEST_F(MeshModal, AMergeSelectsTheVertexItKeptAndUndoInEditModeTakesItBack)
{
    load(test::box());
    edit->enterEditMode();
    const std::string before = state();
    edit->setSelectMode(0);
    edit->selVerts = {ids[0], ids[1]};
    edit->mergeSelected(0, 0.001);
    ASSERT_EQ(steps(), 1u) << app->shared.statusText();
    // Has to stop the test on failure, since the next line dereferences begin().
    ASSERT_EQ(edit->selVerts.size(), 1u) << "the merged vertex is the selection";
    const std::uint32_t kept = *edit->selVerts.begin();
    EXPECT_TRUE(edit->meshTopo()->vertexIndex.count(kept));
    // Mode 0 merges at the middle of the two corners; 0.5 is exact in binary, so plain equality
    // holds.
    EXPECT_EQ(positionOf(kept), glm::dvec3(0.5, 0, 0));

    // Ctrl+Z in edit mode: the merge goes, edit mode stays; Ctrl+Y brings it back; a step from before edit mode
    // began is not taken.
    edit->undoEditStep(true);
    EXPECT_TRUE(edit->editMode);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(app->shared.statusText(), "Edit mode: one step undone (Ctrl+Y redoes it)");
    edit->undoEditStep(true);
    EXPECT_EQ(app->shared.statusText(),
              "Edit mode: nothing to undo since edit mode began (Tab leaves it; earlier steps are undone there)");
    EXPECT_EQ(state(), before);
    // The refused undo just before has not used up the redo: the merge comes back and leaves 8 - 1
    // = 7 vertices.
    edit->undoEditStep(false);
    EXPECT_EQ(app->shared.statusText(), "Edit mode: one step redone");
    EXPECT_EQ(edit->meshTopo()->vertices.size(), 7u);
    edit->undoEditStep(false);
    EXPECT_EQ(app->shared.statusText(), "Edit mode: nothing to redo");
}

}  // namespace
}  // namespace zelt
