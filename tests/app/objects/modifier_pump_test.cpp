// The results pump and the rebuild on an App without a window, one run at a time: the first result and its
// attributes, rebuilds in place, moves carried back, claims, deletions in both directions, failures recorded,
// and the faults mended (maps outliving the drawing, endless rebuilds, leaked geometry, unbounded stacks).
#include <gtest/gtest.h>
#include "app/clouds/cloud_sampler.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/project/flow.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include "app/objects/modifier_fixture.h"
#include "app/project_pack.h"
#include "core/thread_start.h"
#include "model/modifier_object.h"
#include "model/object_mesh.h"
#include "support/headless_imgui.h"

#include <array>
#include <chrono>
#include <functional>
#include <imgui.h>
#include <random>
#include <sstream>
#include <thread>

namespace zelt {
namespace {

using Pump = test::ModifierFixture;

TEST_F(Pump, FirstMirrorMakesAResultBesideTheHiddenSource)
{
    const std::uint32_t source = addObject(quadAt(1), "Quad");
    setStack(source, "mirror");
    EXPECT_EQ(steps(), 1u) << "storing the stack is one undo step";
    EXPECT_EQ(object(source).attr("_mods"), "mirror on=1");
    pump();
    const std::uint32_t result = resultOf(source);
    ASSERT_NE(result, 0u);
    const draw::Object r = object(result);
    EXPECT_EQ(r.pa, 0u);
    EXPECT_STREQ(r.li, "0");
    EXPECT_EQ(r.rgba, object(source).rgba);
    EXPECT_FALSE(r.attr("_modsig").empty());
    draw::Object placed;
    EXPECT_TRUE(parsePlacement(r.attr("_modgen"), placed));
    EXPECT_EQ(positions(result).size(), 8u);
    EXPECT_EQ(facesOwnedBy(result), 2u);
    {
        std::lock_guard lock(app->shared.facesMutex);
        for (const Face& f : app->shared.faces)
            if (f.objectId == result) { EXPECT_EQ(f.colour, kMeshFaceColour); }
    }
    EXPECT_TRUE(hidden(source));
    EXPECT_EQ(steps(), 1u) << "the pump records no undo step";
    EXPECT_EQ(app->modifiers.modifierResults[source], result);

    // A parameter changed: the same result, new geometry, its own colour kept.
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.findObject(result)->rgba = {9, 9, 9, 255};
        return true;
    });
    const std::vector<std::uint32_t> before = entitiesOf(result);
    setStack(source, "mirror x=0 y=1");
    pump();
    EXPECT_EQ(resultOf(source), result);
    EXPECT_NE(entitiesOf(result), before);
    EXPECT_EQ(object(result).rgba, (draw::Rgba{9, 9, 9, 255}));
    EXPECT_TRUE(positions(result).count({1'000'000'000, -1'000'000'000, 0})) << "mirrored across Y now";
}

// Faces whose object the drawing does not hold.
std::size_t ownerlessFaces(App& app)
{
    std::lock_guard state(app.shared.stateMutex);
    std::lock_guard faces(app.shared.facesMutex);
    std::size_t n = 0;
    for (const Face& f : app.shared.faces)
        if (f.objectId != 0 && !app.shared.drawing.findObject(f.objectId)) ++n;
    return n;
}

TEST_F(Pump, TheUndoAndRedoOfAStackTakeTheResultsFacesWithTheDrawing)
{
    // The first modifier, then a second over the result: each Ctrl+Z takes back the faces the pump made after
    // the step, and each Ctrl+Y brings the state after the step back for the pump to rebuild.
    const std::uint32_t source = addObject(cube(0), "Cube");
    const std::size_t cubeFaces = facesOwnedBy(source);
    setStack(source, "subsurf");
    pump();
    const std::uint32_t result = resultOf(source);
    ASSERT_NE(result, 0u);
    ASSERT_EQ(facesOwnedBy(result), 24u);
    setStack(source, "subsurf;mirror");
    pump();
    ASSERT_EQ(facesOwnedBy(result), 48u);

    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(facesOwnedBy(result), 24u) << "the result's faces as they were before the second modifier";
    EXPECT_EQ(ownerlessFaces(*app), 0u);
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(facesOwnedBy(result), 0u) << "the result is gone with its faces";
    EXPECT_EQ(ownerlessFaces(*app), 0u);
    EXPECT_EQ(facesOwnedBy(source), cubeFaces);
    pump();
    EXPECT_EQ(ownerlessFaces(*app), 0u);

    ASSERT_TRUE(app->commands.undoRedo(false));
    pump();
    EXPECT_EQ(ownerlessFaces(*app), 0u);
    ASSERT_NE(resultOf(source), 0u);
    EXPECT_EQ(facesOwnedBy(resultOf(source)), 24u);
    ASSERT_TRUE(app->commands.undoRedo(false));
    pump();
    EXPECT_EQ(ownerlessFaces(*app), 0u);
    EXPECT_EQ(facesOwnedBy(resultOf(source)), 48u);
}

TEST_F(Pump, AMovedResultCarriesTheMoveBackAndRebuildsOnlyForShapeDependentStacks)
{
    const std::uint32_t source = addObject(quadAt(1), "Quad");
    const std::uint32_t partner = addObject(cube(10), "Partner");
    for (const char* stack : {"mirror", "mirror;boolean op=0 obj=PARTNER"}) {
        SCOPED_TRACE(stack);
        std::string text = stack;
        if (const auto at = text.find("PARTNER"); at != std::string::npos) text.replace(at, 7, std::to_string(partner));
        setStack(source, text);
        pump();
        const std::uint32_t result = resultOf(source);
        ASSERT_NE(result, 0u);
        const std::vector<std::uint32_t> built = entitiesOf(result);
        std::set<std::array<long long, 3>> turned;
        for (const auto& p : positions(source)) turned.insert({-p[1], p[0], p[2]});
        // Turned 90 degrees about Z, as the gizmo does.
        ASSERT_TRUE(app->objectEdits.setObjectXform(result, object(result).pv, {0, 0, 90}, {1, 1, 1}));
        pump();
        EXPECT_EQ(resultOf(source), result) << "the result keeps its id";
        EXPECT_EQ(positions(source), turned) << "the source turned with it about the result's pivot";
        const bool rebuilt = entitiesOf(result) != built;
        EXPECT_EQ(rebuilt, text.find("boolean") != std::string::npos);
        const std::vector<std::uint32_t> settled = entitiesOf(result);
        pump();
        EXPECT_EQ(entitiesOf(result), settled) << "in line afterwards: no rebuild";
        setStack(source, "");
        pump();
        ASSERT_EQ(resultOf(source), 0u);
    }
}

