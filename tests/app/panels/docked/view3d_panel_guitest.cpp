// The View 3D panel in the running program: an orthophoto of the open cloud exported from the "Renders &
// orthophotos" card through the file dialog, drawn over frames while the window goes on, written as a PNG with its
// world file and its north arrow burnt in.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panels/docked/ortho_export.h"
#include "cloud/las_reader_testfile.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "scene/vr_shared.h"
#include "render/image_codecs.h"
#include "render/stream_test_cloud.h"
#include "support/fixture_copy.h"
#include "support/outside_tools.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

namespace zelt {
namespace {

// Started on `las`, its first frames presented and the automation pipe connected.
void startOn(test::AppProcess& app, const std::filesystem::path& dir, const std::filesystem::path& las,
             platform::PipeConnection& c, std::vector<std::string> env = {})
{
    std::string error;
    ASSERT_TRUE(app.start(dir, std::move(env), {las.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
}

// The export draws its tile over frames, a fixed part of the points a frame here: meanwhile the card shows which
// tile it draws and the window's frames go on; the image is written once the tile is whole.
TEST(View3dPanelGui, AnOrthophotoIsExportedAsAPngWithItsWorldFile)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(startOn(app, dir.path(), las, c, {"ZELTA_TEST_PICTURE_POINTS=200"}));
    const auto png = dir / "site_ortho.png";
    ASSERT_TRUE(test::startOrthophotoPng(c, png)) << "asked for through the card and the file dialog" << app.stderrText();
    const auto drawing = [&] {
        return test::askAutomation(c, R"({"cmd":"find","label":"tile 1 / 1"})").find("\"found\":true") != std::string::npos;
    };
    while (!drawing() && !std::filesystem::exists(png) && !test::pastTestDeadline()) test::settleFrames(c, 1);
    ASSERT_TRUE(drawing()) << "the card says which tile it draws";
    const int first = test::frameNumber(c);
    int frame = first;
    while (frame < first + 5 && drawing() && !test::pastTestDeadline()) frame = test::frameNumber(c);
    EXPECT_GE(frame, first + 5) << "frames went on while the tile was drawn";
    EXPECT_FALSE(std::filesystem::exists(png)) << "nothing is written before the image is whole";
    while (!std::filesystem::exists(dir / "site_ortho.pgw") && !test::pastTestDeadline()) test::settleFrames(c, 2);
    ASSERT_TRUE(std::filesystem::exists(png)) << app.stderrText();
    EXPECT_FALSE(std::filesystem::exists(dir / "site_ortho.prj")) << "the cube states no system: no .prj";
    // The cube spans 100 m at 0.05 m a pixel; the world file names the top-left pixel's centre.
    std::istringstream world(test::readFile(dir / "site_ortho.pgw"));
    double a = 0, d = 0, b = 0, e = 0, x = 0, y = 0;
    world >> a >> d >> b >> e >> x >> y;
    EXPECT_NEAR(a, 0.05, 1e-7);
    EXPECT_NEAR(e, -0.05, 1e-7);
    EXPECT_NEAR(x, 1000.025, 0.1);
    EXPECT_NEAR(y, 2099.975, 0.1);
    // The north arrow is burnt into the top-right corner: its shaft runs down from 2.4 to 4 label sizes (28 px).
    const std::string pngBytes = test::readFile(png);
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(decodeImageRgba(reinterpret_cast<const std::uint8_t*>(pngBytes.data()), pngBytes.size(), &pixels, &w, &h, &error)) << error;
    ASSERT_EQ(w, 2000);
    const std::size_t shaft = (std::size_t(90) * std::size_t(w) + std::size_t(w - 70)) * 4;
    EXPECT_GT(pixels[shaft], 200) << "the arrow's shaft in the chip's ink";

    // Another export, cancelled while its tile is drawn: no file, and the card says so.
    const auto cancelled = dir / "cancelled_ortho.png";
    ASSERT_TRUE(test::startOrthophotoPng(c, cancelled)) << app.stderrText();
    while (!drawing() && !test::pastTestDeadline()) test::settleFrames(c, 1);
    ASSERT_TRUE(test::clickInRendersCard(c, "Cancel PNG export"));
    const std::string said = "Orthophoto export cancelled -- no file was written";
    while (test::askAutomation(c, R"({"cmd":"find","label":")" + said + "\"}").find("\"found\":true") == std::string::npos &&
           !test::pastTestDeadline())
        test::settleFrames(c, 1);
    EXPECT_FALSE(drawing()) << "the export ended";
    test::settleFrames(c, 10);
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_FALSE(std::filesystem::exists(dir / "cancelled_ortho.pgw"));
    EXPECT_TRUE(test::askAutomation(c, R"({"cmd":"find","label":")" + said + "\"}").find("\"found\":true") != std::string::npos)
        << "the card says the export was cancelled and nothing written";
    c.close();

    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// On a tile that states EPSG 2903 with NAVD88 heights in US survey feet (EPSG 6360) the orthophoto's ".prj" beside
// its world file is the tile's system, as GDAL reads it; gdalinfo places the image by the world file (GDAL's PNG
// driver does not read a ".prj").
TEST(View3dPanelGui, AnOrthophotoOfATileInFeetHasTheTilesSystemBesideIt)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_FIXTURES();
    ZELT_REQUIRE_PYTHON("osgeo.osr");
    test::TempDir dir;
    const auto las = test::copiedFixture("outside/4_6_crop.las", dir.path());
    if (las.empty()) GTEST_SKIP() << "the outside tiles are not in " << test::fixturesDir() / "outside";
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(startOn(app, dir.path(), las, c));
    const auto png = dir / "tile_ortho.png";
    ASSERT_TRUE(test::exportOrthophotoPng(c, png)) << "exported through the card and the file dialog" << app.stderrText();
    ASSERT_TRUE(std::filesystem::exists(dir / "tile_ortho.prj"));
    std::string same;
    ASSERT_TRUE(test::runTool({test::kPython, "-c",
                               "import sys\nfrom osgeo import osr\n"
                               "w = osr.SpatialReference(); w.SetFromUserInput(open(sys.argv[1]).read())\n"
                               "s = osr.SpatialReference(); s.SetFromUserInput('EPSG:2903+6360')\nprint(w.IsSame(s))",
                               (dir / "tile_ortho.prj").string()},
                              same))
        << same;
    EXPECT_EQ(same, "1\n");
    std::string info;
    if (test::runTool({"gdalinfo", png.string()}, info)) {
        EXPECT_NE(info.find("tile_ortho.pgw"), std::string::npos) << info;
        EXPECT_NE(info.find("Pixel Size = (0.05"), std::string::npos) << info;
    }
    c.close();

    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// Two clouds on the same site, one stating UTM zone 13N and one stating no system: the orthophoto shows both, so
// its world file gets no ".prj" (the project's system would claim the second cloud's points) and the result
// line says which cloud states none.
TEST(View3dPanelGui, AnOrthophotoOfCloudsOfWhichOneStatesNoSystemHasNoPrj)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto cube = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(cube, 20000, &error)) << error;
    test::octfiles::TestLas stated;
    for (int i = 0; i < 400; ++i) stated.points.push_back({(i % 20) * 500, (i / 20) * 500, 0});
    std::vector<std::uint8_t> keys;
    for (const std::uint16_t v : {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 32613})
        keys.push_back(std::uint8_t(v & 0xFF)), keys.push_back(std::uint8_t(v >> 8));
    stated.projectionRecords = {{34735, keys}};
    const auto utm = dir / "utm.las";
    test::octfiles::writeTestLas(utm, stated);
    // A project of the two, as the command line opens one cloud alone.
    const auto project = dir / "site.json";
    {
        VrShared scene;
        const std::vector<std::string> clouds = {utm.string(), cube.string()};
        ProjectSaveInputs in;
        in.cloudPaths = &clouds;
        ASSERT_TRUE(saveProjectJsonFile(project.string(), scene, in, error)) << error;
    }
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"ZELTA_TEST_PICTURE_POINTS=200"}, {project.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + utm.string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[cloud] " + cube.string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    platform::PipeConnection c;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    const auto png = dir / "both_ortho.png";
    ASSERT_TRUE(test::exportOrthophotoPng(c, png)) << app.stderrText();
    const auto shown = [&](const std::string& text) {
        return test::askAutomation(c, R"({"cmd":"find","contains":true,"label":")" + text + "\"}").find("\"found\":true") !=
               std::string::npos;
    };
    while (!shown("both_ortho.png (+ .pgw)") && !test::pastTestDeadline()) test::settleFrames(c, 1);
    EXPECT_TRUE(shown("both_ortho.png (+ .pgw) (cube.las states no coordinate system)")) << "the result line says why";
    EXPECT_TRUE(std::filesystem::exists(dir / "both_ortho.pgw"));
    EXPECT_FALSE(std::filesystem::exists(dir / "both_ortho.prj")) << test::readFile(dir / "both_ortho.prj");
    c.close();

    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// Every card of the panel in the real window: the markers card with its connection rows, the sky gradient's
// editor once the sky is on (Add stop adds a row), the work plane card once opened; one screenshot of the panel.
TEST(View3dPanelGui, TheMarkerSkyAndWorkPlaneCardsAreDrawn)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    platform::PipeConnection c;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    int camera[4];
    for (int attempt = 0; attempt < 5 && !test::findShownItem(c, "Camera", camera); ++attempt) {
        ASSERT_TRUE(test::clickShownItem(c, "View 3D"));
        test::shownWithinFrames(c, "Camera", camera, 20);
    }
    ASSERT_TRUE(test::findShownItem(c, "Camera", camera)) << "the View 3D tab shows its cards";
    int tab[4], item[4];
    ASSERT_TRUE(test::findShownItem(c, "View 3D", tab));
    const int panelX = tab[0] + 40, panelY = tab[1] + 200;
    const auto disabled = [&](const std::string& label) {
        const std::string reply = test::askAutomation(c, R"({"cmd":"find","label":")" + label + "\"}");
        return reply.find("\"disabled\":true") != std::string::npos;
    };
    // No headset here: following it cannot be switched on.
    ASSERT_TRUE(test::scrollToShownItem(c, "Follow headset", panelX, panelY, item));
    EXPECT_TRUE(disabled("Follow headset"));
    for (const char* label : {"Show cloud connections", "##p_Connection opacity##lnkA",
                              "##p_Connection thickness##lnkW", "Show cloud pivot points",
                              "Show bounding box of the selected cloud###Show bounding box"})
        EXPECT_TRUE(test::scrollToShownItem(c, label, panelX, panelY, item)) << label;
    EXPECT_FALSE(disabled("##p_Connection opacity##lnkA")) << "connections are shown at first";
    // The sky: its editor shows its three stops; Add stop makes a fourth.
    ASSERT_TRUE(test::scrollToShownItem(c, "Sphere skybox (gradient)", panelX, panelY, item));
    ASSERT_TRUE(test::clickShownItem(c, "Sphere skybox (gradient)"));
    ASSERT_TRUE(test::waitShownItem(c, "Add stop##sky", item)) << "the gradient editor opened";
    EXPECT_TRUE(test::findShownItem(c, "Reset sky##sky", item));
    const auto stopRows = [&] {
        const std::string reply = test::askAutomation(c, R"({"cmd":"find","label":"Del","visible_only":true,"nth":3})");
        return reply.find("\"found\":true") != std::string::npos ? 4 : 3;
    };
    EXPECT_EQ(stopRows(), 3);
    ASSERT_TRUE(test::clickShownItem(c, "Add stop##sky"));
    while (stopRows() != 4 && !test::pastTestDeadline()) test::settleFrames(c, 1);
    EXPECT_EQ(stopRows(), 4) << "a stop was added";
    // The work plane card opens on a click and lists its rows.
    ASSERT_TRUE(test::scrollToShownItem(c, "Work plane###card_Work plane##v3d", panelX, panelY, item));
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(test::scrollToShownItem(c, "Work plane###card_Work plane##v3d", panelX, panelY, item));
        ASSERT_TRUE(test::clickShownItem(c, "Work plane###card_Work plane##v3d"));
        opened = test::scrollToShownItem(c, "Show work plane grid", panelX, panelY, item);
    }
    ASSERT_TRUE(opened) << "the work plane card opened";
    for (const char* label : {"##p_Gizmo thickness", "Show work plane grid", "Fade with distance", "##p_Grid spacing",
                              "##p_Line thickness", "##p_Total size"})
        EXPECT_TRUE(test::scrollToShownItem(c, label, panelX, panelY, item)) << label;
    const auto shot = dir / "view3d_panel.png";
    ASSERT_EQ(test::runShell("import -window root " + shot.string()), 0);
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
