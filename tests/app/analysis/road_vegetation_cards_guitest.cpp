// The road and vegetation cards of the Beta tools panel in the real window, on one generated street: a 7 m road
// between 0.15 m kerbs with its centre line on ROADS_INPUT, and a tree, a bush and grass beside it, each in a
// vegetation class that is not its own. Detect Roads draws the road's edges on ROADS (white over the view, a row
// in Layers) and one Ctrl+Z takes them away; Road points (class 11) puts the road's Ground points into class 11;
// the Vegetation Classifier gives the grass, the bush and the tree classes 3, 4 and 5. The Classification card
// of Point cloud edit lists the classes' new counts.
#include "app/analysis/beta_tools_window.h"
#include "app/analysis/plant_crown.h"
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "cloud/formats/las_writer.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"
#include "ui/property_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <string>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

constexpr double kX = 300000, kY = 5000000, kZ = 50, kHalf = 3.5, kKerb = 0.15;

// The street's points: Ground every 0.2 m from x -15 to 115 and y -15 to 15, the road at 0 and the rest at the
// kerb's height; beside the road a 12 m tree (class 3 now), a 2 m bush (class 5 now) and a patch of grass 0.4 m
// high (class 4 now).
struct Street {
    std::vector<LasPointIn> points;
    std::uint64_t onRoad = 0, ground = 0, tree = 0, bush = 0, grass = 0;

    void add(double x, double y, double z, std::uint8_t cls)
    {
        LasPointIn p;
        p.x = kX + x, p.y = kY + y, p.z = kZ + z;
        p.classification = cls;
        const bool plant = cls != 2;
        p.red = std::uint16_t(plant ? 9000 : 30000), p.green = 30000, p.blue = std::uint16_t(plant ? 9000 : 30000);
        points.push_back(p);
    }
    void crown(double cx, double cy, double r, double bottom, double top, std::uint8_t cls, std::uint64_t& n)
    {
        n += test::plantCrown(cx, cy, r, bottom, top, [&](double x, double y, double z) { add(x, y, z, cls); });
    }
    Street()
    {
        for (int i = 0; i <= 650; ++i)
            for (int j = 0; j <= 150; ++j) {
                const double x = -15 + 0.2 * i, y = -15 + 0.2 * j;
                const bool road = std::abs(y) <= kHalf;
                onRoad += road && x >= 0 && x <= 100;
                add(x, y, road ? 0.0 : kKerb, 2);
                ++ground;
            }
        crown(30, 11, 3, kKerb + 0.1, kKerb + 12, 3, tree);
        crown(60, 10, 1, kKerb + 0.1, kKerb + 2, 5, bush);
        for (double x = 80; x <= 82; x += 0.2)
            for (double y = 9; y <= 11; y += 0.2) add(x, y, kKerb + 0.4, 4), ++grass;
    }
    std::uint64_t vegetation() const { return tree + bush + grass; }
};

// The street's cloud and a project naming it, with the layer ROADS_INPUT (green) and the centre line on it as a
// user sketches it: two pieces, a little off the middle and not quite straight.
void writeStreetProject(const Street& street, const std::filesystem::path& las, const std::filesystem::path& pack)
{
    LasFileSink sink("road and vegetation cards window test");
    std::string error;
    ASSERT_TRUE(sink.open(las, false, &error)) << error;
    sink.setOffset(kX, kY, 0);
    for (const LasPointIn& p : street.points) sink.add(p);
    ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);

    VrShared scene;
    Layer zero, input;
    std::strcpy(zero.name, "0");
    std::strcpy(input.name, "ROADS_INPUT");
    input.r = 40, input.g = 200, input.b = 40;
    scene.layers = {zero, input};
    scene.editDrawing([&](draw::Drawing& d) {
        const std::uint32_t a = d.createPoint({kX, kY + 0.3, kZ}, "ROADS_INPUT");
        const std::uint32_t b = d.createPoint({kX + 50, kY - 0.2, kZ}, "ROADS_INPUT");
        const std::uint32_t c = d.createPoint({kX + 100, kY + 0.2, kZ}, "ROADS_INPUT");
        d.addLine(a, b, "ROADS_INPUT");
        d.addLine(b, c, "ROADS_INPUT");
        return true;
    });
    ASSERT_EQ(test::writeProjectPack(pack, scene, {las.string()}), "");
}

// Pixels of the ROADS lines' white.
std::size_t whitePixels(const test::Image& image)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        n += image.rgb[i] > 235 && image.rgb[i + 1] > 235 && image.rgb[i + 2] > 235;
    return n;
}

std::uint64_t number(const std::string& withCommas) { return std::stoull(std::regex_replace(withCommas, std::regex(","), "")); }

// The status line once it matches `pattern`; `m` gets its groups.
bool statusShown(Ui& ui, const std::string& start, const std::regex& pattern, std::string& line, std::smatch& m)
{
    return test::waitForLine(ui, start, pattern, line) && std::regex_match(line, m, pattern);
}

// A class's row of the Classification card ("11  Road surface  (1,234)") with that count, turned into sight.
bool classRowShown(Ui& ui, const Rect& panel, int cls, const char* name, std::uint64_t count)
{
    const std::string row = std::to_string(cls) + "  " + name + "  (" + ui::fmtThousands(count) + ")";
    Rect at;
    return ui.scrollIntoView(row, at, panel.x + 8, panel.y + 60);
}