// A run reads the signatures of what a result is made from out of its table while the drawing and the faces are
// as they were: no walk over every face then. An edit of the source or of a boolean partner still rebuilds.
TEST_F(Pump, RunsWithNothingChangedWalkNoFacesAndAnEditStillRebuilds)
{
    const std::uint32_t source = addObject(quadAt(1), "Quad");
    const std::uint32_t partner = addObject(cube(10), "Partner");
    const std::uint32_t other = addObject(quadAt(30), "Other");
    setStack(source, "mirror;boolean op=0 obj=" + std::to_string(partner));
    pump();
    const std::uint32_t result = resultOf(source);
    ASSERT_NE(result, 0u);
    pump();
    struct Case {
        const char* edit;
        std::uint32_t moved;  // the object one of whose points is raised; 0 for none
        bool rebuilds;
    };
    const Case cases[] = {{"none", 0, false},
                          {"a point of the source", source, true},
                          {"a point of the partner", partner, true},
                          {"a point of another object", other, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const std::vector<std::uint32_t> built = entitiesOf(result);
        const std::uint64_t workedOut = app->modifiers.signaturesWorkedOut;
        if (c.moved != 0)
            app->shared.editDrawing([&](draw::Drawing& d) {
                std::vector<std::uint32_t> entities;
                d.objectContents(c.moved, &entities, nullptr);
                d.findPoint(d.findEntity(entities.at(0))->pts[0])->p.z += 0.25;
                return true;
            });
        pump();
        pump();
        EXPECT_EQ(entitiesOf(result) != built, c.rebuilds);
        if (c.moved == 0)
            EXPECT_EQ(app->modifiers.signaturesWorkedOut, workedOut) << "nothing changed: no signature worked out";
        else
            EXPECT_GT(app->modifiers.signaturesWorkedOut, workedOut);
    }
}

TEST_F(Pump, ClaimsDeletionsAndOrphans)
{
    const std::uint32_t source = addObject(quadAt(1), "Quad");
    setStack(source, "mirror");
    pump();
    const std::uint32_t result = resultOf(source);
    // A second claimant (a copy of the result) becomes an ordinary object; the recorded result stays.
    const std::uint32_t copy = addObject(quadAt(5), "Copy");
    app->shared.editDrawing([&](draw::Drawing& d) {
        draw::Object* o = d.findObject(copy);
        o->setAttr("_modof", std::to_string(source));
        o->setAttr("_modsig", "1");
        o->setAttr("_modgen", "0 0 0 0 0 0 1 1 1");
        return true;
    });
    pump();
    EXPECT_EQ(object(copy).attr("_modof"), "");
    EXPECT_EQ(object(copy).attr("_modsig"), "");
    EXPECT_EQ(object(copy).attr("_modgen"), "");
    EXPECT_TRUE(exists(copy));
    EXPECT_EQ(resultOf(source), result);

    // Deleting the result takes the hidden source with it in the next run.
    ASSERT_TRUE(app->objectEdits.deleteObject(result));
    pump();
    EXPECT_FALSE(exists(source));
    EXPECT_FALSE(app->modifiers.modifierResults.count(source));

    // A result whose source has no stack goes, and the source shows again.
    const std::uint32_t other = addObject(quadAt(1), "Other");
    setStack(other, "mirror");
    pump();
    const std::uint32_t otherResult = resultOf(other);
    setStack(other, "");
    EXPECT_FALSE(hidden(other)) << "an empty stack shows the source in the same step";
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.findObject(other)->f |= draw::kObjectHidden;
        return true;
    });
    pump();
    EXPECT_FALSE(exists(otherResult));
    EXPECT_FALSE(hidden(other));
}

TEST_F(Pump, FailuresAreRecordedAndTheRestOfTheStackBuilds)
{
    const std::uint32_t source = addObject(quadAt(1), "Quad");
    setStack(source, "boolean obj=999;shrinkwrap;mirror");
    pump();
    const std::uint32_t result = resultOf(source);
    ASSERT_NE(result, 0u);
    EXPECT_EQ(positions(result).size(), 8u) << "the mirror still ran";
    EXPECT_EQ(app->modifiers.modifierErrors[source], "Shrinkwrap to the cloud: no cloud points within reach")
        << "the last failure is the one shown";
    setStack(source, "boolean obj=999;mirror");
    pump();
    EXPECT_EQ(app->modifiers.modifierErrors[source], "Boolean: pick the other object");
    setStack(source, "mirror");
    pump();
    EXPECT_FALSE(app->modifiers.modifierErrors.count(source)) << "a run without failure clears it";

    // Unbounded stacks from a file end in a failure, not in hundreds of millions of faces.
    setStack(source, "subsurf n=4;subsurf n=3;array n=1000");
    pump();
    EXPECT_EQ(app->modifiers.modifierErrors[source],
              "Array: the result would be too large (over 5,000,000 faces); the mesh was kept as it was before this "
              "step.");
    EXPECT_EQ(facesOwnedBy(resultOf(source)), 16384u) << "what came before the failing step";
}

