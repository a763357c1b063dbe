// The mesh operator runner against a headset that keeps editing the drawing's lines on its own thread: every
// run, kept, put back or taken back by a modal tool, leaves all of the headset's edits in the drawing, and every
// undo step holds exactly the drawing its operator found.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/meshes/runner.h"
#include "scene/drawing_delta.h"
#include "scene/face_list.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// The far end of the headset's line: the largest x of a point on a Line entity (the operators below draw only
// nearer the origin).
double headsetLineEnd(const draw::Drawing& d)
{
    double x = -1e300;
    for (const draw::Entity& e : d.entities)
        if (e.k == draw::KindLine)
            for (std::uint32_t id : e.pts)
                if (const draw::DrawPoint* p = d.findPoint(id)) x = std::max(x, p->p.x);
    return x;
}

// A kept run that makes a triangle at x: its three points, its face, and the line from its first corner to the
// second (or all three edges). `firstPoint`, when given, receives the first corner's point id.
mesh::Result runTriangle(UndoHistory& history, VrShared& shared, double x, bool allEdges,
                         std::uint32_t* firstPoint = nullptr)
{
    return runMeshOp(history, shared,
                     [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t) {
                         const std::uint32_t a = d.createPoint({x, 0, 0});
                         const std::uint32_t b = d.createPoint({x, 1, 0});
                         const std::uint32_t c = d.createPoint({x + 1, 0, 0});
                         d.addLine(a, b);
                         if (allEdges) {
                             d.addLine(b, c);
                             d.addLine(c, a);
                         }
                         if (firstPoint) *firstPoint = a;
                         Face f;
                         f.vertices = {{x, 0, 0}, {x, 1, 0}, {x + 1, 0, 0}};
                         f.cornerPointIds = {a, b, c};
                         faces.push_back(f);
                         mesh::Result outcome;
                         outcome.ok = true;
                         return outcome;
                     },
                     true);
}

// The drawing and the faces of a scene as they stood after each edit, and a check that the scene stands so again.
struct SceneStates {
    explicit SceneStates(VrShared& s) : shared(s) {}
    VrShared& shared;
    std::vector<draw::Drawing> drawings;
    std::vector<std::vector<Face>> faces;
    void note()
    {
        std::lock_guard stateLock(shared.stateMutex);
        std::lock_guard facesLock(shared.facesMutex);
        drawings.push_back(shared.drawing);
        faces.push_back(shared.faces);
    }
    void expect(std::size_t i, const char* when)
    {
        std::lock_guard stateLock(shared.stateMutex);
        std::lock_guard facesLock(shared.facesMutex);
        EXPECT_TRUE(draw::DrawingDelta::between(drawings[i], shared.drawing).empty()) << when << " " << i;
        EXPECT_TRUE(identicalFaces(shared.faces, faces[i])) << when << " " << i;
        std::size_t lost = 0;
        for (const draw::Entity& e : drawings[i].entities) lost += shared.drawing.findEntity(e.id) == nullptr;
        EXPECT_EQ(lost, 0u) << when << " " << i << ": entities not found by their ids";
    }
};

TEST(MeshRunner, HeadsetLineEditsSurviveRunsThatAreKeptAndRunsThatArePutBack)
{
    VrShared shared;
    UndoHistory history;
    shared.editDrawing([](draw::Drawing& d) { return d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0})) != 0; });

    constexpr int kHeadsetEdits = 400;
    std::atomic<bool> writing{true};
    std::thread headset([&] {
        for (int i = 1; i <= kHeadsetEdits; ++i) {
            {
                std::lock_guard lock(shared.stateMutex);
                shared.lines[0].b.x = 1.0 + i;
                shared.lineGeneration.fetch_add(1);
            }
            std::this_thread::yield();
        }
        writing = false;
    });

    int runs = 0, keptRuns = 0, stepsOff = 0;
    while (writing.load() || runs < 30) {
        // Kept, failed, or kept for a modal tool and then taken back.
        const int kind = runs++ % 3;
        const bool keep = kind != 1, takenBack = kind == 2;
        double seen = 0.0;
        std::shared_ptr<const draw::Drawing> before;
        std::vector<Face> facesBefore;
        std::vector<std::uint32_t> changed;
        const mesh::Result r = runMeshOp(history, shared,
                  [&](draw::Drawing& d, std::vector<Face>&, std::uint32_t) {
                      mesh::Result outcome;
                      seen = headsetLineEnd(d);
                      // A kept run adds a Point; a failed one draws a line first, which must go again; one taken
                      // back draws a line that must go again.
                      const std::uint32_t p = d.createPoint({0.5, 2, 0});
                      if (!keep || takenBack) d.addLine(p, d.createPoint({0.25, 3, 0}));
                      outcome.ok = keep;
                      return outcome;
                  },
                  !takenBack, &before, &facesBefore, &changed);
        if (takenBack) {
            ASSERT_TRUE(r.ok && before);
            takeBackMeshOp(shared, *before, changed, std::move(facesBefore));
            continue;
        }
        if (!r.ok) continue;
        ++keptRuns;
        // The step's "before" is exactly what the operator found: no headset edit slipped in between.
        if (history.undoStack.empty() || headsetLineEnd(*history.stepDrawing(history.undoStack.back(), true)) != seen) ++stepsOff;
    }
    headset.join();

    {
        std::lock_guard lock(shared.stateMutex);
        shared.absorbLineEdits();
        EXPECT_DOUBLE_EQ(headsetLineEnd(shared.drawing), 1.0 + kHeadsetEdits);
        int lines = 0;
        for (const draw::Entity& e : shared.drawing.entities) lines += e.k == draw::KindLine;
        EXPECT_EQ(lines, 1) << "every failed or taken-back run's line was taken back";
    }
    EXPECT_GT(keptRuns, 0);
    EXPECT_EQ(stepsOff, 0);
}

