#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

using zelt::VrShared;
using zelt::draw::Drawing;

std::uint32_t addPolyline3(Drawing& d, double y = 0)
{
    return d.addPolyline({d.createPoint({0, y, 0}), d.createPoint({1, y, 0}), d.createPoint({2, y, 0}),
                          d.createPoint({3, y, 0})},
                         false);
}

std::vector<std::int32_t> linesOf(VrShared& vr, std::uint32_t entity)
{
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < vr.lineEntityIds.size(); ++i)
        if (vr.lineEntityIds[i] == entity) out.push_back(std::int32_t(i));
    return out;
}

TEST(EditTransaction, AnEditThatChangesNothingStillPublishesAndKeepsTheSelection)
{
    VrShared vr;
    std::uint32_t pl = 0;
    vr.editDrawing([&](Drawing& d) { return (pl = addPolyline3(d)) != 0; });
    {
        std::lock_guard e(vr.editMutex);
        std::lock_guard s(vr.stateMutex);
        vr.selectedLines = linesOf(vr, pl);
    }
    const auto lineGen = vr.lineGeneration.load();
    const auto edits = vr.editCounter.load();
    EXPECT_FALSE(vr.editDrawing([](Drawing&) { return false; }));
    EXPECT_EQ(vr.lineGeneration.load(), lineGen + 1);
    EXPECT_EQ(vr.drawingGeneration, lineGen + 1);
    EXPECT_EQ(vr.editCounter.load(), edits + 1);
    EXPECT_EQ(vr.selectedLines.size(), 3u);
}

TEST(EditTransaction, TheSelectionFollowsEntitiesThroughEdits)
{
    VrShared vr;
    std::uint32_t keep = 0, gone = 0;
    vr.editDrawing([&](Drawing& d) {
        gone = d.addLine(d.createPoint({0, 5, 0}), d.createPoint({1, 5, 0}));
        keep = d.addLine(d.createPoint({0, 0, 0}), d.createPoint({4, 0, 0}));
        return true;
    });
    {
        std::lock_guard e(vr.editMutex);
        std::lock_guard s(vr.stateMutex);
        vr.selectedLines = {linesOf(vr, gone)[0], linesOf(vr, keep)[0]};
    }
    // Delete one selected entity and turn the other into a five-segment polyline under the same id.
    vr.editDrawing([&](Drawing& d) {
        d.removeEntities({gone});
        zelt::draw::Entity* e = d.findEntity(keep);
        e->k = zelt::draw::KindPolyline;
        for (int i = 1; i <= 4; ++i) e->pts.insert(e->pts.end() - 1, d.createPoint({double(i) - 0.5, 1, 0}));
        return true;
    });
    std::lock_guard s(vr.stateMutex);
    EXPECT_EQ(vr.selectedLines, linesOf(vr, keep));
    EXPECT_EQ(vr.selectedLines.size(), 5u);
}

TEST(EditTransaction, CurvesKeepTheirSegmentsUntilTheirGeometryChanges)
{
    VrShared vr;
    std::uint32_t circle = 0;
    vr.editDrawing([&](Drawing& d) { return (circle = d.addCircle(d.createPoint({0, 0, 0}), 2.0, {0, 0, 1})) != 0; });
    const auto* cached = vr.segmentCache.at(circle).segments.data();
    vr.editDrawing([&](Drawing& d) {
        d.findEntity(circle)->rgba = {1, 2, 3, 255};
        return true;
    });
    EXPECT_EQ(vr.segmentCache.at(circle).segments.data(), cached) << "a recolour keeps the cached tessellation";
    EXPECT_EQ(vr.lines.at(0).colour[0], 1);
    vr.editDrawing([&](Drawing& d) {
        d.findEntity(circle)->r = 3.0;
        return true;
    });
    double maxR = 0;
    for (const auto& l : vr.lines) maxR = std::max(maxR, glm::length(l.a));
    EXPECT_NEAR(maxR, 3.0, 1e-9);
}