TEST_F(Pump, AStackThatMakesNothingShowsItsSourceAndWaitsForAChange)
{
    std::uint32_t source = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        const std::uint32_t centre = d.createPoint({0, 0, 0});
        const std::uint32_t circle = d.addCircle(centre, 1.0, {0, 0, 1});
        source = d.createObject({circle}, {}, "Ring", {0, 0, 0});
        return source != 0;
    });
    setStack(source, "mirror");
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.findObject(source)->f |= draw::kObjectHidden;
        return true;
    });
    pump();
    EXPECT_EQ(app->modifiers.modifierErrors[source], "Nothing to make: modifiers work on an object's lines and faces");
    EXPECT_FALSE(hidden(source));
    EXPECT_EQ(resultOf(source), 0u);
    // Nothing changed: the stack is not evaluated again every run.
    app->modifiers.modifierErrors.clear();
    pump();
    EXPECT_FALSE(app->modifiers.modifierErrors.count(source));
    // A change of the stack is evaluated.
    setStack(source, "mirror x=0 y=1");
    pump();
    EXPECT_TRUE(app->modifiers.modifierErrors.count(source));
}

TEST_F(Pump, AResultThatCannotBeMadeLeavesNoGeometryBehind)
{
    MeshGeom line{{{0, 0, 0}, {1, 0, 0}}, {}, {{0, 1}}};
    const std::uint32_t source = addObject(line, "Stick");
    setStack(source, "twist");
    std::size_t points = 0, entities = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        // Ids enough for the result's two points and its line, none for the object that would hold them.
        d.nextId = 0xffffffffu - 3;
        points = d.points.size();
        entities = d.entities.size();
        return true;
    });
    for (int run = 0; run < 3; ++run) pump();
    std::lock_guard lock(app->shared.stateMutex);
    EXPECT_EQ(app->shared.drawing.points.size(), points);
    EXPECT_EQ(app->shared.drawing.entities.size(), entities);
}

TEST_F(Pump, GatesAndTheThrottleHoldItBack)
{
    const std::uint32_t source = addObject(quadAt(1), "Quad");
    setStack(source, "mirror");
    clock = 10;
    app->modifiers.lastModifierPump = 9.95;
    app->modifiers.modifiersPump();
    EXPECT_EQ(resultOf(source), 0u) << "within 80 ms of the last run";
    app->objectEdits.pendingInsert.armed = true;
    pump();
    EXPECT_EQ(resultOf(source), 0u) << "an insert waits for its click";
    EXPECT_TRUE(app->modifiers.geometryBusy());
    app->objectEdits.pendingInsert.armed = false;
    pump();
    EXPECT_NE(resultOf(source), 0u);
}

// The drawing's objects, lines, points and faces.
std::array<std::size_t, 4> drawingCounts(App& app)
{
    std::lock_guard state(app.shared.stateMutex);
    std::lock_guard faces(app.shared.facesMutex);
    const draw::Drawing& d = app.shared.drawing;
    return {d.objects.size(), d.entities.size(), d.points.size(), app.shared.faces.size()};
}

// A close that comes while a result is being made stops the making wherever it is asked (before the worker starts,
// once it has run, during the writing): nothing is left written, the project reads as unchanged, so the quit ends at once, and
// once the close is called off (the question cancelled) the next run makes the result in full.
TEST_F(Pump, AWaitingCloseStopsTheRebuildWithoutAMark)
{
    const std::uint32_t source = addObject(quadAt(1), "Quad");
    setStack(source, "mirror;mirror x=0 y=1;mirror x=0 z=1");
    const std::uint64_t savedState = app->project.projectStateHash();
    const auto counts = [this] { return drawingCounts(*app); };
    const std::array<std::size_t, 4> before = counts();
    struct Case {
        int askedBeforeClose;  // questions answered "no close" before the close comes
        const char* where;
    };
    // The worker writes the result into its copy of the drawing: the close is asked before it starts and before
    // the copy is put in.
    const Case cases[] = {{0, "before the worker starts"}, {1, "once the worker has written the result into its copy"}};
    for (const Case& c : cases) {
        int asked = 0;
        app->modifiers.closePending = [&] { return asked++ >= c.askedBeforeClose; };
        pump();
        EXPECT_GT(asked, c.askedBeforeClose) << c.where;
        EXPECT_EQ(resultOf(source), 0u) << c.where;
        EXPECT_FALSE(hidden(source)) << c.where;
        EXPECT_EQ(app->project.projectStateHash(), savedState) << c.where;
        EXPECT_EQ(counts(), before) << c.where << ": objects, lines, points, faces";
    }
    EXPECT_TRUE(app->modifiers.modifierErrors.empty());
    EXPECT_TRUE(app->modifiers.failedSignatures.empty());

    // The frame loop has taken the request (the window no longer holds it): the quit flow's own marks hold it.
    app->modifiers.closePending = [] { return false; };
    for (bool ProjectFlow::*mark :
         {&ProjectFlow::quitRequested, &ProjectFlow::quitQuestionOpen, &ProjectFlow::quitAfterSave}) {
        app->project.*mark = true;
        pump();
        app->project.*mark = false;
        EXPECT_EQ(resultOf(source), 0u);
        EXPECT_EQ(counts(), before);
    }
    pump();
    const std::uint32_t result = resultOf(source);
    ASSERT_NE(result, 0u);
    EXPECT_GE(facesOwnedBy(result), 4u);
    EXPECT_TRUE(hidden(source));
}

