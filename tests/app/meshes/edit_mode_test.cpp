// Mesh edit mode in an App without a window: the operator runner's rollback and undo step, the cached topology,
// entering and leaving (objects opened and closed, refusals), the select-mode conversion, picking by its pixel
// limits, the click selection's forms, grow and shrink, delete, and the pending copies of duplicate and the
// modal extrude as they ride the view's grab move.
#include "app/document/document.h"
#include "app/meshes/mesh_edit_fixture.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/edits.h"
#include "app/view/tools/transform_tool.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include <cstring>

#include "app/meshes/runner.h"
#include "model/mesh_ops.h"

namespace zelt {
namespace {

// Runs edit mode's operators directly on small meshes, without a window, and reads the outcome
// from the drawing, the faces, the undo steps and the status text. A case loads a mesh, enters
// edit mode, fills the selection by ids, clicks or key flags and then calls one operator.
// Operators that ride the grab leave a move active, which the case must end through endMove,
// either taking it back or keeping it. State text taken beforehand is compared afterwards, so a
// refusal, a take-back or an undo has to restore the content exactly.
struct MeshEdit : test::MeshEditFixture {};

// Covers three outcomes in turn: a failure that is rolled back, a success whose undo step is held
// back, and a success that records its step. The later parts go on from the mesh the earlier ones
// left, so the face count runs 6, 6, 5, 4 and returns to 5 on undo.
TEST_F(MeshEdit, RunnerRollsBackAFailureAndRecordsOneStepForASuccess)
{
    load(test::box());
    const std::string before = state();
    const std::uint64_t edits = app->shared.editCounter.load(), revision = app->shared.facesRevision.load();
    {
        // Two lines are selected first so that the check for an empty selection after the rollback
        // has something to show.
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {0, 1};
    }
    // An operator that changes the drawing and the faces and then refuses.
    mesh::Result r = runMeshOp(app->document.history, app->shared,
                               [](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t) {
                                   // Both the drawing and the faces are really changed before the
                                   // refusal, so an equal state afterwards proves a rollback of
                                   // both. The result's ok flag is left at its default, which
                                   // counts as failure.
                                   d.createPoint({5, 5, 5}, "0");
                                   faces.pop_back();
                                   mesh::Result out;
                                   out.message = "Refused";
                                   return out;
                               },
                               true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Refused");
    EXPECT_EQ(state(), before);
    EXPECT_EQ(steps(), 0u);
    // The content is back where it was, yet both counters have moved on: a rolled-back run still
    // counts as a change for whoever compares them.
    EXPECT_GT(app->shared.editCounter.load(), edits);
    EXPECT_GT(app->shared.facesRevision.load(), revision);
    EXPECT_TRUE(app->shared.selectedLines.empty());

    // Held back for a modal tool: no step, both outputs filled; a failure fills neither.
    std::shared_ptr<const draw::Drawing> kept;
    std::vector<Face> facesKept;
    auto dropFace = [](draw::Drawing&, std::vector<Face>& faces, std::uint32_t) {
        faces.pop_back();
        mesh::Result out;
        out.ok = true;
        return out;
    };
    // The outputs receive the state from before the operator, which a modal tool needs to take its
    // work back: six faces are kept while the scene already holds five.
    runMeshOp(app->document.history, app->shared, dropFace, false, &kept, &facesKept);
    EXPECT_EQ(steps(), 0u);
    ASSERT_TRUE(kept);
    EXPECT_EQ(facesKept.size(), 6u);
    EXPECT_EQ(faceCount(), 5u);

    // Taken after the held-back run, so the undo below must stop at five faces and not go back to
    // the loaded six.
    const std::string five = state();
    runMeshOp(app->document.history, app->shared, dropFace, true);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(faceCount(), 4u);
    undo();
    EXPECT_EQ(state(), five) << "the undo step restores drawing and faces";
}

TEST_F(MeshEdit, TopologyIsCachedUntilAnEditOrAnotherOpenObject)
{
    load(test::box());
    // The same pointer coming back is the evidence that nothing was rebuilt.
    const mesh::Topo* first = edit->meshTopo();
    EXPECT_EQ(edit->meshTopo(), first);
    edit->selectMode = 2;
    EXPECT_EQ(edit->meshTopo(), first) << "the select mode is no part of the key";
    EXPECT_EQ(first->vertices.size(), 8u);
    EXPECT_EQ(first->faces.size(), 6u);
    // No object of the box has this id, so the mesh for it is present but empty, not null. Storing
    // 0 means no open object and brings the loose box back.
    app->shared.openObjectId.store(99);
    EXPECT_NE(edit->meshTopo(), nullptr);
    EXPECT_TRUE(edit->meshTopo()->vertices.empty()) << "another open object, another mesh";
    app->shared.openObjectId.store(0);
    EXPECT_EQ(edit->meshTopo()->vertices.size(), 8u);
}

TEST_F(MeshEdit, SelectModeConvertsTheSelection)
{
    load(test::box());
    edit->enterEditMode();
    ASSERT_TRUE(edit->editMode);
    EXPECT_EQ(app->shared.statusText(), "Edit mode (the loose geometry) -- 1 / 2 / 3 vertices, edges, faces; Tab to leave");
    // The top face's four corners (points 4..7).
    struct Case {
        // The mode asked for, which may lie out of range; the counts are what the selection must
        // hold after the conversion.
        int to;
        std::size_t verts, edges, faces;
    };
    // A mode above 2 is held to 2, so asking for 7 gives the same single face as asking for 2. In
    // edges mode the same four corners give the four edges between them.
    for (const Case& c : {Case{2, 0, 0, 1}, Case{1, 0, 4, 0}, Case{7, 0, 0, 1}}) {
        SCOPED_TRACE(c.to);
        // Held to 0 from below. Starting each case in vertices mode also matters because the
        // corners are then written straight into the vertex set.
        edit->setSelectMode(-1);
        EXPECT_EQ(edit->selectMode, 0);
        edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
        edit->setSelectMode(c.to);
        EXPECT_EQ(edit->selectMode, std::min(c.to, 2));
        EXPECT_EQ(edit->selVerts.size(), c.verts);
        EXPECT_EQ(edit->selEdges.size(), c.edges);
        EXPECT_EQ(edit->selFaces.size(), c.faces);
        // The touched points stay the same four whichever kind of element is selected.
        EXPECT_EQ(edit->meshPoints.size(), 4u);
    }
    // An operator's output of new vertices only, in faces mode, ends in vertices mode.
    mesh::Result r;
    // The last case left faces mode on, so the mode has to change here for the new vertex to show
    // as selected.
    r.newVertices = {ids[0]};
    edit->selectMeshResult(r);
    EXPECT_EQ(edit->selectMode, 0);
    EXPECT_EQ(edit->selVerts, std::unordered_set<std::uint32_t>{ids[0]});
}

TEST_F(MeshEdit, EnteringOpensTheObjectAndItsModifierSourceLeavingClosesIt)
{
    load(test::box());
    std::uint32_t source = 0, result = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> lines;
        // The ids are gathered before the extra line is made, so Source owns the box's lines only
        // and Result owns the new one.
        for (const draw::Entity& e : d.entities) lines.push_back(e.id);
        source = d.createObject(lines, {}, "Source", glm::dvec3(0.0));
        const std::uint32_t shown = d.addLine(d.createPoint({9, 0, 0}, "0"), d.createPoint({9, 1, 0}, "0"), "0");
        result = d.createObject({shown}, {}, "Result", glm::dvec3(0.0));
        // The link from a result to its source is an attribute on the result, holding the source's
        // id as decimal text.
        d.findObject(result)->at.push_back({"_modof", std::to_string(source)});
        return source != 0 && result != 0;
    });
    {
        // A face names its object itself, while createObject was handed only lines, so the faces
        // are assigned to Source here.
        std::lock_guard lock(app->shared.facesMutex);
        for (Face& f : app->shared.faces) f.objectId = source;
    }
    // The faces were written directly and not through an edit, so the revision is raised by hand
    // to announce the change.
    app->shared.facesRevision.fetch_add(1);
    app->objectEdits.selectObject(result);
    edit->enterEditMode();
    ASSERT_TRUE(edit->editMode);
    EXPECT_EQ(std::uint32_t(app->shared.openObjectId.load()), source) << "the result's source is edited";
    EXPECT_EQ(edit->meshTopo()->faces.size(), 6u);
    edit->enterObjectMode();
    EXPECT_EQ(app->shared.openObjectId.load(), 0) << "edit mode opened it, so leaving closes it";
    EXPECT_EQ(app->shared.statusText(), "Object mode");