// The zero-radius circle is refused by the consistency check; nothing else may be.
void expectOnlyTheUndrawableCircleFails(const Drawing& d, std::uint32_t circle)
{
    for (const auto& p : d.checkProblems()) EXPECT_EQ(p.id, circle) << p.message;
}

// A publication after an edit draws again only the entities the edit changed: the line list must be the one a
// publication of the whole drawing makes, record for record, whatever run of the store changed and how.
// A drawing without objects is not synchronised again after an edit that brings nothing object-related, but an
// edit that names an object that is not there still has the reference taken away, as an undo's change does.
TEST(EditTransaction, AReferenceToAMissingObjectIsTakenAwayInADrawingWithoutObjects)
{
    VrShared vr;
    zelt::UndoHistory history;
    const auto edit = [&](const std::function<void(Drawing&)>& change) {
        auto before = vr.snapshotDrawing();
        vr.editDrawing([&](Drawing& d) {
            change(d);
            return true;
        });
        zelt::recordDrawingUndo(vr, history, std::move(before));
    };
    const auto objectOf = [&](std::uint32_t entity) {
        std::lock_guard lock(vr.stateMutex);
        return vr.drawing.findEntity(entity)->ob;
    };
    edit([](Drawing& d) { d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0})); });
    edit([](Drawing& d) { d.addLine(d.createPoint({0, 1, 0}), d.createPoint({1, 1, 0})); });
    std::uint32_t line = 0;
    edit([&](Drawing& d) {
        line = d.addLine(d.createPoint({0, 2, 0}), d.createPoint({1, 2, 0}));
        d.findEntity(line)->ob = 4242;
    });
    EXPECT_EQ(objectOf(line), 0u);
    // The undo of the line and a redo that brings it back as the step left it.
    const auto apply = [&](const zelt::UndoStep& s, bool undo) { zelt::applyUndoStep(vr, history, s, undo); };
    ASSERT_TRUE(history.undo(apply));
    ASSERT_TRUE(history.redo(apply));
    EXPECT_EQ(objectOf(line), 0u);
}

TEST(EditTransaction, AnEditRepublishesOnlyItsEntitiesAndTheLinesMatchAWholePublication)
{
    VrShared vr;
    zelt::UndoHistory history;
    const auto expectSameLines = [&](const char* after) {
        SCOPED_TRACE(after);
        VrShared whole;
        {
            std::lock_guard lock(vr.stateMutex);
            whole.drawing = vr.drawing;
        }
        whole.hiddenIds = vr.hiddenIds;
        whole.publishDrawing();
        ASSERT_EQ(vr.lines.size(), whole.lines.size());
        ASSERT_EQ(vr.lineEntityIds, whole.lineEntityIds);
        for (std::size_t i = 0; i < vr.lines.size(); ++i) {
            const zelt::LineRecord &a = vr.lines[i], &b = whole.lines[i];
            ASSERT_TRUE(a.a == b.a && a.b == b.b && a.colour == b.colour && std::string(a.layer) == b.layer &&
                        a.ownColour == b.ownColour && a.dashStyle == b.dashStyle && a.dashLength == b.dashLength &&
                        a.dashPhase == b.dashPhase && a.construction == b.construction)
                << "record " << i;
        }
    };
    const auto edit = [&](const char* name, const std::function<void(Drawing&)>& change) {
        auto before = vr.snapshotDrawing();
        const std::size_t count = vr.lines.size();
        vr.editDrawing([&](Drawing& d) {
            change(d);
            return true;
        });
        zelt::recordDrawingUndo(vr, history, std::move(before));
        expectSameLines(name);
        // The run the publication names: the records after it are those after the run it replaced.
        const zelt::LineRun& run = vr.lastLineRun;
        if (run.fromGeneration != zelt::LineRun::kNone)
            EXPECT_EQ(vr.lines.size() - run.comeEnd, count - run.goneEnd) << name << ": where the run's records end";
    };
    edit("a first drawing", [](Drawing& d) {
        for (int i = 0; i < 6; ++i) {
            addPolyline3(d, i);
            d.addCircle(d.createPoint({10, double(i), 0}), 0.5 + i, {0, 0, 1});
            d.addLine(d.createPoint({0, 0, double(i)}), d.createPoint({1, 1, double(i)}));
        }
    });
    edit("a line added", [](Drawing& d) { d.addLine(d.createPoint({5, 5, 5}), d.createPoint({6, 5, 5})); });
    edit("a circle in the middle grown", [](Drawing& d) { d.entities[7].r = 3.0; });
    edit("an entity in the middle removed", [](Drawing& d) { d.removeEntities({d.entities[4].id}); });
    edit("a point under a line moved", [](Drawing& d) { d.points[2].p.x = -4.0; });
    edit("a dash style set at the front", [](Drawing& d) {
        d.entities[0].ds = 2;
        d.entities[0].dl = 0.25f;
    });
    edit("an object made and hidden", [](Drawing& d) {
        const std::uint32_t o = d.createObject({d.entities[3].id}, {}, "Hid", glm::dvec3(0.0));
        d.findObject(o)->f |= zelt::draw::kObjectHidden;
    });
    edit("two lines added at once", [](Drawing& d) {
        d.addLine(d.createPoint({7, 5, 5}), d.createPoint({8, 5, 5}));
        d.addPolyline({d.createPoint({7, 6, 5}), d.createPoint({8, 6, 5}), d.createPoint({8, 7, 5})}, true);
    });
    const auto apply = [&](const zelt::UndoStep& s, bool undo) { zelt::applyUndoStep(vr, history, s, undo); };
    while (history.undo(apply)) expectSameLines("an undo");
    while (history.redo(apply)) expectSameLines("a redo");
}