// The maps outliving the drawing: after undo and redo within one throttle window (or a drawing replaced), a
// result the fresh maps do not know is made again, never taken as deleted.
TEST_F(Pump, UndoAndRedoNeverTakeAMissingResultAsDeleted)
{
    const std::uint32_t source = addObject(quadAt(1), "Quad");
    setStack(source, "mirror");
    pump();
    ASSERT_NE(resultOf(source), 0u);
    // Undo takes the stack and the result away, redo brings the stack back without the result, and no run
    // came in between: the map still names the result.
    ASSERT_TRUE(app->commands.undoRedo(true));
    ASSERT_TRUE(app->commands.undoRedo(false));
    ASSERT_EQ(resultOf(source), 0u);
    pump();
    EXPECT_TRUE(exists(source)) << "not deleted as the source of a lost result";
    EXPECT_NE(resultOf(source), 0u) << "made again";

    app->modifiers.modifierResults[source] = 4242;  // as a drawing read before would have left it
    app->project.projectOpening = true;
    pump();
    EXPECT_TRUE(app->modifiers.modifierResults.empty()) << "a drawing being read clears the maps";
    app->project.projectOpening = false;
}

// A cloud slot whose points lie at `world` in the view (no pose move).
void addCloud(App& app, const std::vector<glm::dvec3>& world)
{
    auto cloud = std::make_shared<LoadedOctree>();
    for (const glm::dvec3& p : world) {
        OctPoint q;
        q.x = float(p.x), q.y = float(p.y), q.z = float(p.z);
        cloud->points.push_back(q);
    }
    CloudSlot slot;
    slot.octree = cloud;
    slot.id = 40 + app.cloudList.clouds.size();
    app.cloudList.clouds.push_back(slot);
}

// A sheet of cloud points 10 cm apart, 0.25 m over the plane z = 0, from (-0.5, -0.5) to (2.5, 1.5).
void addSheet(App& app)
{
    std::vector<glm::dvec3> sheet;
    for (int i = -5; i <= 25; ++i)
        for (int j = -5; j <= 15; ++j) sheet.push_back({i * 0.1, j * 0.1, 0.25});
    addCloud(app, sheet);
}

TEST_F(Pump, AShrinkwrapFollowsTheCloudAndIsRebuiltWhenItMoves)
{
    addSheet(*app);
    const std::uint32_t source = addObject(quadAt(0), "Quad");
    setStack(source, "shrinkwrap mode=1 d=0.5");
    pump();
    const std::uint32_t result = resultOf(source);
    ASSERT_NE(result, 0u);
    EXPECT_FALSE(app->modifiers.modifierErrors.count(source));
    for (const auto& p : positions(result)) EXPECT_NEAR(double(p[2]) * 1e-9, 0.25, 1e-6) << "onto the sheet along +Z";
    // The cloud moves 0.1 m up: the cloud-state hash is part of the signature, so the result follows.
    app->cloudList.clouds[0].pose[14] = 0.1;
    pump();
    EXPECT_EQ(resultOf(source), result);
    for (const auto& p : positions(result)) EXPECT_NEAR(double(p[2]) * 1e-9, 0.35, 1e-6);
}

// The mesh as a result object holds it once written and read back (in a drawing of its own).
MeshGeom asWritten(const MeshGeom& mesh)
{
    VrShared scene;
    MeshGeom out;
    scene.editDrawing([&](draw::Drawing& d) {
        std::lock_guard faces(scene.facesMutex);
        std::vector<std::uint32_t> lines;
        meshToDrawing(d, scene.faces, mesh, "0", kMeshLineRgba, kMeshFaceColour, &lines);
        const std::uint32_t id = d.createObject(lines, {}, "Made", {0, 0, 0});
        for (Face& f : scene.faces) f.objectId = id;
        out = objectMesh(d, scene.faces, id);
        return id != 0;
    });
    return out;
}

// A shrinkwrap whose clouds are still being opened (a project's, queued after its drawing) waits for them and is
// made once, against the clouds as they landed, rather than against none and again as they come.
TEST_F(Pump, AShrinkwrapWaitsForTheCloudsBeingOpenedAndIsMadeOnce)
{
    addSheet(*app);
    const std::uint32_t source = addObject(quadAt(0), "Quad");
    app->cloudList.queuedOpens = {"still to open.las"};
    setStack(source, "shrinkwrap mode=1 d=0.5");
    pump();
    EXPECT_FALSE(app->modifiers.rebuildRunning());
    EXPECT_EQ(resultOf(source), 0u) << "nothing made while the cloud is on its way";
    app->cloudList.queuedOpens.clear();
    pump();
    const std::uint32_t result = resultOf(source);
    ASSERT_NE(result, 0u);
    for (const auto& p : positions(result)) EXPECT_NEAR(double(p[2]) * 1e-9, 0.25, 1e-6) << "onto the sheet";
}

TEST_F(Pump, AResultMadeOnTheWorkerIsTheStackAppliedInOneGo)
{
    addSheet(*app);
    const std::uint32_t partner = addObject(cube(0.5), "Partner");
    const std::string boolean = "boolean op=0 obj=" + std::to_string(partner);
    const std::string stacks[] = {"mirror;subsurf n=2",
                                  "solidify t=0.2;decimate r=0.5",
                                  "array n=3;" + boolean + ";subsurf",
                                  "shrinkwrap mode=1 d=0.5;subsurf;shrinkwrap d=0.5;mirror",
                                  "boolean obj=999;shrinkwrap d=0.001;mirror x=0 y=1"};
    for (const std::string& stack : stacks) {
        SCOPED_TRACE(stack);
        const std::uint32_t source = addObject(cube(0), "Cube");
        setStack(source, stack);
        // Applied here, step after step, on this thread.
        MeshGeom direct;
        ModifierFrame frame;
        {
            std::lock_guard state(app->shared.stateMutex);
            std::lock_guard faces(app->shared.facesMutex);
            direct = objectMesh(app->shared.drawing, app->shared.faces, source);
            frame = objectModifierFrame(*app->shared.drawing.findObject(source));
        }
        const MeshGeom other = [&] {
            std::lock_guard state(app->shared.stateMutex);
            std::lock_guard faces(app->shared.facesMutex);
            return objectMesh(app->shared.drawing, app->shared.faces, partner);
        }();
        std::string lastError;
        for (const Modifier& m : parseModifierStack(stack)) {
            std::string error;
            if (!m.apply(direct, frame, m.kind == "boolean" && booleanPartnerId(m) == partner ? &other : nullptr,
                         app->modifiers.cloudSource(), &error))
                lastError = std::string(m.displayName()) + ": " + error;
        }
        app->cloudSampler.keptCloudSample = {};  // the worker's rebuild samples the cloud afresh
        pump();
        const std::uint32_t result = resultOf(source);
        ASSERT_NE(result, 0u);
        MeshGeom made;
        {
            std::lock_guard state(app->shared.stateMutex);
            std::lock_guard faces(app->shared.facesMutex);
            made = objectMesh(app->shared.drawing, app->shared.faces, result);
        }
        const MeshGeom expected = asWritten(direct);
        EXPECT_GT(made.faces.size(), 0u);
        EXPECT_EQ(made.verts, expected.verts) << "positions exactly the same, in the same order";
        EXPECT_EQ(made.faces, expected.faces);
        EXPECT_EQ(made.edges, expected.edges);
        const auto error = app->modifiers.modifierErrors.find(source);
        EXPECT_EQ(error == app->modifiers.modifierErrors.end() ? std::string() : error->second, lastError);
        setStack(source, "");
        pump();
    }
}