    // A locked object is refused with its own sentence.
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.findObject(source)->f |= draw::kObjectLocked;
        return true;
    });
    app->objectEdits.selectObject(source);
    edit->enterEditMode();
    EXPECT_FALSE(edit->editMode);
    EXPECT_EQ(app->shared.statusText(), "Object 'Source' is locked -- unlock it to edit it");
}

TEST_F(MeshEdit, PickingKeepsToItsPixelLimits)
{
    test::MeshFixture m;
    m.point(0, 0, 0);
    m.point(2, 0, 0);
    m.line(0, 1);
    load(m);
    edit->enterEditMode();
    // Beyond the line's end, away from the other end: the distances are exact.
    const ImVec2 a = screenOf({0, 0, 0}), b = screenOf({2, 0, 0});
    // Steps off the line's end on the side away from its other end. The nearest point of the line
    // is then the end itself, and the offset equals the distance for the vertex and the edge
    // alike.
    const float away = b.x > a.x ? -1.0f : 1.0f;
    for (auto [dx, picked] : {std::pair{12.3f, true}, std::pair{12.6f, false}}) {
        SCOPED_TRACE(dx);
        EXPECT_EQ(edit->pickMeshVertex(ImVec2(a.x + away * dx, a.y)) >= 0, picked);
    }
    // The edge limit excludes its own value: 7.9 pixels picks, 8.0 does not. An edge is thus
    // harder to hit than a vertex, which still answers at 12.3.
    for (auto [d, picked] : {std::pair{7.9f, true}, std::pair{8.0f, false}}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(edit->pickMeshEdge(ImVec2(a.x + away * d, a.y)) >= 0, picked);
    }
}

