// A folder of nine generated scans (the sample site, turned 30 degrees off its axes) opened in the running program with "Lay out for registration": the clouds
// land in rows of three, 5 m apart, each turned to its smallest footprint with its long side along x (read back
// from the saved project's cloud lines against the footprint measured on the file's points), and Ctrl+Z puts the
// last cloud back where its file had it.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/clouds/files/state_line.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "cloud/formats/las_reader.h"
#include "project/project_document.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"
#include "synth/scanjob.h"
#include "synth/synth_las.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct Footprint {
    double width = 0, depth = 0;  // along x and y, between the 1 % and 99 % positions
};

// The file's points turned counter-clockwise by `turnDeg` about the vertical: their extents.
Footprint footprintOf(const fs::path& las, double turnDeg)
{
    LasReader reader;
    std::string error;
    std::vector<LasPoint> batch;
    std::vector<double> xs, ys;
    EXPECT_TRUE(reader.open(las.string(), &error)) << error;
    const double a = turnDeg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    double x0 = 0, y0 = 0;
    bool first = true;
    while (reader.read(batch, 1 << 20) > 0)
        for (const LasPoint& p : batch) {
            if (first) x0 = p.x, y0 = p.y, first = false;
            const double dx = p.x - x0, dy = p.y - y0;
            xs.push_back(dx * c - dy * s);
            ys.push_back(dy * c + dx * s);
        }
    const auto spread = [](std::vector<double>& v) {
        const std::size_t n = v.size(), lo = std::size_t(double(n - 1) * 0.01), hi = std::size_t(double(n - 1) * 0.99);
        std::sort(v.begin(), v.end());
        return v[hi] - v[lo];
    };
    if (xs.empty()) return {};
    return {spread(xs), spread(ys)};
}

struct LaidOut {
    std::string path;
    double x = 0, y = 0, turn = 0;
};

struct LayoutGui : ::testing::Test {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        fs::create_directories(scans);
        // The sample site's 40,000 points, turned 30 degrees about the vertical.
        ScanJobParams params;
        ScanRng rng(params.seed);
        ScanJobModel model;
        model.build(params, rng);
        std::vector<ScanPoint> points;
        sampleReferenceCloud(model, std::sqrt(referencePointEstimate(model, 1.0) / 40000.0), {1000.0, 2000.0, 100.0},
                             params.seed, points);
        const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
        for (ScanPoint& p : points) {
            const double x = p.x - 1000, y = p.y - 2000;
            p.x = 1000 + x * c - y * s;
            p.y = 2000 + y * c + x * s;
        }
        for (int i = 0; i < 9; ++i) {
            names.push_back("scan_" + std::to_string(i) + ".las");
            std::string error;
            ASSERT_TRUE(writeScanLas((scans / names.back()).string(), points, &error)) << error;
        }
        VrShared scene;
        ASSERT_EQ(test::writeProjectPack(pack, scene), "");
        ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
        ASSERT_TRUE(ui.connect());
    }
    void TearDown() override
    {
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
    // The Open panel's Browse..., the folder typed into the dialog's path field, the files taken with Ctrl+click,
    // Open, then Load.
    bool pickAndLoad()
    {
        if (!ui.click("Browse...") || !ui.waitFor("##fd_path")) return false;
        bool listed = false;
        for (int attempt = 0; attempt < 3 && !listed; ++attempt) {
            test::Rect field;
            if (!ui.find("##fd_path", field)) return false;
            test::sendInput(ui.pipe, "mousemove " + field.centre() + " click 1 key ctrl+a type --delay 20 '" +
                                         scans.string() + "'");
            test::sendInput(ui.pipe, "key Return");
            listed = attempt == 2 ? ui.waitFor(names.front()) : ui.shownWithinFrames(names.front(), 40);
        }
        if (!listed) return false;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!ui.click(names[i], 0, i == 0 ? "click 1" : "keydown ctrl click 1 keyup ctrl")) return false;
        return ui.click("Open##fd_ok") && ui.gone("##fd_path") && ui.click("Load");
    }
    // The clouds' places as the project saved now holds them.
    std::vector<LaidOut> savedPlaces()
    {
        const std::string saved = "[project] Project saved: site.zelta";
        const auto count = [&] {
            const std::string err = app.stderrText();
            int n = 0;
            for (std::size_t at = err.find(saved); at != std::string::npos; at = err.find(saved, at + 1)) ++n;
            return n;
        };
        const int before = count();
        EXPECT_TRUE(ui.click("Spectator 3D"));
        EXPECT_TRUE(ui.send("key ctrl+s"));
        while (count() == before && !test::pastTestDeadline()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_GT(count(), before) << app.stderrText();
        VrShared scene;
        std::vector<std::string> clouds, states;
        ProjectLoadRequest request;
        request.cloudPaths = &clouds;
        request.cloudStates = &states;
        std::string error;
        EXPECT_TRUE(loadProjectJson(pack.string(), scene, request, error)) << error;
        std::vector<LaidOut> out;
        for (std::size_t i = 0; i < states.size() && i < clouds.size(); ++i) {
            CloudSlot slot;
            StateLineTables tables;
            EXPECT_TRUE(applyCloudStateLine(states[i], slot, tables)) << states[i];
            out.push_back({fs::path(clouds[i]).filename().string(), slot.position[0], slot.position[1], slot.rotation[2]});
        }
        return out;
    }
    test::TempDir dir;
    fs::path scans = dir / "scans";
    fs::path pack = dir / "site.zelta";
    std::vector<std::string> names;
    test::AppProcess app;
    test::Ui ui;
};