// The line records and the entity of each. The caller holds the state lock.
std::string linesState(App& app)
{
    std::ostringstream out;
    out.precision(17);
    for (std::size_t i = 0; i < app.shared.lines.size(); ++i) {
        const LineRecord& r = app.shared.lines[i];
        out << "l" << app.shared.lineEntityIds[i] << ' ' << r.a.x << ' ' << r.a.y << ' ' << r.a.z << ' ' << r.b.x << ' '
            << r.b.y << ' ' << r.b.z << ' ' << int(r.colour[0]) << ' ' << int(r.colour[3]) << ';';
    }
    return out.str();
}

// The drawing, its faces and its line records, with every id and in their order.
std::string landedState(App& app)
{
    std::lock_guard state(app.shared.stateMutex);
    std::lock_guard facesLock(app.shared.facesMutex);
    const draw::Drawing& d = app.shared.drawing;
    std::ostringstream out;
    out.precision(17);
    for (const draw::DrawPoint& p : d.points) out << "p" << p.id << ' ' << p.ob << ' ' << p.p.x << ' ' << p.p.y << ' ' << p.p.z << ';';
    for (const draw::Entity& e : d.entities) {
        out << "e" << e.id << ' ' << int(e.k) << ' ' << e.ob;
        for (std::uint32_t id : e.pts) out << ' ' << id;
        out << ';';
    }
    for (const draw::Object& o : d.objects)
        out << "o" << o.id << ' ' << o.nm << ' ' << int(o.f) << ' ' << o.pa << ' ' << o.attr("_modof") << ' '
            << o.attr("_modsig") << ' ' << o.attr("_modgen") << ';';
    for (const Face& f : app.shared.faces) {
        out << "f" << f.objectId;
        for (const glm::dvec3& v : f.vertices) out << ' ' << v.x << ' ' << v.y << ' ' << v.z;
        for (std::uint32_t id : f.cornerPointIds) out << ' ' << id;
        out << ';';
    }
    out << '\n' << linesState(app);
    return out.str();
}

// The worker writes the result into a copy of the drawing as it was when the rebuild started and makes its line
// records ahead; one run of the pump puts the copy in with the result's faces (its signature with them), the line
// records as a publication of the whole drawing makes them, for a new result and for one made again in place. An
// edit that comes while the worker writes (a line drawn, an undo) gives that landing up, and the result is made
// again from the drawing as it is then: the same drawing, faces, line records, ids and order as with the edit
// made before the rebuild started, nothing lost. A result made again takes the mesh its stack made: each stack runs
// as often as with the edit made before.
TEST_F(Pump, AResultWrittenOnTheWorkerIsPutInWithItsFacesInOneRunAndAnEditMeanwhileMakesItAgain)
{
    enum class Edit { none, lineDrawn, undo };
    struct Case {
        const char* what;
        Edit edit;
    };
    const Case cases[] = {{"no edit", Edit::none}, {"a line drawn", Edit::lineDrawn}, {"an undo", Edit::undo}};
    const char* stacks[] = {"subsurf n=2;mirror", "subsurf n=1;mirror x=0 y=1"};
    const auto land = [this, &stacks](const Case& c, bool meanwhile) {
        TearDown();
        SetUp();
        std::string landed;
        const std::uint32_t source = addObject(cube(0), "Cube");
        int lines = 0;
        const auto edit = [&](bool again) {
            if (c.edit == Edit::lineDrawn) {
                const double y = 3.0 + lines++;
                app->shared.editDrawing([&](draw::Drawing& d) {
                    return d.addLine(d.createPoint({0, y, 0}, "0"), d.createPoint({1, y, 0}, "0"), "0") != 0;
                });
            } else if (c.edit == Edit::undo && again) {
                EXPECT_TRUE(app->commands.undoRedo(true));  // the stack just set: the result of the one before holds
            }
        };
        for (const char* stack : stacks) {
            const bool again = stack != stacks[0];
            SCOPED_TRACE(std::string(c.what) + (meanwhile ? ", while the worker writes: " : ", before: ") + stack);
            setStack(source, stack);
            if (!meanwhile) edit(again);
            clock += 1.0;
            app->modifiers.modifiersPump();  // the worker starts
            if (meanwhile && (c.edit == Edit::lineDrawn || (c.edit == Edit::undo && again))) {
                edit(again);
                app->modifiers.waitForRebuild(30.0);
                const std::string editedState = landedState(*app);
                clock += 1.0;
                app->modifiers.modifiersPump();  // the landing is given up: nothing of it is written
                EXPECT_FALSE(app->modifiers.rebuildRunning());
                EXPECT_EQ(landedState(*app), editedState);
                clock += 1.0;
                app->modifiers.modifiersPump();  // made again from the drawing as it is now
            }
            app->modifiers.waitForRebuild(30.0);
            const std::uint64_t lineGeneration = app->shared.lineGeneration.load();
            const std::string unlanded = landedState(*app);
            const bool stale = app->modifiers.rebuildRunning();
            clock += 1.0;
            app->modifiers.modifiersPump();  // the copy is put in
            EXPECT_FALSE(app->modifiers.rebuildRunning()) << "landed in one run";
            if (stale) {
                EXPECT_NE(app->shared.lineGeneration.load(), lineGeneration);
                EXPECT_NE(landedState(*app), unlanded);
                const std::uint32_t result = resultOf(source);
                EXPECT_NE(result, 0u);
                EXPECT_FALSE(object(result).attr("_modsig").empty()) << "its signature with its faces";
                EXPECT_GE(facesOwnedBy(result), 24u);
            }
            const std::string state = landedState(*app);
            {
                std::lock_guard editLock(app->shared.editMutex);
                std::lock_guard stateLock(app->shared.stateMutex);
                app->shared.publishDrawing();  // every record made again from the drawing
            }
            EXPECT_TRUE(landedState(*app) == state) << "the line records as a whole publication makes them";
            landed += state + "\n";
        }
        return landed + "stacks run " + std::to_string(app->modifiers.stacksRun);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = land(c, false), meanwhile = land(c, true);
        EXPECT_GT(before.size(), 1000u);
        EXPECT_TRUE(before == meanwhile);
    }
}