TEST_F(MeshEdit, ClickSelectionExtendsTogglesAndWalksLoopsAndRings)
{
    load(test::grid(3));
    edit->enterEditMode();
    auto at = [&](int i, int j) { return screenOf({double(i), double(j), 0}); };
    // The grid of 3 x 3 squares has 4 points to a row, numbered row by row: (1, 0) is ids[1] and
    // (0, 3) is ids[12].
    auto id = [&](int i, int j) { return ids[std::size_t(j * 4 + i)]; };
    // The three flags after the position are Shift, Ctrl and Alt, in that order.
    edit->clickSelectMesh(at(0, 0), false, false, false);
    edit->clickSelectMesh(at(1, 0), true, false, false);
    EXPECT_EQ(edit->selVerts.size(), 2u);
    EXPECT_EQ(edit->activeVertex, id(1, 0));
    edit->clickSelectMesh(at(0, 0), true, false, false);
    EXPECT_EQ(edit->activeVertex, id(0, 0)) << "a selected, not active vertex only becomes active";
    EXPECT_EQ(edit->selVerts.size(), 2u);
    edit->clickSelectMesh(at(0, 0), true, false, false);
    EXPECT_EQ(edit->selVerts.size(), 1u) << "the active one is taken out";
    // Zero stands for no active vertex; the other vertex stays selected but does not take over.
    EXPECT_EQ(edit->activeVertex, 0u);
    // Ctrl with no active vertex is a plain click; with one it adds the shortest path.
    edit->clickSelectMesh(at(0, 3), false, true, false);
    EXPECT_EQ(edit->selVerts, std::unordered_set<std::uint32_t>{id(0, 3)});
    edit->clickSelectMesh(at(3, 3), false, true, false);
    // The path along the top row counts both ends: (0, 3), (1, 3), (2, 3) and (3, 3).
    EXPECT_EQ(edit->selVerts.size(), 4u);
    // Alt in face mode: the faces of the ring across the edge, the loop's edge count reported.
    edit->setSelectMode(2);
    const ImVec2 a = at(0, 1), b = at(1, 1);
    // The click lands on the middle of the edge from (0, 1) to (1, 1). The ring runs across it
    // through the three squares between x = 0 and x = 1, whereas the loop runs along y = 1 over
    // three edges, so the two threes are counted in different directions.
    edit->clickSelectMesh(ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2), false, false, true);
    EXPECT_EQ(edit->selFaces.size(), 3u) << "the ring crosses the column of squares across the edge";
    EXPECT_EQ(app->shared.statusText(), "Edge loop: 3 edges");
    // A plain click on empty space clears; with Shift it changes nothing.
    edit->clickSelectMesh(ImVec2(2, 2), true, false, false);
    EXPECT_EQ(edit->selFaces.size(), 3u);
    edit->clickSelectMesh(ImVec2(2, 2), false, false, false);
    EXPECT_TRUE(edit->selFaces.empty());
}