// Kept runs one after another (a Blender push after another) record their steps over the history's own drawing:
// no copy of the whole drawing is taken for a step's after, and undoing the steps one by one puts back exactly
// the drawing and the faces each run found.
TEST(MeshRunner, KeptRunsInARowChangeTheHistorysDrawingInPlaceAndUndoPutsEachBack)
{
    VrShared shared;
    UndoHistory history;
    std::vector<draw::Drawing> drawingsBefore;
    std::vector<std::size_t> facesBefore;
    const draw::Drawing* historyDrawing = nullptr;
    for (int run = 0; run < 4; ++run) {
        {
            std::lock_guard lock(shared.stateMutex);
            drawingsBefore.push_back(shared.drawing);
            facesBefore.push_back(shared.faces.size());
        }
        ASSERT_TRUE(runTriangle(history, shared, double(run), false).ok);
        ASSERT_TRUE(history.anchor());
        if (run == 0) historyDrawing = history.anchor().get();
        else EXPECT_EQ(history.anchor().get(), historyDrawing) << "run " << run << " kept a whole copy of the drawing";
    }
    for (int run = 3; run >= 0; --run) {
        ASSERT_TRUE(history.undo([&](const UndoStep& s, bool undo) { applyUndoStep(shared, history, s, undo); }));
        std::lock_guard stateLock(shared.stateMutex);
        std::lock_guard facesLock(shared.facesMutex);
        EXPECT_TRUE(draw::DrawingDelta::between(drawingsBefore[std::size_t(run)], shared.drawing).empty())
            << "undo of run " << run;
        EXPECT_EQ(shared.faces.size(), facesBefore[std::size_t(run)]) << "undo of run " << run;
    }
}

// Runs in a row keep the faces as frozen lists shared between their steps: a run that leaves the faces as the
// run before left them keeps no copy (the step below's after is its before and its after), counted once for
// the budget; a list written directly between runs, with no revision counted, is still seen; undoing each run
// puts back exactly the faces it found.
TEST(MeshRunner, StepsShareTheFaceListWhereTheFacesAreUnchanged)
{
    VrShared shared;
    UndoHistory history;
    const auto triangle = [](double x) {
        Face f;
        f.vertices = {{x, 0, 0}, {x, 1, 0}, {x + 1, 0, 0}};
        return f;
    };
    {
        std::lock_guard lock(shared.facesMutex);
        for (int i = 0; i < 2000; ++i) shared.faces.push_back(triangle(i));
    }
    struct Run {
        const char* what;
        bool addsFace;       // the operator adds a face
        bool writesDirectly;  // a face is moved straight in the list before the run
        bool sharesBefore;   // the step's before is the step below's after
        bool sharesAfter;    // the step's after is its before
    };
    const Run runs[] = {
        {"a face added", true, false, false, false},
        {"only a line added", false, false, true, true},
        {"only a line, after a direct write", false, true, false, true},
        {"a face added again", true, false, true, false},
    };
    std::vector<std::vector<Face>> facesFound;
    for (const Run& run : runs) {
        if (run.writesDirectly) {
            std::lock_guard lock(shared.facesMutex);
            shared.faces[7].vertices[0].z = 5.0;
        }
        {
            std::lock_guard lock(shared.facesMutex);
            facesFound.push_back(shared.faces);
        }
        const std::size_t heldBefore = history.heldBytes();
        const mesh::Result r = runMeshOp(history, shared,
                                         [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t) {
                                             d.addLine(d.createPoint({0, 0, 0}), d.createPoint({0, 1, 0}));
                                             if (run.addsFace) faces.push_back(triangle(-5));
                                             mesh::Result outcome;
                                             outcome.ok = true;
                                             return outcome;
                                         },
                                         true);
        ASSERT_TRUE(r.ok) << run.what;
        const UndoStep& step = history.undoStack.back();
        ASSERT_TRUE(step.facesBefore && step.facesAfter) << run.what;
        if (history.undoStack.size() > 1) {
            EXPECT_EQ(step.facesBefore == history.undoStack[history.undoStack.size() - 2].facesAfter, run.sharesBefore)
                << run.what;
        }
        EXPECT_EQ(step.facesAfter == step.facesBefore, run.sharesAfter) << run.what;
        EXPECT_TRUE(identicalFaces(facesOf(step.facesBefore), facesFound.back())) << run.what;
        if (run.sharesBefore && run.sharesAfter) {
            EXPECT_LT(history.heldBytes() - heldBefore, step.facesAfter->bytes()) << run.what << ": counted again";
        }
    }
    for (std::size_t i = std::size(runs); i-- > 0;) {
        ASSERT_TRUE(history.undo([&](const UndoStep& s, bool undo) { applyUndoStep(shared, history, s, undo); }));
        std::lock_guard lock(shared.facesMutex);
        EXPECT_TRUE(identicalFaces(shared.faces, facesFound[i])) << "undo of " << runs[i].what;
    }
}