// The faces a rebuild reads are copied a slice a run over the runs before it starts: no run copies more than
// its slice, a face taken out between two slices starts the copy again, and the result lands as the one copied
// in a single run lands (the same drawing, and the same faces in the same order with the same ids). The face list
// the worker made is swapped in, for a new result and for one made again in place, with no face moved under the
// locks; a face recoloured while the worker writes is kept.
TEST_F(Pump, TheFacesARebuildReadsAreCopiedASliceARunAndTheWorkersListIsSwappedIn)
{
    struct Case {
        const char* what;
        std::size_t slice;
        int takeOutAfterRun;  // the source's first face taken out after this run of the first rebuild (0: before)
        bool recolourWhileWriting;  // the other cube's last face recoloured as the second rebuild starts, else before
    };
    const Case cases[] = {{"in one run", 100'000, 0, false},
                          {"four a run", 4, 0, false},
                          {"four a run, a face taken out between two", 4, 1, false},
                          {"a face recoloured while the worker writes", 100'000, 0, true}};
    const draw::Rgba recoloured{1, 2, 3, 255};
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        app->modifiers.snapshotSliceFaces = c.slice;
        const std::uint32_t source = addObject(cube(0), "Cube");
        const std::uint32_t other = addObject(cube(5), "Other");  // 12 faces in all
        const auto editFaces = [&](bool takeOut, bool recolour) {
            std::lock_guard faces(app->shared.facesMutex);
            std::vector<Face>& list = app->shared.faces;
            if (takeOut) list.erase(list.begin());
            if (recolour) std::find_if(list.rbegin(), list.rend(), [&](const Face& f) { return f.objectId == other; })->colour = recoloured;
            app->shared.facesRevision.fetch_add(1);
        };
        // The pump's runs until the rebuild has landed, `edit` after each; the most faces one copied.
        const auto land = [&](const std::function<void(int)>& edit) {
            std::uint64_t most = 0;
            for (int run = 1; run <= 50; ++run) {
                const std::uint64_t copied = app->shared.facesCopiedForSnapshots;
                clock += 1.0;
                app->modifiers.modifiersPump();
                most = std::max(most, app->shared.facesCopiedForSnapshots - copied);
                edit(run);
                if (!app->modifiers.rebuildRunning()) break;
                app->modifiers.waitForRebuild(30.0);
            }
            EXPECT_FALSE(app->modifiers.rebuildRunning());
            return most;
        };
        setStack(source, "subsurf n=1;mirror");
        editFaces(c.takeOutAfterRun == 0, !c.recolourWhileWriting);
        EXPECT_LE(land([&](int run) { if (run == c.takeOutAfterRun) editFaces(true, false); }), c.slice)
            << "faces copied in one run";
        EXPECT_NE(resultOf(source), 0u);
        EXPECT_EQ(facesOwnedBy(source), 5u);
        EXPECT_EQ(app->modifiers.facesMovedInPutIns, 0u) << "the worker's list swapped in";
        setStack(source, "subsurf n=1;mirror x=0 y=1");
        land([&](int run) { if (run == 1 && c.recolourWhileWriting) editFaces(false, true); });  // made again in place
        EXPECT_EQ(app->modifiers.facesMovedInPutIns > 0, c.recolourWhileWriting)
            << "the worker's list swapped in unless the faces changed meanwhile";
        {
            std::lock_guard faces(app->shared.facesMutex);
            ASSERT_GT(app->shared.faces.size(), 10u);
            EXPECT_EQ(app->shared.faces[10].objectId, other);
            EXPECT_TRUE(app->shared.faces[10].colour == recoloured) << "the edit made while the worker wrote is kept";
        }
        const std::string state = landedState(*app);
        if (expected.empty()) expected = state;
        EXPECT_TRUE(state == expected) << "landed as the copy made in one run lands";
    }
}

// A rebuild on its way given up (its object edited again, its stack removed, the drawing replaced, a close) while
// the worker waits for the clouds or once it has made its mesh: nothing of it is written, the log says so, and
// an edited object gets the rebuild of its newer stack. A worker that cannot be started says so and writes nothing.
TEST_F(Pump, ARebuildGivenUpOnItsWayLeavesTheDrawingAsItWas)
{
    addSheet(*app);
    const auto counts = [this] { return drawingCounts(*app); };
    enum class Cut { edited, stackRemoved, drawingReplaced, close };
    struct Case {
        const char* what;
        const char* stack;  // a shrinkwrap waits for the clouds' answer; the others are made at once
        Cut cut;
    };
    const Case cases[] = {{"edited while it waits for the clouds", "shrinkwrap mode=1 d=0.5;mirror", Cut::edited},
                          {"edited once made", "mirror;subsurf", Cut::edited},
                          {"its stack removed while it waits for the clouds", "shrinkwrap mode=1 d=0.5", Cut::stackRemoved},
                          {"its stack removed once made", "mirror", Cut::stackRemoved},
                          {"the drawing replaced once made", "mirror", Cut::drawingReplaced},
                          {"a close while it waits for the clouds", "shrinkwrap mode=1 d=0.5", Cut::close},
                          {"a close once made", "mirror", Cut::close}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t source = addObject(quadAt(0), "Quad");
        setStack(source, "");
        const std::array<std::size_t, 4> before = counts();
        const std::vector<Modifier> stack = parseModifierStack(c.stack);
        app->modifiers.setObjectModifierStack(source, stack, modifierStackText(stack), "Modifier settings");
        clock += 1.0;
        app->modifiers.modifiersPump();  // the worker starts
        ASSERT_TRUE(app->modifiers.rebuildRunning());
        app->modifiers.waitForRebuild(30.0);
        testing::internal::CaptureStderr();
        switch (c.cut) {
        case Cut::edited: setStack(source, "mirror x=0 y=1"); break;
        case Cut::stackRemoved: setStack(source, ""); break;
        case Cut::drawingReplaced: app->project.projectOpening = true; break;
        case Cut::close: app->modifiers.closePending = [] { return true; }; break;
        }
        clock += 1.0;
        app->modifiers.modifiersPump();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("was given up"), std::string::npos) << log;
        EXPECT_NE(log.find("nothing of it was written"), std::string::npos) << log;
        EXPECT_EQ(resultOf(source), 0u);
        EXPECT_FALSE(hidden(source));
        EXPECT_EQ(counts(), before) << "objects, lines, points, faces";
        app->project.projectOpening = false;
        app->modifiers.closePending = [] { return false; };
        pump();
        if (c.cut == Cut::edited) {
            EXPECT_EQ(positions(resultOf(source)).size(), 6u) << "the newer stack's result: the quad and its mirror";
            EXPECT_TRUE(positions(resultOf(source)).count({1'000'000'000, -1'000'000'000, 0})) << "across Y";
        }
        setStack(source, "");
        pump();
        app->modifiers.forgetResults();
    }

    // No thread to be had: the sentence names the step that failed, and nothing is written.
    const std::uint32_t source = addObject(quadAt(0), "Quad");
    const std::array<std::size_t, 4> before = counts();
    {
        ThreadStartFailureScope refused(1);
        setStack(source, "mirror");
        pump();
    }
    EXPECT_EQ(app->modifiers.modifierErrors[source].rfind("Modifiers: the rebuild could not start (the modifier thread "
                                                          "could not start: ", 0),
              0u)
        << app->modifiers.modifierErrors[source];
    EXPECT_EQ(status(), app->modifiers.modifierErrors[source]);
    EXPECT_EQ(resultOf(source), 0u);
    EXPECT_EQ(counts(), before);
    setStack(source, "mirror x=0 y=1");
    pump();
    EXPECT_NE(resultOf(source), 0u) << "a change is tried again";
}

// The drawing saved as a project and opened again, as File > Open lands it before the pump's next run.
void reopenAsProject(test::ModifierFixture& f)
{
    const auto pack = f.dir.path() / "stack.zelta";
    ASSERT_EQ(test::writeProjectPack(pack, f.app->shared), "");
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    std::string error;
    f.app->project.projectOpening = true;  // as while the project is read
    f.pump();
    ASSERT_TRUE(loadProjectJson(pack.string(), f.app->shared, request, error)) << error;
    f.app->project.projectOpening = false;
    f.app->shared.syncFacesToPoints();  // as every frame does before the pump: faces find their corner points
}

// A project opened with a stack and no result yet: its rebuild works out the signatures on the worker, the
// partner's mesh read there too, and the runs after it read them from the table the put-in fills, so no run walks
// every face; its faces arrive linked as the frame's sync links them; the result is the one made with the
// signatures worked out in the frame.
TEST_F(Pump, AResultMadeAfterAProjectLandedWorksOutNoSignatureInAFrame)
{
    const auto opened = [this](bool signaturesAtHand) {
        TearDown();
        SetUp();
        const std::uint32_t source = addObject(cube(1), "Cube");
        const std::uint32_t partner = addObject(cube(1.5), "Cutter");
        const std::vector<Modifier> stack = parseModifierStack("boolean op=1 obj=" + std::to_string(partner) + ";mirror");
        app->shared.editDrawing([&](draw::Drawing& d) {
            d.findObject(source)->setAttr("_mods", modifierStackText(stack));
            return true;
        });
        reopenAsProject(*this);
        std::uint64_t workedOut = app->modifiers.signaturesWorkedOut;
        if (signaturesAtHand) {
            std::lock_guard state(app->shared.stateMutex);
            std::lock_guard faces(app->shared.facesMutex);
            app->modifiers.geometrySignature(source);
            app->modifiers.geometrySignature(partner);
            workedOut = app->modifiers.signaturesWorkedOut;
        }
        const std::uint64_t stacks = app->modifiers.stacksRun;
        pump();
        pump();
        EXPECT_FALSE(object(resultOf(source)).attr("_modsig").empty());
        EXPECT_EQ(app->modifiers.stacksRun, stacks + 1);
        EXPECT_EQ(app->modifiers.signaturesWorkedOut, workedOut) << "no signature worked out in a run";
        const std::string state = landedState(*app);
        VrShared& s = app->shared;
        {
            std::lock_guard faces(s.facesMutex);
            EXPECT_EQ(s.faceSyncDrawingGeneration, std::int64_t(s.drawingGeneration)) << "the faces arrived linked";
            EXPECT_EQ(s.faceSyncFacesRevision, std::int64_t(s.facesRevision.load()));
            s.faceSyncDrawingGeneration = -1;
        }
        const std::uint64_t revision = s.facesRevision.load();
        s.syncFacesToPoints();
        EXPECT_EQ(s.facesRevision.load(), revision) << "linked as the frame's sync links them";
        EXPECT_TRUE(landedState(*app) == state);
        return state;
    };
    const std::string onTheWorker = opened(false), inTheFrame = opened(true);
    EXPECT_GT(onTheWorker.size(), 1000u);
    EXPECT_TRUE(onTheWorker == inTheFrame);
}

TEST_F(Pump, ASavedProjectOpenedAgainKeepsItsResultsWithoutARebuild)
{
    const std::uint32_t source = addObject(cube(1), "Cube");
    setStack(source, "mirror;subsurf");
    pump();
    const std::uint32_t result = resultOf(source);
    ASSERT_NE(result, 0u);
    reopenAsProject(*this);
    ASSERT_EQ(resultOf(source), result);
    const std::vector<std::uint32_t> opened = entitiesOf(result);
    const std::string signature = object(result).attr("_modsig");
    pump();
    EXPECT_EQ(entitiesOf(result), opened) << "the stored signature matches: no rebuild";
    EXPECT_EQ(object(result).attr("_modsig"), signature);
    EXPECT_TRUE(hidden(source));
}

// Points spread evenly at random through a cube of the given half extent about the centre.
std::vector<glm::dvec3> spread(const glm::dvec3& centre, double half, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-half, half);
    std::vector<glm::dvec3> out;
    for (int i = 0; i < count; ++i) out.push_back(centre + glm::dvec3(u(rng), u(rng), u(rng)));
    return out;
}