// Shrinking drops a vertex that has an unselected neighbour; lying on the mesh's own border is not
// enough. In the patch the points with x = 2 or y = 2 go and four stay, the grid's corner among
// them. Growing follows edges: three points join at x = 3 and three at y = 3, making 9 + 6 = 15,
// while the diagonal point (3, 3) is not reached.
TEST_F(MeshEdit, ShrinkKeepsAClosedMeshAndDropsAnOpenPatchsBorder)
{
    // The whole box; the 3 x 3 points at the corner of a 4 x 4 grid, two of whose sides lie on the grid's border.
    struct Case {
        const char* name;
        test::MeshFixture mesh;
        std::vector<std::size_t> selected;
        std::size_t shrunk, grown;
    };
    const std::vector<Case> cases = {
        {"closed box", test::box(), {0, 1, 2, 3, 4, 5, 6, 7}, 8, 8},
        {"open patch", test::grid(4), {0, 1, 2, 5, 6, 7, 10, 11, 12}, 4, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.mesh);
        edit->enterEditMode();
        for (bool more : {false, true}) {
            // Refilled each round, so growing starts from the listed points and not from the
            // shrunken set.
            edit->selVerts.clear();
            for (std::size_t i : c.selected) edit->selVerts.insert(ids[i]);
            edit->selectMoreLess(more);
            EXPECT_EQ(edit->selVerts.size(), more ? c.grown : c.shrunk);
        }
        edit->enterObjectMode();
    }
}

TEST_F(MeshEdit, DeleteHandsWholeFacesOverAndEmptiesTheSelection)
{
    load(test::box());
    edit->enterEditMode();
    edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
    // Only vertices are selected, yet the argument asks for faces: a face goes when all its
    // corners are selected. The side faces, with two selected corners each, stay.
    edit->deleteMeshSelection(3);
    EXPECT_EQ(app->shared.statusText(), "Deleted the selected faces (edges kept)");
    EXPECT_EQ(faceCount(), 5u) << "the top face, its corners all selected, went";
    EXPECT_TRUE(edit->selVerts.empty());
    EXPECT_EQ(steps(), 1u);
    edit->deleteMeshSelection(0);
    EXPECT_EQ(app->shared.statusText(), "Delete: nothing selected");
    EXPECT_EQ(steps(), 1u);
}