TEST_F(LayoutGui, NineScansLandInRowsOfThreeAndCtrlZPutsTheLastBack)
{
    ASSERT_TRUE(pickAndLoad()) << ui.last << app.stderrText();
    ASSERT_TRUE(ui.click("Lay out for registration##folderask")) << ui.last << app.stderrText();
    for (const std::string& name : names)
        ASSERT_TRUE(app.waitForText("[cloud] " + (scans / name).string() + ": Loaded")) << name << app.stderrText();
    ASSERT_TRUE(ui.waitFor("9 clouds laid out in rows for registration", nullptr, 0, true)) << ui.last;
    test::screenshot("folder_layout.png");

    std::vector<LaidOut> places = savedPlaces();
    ASSERT_EQ(places.size(), 9u);
    // The nine files hold the same site: each is turned alike, to a multiple of 5 degrees.
    const double turn = places[0].turn;
    EXPECT_NE(turn, 0) << "the site lies turned in its files";
    for (const LaidOut& p : places) {
        EXPECT_NEAR(p.turn, turn, 1e-9) << p.path;
        EXPECT_NEAR(std::remainder(turn, 5.0), 0, 1e-9);
    }
    const Footprint f = footprintOf(scans / names[0], turn);
    std::printf("turned %.0f deg: footprint %.3f x %.3f m\n", turn, f.width, f.depth);
    EXPECT_GT(f.width, f.depth) << "its long side along x";
    // Rows of three in landing order: each cloud 5 m beyond the one before it, each row 5 m beyond the last.
    std::sort(places.begin(), places.end(), [](const LaidOut& a, const LaidOut& b) { return a.path < b.path; });
    for (std::size_t i = 0; i < 9; ++i) {
        const LaidOut& p = places[i];
        const LaidOut& rowStart = places[i / 3 * 3];
        EXPECT_NEAR(p.x - rowStart.x, double(i % 3) * (f.width + 5), 1e-3) << p.path;
        EXPECT_NEAR(p.y - places[0].y, double(i / 3) * (f.depth + 5), 1e-3) << p.path;
    }

    // Ctrl+Z over the 3D view takes the last layout step back: the last cloud where its file had it.
    ASSERT_TRUE(ui.click("Spectator 3D"));
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+z"), 0);
    EXPECT_TRUE(ui.waitFor("Undo: ", nullptr, 0, true)) << ui.last;
    places = savedPlaces();
    ASSERT_EQ(places.size(), 9u);
    std::sort(places.begin(), places.end(), [](const LaidOut& a, const LaidOut& b) { return a.path < b.path; });
    EXPECT_EQ(places[8].x, 0);
    EXPECT_EQ(places[8].y, 0);
    EXPECT_EQ(places[8].turn, 0);
    EXPECT_NE(places[7].turn, 0) << "the others stay laid out";
}

}  // namespace
}  // namespace zelt