TEST(RoadVegetationCardsGui, RoadsRoadPointsAndVegetationLandFromTheirCards)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const Street street;
    const auto las = dir / "street.las", pack = dir / "street.zelta";
    ASSERT_NO_FATAL_FAILURE(writeStreetProject(street, las, pack));
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, las.string(), street.points.size())) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_NO_FATAL_FAILURE(test::lookFromTop(ui));
    test::settleFrames(ui.pipe, 10);
    Rect shown;
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;
    const Rect view = Ui::drawingArea(shown);
    const auto shot = dir / "view.ppm";
    test::Image picture;
    ASSERT_TRUE(test::screenshot(shot, view, picture));
    const std::size_t whiteBefore = whitePixels(picture);

    // Detect Roads: the edges along both kerbs on ROADS, in one undo step.
    Rect panel;
    ASSERT_TRUE(test::showBetaTools(ui, panel)) << ui.last;
    const std::string detect = "Detect roads and draw their edges##roadrun";
    const std::regex roadsDone(R"(Detect roads: (\d+) segments on ROADS \(.* -- 1 roads, 0 junctions, 2 open ends, .*)");
    std::string line;
    std::smatch m;
    ASSERT_TRUE(test::clickInPanel(ui, panel, detect)) << ui.last;
    ASSERT_TRUE(statusShown(ui, "Detect roads: ", roadsDone, line, m)) << ui.last;
    EXPECT_GT(std::stoi(m[1]), 2) << line;
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, shot, view, picture,
                                      [&](const test::Image& p) { return whitePixels(p) > whiteBefore + 200; }));
    EXPECT_GT(whitePixels(picture), whiteBefore + 200) << "the edges are drawn in white";
    EXPECT_EQ(test::screenshot("road_cards_edges.png"), 0);
    ASSERT_TRUE(ui.showFromMenu("View", "Layers", "ROADS##lname")) << ui.last;

    // One Ctrl+Z takes the run's edges back.
    ASSERT_TRUE(ui.send("mousemove " + view.centre() + " key ctrl+z"));
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, shot, view, picture,
                                      [&](const test::Image& p) { return whitePixels(p) < whiteBefore + 20; }));
    EXPECT_LT(whitePixels(picture), whiteBefore + 20) << "the edges are still drawn";

    // Drawn again for the road's points: its Ground points go into class 11.
    ASSERT_TRUE(test::showBetaTools(ui, panel)) << ui.last;
    ASSERT_TRUE(test::clickInPanel(ui, panel, detect)) << ui.last;
    // The status line still holds the first run's summary: the run has landed once its edges are drawn again.
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, shot, view, picture,
                                      [&](const test::Image& p) { return whitePixels(p) > whiteBefore + 200; }, 600));
    ASSERT_GT(whitePixels(picture), whiteBefore + 200) << "the edges are drawn again";
    ASSERT_TRUE(statusShown(ui, "Detect roads: ", roadsDone, line, m)) << ui.last;
    ASSERT_TRUE(test::clickInPanel(ui, panel, "Classify the road's ground (2) as 11 (Road surface)##roadcls")) << ui.last;
    const std::regex roadPointsDone(R"(Classify the road's points: ([\d,]+) Ground \(2\) points into class 11; .*)");
    ASSERT_TRUE(statusShown(ui, "Classify the road's points: ", roadPointsDone, line, m)) << ui.last;
    const std::uint64_t eleven = number(m[1]);
    EXPECT_NEAR(double(eleven), double(street.onRoad), 0.01 * double(street.onRoad)) << line;

    // The Vegetation Classifier: each plant takes its height's class.
    ASSERT_TRUE(test::clickInPanel(ui, panel, "Classify the vegetation (3 / 4 / 5)##vegrun")) << ui.last;
    const std::regex vegetationDone(
        R"(Vegetation Classifier: ([\d,]+) vegetation points -- low \(3\) ([\d.]+) %, medium \(4\) ([\d.]+) %, high \(5\) ([\d.]+) %; ([\d,]+) changed class .*)");
    ASSERT_TRUE(statusShown(ui, "Vegetation Classifier: ", vegetationDone, line, m)) << ui.last;
    const double total = double(street.vegetation());
    EXPECT_EQ(number(m[1]), street.vegetation()) << line;
    EXPECT_NEAR(std::stod(m[2]), 100.0 * double(street.grass) / total, 0.051) << line;
    EXPECT_NEAR(std::stod(m[3]), 100.0 * double(street.bush) / total, 0.051) << line;
    EXPECT_NEAR(std::stod(m[4]), 100.0 * double(street.tree) / total, 0.051) << line;
    EXPECT_EQ(number(m[5]), street.vegetation()) << "every plant was in another class: " << line;

    // The cloud's classes as the Classification card counts them.
    ASSERT_TRUE(ui.showFromMenu("View", "Point cloud edit", "Show all")) << ui.last;
    Rect classes;
    ASSERT_TRUE(ui.find("Show all", classes)) << ui.last;
    EXPECT_TRUE(classRowShown(ui, classes, 2, "Ground", street.ground - eleven)) << ui.last;
    EXPECT_TRUE(classRowShown(ui, classes, 3, "Low vegetation", street.grass)) << ui.last;
    EXPECT_TRUE(classRowShown(ui, classes, 4, "Medium vegetation", street.bush)) << ui.last;
    EXPECT_TRUE(classRowShown(ui, classes, 5, "High vegetation", street.tree)) << ui.last;
    EXPECT_TRUE(classRowShown(ui, classes, 11, "Road surface", eleven)) << ui.last;
    EXPECT_EQ(test::screenshot("road_vegetation_cards.png"), 0);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();  // the classes are not saved
}

}  // namespace
}  // namespace zelt