// A kept run's step holds no second copy of the records the run made: the history's drawing holds them. An edit
// after the runs, with a step of its own or with none, changes neither what undo puts back nor what redo brings
// again, run by run.
TEST(MeshRunner, AStepLeavesTheRecordsItMadeToTheHistorysDrawingAndLaterEditsChangeNeitherItsSide)
{
    struct Later {
        const char* what;
        bool edits;     // a point the first run made is moved after the second run
        bool recorded;  // with a step of its own
    };
    const Later cases[] = {
        {"no edit after the runs", false, false},
        {"a recorded move of a point the first run made", true, true},
        {"the same move with no step", true, false},
    };
    const auto apply = [](VrShared& shared, UndoHistory& history) {
        return [&](const UndoStep& s, bool undo) { applyUndoStep(shared, history, s, undo); };
    };
    for (const Later& c : cases) {
        SCOPED_TRACE(c.what);
        VrShared shared;
        UndoHistory history;
        SceneStates states{shared};
        const auto note = [&] { states.note(); };
        const auto expectState = [&](std::size_t i, const char* when) { states.expect(i, when); };
        std::uint32_t firstPoint = 0;
        note();
        // The first run records over no history drawing, the second over the first's.
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(runTriangle(history, shared, 2.0 * run, true, run == 0 ? &firstPoint : nullptr).ok);
            EXPECT_FALSE(history.undoStack.back().drawingChange->keepsAfterRecords()) << "run " << run;
            note();
        }
        if (c.edits) {
            std::shared_ptr<const draw::Drawing> before;
            ASSERT_TRUE(shared.editDrawing(
                [&](draw::Drawing& d) {
                    draw::DrawPoint* p = d.findPoint(firstPoint);
                    if (!p) return false;
                    p->p.z = 3.0;
                    return true;
                },
                &before));
            if (c.recorded) {
                recordDrawingUndo(shared, history, std::move(before));
                note();
            }
        }
        const std::size_t steps = states.drawings.size() - 1;
        for (std::size_t i = steps; i-- > 0;) {
            ASSERT_TRUE(history.undo(apply(shared, history)));
            expectState(i, "undo to");
        }
        for (std::size_t i = 1; i <= steps; ++i) {
            ASSERT_TRUE(history.redo(apply(shared, history)));
            expectState(i, "redo to");
        }
        // Undone and done again, the steps give the history's drawing their records once more.
        for (const UndoStep& s : history.undoStack) EXPECT_FALSE(s.drawingChange->keepsAfterRecords());
    }
}

