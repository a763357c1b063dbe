// The project's coordinate system (that of its first cloud that states one) on the deliverables as the user
// writes them. The DXF exports (the Draw / Edit panel's Export DXF, Contours to DXF of the project's contours, the
// Surfaces panel's points and contours to DXF): the result line names the unit and the system after the sentence
// it always said, and the file is the same R12 file byte for byte, which ezdxf reads; a project without a system,
// and a file placed for a CAD drawing, keep the sentence as it was. The mesh exports (Export mesh, the Surfaces
// panel's mesh) name the system in the file; without one the file is as it was. A surface's files declare the
// system of the cloud it was made from, and so do the buildings drawn from a cloud, so a second cloud that states
// none gives files that state none, whatever the first says.
#include <gtest/gtest.h>

#include "analysis/buildings/job_record.h"
#include "app/analysis/part.h"
#include "app/analysis/building_tools.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/water_job_records.h"
#include "app/analysis/water_tools.h"
#include "analysis/analysis_settings.h"
#include "app/view/tools/object_tools.h"
#include "app/exchange/exchange_fixture.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/surfaces/part.h"
#include "app/surfaces/view_surfaces.h"
#include "cloud/formats/las_crs.h"
#include "cloud/outside_python.h"
#include "cloud/coordinate_system.h"
#include "cloud/loaded_octree.h"
#include "app/view/shell.h"
#include "scene/contour_lines.h"
#include "scene/surface3d.h"
#include "scene/vr_shared.h"
#include "support/outside_tools.h"
#include "support/test_files.h"

#include <functional>
#include <thread>
#include <mutex>