TEST_F(Pump, AProjectWhoseShrinkwrapWouldSearchPastItsBudgetOpensAndSaysWhatWasKept)
{
    // Two clouds open, one of them 300 m across: a reach of 1000 km along the normals would march every ray
    // through all of its cells, four million steps long.
    addCloud(*app, spread({0, 0, 0}, 150.0, 20000, 1));
    addCloud(*app, spread({60, 0, 0}, 20.0, 5000, 2));
    // The project: a cube carrying the 33-byte stack as a file holds it.
    const char* stack = "shrinkwrap on=1 d=1000000 mode=1";
    const auto pack = dir.path() / "wrap.zelta";
    {
        VrShared scene;
        scene.editDrawing([&](draw::Drawing& d) {
            std::lock_guard faces(scene.facesMutex);
            std::vector<std::uint32_t> lines;
            meshToDrawing(d, scene.faces, cube(0), "0", kMeshLineRgba, kMeshFaceColour, &lines);
            draw::Object* o = d.findObject(d.createObject(lines, {}, "Cube", {0, 0, 0}));
            if (o) o->setAttr("_mods", stack);
            return o != nullptr;
        });
        ASSERT_EQ(test::writeProjectPack(pack, scene), "");
    }

    // Opened as File > Open opens it: the machinery reads it on its job and lands it in a later turn.
    ImGuiContext* ui = test::createHeadlessImGui();
    app->project.pendingOpenPath = pack.string();
    std::uint32_t source = 0;
    for (int turn = 0; turn < 2000 && (source == 0 || app->project.projectOpening); ++turn) {
        ImGui::GetIO().DeltaTime = 0.1f;
        ImGui::NewFrame();
        app->project.projectMachinery();
        ImGui::Render();
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::Object& o : app->shared.drawing.objects)
            if (o.attr("_mods") == stack) source = o.id;
        if (source == 0 || app->project.projectOpening) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(source, 0u) << "the project landed";
    ASSERT_EQ(app->cloudList.clouds.size(), 2u) << "a project without clouds leaves the open ones";
    app->shared.syncFacesToPoints();
    pump();

    const std::string sentence = "Shrinkwrap to the cloud: the reach of 1000000 m would search more than 100,080,000 "
                                 "cells of the cloud; the mesh was kept as it was before this step.";
    EXPECT_EQ(app->modifiers.modifierErrors[source], sentence) << "what the Modifiers section shows";
    EXPECT_EQ(status(), sentence);
    const std::uint32_t result = resultOf(source);
    ASSERT_NE(result, 0u) << "the result is built from the rest of the stack";
    EXPECT_EQ(positions(result), positions(source)) << "the cube as it was";
    app.reset();
    ImGui::DestroyContext(ui);
}