TEST(AbsorbLineEdits, DirectChangesOfTheLineListFoldBackIntoTheDrawing)
{
    VrShared vr;
    std::uint32_t pl = 0, hiddenCircle = 0, zeroCircle = 0, standalone = 0;
    vr.editDrawing([&](Drawing& d) {
        pl = addPolyline3(d);
        zeroCircle = d.addCircle(d.createPoint({9, 9, 0}), 1.0, {0, 0, 1});
        d.findEntity(zeroCircle)->r = 0.0;  // as a damaged file could hold it: nothing to draw
        hiddenCircle = d.addCircle(d.createPoint({5, 5, 0}), 1.0, {0, 0, 1});
        standalone = d.createPoint({7, 7, 7});
        d.findPoint(standalone)->f |= zelt::draw::kPointStandalone;
        return true;
    });
    vr.hiddenIds.insert(hiddenCircle);
    vr.editDrawing([](Drawing&) { return false; });

    // Recolour of the polyline's first line record: the polyline stays one entity and takes the colour.
    {
        std::lock_guard s(vr.stateMutex);
        vr.lines[std::size_t(linesOf(vr, pl)[0])].colour = {10, 20, 30, 255};
        vr.lineGeneration.fetch_add(1);
        EXPECT_TRUE(vr.absorbLineEdits());
        const auto* e = vr.drawing.findEntity(pl);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->k, zelt::draw::KindPolyline);
        EXPECT_EQ(e->rgba[0], 10);
        EXPECT_NE(vr.drawing.findEntity(zeroCircle), nullptr) << "a shown entity without segments is kept";
        expectOnlyTheUndrawableCircleFails(vr.drawing, zeroCircle);
    }
    // Moving one record replaces the polyline by lines that share points where their ends meet.
    {
        std::lock_guard s(vr.stateMutex);
        auto& rec = vr.lines[std::size_t(linesOf(vr, pl)[1])];
        rec.b.y += 1.0;
        vr.lineGeneration.fetch_add(1);
        EXPECT_TRUE(vr.absorbLineEdits());
        EXPECT_EQ(vr.drawing.findEntity(pl), nullptr);
        int lines = 0;
        for (const auto& e : vr.drawing.entities) lines += e.k == zelt::draw::KindLine;
        EXPECT_EQ(lines, 3);
        expectOnlyTheUndrawableCircleFails(vr.drawing, zeroCircle);
        // (0,0)-(1,0), (1,0)-(2,1), (2,0)-(3,0): five distinct ends.
        int onLines = 0;
        for (const auto& p : vr.drawing.points) onLines += p.p.z == 0 && p.p.y < 2;
        EXPECT_EQ(onLines, 5);
    }
    // An emptied line list leaves the hidden entities, the undrawable one and the standalone point.
    {
        std::lock_guard s(vr.stateMutex);
        vr.lines.clear();
        vr.lineEntityIds.clear();
        vr.lineGeneration.fetch_add(1);
        EXPECT_TRUE(vr.absorbLineEdits());
        EXPECT_EQ(vr.drawing.entities.size(), 2u);
        EXPECT_NE(vr.drawing.findEntity(hiddenCircle), nullptr);
        EXPECT_NE(vr.drawing.findPoint(standalone), nullptr);
        expectOnlyTheUndrawableCircleFails(vr.drawing, zeroCircle);
    }
}