TEST_F(MeshEdit, DuplicateRidesTheGrabAndIsTakenBackOrKeptAsOneStep)
{
    load(test::box());
    const std::string before = state();
    edit->enterEditMode();
    edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
    ASSERT_TRUE(edit->duplicateMesh(ImVec2(400, 300)));
    EXPECT_TRUE(app->viewTransform.move.active);
    // The second argument says whether the move is kept; false takes the pending copy back along
    // with it.
    endMove("", false);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(steps(), 0u);
    // A duplicate is taken back the same way as a modal extrude, which is why the text speaks of
    // an extrude.
    EXPECT_EQ(app->shared.statusText(), "Extrude: taken back");

    edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
    ASSERT_TRUE(edit->duplicateMesh(ImVec2(400, 300)));
    endMove("", true);
    EXPECT_EQ(faceCount(), 7u);
    EXPECT_EQ(steps(), 1u);
    undo();
    EXPECT_EQ(state(), before) << "one undo removes the copy with its move";

    edit->selVerts.clear();
    EXPECT_FALSE(edit->duplicateMesh(ImVec2(400, 300)));
    EXPECT_EQ(app->shared.statusText(), "Duplicate: select vertices, edges or faces");
}

TEST_F(MeshEdit, ModalExtrudeOfAFaceRisesAlongItsNormal)
{
    load(test::box());
    const std::string before = state();
    edit->enterEditMode();
    edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
    edit->setSelectMode(2);
    ASSERT_TRUE(edit->modalExtrude(ImVec2(400, 300)));
    EXPECT_EQ(app->viewTransform.move.constraint, 3) << "held to the extrusion direction";
    endMove("", false);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(steps(), 0u);

    // Builds the face selection again from its corners: back to vertices mode, the four ids, then
    // the conversion to faces.
    edit->selFaces.clear();
    edit->setSelectMode(0);
    edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
    edit->setSelectMode(2);
    ASSERT_TRUE(edit->modalExtrude(ImVec2(400, 300)));
    // The typed 1 is the distance along the normal, so the top of the 1 m high box goes from 1 to
    // 2.
    endMove("1", true);
    EXPECT_EQ(faceCount(), 10u) << "four side faces beside the six";
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(app->shared.statusText(), "Extrude: set") << "the move's prompt goes once it is set";
    double top = 0;
    for (std::uint32_t id : edit->meshPoints) top = std::max(top, positionOf(id).z);
    EXPECT_NEAR(top, 2.0, 1e-9);
    {
        std::lock_guard lock(app->shared.facesMutex);
        // A face stores its corner positions beside the point ids, so a move has to write both.
        // They are compared exactly, since they must be the same values and not merely close.
        for (const Face& f : app->shared.faces)
            for (std::size_t i = 0; i < f.vertices.size(); ++i)
                EXPECT_EQ(f.vertices[i], positionOf(f.cornerPointIds[i])) << "faces follow their corner points";
    }
    undo();
    EXPECT_EQ(state(), before);
}

TEST_F(MeshEdit, ExtrudeOfEveryFaceOfAClosedBoxIsRefusedAndLeavesNoStep)
{
    load(test::box());
    const std::string before = state();
    edit->enterEditMode();
    // A selects everything, in faces mode and in vertices mode (whose whole faces are extruded as faces).
    for (const int mode : {2, 0}) {
        SCOPED_TRACE(mode);
        edit->setSelectMode(mode);
        MeshEditInput all;
        all.a = true;
        edit->editModeKeys(all);
        EXPECT_FALSE(edit->modalExtrude(ImVec2(400, 300)));
        EXPECT_EQ(app->shared.statusText(), "Extrude: the selected faces close all round, no edge is open to extrude "
                                            "from -- leave a face out (G moves them whole)");
        EXPECT_FALSE(app->viewTransform.move.active);
        EXPECT_FALSE(edit->extrudePending);
        EXPECT_EQ(steps(), 0u);
        EXPECT_EQ(state(), before);
    }
}

