// The building extraction started as the assistant's run-tool starts it (App::startRunTool) and landed by its
// finisher: a generated town's footprints on BUILDINGS in one undo step, a second run replacing the first, the
// starter's refusals, the locked layer, the assistant's view of the run; and the finisher's 3D models from a
// hand-made run: the object "Buildings", its faces and layers, the limit on faces.
#include "app/analysis/part.h"
#include "app/analysis/run_tools.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/building_tools.h"
#include "analysis/buildings/job_record.h"
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/links/assistant_link.h"
#include "app/shell/frame_loop.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "cad/dxf_export_data.h"
#include "cad/dxf_writer.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "core/json_value.h"
#include "links/mcp_assistant.h"
#include "render/vr_point_dirty.h"
#include "links/mcp_host.h"
#include "analysis/output_layers.h"
#include "scene/layer_table.h"
#include "support/outside_tools.h"
#include "support/town_cloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Gives each test its own generated town on disk and splits a building run into its stages. load()
// opens the octree and makes it the current cloud, start() runs the worker to its end, and
// finish() lands the result and returns the status text. A test can therefore change the cloud,
// the layer or the job between worker and finisher. The worker's result waits in
// app->analysis.buildings.job until the finisher clears it. The drawing, the faces and the layers
// are shared state, and the tests read the drawing and the faces under their mutexes.
struct BuildingsOfApp : test::AppFixture {
    fs::path las;
    void SetUp() override
    {
        AppFixture::SetUp();
        las = dir / "town.las";
        writeTown(las, true);
    }
    // The generated town as a LAS file with its octree; without the buildings, only its other classes.
    static void writeTown(const fs::path& path, bool buildings)
    {
        // The ASSERTs here end only writeTown, not the test that called it, so a failed write
        // shows up again later as a cloud that does not load.
        LasFileSink sink("buildings test");
        std::string error;
        ASSERT_TRUE(sink.open(path, false, &error)) << error;
        sink.setOffset(300000, 5000000, 0);
        for (const test::TownPoint& t : test::townCloud(test::townBuildings())) {
            // Class 6 marks the building points, so leaving them out gives a cloud that has
            // classes but nothing to trace.
            if (!buildings && t.cls == 6) continue;
            LasPointIn p;
            p.x = 300000 + t.x, p.y = 5000000 + t.y, p.z = 100 + t.z;
            p.classification = t.cls;
            sink.add(p);
        }
        // The LAS must be committed before the octree is built, because buildOctree reads the
        // finished file from its path.
        ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
        ASSERT_TRUE(buildOctree(path.string(), utf8Of(octreePathFor(path)), nullptr, nullptr, &error)) << error;
    }
    // Loads whatever las names at the time of the call, so a test can point las at another file
    // first. The new cloud is added last, hence the index size - 1, and it has to be both selected
    // in the list and set as the current cloud.
    std::shared_ptr<LoadedOctree> load()
    {
        std::string error;
        auto cloud = std::make_shared<LoadedOctree>();
        EXPECT_TRUE(loadOctreeAt(utf8Of(octreePathFor(las)), 30, 10000000, cloud.get(), &error, {}, nullptr, nullptr)) << error;
        list->addLoadedCloud(cloud, las.string());
        list->selectCloud(int(list->clouds.size()) - 1);
        app->cloudList.current = cloud;
        return cloud;
    }
    // Starts a run with the roofs off and waits for its worker (not for its finisher).
    std::shared_ptr<BuildingJob> start()
    {
        AnalysisSettings& s = app->analysis.settings;
        // These settings are changed for good, so a test that wants roofs or models has to set
        // them itself and start the run without this helper.
        s.bldRoofSplit = s.bldRoofLines = s.bld3D = false;
        app->analysis.startRunTool("buildings");
        // Keeps a share of the job, so that its result can still be read after the finisher has
        // let go of it.
        std::shared_ptr<BuildingJob> job = app->analysis.buildings.job;
        EXPECT_TRUE(job) << app->shared.statusText();
        // Waits at most 24000 x 5 ms, two minutes. The job comes back even if time runs out, which
        // is why callers that need the result also check done.
        for (int i = 0; job && i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return job;
    }
    std::string finish()
    {
        // The finisher is called here by hand, so nothing is drawn before a test asks for it. The
        // status text is what tells a landed run from a refused one.
        app->analysis.buildings.finishBuildings();
        return app->shared.statusText();
    }
    // The closed polylines on a layer (in no object).
    std::size_t closedOn(const char* layer)
    {
        std::lock_guard lock(app->shared.stateMutex);
        std::size_t n = 0;
        for (const draw::Entity& e : app->shared.drawing.entities)
            n += e.k == draw::KindPolyline && e.isClosed() && std::strcmp(e.li, layer) == 0 ? 1 : 0;
        return n;
    }
    // The pointer leads into the layer table itself, so use it before a step that may add layers.
    // It is null when no layer has that name.
    const Layer* layer(const char* name)
    {
        for (const Layer& l : app->shared.layers)
            if (layerName(l) == name) return &l;
        return nullptr;
    }
};

TEST_F(BuildingsOfApp, TheTownsFootprintsLandOnBuildingsAndASecondRunReplacesThem)
{
    load();
    const auto job = start();
    ASSERT_TRUE(job && job->done.load());
    EXPECT_TRUE(job->ok) << job->error;
    EXPECT_TRUE(runToolJobPresent(*app, "buildings")) << "a run exists until its finisher takes it";
    // The worker has already ended here, yet the app stays busy until the finisher has taken the
    // result.
    EXPECT_TRUE(app->frame.hardBusy());
    std::string status = finish();
    // rfind with position 0 looks only at the start of the text, so this is a prefix check. 0.06
    // ha is about 600 m2.
    EXPECT_EQ(status.rfind("Buildings: 3 footprints and 1 courtyard on BUILDINGS (Ctrl+Z undoes) -- 0.06 ha built, ", 0), 0u)
        << status;
    EXPECT_NE(status.find("; 0 smaller than 10 m2 left out; from "), std::string::npos) << status;
    EXPECT_NE(status.find(" cells of town.las ("), std::string::npos) << status;
    EXPECT_FALSE(runToolJobPresent(*app, "buildings"));
    // A courtyard is a closed polyline of its own, so 3 footprints and 1 courtyard make 4.
    EXPECT_EQ(closedOn("BUILDINGS"), 4u);
    const Layer* buildings = layer("BUILDINGS");
    ASSERT_TRUE(buildings);
    EXPECT_EQ((std::array<int, 3>{buildings->r, buildings->g, buildings->b}), (std::array<int, 3>{235, 120, 80}));
    {
        // The footprints lie at the ground round them, in the drawing's frame.
        std::lock_guard lock(app->shared.stateMutex);
        // The block lets go of stateMutex before closedOn takes it again further down.
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (std::strcmp(p.li, "BUILDINGS") == 0) {
                // writeTown lifts the town by 100, so 100.5 means ground at 0.5 in the generated
                // town, met within 5 cm.
                EXPECT_NEAR(p.p.z, 100.5, 0.05);
            }
    }

    ASSERT_TRUE(start());
    status = finish();
    EXPECT_EQ(status.rfind("Buildings: 3 footprints and 1 courtyard on BUILDINGS (Ctrl+Z undoes, 4 from before replaced)", 0), 0u)
        << status;
    EXPECT_EQ(closedOn("BUILDINGS"), 4u) << "one set of footprints";
    // The count is 4 on both sides of this undo. Were removing and drawing two steps, the first
    // undo would leave 0; did the undo do nothing, the second one could not reach 0. Together the
    // two checks show one step per run.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(closedOn("BUILDINGS"), 4u) << "Ctrl+Z brings the first run's back";
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(closedOn("BUILDINGS"), 0u);
}

TEST_F(BuildingsOfApp, EzdxfReadsOneClosedPolylinePerFootprintAndCourtyard)
{
    ZELT_REQUIRE_PYTHON("ezdxf");
    load();
    ASSERT_TRUE(start());
    finish();
    const fs::path dxf = dir / "town.dxf";
    std::string error;
    ASSERT_TRUE(writeDxf(dxf.string(), assembleDrawingDxf(app->shared, false, 0.25), &error)) << error;
    std::string out;
    // With -c, sys.argv[0] is "-c" itself and the DXF path is argv[1]. The script prints the
    // number of polylines on the layer and then how many of them are closed, so one open outline
    // would give "4 3".
    ASSERT_TRUE(test::runTool({test::kPython, "-c",
                               "import ezdxf, sys\n"
                               "m = ezdxf.readfile(sys.argv[1]).modelspace()\n"
                               "p = [e for e in m if e.dxf.layer == 'BUILDINGS' and e.dxftype() in ('POLYLINE', 'LWPOLYLINE')]\n"
                               "print(len(p), sum(1 for e in p if e.is_closed))\n",
                               dxf.string()},
                              out))
        << out;
    EXPECT_EQ(out, "4 4\n") << "three footprints and a courtyard, all closed";
}

// The town's models go out through Export mesh as OBJ and GLB, and assimp reads back the triangles the export
// reports.
TEST_F(BuildingsOfApp, TheModelsLeaveThroughExportMeshWithTheTrianglesItReports)
{
    ZELT_REQUIRE_PROGRAM("assimp");
    load();
    AnalysisSettings& s = app->analysis.settings;
    // start() would switch both of these off again, so this test starts its run directly.
    s.bldRoofSplit = s.bld3D = true;
    app->analysis.startRunTool("buildings");
    std::shared_ptr<BuildingJob> job = app->analysis.buildings.job;
    ASSERT_TRUE(job) << app->shared.statusText();
    while (!job->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string status = finish();
    ASSERT_NE(status.find("the object Buildings on BUILDINGS_3D"), std::string::npos) << status;
    for (const char* name : {"town_models.obj", "town_models.glb"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        std::string message;
        ASSERT_TRUE(app->exchange.exportMeshes(path, false, message)) << message;
        int objects = 0, vertices = 0, triangles = 0;
        // sscanf returns the number of fields it filled, so 3 means that the whole message had the
        // expected form.
        ASSERT_EQ(std::sscanf(message.c_str(), "Exported %d object(s), %d vertices, %d triangles", &objects, &vertices,
                              &triangles),
                  3)
            << message;
        EXPECT_EQ(objects, 1) << message;
        EXPECT_GT(triangles, 0) << message;
        std::string out;
        ASSERT_TRUE(test::runTool({"assimp", "info", path}, out)) << out;
        // The leading line break ties the match to the start of a line. "\nFaces:" is 7 characters
        // long, so reading goes on at + 7, and %ld skips the blanks before the number.
        const std::size_t at = out.find("\nFaces:");
        ASSERT_NE(at, std::string::npos) << out;
        // Stays 0 if no number follows, which then fails against a triangle count above 0.
        long faces = 0;
        std::sscanf(out.c_str() + at + 7, "%ld", &faces);
        EXPECT_EQ(faces, triangles) << out;
    }
}

TEST_F(BuildingsOfApp, ACloudWithoutBuildingPointsIsRefusedAtTheStartAndTheAssistantIsToldSo)
{
    // SetUp has already written the full town; las is turned to the new file so that load() opens
    // this one.
    las = dir / "ground.las";
    writeTown(las, false);
    load();
    app->analysis.startRunTool("buildings");
    EXPECT_EQ(app->shared.statusText(), "Buildings: the cloud has no building points (class 6)");
    EXPECT_FALSE(app->analysis.buildings.job) << "no run was started";

    // The assistant's run-tool answers the refusal, not a start.
    links::McpAssistant assistant;
    // The call is filled in by hand, as if the assistant had just asked for the tool.
    links::McpActiveCall& c = assistant.call();
    c.active = true;
    c.tool = "zelta_run_tool";
    ASSERT_TRUE(JsonValue::parse(R"({"tool":"buildings"})", c.arguments));
    std::string result;
    bool done = false;
    // runMcpTool returns true once it has an answer. The limit of 10 calls turns a missing answer
    // into a failure instead of an endless loop.
    for (int frame = 0; frame < 10 && !done; ++frame) done = assistant.runMcpTool(app->assistantLink.host(), result);
    ASSERT_TRUE(done);
    EXPECT_NE(result.find("\"isError\":true"), std::string::npos) << result;
    EXPECT_NE(result.find("buildings did not start: Buildings: the cloud has no building points (class 6)"),
              std::string::npos)
        << result;
}

TEST_F(BuildingsOfApp, ARunWhoseCloudWasMovedOrEditedMeanwhileDrawsNothing)
{
    const std::shared_ptr<LoadedOctree> town = load();
    for (const bool move : {false, true}) {
        // The worker runs to its end on the unchanged cloud, and the change comes only before the
        // finisher, which must notice it by itself.
        const auto job = start();
        ASSERT_TRUE(job && job->done.load());
        // The first pass only marks the points as changed without giving any of them a new value,
        // and the second shifts the pose by 1. Either is enough for the finisher to drop the
        // result.
        if (move) list->clouds.back().pose[13] += 1;
        else markPointsDirty(app->shared, town->points.size(), {}, true);
        EXPECT_EQ(finish(), "Buildings: the cloud changed while it ran -- nothing was drawn; run it again.");
        EXPECT_EQ(closedOn("BUILDINGS"), 0u);
    }
    // The shift is not taken back: a new run starts from the moved pose, so moved clouds as such
    // are not refused, only a move during a run.
    start();
    EXPECT_EQ(finish().rfind("Buildings: 3 footprints", 0), 0u) << "run again, it lands";
}

TEST_F(BuildingsOfApp, RefusalsAndALockedLayer)
{
    app->analysis.startRunTool("buildings");
    EXPECT_EQ(app->shared.statusText(), "Buildings: select the point cloud with the building points (class 6) first.");
    load();
    const auto job = start();
    ASSERT_TRUE(job);
    // The worker is done but its result has not landed, and that still counts as a run going on.
    app->analysis.startRunTool("buildings");
    EXPECT_EQ(app->shared.statusText(), "Buildings: a run is going on -- wait for it.");
    EXPECT_EQ(app->analysis.buildings.job, job) << "the running job is not touched";
    links::McpHost& host = app->assistantLink.host();
    const std::vector<std::string> busy = host.busyTaskNames();
    EXPECT_NE(std::find(busy.begin(), busy.end(), "buildings"), busy.end()) << "the assistant sees the run";
    EXPECT_TRUE(host.runToolJobPresent("buildings"));
    // The worker ended before this flag was set, so its result stays good and the next finish()
    // gets as far as the locked layer.
    host.cancelRunToolJob("buildings");
    EXPECT_TRUE(job->cancel.load());
    {
        // No run has landed yet, so the layer is made here in order to be locked. Its colour plays
        // no part in the test.
        const int index = list->findOrAddLayer("BUILDINGS", Rgba{1, 2, 3, 255});
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers[std::size_t(index)].locked = 1;
    }
    EXPECT_EQ(finish(), "Buildings: the BUILDINGS layer is locked -- unlock it so the footprints can be drawn there");
    EXPECT_EQ(closedOn("BUILDINGS"), 0u);
    // A refused landing also clears the job; otherwise the next start would be turned away as
    // still running.
    EXPECT_FALSE(app->analysis.buildings.job);

    const auto cancelled = start();
    // Written over a finished job, this is the result of a cancelled run. The layer is still
    // locked, so the message also shows that a failed run is reported ahead of the lock.
    cancelled->ok = false, cancelled->error = "cancelled";
    EXPECT_EQ(finish(), "Buildings: cancelled -- nothing was drawn.");

    // A cloud in memory without classes.
    auto plain = std::make_shared<LoadedOctree>();
    plain->points.resize(10);
    plain->filePoints = 10;
    list->addLoadedCloud(plain, (dir / "plain.las").string());
    list->selectCloud(int(list->clouds.size()) - 1);
    app->cloudList.current = plain;
    app->analysis.startRunTool("buildings");
    EXPECT_EQ(app->shared.statusText(),
              "Buildings: the selected cloud has no classes -- classify it first (class 6 for the buildings).");
    EXPECT_FALSE(app->analysis.buildings.job);
}

TEST_F(BuildingsOfApp, TheModelsBecomeOneObjectThatTheNextRunReplaces)
{
    // A hand-made run over the town as the starter reads it: one 10 x 10 footprint and its box mesh (a roof
    // face, four walls, a floor).
    const std::shared_ptr<LoadedOctree> town = load();
    // Footprint, mesh and roof line are given relative to origin, so the mesh vertex (10, 10, 5)
    // lies at (1010, 2010, 15) in the drawing.
    const auto made = [&](double groundZ) {
        auto job = std::make_shared<BuildingJob>();
        job->cloud = town;
        job->params.bld3D = true;
        job->origin[0] = 1000, job->origin[1] = 2000, job->origin[2] = 10;
        buildings::Footprint f;
        f.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        f.area = 100, f.owner = 0, f.groundZ = groundZ;
        job->footprints.push_back(f);
        buildings::BuildingMesh m;
        m.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}};
        // Vertices 0 to 3 are the floor's corners and 4 to 7 those above them. Each face runs
        // counterclockwise seen from outside, so the floor is listed as 0, 3, 2, 1.
        m.faces = {{4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {0, 3, 2, 1}};
        // One kind for each face, in the same order: 0 roof, 1 wall, 2 floor. The kind decides the
        // layer, as the checks on faces[0] and faces[1] show.
        m.kinds = {0, 1, 1, 1, 1, 2};
        job->meshes.push_back(m);
        // Has to agree with the mesh above, since this count appears in the summary and is held
        // against the limit on faces.
        job->meshFaces = 6;
        job->roofLines.push_back({{{0, 5, 5}, {10, 5, 5}}});
        job->params.bldRoofLines = true;
        job->ok = true;
        job->cloudName = "made";
        job->done = true;
        return job;
    };
    const auto handMade = [&](double groundZ) {
        // No starter ran for this job, so the reading of the cloud that goes with a run is taken
        // here, anew for each job.
        app->analysis.buildings.reading = cloudReading(*app, town.get(), false);
        return made(groundZ);
    };
    app->analysis.buildings.job = handMade(0);
    std::string status = finish();
    EXPECT_NE(status.find("; 3D models: 1 buildings, 6 faces, the object Buildings on BUILDINGS_3D (0 with a flat roof)"),
              std::string::npos)
        << status;
    EXPECT_EQ(status.rfind("Buildings: 1 footprint and 0 courtyards on BUILDINGS", 0), 0u) << status;
    std::uint32_t objectId = 0;
    {
        std::lock_guard lock(app->shared.stateMutex);
        ASSERT_EQ(app->shared.drawing.objects.size(), 1u);
        const draw::Object& o = app->shared.drawing.objects[0];
        EXPECT_STREQ(o.nm, "Buildings");
        EXPECT_EQ(o.attr("_bld3d"), "1");
        EXPECT_STREQ(o.li, "BUILDINGS_3D");
        // The pivot is the middle of the footprint at the height of its base: 1000 + 5, 2000 + 5,
        // 10 + 0.
        EXPECT_EQ(o.pv, glm::dvec3(1005, 2005, 10));
        objectId = o.id;
    }
    {
        std::lock_guard lock(app->shared.facesMutex);
        ASSERT_EQ(app->shared.faces.size(), 6u);
        EXPECT_STREQ(app->shared.faces[0].layer, "BUILDINGS_3D_ROOF");
        EXPECT_EQ(app->shared.faces[0].colour, (draw::Rgba{205, 104, 74, 255}));
        EXPECT_STREQ(app->shared.faces[1].layer, "BUILDINGS_3D");
        // The faces live in a list apart from the drawing, under another mutex, and the object's
        // id is what ties them to it.
        for (const Face& f : app->shared.faces) EXPECT_EQ(f.objectId, objectId);
    }
    struct Colour {
        const char* layer;
        std::array<int, 3> rgb;
    };
    for (const Colour& c : {Colour{"BUILDINGS", {235, 120, 80}}, Colour{"BUILDINGS_ROOF", {255, 190, 90}},
                            Colour{"BUILDINGS_3D", {226, 216, 196}}, Colour{"BUILDINGS_3D_ROOF", {205, 104, 74}}}) {
        const Layer* l = layer(c.layer);
        ASSERT_TRUE(l) << c.layer;
        EXPECT_EQ((std::array<int, 3>{l->r, l->g, l->b}), c.rgb) << c.layer;
    }
    EXPECT_NE(status.find("; roofs: 0 faces, 0 blocks split into houses, 1 lines on BUILDINGS_ROOF (0 ridges, 0 valleys, 0 steps)"),
              std::string::npos)
        << status;

    // The next run's models are more faces than At most: left out, the old object gone all the same.
    app->analysis.settings.bld3DMax = 5;
    // made() puts no limit into the job, and the same 6 faces were drawn before, so the 5 is taken
    // from the app's settings when the run lands.
    app->analysis.buildings.job = handMade(0);
    status = finish();
    EXPECT_NE(status.find("; 3D models LEFT OUT: 1 buildings are 6 faces, more than At most (5) -- raise it, or trace a "
                          "smaller cloud"),
              std::string::npos)
        << status;
    // The 2 counts the drawn lines only; the object that went with them is not in it.
    EXPECT_NE(status.find("(Ctrl+Z undoes, 2 from before replaced)"), std::string::npos) << "the footprint and the roof line: "
                                                                                         << status;
    {
        std::lock_guard lock(app->shared.stateMutex);
        EXPECT_TRUE(app->shared.drawing.objects.empty());
    }
    {
        std::lock_guard lock(app->shared.facesMutex);
        EXPECT_TRUE(app->shared.faces.empty());
    }
    // One undo has to bring back both the object in the drawing and the faces kept outside it, or
    // the object would return empty.
    ASSERT_TRUE(app->commands.undoRedo(true));
    {
        std::lock_guard lock(app->shared.facesMutex);
        EXPECT_EQ(app->shared.faces.size(), 6u) << "Ctrl+Z restores the earlier object and its faces";
    }
    {
        std::lock_guard lock(app->shared.stateMutex);
        EXPECT_EQ(app->shared.drawing.objects.size(), 1u);
    }

    // A second drawn run leaves one object; a summary past its field sizes is cut.
    app->analysis.settings.bld3DMax = 60000;
    app->analysis.buildings.job = handMade(0);
    // The name alone is longer than the whole line may be, so the summary has to be cut: 1400
    // characters less the closing zero leave 1399.
    app->analysis.buildings.job->cloudName = std::string(3000, 'n');
    status = finish();
    EXPECT_EQ(status.size(), 1399u) << "the line's field of 1400 characters";
    std::lock_guard lock(app->shared.stateMutex);
    // The undo above had brought the earlier object back, so a count of 1 shows that this run
    // replaced it and did not add a second.
    EXPECT_EQ(app->shared.drawing.objects.size(), 1u);
}

}  // namespace
}  // namespace zelt