TEST(EditTransaction, ItsBeforeHoldsTheHeadsetsPendingEditsButNotTheEdit)
{
    VrShared vr;
    std::uint32_t pl = 0;
    vr.editDrawing([&](Drawing& d) { return (pl = addPolyline3(d)) != 0; });
    {
        std::lock_guard s(vr.stateMutex);
        vr.lines[std::size_t(linesOf(vr, pl)[0])].colour = {10, 20, 30, 255};
        vr.lineGeneration.fetch_add(1);
    }
    std::shared_ptr<const Drawing> before;
    std::uint32_t added = 0;
    EXPECT_TRUE(vr.editDrawing([&](Drawing& d) { return (added = d.createPoint({5, 5, 5})) != 0; }, &before));
    ASSERT_NE(before, nullptr);
    ASSERT_NE(before->findEntity(pl), nullptr);
    EXPECT_EQ(before->findEntity(pl)->rgba[0], 10) << "the headset's recolour is in the state from before";
    EXPECT_EQ(before->findPoint(added), nullptr);
    std::lock_guard s(vr.stateMutex);
    EXPECT_NE(vr.drawing.findPoint(added), nullptr);
}

TEST(EditTransaction, TheBeforeIsWhatTheEditFoundWhileTheHeadsetWritesLines)
{
    VrShared vr;
    std::uint32_t line = 0;
    vr.editDrawing([&](Drawing& d) { return (line = d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0}))) != 0; });
    // The far end of the headset's line in a drawing.
    auto end = [](const Drawing& d) {
        double x = 0;
        for (const auto& p : d.points) x = std::max(x, p.p.x);
        return x;
    };
    std::atomic<bool> writing{true};
    std::thread headset([&] {
        for (int i = 1; i <= 300; ++i) {
            std::lock_guard s(vr.stateMutex);
            vr.lines[0].b.x = 1.0 + i;
            vr.lineGeneration.fetch_add(1);
        }
        writing = false;
    });
    int edits = 0, off = 0;
    while (writing.load() || edits < 10) {
        std::shared_ptr<const Drawing> before;
        double seen = -1;
        vr.editDrawing([&](Drawing& d) {
            seen = end(d);
            d.createPoint({0.5, 5, 0});
            return true;
        }, &before);
        ++edits;
        if (!before || end(*before) != seen) ++off;
    }
    headset.join();
    EXPECT_EQ(off, 0) << "of " << edits << " edits";
    std::lock_guard s(vr.stateMutex);
    vr.absorbLineEdits();
    EXPECT_EQ(end(vr.drawing), 301.0);
}