namespace zelt {
namespace {

struct DeliverableSystem : test::ExchangeFixture {
    std::string at(const std::string& name) { return (dir.path() / name).string(); }
    // A cloud in the project whose file states the system (none when empty).
    void addCloud(const CoordinateSystem& system)
    {
        CloudSlot slot;
        slot.octree = std::make_shared<LoadedOctree>();
        slot.octree->coordinateSystem = system;
        list->clouds.push_back(slot);
    }
    void addContours()
    {
        auto set = std::make_shared<ContourLines>();
        set->origin = {1500000, 1400000, 5000};
        set->points = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {5, 5}};
        set->lines.push_back({0, 3, 1.0f, 0, 1});
        set->lines.push_back({3, 2, 5.0f, 1, 0});
        std::lock_guard lock(app->shared.contoursMutex);
        app->shared.contours = set;
    }
    void addSurface()
    {
        Surface3d s;
        s.vertices = {{1500000, 1400000, 5001}, {1500010, 1400000, 5002}, {1500000, 1400010, 5003}};
        s.triangles = {{0, 1, 2}};
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces.push_back(s);
    }
};

CoordinateSystem newMexicoCentral()
{
    CoordinateSystem system;
    std::string why;
    EXPECT_TRUE(coordinateSystemFromEpsg(2903, 0, 0, system, why)) << why;
    return system;
}

TEST_F(DeliverableSystem, TheResultLineNamesTheUnitAndSystemAfterItsSentenceAndTheFileStaysTheSame)
{
    addBox(1500002, 1400003, 5004, 2.0);
    addContours();
    addSurface();
    app->view.surfaceSelection = {0};
    app->view.surfaceContours.lines = {{{{{1500001, 1400001, 5002}, {1500004, 1400002, 5002}}, 5002.0, true}}};
    struct Export {
        const char* name;
        std::function<std::string(const std::string&)> run;  // the result line
    };
    const Export exports[] = {
        {"drawing.dxf",
         [&](const std::string& path) {
             app->drawingPanels.exportDxf(path);
             return app->drawingPanels.fileMessage;
         }},
        {"contours.dxf",
         [&](const std::string& path) {
             app->analysis.terrain.contoursToDxf(path);
             return status();
         }},
        {"surface_points.dxf",
         [&](const std::string& path) {
             app->surfacesPanel.exportPointsDxf(path);
             return status();
         }},
        {"surface_contours.dxf",
         [&](const std::string& path) {
             app->surfacesPanel.exportContoursDxf(path);
             return status();
         }},
    };
    const std::string note = " (US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS))";
    for (const Export& e : exports) {
        SCOPED_TRACE(e.name);
        const std::string path = at(e.name);
        list->clouds.clear();
        addCloud({});
        const std::string plain = e.run(path);
        const std::string plainFile = test::readFile(path);
        ASSERT_EQ(plainFile.rfind("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n", 0), 0u) << plain;
        EXPECT_EQ(plain.find(" (US survey feet"), std::string::npos) << plain;

        // The first cloud that states a system speaks for the project.
        addCloud(newMexicoCentral());
        addCloud({});
        EXPECT_EQ(e.run(path), plain + note);
        EXPECT_EQ(test::readFile(path), plainFile) << "the same R12 file";

        // Placed into a CAD drawing's own frame, the file is in no system the project knows.
        app->shared.acSyncOn.store(1);
        const std::string placed = e.run(at(std::string("placed_") + e.name));
        app->shared.acSyncOn.store(0);
        EXPECT_EQ(placed.find(note), std::string::npos) << placed;
    }

    ZELT_REQUIRE_PYTHON("ezdxf");
    for (const Export& e : exports) {
        SCOPED_TRACE(e.name);
        std::string out;
        ASSERT_TRUE(test::runTool({test::kPython, "-c",
                                   "import ezdxf, sys\n"
                                   "doc = ezdxf.readfile(sys.argv[1])\n"
                                   "print(doc.dxfversion, len(doc.audit().errors), len(doc.modelspace()) > 0)\n",
                                   at(e.name)},
                                  out))
            << out;
        EXPECT_EQ(out, "AC1009 0 True\n");
    }
}

TEST_F(DeliverableSystem, MeshExportsNameTheSystemInTheFileAndLeaveItAsItWasWithout)
{
    setGlobalShift(-1500000, -1400000, -5000);
    addBox(2, 3, 4, 2.0);
    addSurface();
    app->view.surfaceSelection = {0};
    struct Case {
        const char* file;
        bool surfaces;  // the Surfaces panel's mesh, else Export mesh
        const char* named;
    } cases[] = {
        {"objects.obj", false, "\n# COORDINATE SYSTEM: US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS)\n"},
        {"objects.ply", false, "\ncomment coordinate system US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS)\n"},
        {"objects.glb", false, "\"ZELTA_coordinateSystem\":{\"name\":\"NAD83(HARN) / New Mexico Central (ftUS)\",\"epsg\":2903,"},
        {"objects.stl", false, "; EPSG:2903 ftUS"},
        {"surface.obj", true, "\n# COORDINATE SYSTEM: US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS)\n"},
        {"surface.glb", true, "\"ZELTA_coordinateSystem\":{\"name\":\"NAD83(HARN) / New Mexico Central (ftUS)\",\"epsg\":2903,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = at(c.file);
        const auto write = [&] {
            std::string message;
            if (!c.surfaces) return app->exchange.exportMeshes(path, false, message);
            app->surfacesPanel.exportMesh(path);
            return status().find(" -> " + path) != std::string::npos;
        };
        list->clouds.clear();
        addCloud({});
        ASSERT_TRUE(write()) << status();
        const std::string plain = test::readFile(path);
        EXPECT_EQ(plain.find("EPSG"), std::string::npos);
        addCloud(newMexicoCentral());
        ASSERT_TRUE(write()) << status();
        const std::string named = test::readFile(path);
        EXPECT_NE(named.find(c.named), std::string::npos) << named.substr(0, 400);
        list->clouds.clear();
        addCloud({});
        ASSERT_TRUE(write()) << status();
        EXPECT_EQ(test::readFile(path), plain) << "without a system the file is as it was";
    }
}

TEST_F(DeliverableSystem, ASurfaceFilesDeclareTheSystemOfTheCloudItWasMadeFrom)
{
    // A project in US survey feet (its first cloud states them), with a second cloud that states no system.
    addCloud(newMexicoCentral());
    addCloud({});
    list->clouds[0].id = 11, list->clouds[0].name = "site_ftUS";
    list->clouds[1].id = 12, list->clouds[1].name = "plain_scan";
    // A surface meshed on each, landed as the Transform to 3D surface job lands its result.
    for (const std::uint64_t cloud : {11u, 12u}) {
        ViewSurfaces& surfaces = app->viewSurfaces;
        surfaces.job.pending.vertices = {{1500000, 1400000, 5001}, {1500010, 1400000, 5002}, {1500000, 1400010, 5003}};
        surfaces.job.pending.triangles = {{0, 1, 2}};
        surfaces.jobReading = {};
        surfaces.jobReading.slotId = cloud;
        surfaces.job.ok.store(true);
        surfaces.job.done.store(true);
        surfaces.finishSurfaceJob();
    }
    ASSERT_EQ(app->shared.surfaces.size(), 2u);
    const std::string feetNote = " (US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS))";
    const std::string noneNote = " (plain_scan states no coordinate system)";
    struct Case {
        std::uint64_t cloud;
        int surface;
        const char* units;       // the LandXML's unit line
        bool namesSystem;        // a <CoordinateSystem> in the LandXML, the PLY's comment and the LAS's .prj
        const std::string* note;  // what the DXF and mesh result lines end with
    } cases[] = {
        {11, 0, "  <Imperial areaUnit=\"squareFoot\" linearUnit=\"USSurveyFoot\" volumeUnit=\"cubicFeet\" "
            "temperatureUnit=\"fahrenheit\" pressureUnit=\"inHG\"/>\n", true, &feetNote},
        {12, 1, "  <Metric areaUnit=\"squareMeter\" linearUnit=\"meter\" volumeUnit=\"cubicMeter\" "
            "temperatureUnit=\"celsius\" pressureUnit=\"milliBars\"/>\n", false, &noneNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        app->view.surfaceSelection = {c.surface};
        const std::string name = "surface" + std::to_string(c.surface);

        app->surfacesPanel.exportLandXml(at(name + ".xml"));
        const std::string xml = test::readFile(at(name + ".xml"));
        EXPECT_NE(xml.find(" <Units>\n" + std::string(c.units) + " </Units>\n"), std::string::npos) << xml.substr(0, 600);
        EXPECT_EQ(xml.find("<CoordinateSystem name=\"NAD83(HARN) / New Mexico Central (ftUS)\" epsgCode=\"2903\"") !=
                      std::string::npos,
                  c.namesSystem);
        EXPECT_EQ(xml.find("<CoordinateSystem") != std::string::npos, c.namesSystem);

        app->surfacesPanel.exportPointsDxf(at(name + ".dxf"));
        EXPECT_EQ(status(), "3 surface point(s) exported to " + at(name + ".dxf") + *c.note);

        app->surfacesPanel.exportMesh(at(name + ".ply"));
        EXPECT_NE(status().find(" -> " + at(name + ".ply")), std::string::npos) << status();
        EXPECT_EQ(status().ends_with(noneNote), !c.namesSystem) << status();
        const std::string ply = test::readFile(at(name + ".ply"));
        EXPECT_EQ(ply.find("\ncomment coordinate system US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS)\n") !=
                      std::string::npos,
                  c.namesSystem);
        if (!c.namesSystem) EXPECT_EQ(ply.find("coordinate system"), std::string::npos) << ply.substr(0, 400);

        // Export surface points as LAS: the points keep their cloud's system in NAME.prj; from a cloud that
        // states none a .prj left by an earlier write goes.
        const std::string las = at(name + ".las");
        test::writeFile(prjSidecarPath(las), "stale");
        ASSERT_EQ(app->surfacesPanel.exportPointsLas(las), 3u) << status();
        EXPECT_EQ(std::filesystem::exists(prjSidecarPath(las)), c.namesSystem);

        // The 3D buildings of a run on the cloud, as the finished run draws them (replacing the last run's).
        buildings::BuildingJob run;
        run.origin[0] = 1500000, run.origin[1] = 1400000, run.origin[2] = 5000;
        run.meshes.push_back({{{0, 0, 0}, {8, 0, 0}, {8, 6, 0}, {0, 6, 0}, {4, 3, 5}},
                              {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {3, 2, 1, 0}},
                              {}});
        BuildingsDrawn drawn;
        drawn.models = true;
        app->analysis.buildings.reading = {};
        app->analysis.buildings.reading.slotId = c.cloud;
        app->analysis.buildings.commitBuildings(run, drawn);
        ASSERT_NE(drawn.objectId, 0u);
        app->drawingPanels.exportDxf(at(name + "_drawing.dxf"));
        EXPECT_TRUE(app->drawingPanels.fileMessage.ends_with(*c.note)) << app->drawingPanels.fileMessage;
        std::string message;
        ASSERT_TRUE(app->exchange.exportMeshes(at(name + "_buildings.ply"), false, message)) << message;
        EXPECT_EQ(message.find(noneNote) != std::string::npos, !c.namesSystem) << message;
        const std::string buildingsPly = test::readFile(at(name + "_buildings.ply"));
        EXPECT_EQ(buildingsPly.find("\ncomment coordinate system US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central "
                                    "(ftUS)\n") != std::string::npos,
                  c.namesSystem);
        if (!c.namesSystem) EXPECT_EQ(buildingsPly.find("coordinate system"), std::string::npos);
    }
    std::string said;
    ZELT_RUN_OUTSIDE("prj_same.py", (std::vector<std::string>{prjSidecarPath(at("surface0.las")).string(), "epsg:2903"}),
                     "", said, "GDAL's python bindings");
    EXPECT_EQ(said, "same\n");
}

// A surface made by Face -> 3D surface or Water surface is made over the selected cloud: over one that states no
// system, in a project whose first cloud states US survey feet, its LandXML is plain Metric, as a meshed one's.
TEST_F(DeliverableSystem, FaceAndWaterSurfacesDeclareTheSystemOfTheSelectedCloud)
{
    addCloud(newMexicoCentral());
    addCloud({});
    list->clouds[0].id = 11, list->clouds[0].name = "site_ftUS";
    list->clouds[1].id = 12, list->clouds[1].name = "plain_scan";
    list->selectCloud(1);
    const struct {
        const char* maker;
        std::function<void()> make;
    } makers[] = {
        {"Face -> 3D surface",
         [&] {
             Face f;
             f.vertices = {{1500000, 1400000, 5000}, {1500004, 1400000, 5000}, {1500004, 1400004, 5000},
                           {1500000, 1400004, 5000}};
             app->shared.faces = {f};
             app->viewObjects.selectedFaces = {0};
             ASSERT_TRUE(app->surfacesPanel.facesToSurfaceStart()) << status();
             app->surfacesPanel.faceToSurfaceSpacing = 1.0f;
             app->surfacesPanel.faceToSurfacePump();
             ASSERT_TRUE(app->surfacesPanel.faceToSurfaceKey(false, true)) << status();
         }},
        {"Water surface",
         [&] {
             const glm::dvec3 corners[] = {{1500000, 1400000, 5000}, {1500010, 1400000, 5000},
                                           {1500010, 1400010, 5000}, {1500000, 1400010, 5000}};
             {
                 std::lock_guard edit(app->shared.editMutex);
                 std::lock_guard state(app->shared.stateMutex);
                 app->shared.lines.clear();
                 app->shared.selectedLines.clear();
                 for (int i = 0; i < 4; ++i) {
                     LineRecord l;
                     l.a = corners[i], l.b = corners[(i + 1) % 4];
                     app->shared.lines.push_back(l);
                     app->shared.selectedLines.push_back(i);
                 }
             }
             app->analysis.settings.waterSurfSpacing = 1.0f;
             app->analysis.water.makeWaterSurface();
             const std::shared_ptr<WaterSurfJob> job = app->analysis.water.surface;
             ASSERT_TRUE(job) << status();
             while (!job->done.load()) std::this_thread::yield();
             app->analysis.water.finishWaterSurface();
         }},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.maker);
        const std::size_t before = app->shared.surfaces.size();
        m.make();
        ASSERT_EQ(app->shared.surfaces.size(), before + 1) << status();
        app->view.surfaceSelection = {int(before)};
        const std::string path = at("made" + std::to_string(before) + ".xml");
        app->surfacesPanel.exportLandXml(path);
        const std::string xml = test::readFile(path);
        EXPECT_NE(xml.find("<Metric areaUnit=\"squareMeter\" linearUnit=\"meter\""), std::string::npos)
            << xml.substr(0, 600);
        EXPECT_EQ(xml.find("<CoordinateSystem"), std::string::npos) << xml.substr(0, 600);
    }
}

// A system whose unit the file's keys set over its EPSG code's (EPSG 26995 is in metres, the keys say US survey
// feet): the surface's files name it and its unit, but not the code, which a reader would take in metres.
TEST_F(DeliverableSystem, ASystemWhoseUnitTheKeysOverrodeIsWrittenWithoutItsCode)
{
    SystemDefinition keys;
    keys.horizontal = 26995;
    LinearUnit foot;
    std::string why;
    ASSERT_TRUE(linearUnitOfEpsg(9003, foot, why)) << why;
    keys.linearUnit = foot;
    CoordinateSystem system;
    ASSERT_TRUE(coordinateSystemOfDefinition(keys, system, why)) << why;
    ASSERT_EQ(system.epsg, 26995) << "the card still names the code";
    addCloud(system);
    list->clouds[0].id = 11;
    addSurface();
    app->shared.surfaces.back().sourceCloud = 11;
    app->view.surfaceSelection = {0};

    app->surfacesPanel.exportLandXml(at("keys.xml"));
    const std::string xml = test::readFile(at("keys.xml"));
    EXPECT_NE(xml.find("linearUnit=\"USSurveyFoot\""), std::string::npos) << xml.substr(0, 600);
    EXPECT_NE(xml.find("<CoordinateSystem name=\"NAD83 / Mississippi West\" ogcWktCode="), std::string::npos)
        << xml.substr(0, 900);
    EXPECT_EQ(xml.find("26995"), std::string::npos) << xml.substr(0, 1200);

    const std::string las = at("keys.las");
    ASSERT_EQ(app->surfacesPanel.exportPointsLas(las), 3u) << status();
    const std::string prj = test::readFile(prjSidecarPath(las));
    EXPECT_EQ(prj.find("26995"), std::string::npos) << prj;
    std::string said;
    ZELT_RUN_OUTSIDE("prj_unit.py", (std::vector<std::string>{prjSidecarPath(las).string()}), "", said,
                     "GDAL's python bindings");
    EXPECT_EQ(said, "US survey foot 0.3048006096 none\n");
}

}  // namespace
}  // namespace zelt