TEST_F(Pump, AShrinkwrapRefusedForItsReachNamesItInTheProjectsUnitOnTheWorkerAndInApply)
{
    addCloud(*app, spread({0, 0, 0}, 150.0, 20000, 1));
    struct Case {
        LengthUnit unit;
        const char* reach;  // the sentence's reach with its unit
    } cases[] = {{LengthUnit::unstated, "1000000 m"}, {LengthUnit::metre, "1000000 m"},
                 {LengthUnit::usSurveyFoot, "1000000 ft"}, {LengthUnit::foot, "1000000 ft"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reach);
        app->shared.lengthUnit.store(c.unit);
        const std::string sentence = std::string("Shrinkwrap to the cloud: the reach of ") + c.reach +
                                     " would search more than 100,080,000 cells of the cloud; the mesh was kept as "
                                     "it was before this step.";
        const std::uint32_t source = addObject(cube(0), "Cube");
        setStack(source, "shrinkwrap on=1 d=1000000 mode=1");
        pump();
        EXPECT_EQ(app->modifiers.modifierErrors[source], sentence) << "rebuilt on the worker";
        app->modifiers.applyModifiers(source, true);
        EXPECT_EQ(status(), "Modifiers applied: the object is that geometry now -- " + sentence);
    }
    app->shared.lengthUnit.store(LengthUnit::unstated);
}

}  // namespace
}  // namespace zelt