TEST(LineSelection, ClicksTakeWholeEntitiesAndObjects)
{
    VrShared vr;
    std::uint32_t pl = 0, inObject = 0, obj = 0;
    vr.editDrawing([&](Drawing& d) {
        pl = addPolyline3(d);
        zelt::draw::Object o;
        o.id = obj = d.takeId();
        d.addObjectRecord(o);
        inObject = d.addLine(d.createPoint({0, 3, 0}), d.createPoint({1, 3, 0}));
        std::uint32_t second = d.addLine(d.createPoint({0, 4, 0}), d.createPoint({1, 4, 0}));
        for (std::uint32_t id : {inObject, second}) {
            d.findEntity(id)->ob = obj;
            for (std::uint32_t p : d.findEntity(id)->pts) d.findPoint(p)->ob = obj;
        }
        return true;
    });
    std::lock_guard s(vr.stateMutex);
    std::vector<std::int32_t> sel;
    EXPECT_TRUE(vr.toggleClickSelection(sel, linesOf(vr, pl)[1]));
    EXPECT_EQ(sel.size(), 3u);
    EXPECT_FALSE(vr.toggleClickSelection(sel, linesOf(vr, pl)[2]));
    EXPECT_TRUE(sel.empty());
    EXPECT_TRUE(vr.toggleClickSelection(sel, linesOf(vr, inObject)[0]));
    EXPECT_EQ(sel.size(), 2u) << "a click inside an object takes the whole object";
    EXPECT_EQ(vr.objectOfLine(linesOf(vr, inObject)[0]), obj);
    vr.drawing.selectedObject = obj;  // the gizmo object is toggled by entity
    sel.clear();
    vr.toggleClickSelection(sel, linesOf(vr, inObject)[0]);
    EXPECT_EQ(sel.size(), 1u);
    EXPECT_EQ(vr.linesOfSameEntity(-1), std::vector<std::int32_t>{-1});
}

TEST(LineSelection, APartialSelectionIsCompletedOnce)
{
    VrShared vr;
    std::uint32_t circle = 0;
    vr.editDrawing([&](Drawing& d) { return (circle = d.addCircle(d.createPoint({0, 0, 0}), 1.0, {0, 0, 1})) != 0; });
    {
        std::lock_guard e(vr.editMutex);
        vr.selectedLines = {0, 100000};  // an index past the list stays and is ignored
    }
    const auto edits = vr.editCounter.load();
    vr.syncSelection();
    EXPECT_EQ(vr.editCounter.load(), edits + 1);
    vr.syncSelection();
    EXPECT_EQ(vr.editCounter.load(), edits + 1);
    std::lock_guard s(vr.stateMutex);
    EXPECT_EQ(vr.selectedLines.size(), linesOf(vr, circle).size() + 1);
}

TEST(FacesFollowPoints, VerticesFollowTheirPointsAndRelink)
{
    VrShared vr;
    std::vector<std::uint32_t> ids;
    vr.editDrawing([&](Drawing& d) {
        for (auto p : {glm::dvec3{0, 0, 0}, glm::dvec3{1, 0, 0}, glm::dvec3{1, 1, 0}}) ids.push_back(d.createPoint(p));
        return d.addPolyline(ids, true) != 0;
    });
    {
        std::lock_guard f(vr.facesMutex);
        zelt::Face face;
        face.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        vr.faces.push_back(face);
        vr.facesRevision.fetch_add(1);
    }
    vr.syncFacesToPoints();  // links the face to its points
    EXPECT_EQ(vr.faces[0].cornerPointIds, ids);
    const auto rev = vr.facesRevision.load();
    vr.editDrawing([&](Drawing& d) {
        d.findPoint(ids[2])->p.z = 2;
        return true;
    });
    vr.syncFacesToPoints();
    EXPECT_EQ(vr.faces[0].vertices[2].z, 2);
    EXPECT_EQ(vr.facesRevision.load(), rev + 1);
    vr.syncFacesToPoints();
    EXPECT_EQ(vr.facesRevision.load(), rev + 1) << "nothing changed: nothing to do";

    EXPECT_FALSE(vr.followPointMoves({{0, 0, 0}}, {}));
    // Tied to its points, the face follows them and nothing else: a moved position beside a corner is not it.
    EXPECT_FALSE(vr.followPointMoves({{0, 0, 0.0005}}, {{5, 5, 5}}));
    EXPECT_EQ(vr.faces[0].vertices[0], glm::dvec3(0, 0, 0));
    // A face without corner points is matched by position: within 1 mm, the first old position wins.
    zelt::Face loose;
    loose.vertices = {{0, 0, 0}, {3, 0, 0.0009}, {3, 1, 0.0011}};
    vr.faces.push_back(loose);
    EXPECT_TRUE(vr.followPointMoves({{0, 0, 0.0005}, {0, 0, 0}, {3, 0, 0}, {3, 1, 0}},
                                    {{5, 5, 5}, {6, 6, 6}, {3, 0, 1}, {3, 1, 1}}));
    EXPECT_EQ(vr.faces[1].vertices[0], glm::dvec3(5, 5, 5)) << "the first old position within reach wins";
    EXPECT_EQ(vr.faces[1].vertices[1], glm::dvec3(3, 0, 1)) << "0.9 mm away follows";
    EXPECT_EQ(vr.faces[1].vertices[2], glm::dvec3(3, 1, 0.0011)) << "1.1 mm away does not";
    EXPECT_EQ(vr.faces[0].vertices[0], glm::dvec3(0, 0, 0));
}