// A mesh's faces meet at shared corners, which the steps' frozen lists keep once: an edit after the run that
// moves one face's corner at a shared point, with a step of its own or with none, changes neither what undo puts
// back nor what redo brings again, and the other face keeps its corner where it was.
TEST(MeshRunner, AnEditOfOneFaceAtASharedCornerChangesNeitherSideOfTheRunsStep)
{
    const struct {
        const char* what;
        bool recorded;
    } cases[] = {{"the corner moved with a step", true}, {"the corner moved with no step", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VrShared shared;
        UndoHistory history;
        std::vector<std::vector<Face>> states(1);
        const auto live = [&] {
            std::lock_guard lock(shared.facesMutex);
            return shared.faces;
        };
        const mesh::Result r = runMeshOp(history, shared,
                                         [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t) {
                                             const std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({1, 0, 0}),
                                                                 e = d.createPoint({0, 1, 0}), g = d.createPoint({1, 1, 0});
                                             d.addLine(b, e);
                                             Face f;
                                             f.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
                                             f.cornerPointIds = {a, b, e};
                                             faces.push_back(f);
                                             f.vertices = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
                                             f.cornerPointIds = {b, g, e};
                                             faces.push_back(f);
                                             mesh::Result outcome;
                                             outcome.ok = true;
                                             return outcome;
                                         },
                                         true);
        ASSERT_TRUE(r.ok);
        states.push_back(live());
        std::vector<Face> before = live();
        {
            std::lock_guard lock(shared.facesMutex);
            shared.faces[1].vertices[0].z = 2.0;
        }
        shared.facesRevision.fetch_add(1);
        if (c.recorded) {
            recordFacesUndo(shared, history, std::move(before));
            states.push_back(live());
        }
        const auto apply = [&](const UndoStep& s, bool undo) { applyUndoStep(shared, history, s, undo); };
        const std::size_t steps = states.size() - 1;
        for (std::size_t i = steps; i-- > 0;) {
            ASSERT_TRUE(history.undo(apply));
            EXPECT_TRUE(identicalFaces(live(), states[i])) << "undo to " << i;
        }
        for (std::size_t i = 1; i <= steps; ++i) {
            ASSERT_TRUE(history.redo(apply));
            EXPECT_TRUE(identicalFaces(live(), states[i])) << "redo to " << i;
        }
        EXPECT_EQ(live()[0].vertices[1].z, 0.0) << "the first face's corner at the shared point stays";
    }
}

// Runs that make every record and face of a large mesh again, as an update of every object does (each store
// large enough to be copied in parts), in a row: each step's faces after are the faces as the run left them,
// undo and redo give back each state exactly, and once a hundred small steps follow, the large steps leave the
// history while undoing the small ones still gives back each state.
TEST(MeshRunner, RunsThatRemakeEveryRecordOfALargeMeshUndoAndRedoExactly)
{
    VrShared shared;
    UndoHistory history;
    const std::size_t squares = (std::size_t(16) << 20) / (4 * sizeof(draw::Entity)) + 1;
    const auto remake = [&](double z) {
        return runMeshOp(history, shared,
                         [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t) {
                             d.clear();
                             faces.clear();
                             for (std::size_t i = 0; i < squares; ++i) {
                                 const double x = double(i % 1000), y = double(i / 1000);
                                 Face f;
                                 f.vertices = {{x, y, z}, {x + 1, y, z}, {x + 1, y + 1, z}, {x, y + 1, z}};
                                 for (const glm::dvec3& v : f.vertices) f.cornerPointIds.push_back(d.createPoint(v));
                                 for (std::size_t k = 0; k < 4; ++k) d.addLine(f.cornerPointIds[k], f.cornerPointIds[(k + 1) % 4]);
                                 faces.push_back(std::move(f));
                             }
                             mesh::Result outcome;
                             outcome.ok = true;
                             return outcome;
                         },
                         true);
    };
    SceneStates states{shared};
    const auto apply = [&](const UndoStep& s, bool undo) { applyUndoStep(shared, history, s, undo); };
    states.note();
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(remake(double(run)).ok) << "run " << run;
        states.note();
        EXPECT_TRUE(identicalFaces(facesOf(history.undoStack.back().facesAfter), states.faces.back())) << "run " << run;
    }
    for (std::size_t i = 3; i-- > 0;) {
        ASSERT_TRUE(history.undo(apply));
        states.expect(i, "undo to");
    }
    for (std::size_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(history.redo(apply));
        states.expect(i, "redo to");
    }
    states.drawings.clear();
    states.faces.clear();
    for (std::size_t run = 0; run < kUndoLogicalLimit; ++run) {
        ASSERT_TRUE(runTriangle(history, shared, -3.0 * double(run + 1), false).ok);
        if (run + 4 >= kUndoLogicalLimit) states.note();
    }
    ASSERT_EQ(history.undoStack.size(), kUndoLogicalLimit);
    for (const UndoStep& s : history.undoStack) EXPECT_LT(s.drawingChange->entitiesFrom() + s.drawingChange->entitiesTo(), 3u);
    for (std::size_t i = states.drawings.size() - 1; i-- > 0;) {
        ASSERT_TRUE(history.undo(apply));
        states.expect(i, "undo of a small step to");
    }
}

}  // namespace
}  // namespace zelt