TEST_F(MeshEdit, ExtrudeOfAWholeQuadInVertexModeExtrudesTheFace)
{
    load(test::box());
    edit->enterEditMode();
    edit->selVerts = {ids[4], ids[5], ids[6], ids[7]};
    // Emptied first, so that an empty text after the extrude shows that nothing was written in
    // between.
    app->shared.setStatus("");
    ASSERT_TRUE(edit->modalExtrude(ImVec2(400, 300)));
    EXPECT_EQ(edit->selectMode, 0);
    EXPECT_EQ(edit->selVerts.size(), 4u);
    EXPECT_EQ(app->shared.statusText(), "") << "this path leaves the status line alone";
    // Nothing is typed, yet the four sides are there: the face count comes from the extrude, not
    // from the distance moved.
    endMove("", true);
    EXPECT_EQ(faceCount(), 10u);
}

TEST_F(MeshEdit, KeyTable)
{
    load(test::box());
    edit->enterEditMode();
    MeshEditInput none;
    // Three keys that each act alone are set together with both modifiers, so a single one
    // slipping through would change the mode, the selection or the move.
    none.ctrl = none.alt = true;
    none.key3 = none.a = none.e = true;
    edit->editModeKeys(none);
    EXPECT_EQ(edit->selectMode, 0) << "Ctrl+Alt does nothing";
    EXPECT_TRUE(edit->selVerts.empty());

    MeshEditInput o;
    o.o = true;
    edit->editModeKeys(o);
    EXPECT_EQ(app->shared.statusText(), "Proportional editing on -- the wheel sizes it while moving");
    edit->editModeKeys(o);
    EXPECT_EQ(app->shared.statusText(), "Proportional editing off");
    EXPECT_FALSE(edit->proportional);

    MeshEditInput all;
    all.a = true;
    edit->editModeKeys(all);
    EXPECT_EQ(edit->selVerts.size(), 8u);
    MeshEditInput shiftA;
    shiftA.shift = shiftA.a = true;
    edit->editModeKeys(shiftA);
    EXPECT_EQ(edit->selVerts.size(), 8u) << "Shift+A does nothing";

    edit->selVerts = {ids[0]};
    MeshEditInput ex;
    // Both keys arrive in one call and both are handled. The popup is only requested through
    // pendingPopup, so the move begun by E is still active and has to be ended below.
    ex.e = ex.x = true;
    edit->editModeKeys(ex);
    EXPECT_TRUE(app->viewTransform.move.active) << "E starts the extrude";
    EXPECT_EQ(edit->pendingPopup, 2) << "then X asks for the Delete popup";
    endMove("", false);
}

TEST_F(MeshEdit, FillMakesAnEdgeOrAFaceAndSelectsIt)
{
    // A square outline of four lines, no face.
    test::MeshFixture m;
    // The corners are given in order round the square, so line i joins corner i to the next and
    // the last one closes the outline.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}}) m.point(x, y, 0);
    for (std::size_t i = 0; i < 4; ++i) m.line(i, (i + 1) % 4);
    load(m);
    edit->enterEditMode();
    // Opposite corners, which no line joins yet; two selected vertices make an edge, four make a
    // face.
    edit->selVerts = {ids[0], ids[2]};
    MeshEditInput f;
    f.f = true;
    edit->editModeKeys(f);
    EXPECT_EQ(app->shared.statusText(), "Edge made");
    EXPECT_EQ(edit->meshTopo()->edges.size(), 5u) << "the diagonal";
    // Filling selects what it made, so vertices mode is set again before the four corners are
    // written into the vertex set.
    edit->setSelectMode(0);
    edit->selVerts = {ids[0], ids[1], ids[2], ids[3]};
    edit->editModeKeys(f);
    EXPECT_EQ(app->shared.statusText(), "Face made");
    EXPECT_EQ(faceCount(), 1u);
    // Each fill is an undo step of its own.
    EXPECT_EQ(steps(), 2u);
}

}  // namespace
}  // namespace zelt