TEST(FacesFollowPoints, CornersWithIdsPastTheCounterStillFollowAndTakeTheirObject)
{
    // Ids below the counter are looked up in a table by id, any others beside it: both must find their point.
    VrShared vr;
    std::vector<std::uint32_t> ids;
    std::uint32_t object = 0;
    vr.editDrawing([&](Drawing& d) {
        for (auto p : {glm::dvec3{0, 0, 0}, glm::dvec3{1, 0, 0}, glm::dvec3{1, 1, 0}}) ids.push_back(d.createPoint(p));
        object = d.takeId();
        zelt::draw::Object o;
        o.id = object;
        d.addObjectRecord(o);
        d.points[1].id = ids[1] = 0x70000000u;
        for (zelt::draw::DrawPoint& p : d.points) p.ob = object;
        d.rebuildIndex();
        return true;
    });
    {
        std::lock_guard f(vr.facesMutex);
        zelt::Face face;
        face.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        face.cornerPointIds = ids;
        vr.faces.push_back(face);
        vr.facesRevision.fetch_add(1);
    }
    vr.editDrawing([&](Drawing& d) {
        d.points[1].p.z = 3;
        d.points[2].p.z = 2;
        return true;
    });
    vr.syncFacesToPoints();
    std::lock_guard f(vr.facesMutex);
    ASSERT_EQ(vr.faces[0].cornerPointIds, ids);
    EXPECT_EQ(vr.faces[0].vertices[1].z, 3);
    EXPECT_EQ(vr.faces[0].vertices[2].z, 2);
    EXPECT_EQ(vr.faces[0].objectId, object);
}

TEST(EditTransaction, ASecondThreadEditsWhileTheFirstFollowsTheCounters)
{
    VrShared vr;
    std::atomic<bool> done{false};
    constexpr int kEdits = 300;
    std::thread editor([&] {
        for (int i = 0; i < kEdits; ++i)
            vr.editDrawing([&](Drawing& d) { return d.addLine(d.createPoint({0, double(i), 0}),
                                                              d.createPoint({1, double(i), 0})) != 0; });
        done = true;
    });
    std::uint64_t lastEdit = 0;
    std::size_t lastLines = 0;
    while (!done.load()) {
        const std::uint64_t edit = vr.editCounter.load();
        ASSERT_GE(edit, lastEdit);
        if (edit == lastEdit) continue;
        lastEdit = edit;
        std::lock_guard e(vr.editMutex);
        std::lock_guard s(vr.stateMutex);
        ASSERT_EQ(vr.lines.size(), vr.lineEntityIds.size());
        ASSERT_GE(vr.lines.size(), lastLines);
        lastLines = vr.lines.size();
    }
    editor.join();
    std::lock_guard s(vr.stateMutex);
    EXPECT_EQ(vr.drawing.entities.size(), std::size_t(kEdits));
    EXPECT_EQ(vr.lines.size(), std::size_t(kEdits));
}

}  // namespace
