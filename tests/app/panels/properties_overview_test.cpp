// The Properties overview's cards drawn headless from an App without a window: the selected points counted by
// class, the current cloud's rows, and its colour modes.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/panels/drawing_panels.h"
#include "app/view/shell.h"
#include "cloud/cloud_loader.h"
#include "cloud/coordinate_system.h"
#include "cloud/las_reader_testfile.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "platform/paths.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <initializer_list>
#include <mutex>

namespace zelt {
namespace {

// Builds a cloud straight in memory, with no file read. The classes repeat the pattern, so {6, 2}
// gives class 6 to even indices and class 2 to odd ones; the pattern must not be empty, as its
// size is the divisor. Leaving filePoints at 0 means the file holds exactly n points, and a larger
// number makes a cloud that is loaded only in part.
std::shared_ptr<LoadedOctree> cloudOf(std::size_t n, std::vector<std::uint8_t> pattern, std::uint64_t filePoints = 0)
{
    auto c = std::make_shared<LoadedOctree>();
    c->points.resize(n);
    c->classes.resize(n);
    for (std::size_t i = 0; i < n; ++i) c->classes[i] = pattern[i % pattern.size()];
    c->filePoints = filePoints ? filePoints : n;
    return c;
}

// The text of a row after its label, up to the line's end.
std::string rowValue(const std::string& text, const std::string& label)
{
    // The newline before and the space after the label keep it from matching inside another row's
    // text. Both are skipped again by the + 2 below. A missing row comes back as a readable
    // placeholder, so the comparison fails with the label in its message.
    const std::size_t at = text.find("\n" + label + " ");
    if (at == std::string::npos) return "(no row " + label + ")";
    const std::size_t value = at + label.size() + 2;
    // On a last line without a newline the length becomes huge, and substr cuts it to what is
    // left.
    return text.substr(value, text.find('\n', value) - value);
}

// Lays 16-bit numbers out as bytes, low byte first, as LAS stores them: 26995 is 0x6973 and
// becomes 0x73, 0x69.
std::vector<std::uint8_t> shorts(std::initializer_list<std::uint16_t> values)
{
    std::vector<std::uint8_t> b;
    for (const std::uint16_t v : values) b.push_back(std::uint8_t(v & 0xFF)), b.push_back(std::uint8_t(v >> 8));
    return b;
}

struct PropertiesOverview : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<test::ImGuiItems> items;
    void SetUp() override
    {
        // The override comes before App is constructed, so settings looked up during construction
        // already resolve to the temporary directory.
        platform::overrideSettingsDir(dir.path());
        ctx = test::createHeadlessImGui();
        items = std::make_unique<test::ImGuiItems>(ctx);
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the items were built on the context, so both they and App must
        // go while it still exists.
        app.reset();
        items.reset();
        ImGui::DestroyContext(ctx);
        platform::overrideSettingsDir({});
    }
    // Selects index 0, so the new cloud becomes the current one only if the list was empty before.
    // The path is just a name here; nothing is written under it.
    void open(std::shared_ptr<LoadedOctree> cloud)
    {
        app->cloudList.addLoadedCloud(std::move(cloud), utf8Of(dir / "site.las"));
        app->cloudList.selectCloud(0);
    }
    // Needs a current cloud, and n must not exceed its point count, since fill_n does no bounds
    // check. The mask holds one byte per point, and the count has to agree with it, so both change
    // under the one lock.
    void selectFirst(std::size_t n)
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(app->current->points.size(), 0);
        std::fill_n(app->shared.pointSelectionMask.begin(), n, std::uint8_t(1));
        app->shared.selectedPointCount = std::int32_t(n);
        ++app->shared.selectionGeneration;
    }
    // Shared by frame() and the click below: ImGui derives item ids from the window's name, so
    // both must draw into the same window. The caller owes the matching ImGui::End().
    static void begin()
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 880));
        ImGui::Begin("Properties");
    }
    // One frame of the overview in a window; the texts it drew, one per line.
    std::string frame()
    {
        std::string text;
        items->frame([&] {
            begin();
            ImGui::LogToBuffer();
            app->drawingPanels.drawPropertiesOverview();
            // Copied before LogFinish(), which clears the log buffer.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }
};

TEST_F(PropertiesOverview, SelectedPointsAreCountedByClassInClassOrder)
{
    open(cloudOf(1300000, {6, 2}));
    // Indices 0 to 1234566 hold 617,284 even and 617,283 odd numbers, hence that many points of
    // class 6 and class 2. The odd total makes the two counts differ, so swapped rows would be
    // noticed. Class 6 also comes first in the pattern, so order of appearance cannot pass for
    // class order.
    selectFirst(1234567);
    const std::string text = frame();
    EXPECT_NE(text.find("1,234,567"), std::string::npos) << text;
    const std::size_t ground = text.find("2  Ground"), building = text.find("6  Building");
    ASSERT_NE(ground, std::string::npos) << text;
    ASSERT_NE(building, std::string::npos) << text;
    EXPECT_LT(ground, building) << "class 2 first";
    EXPECT_NE(text.find("617,283"), std::string::npos) << "ground points: " << text;
    EXPECT_NE(text.find("617,284"), std::string::npos) << "building points: " << text;
    EXPECT_TRUE(items->has("##tclr"));

    // Clear empties the selection and the card goes.
    items->click("##tclr", [&] {
        begin();
        app->drawingPanels.drawPropertiesOverview();
        ImGui::End();
    });
    EXPECT_EQ(app->shared.selectedPointCount, 0);
    EXPECT_EQ(frame().find("Ground"), std::string::npos);
}

TEST_F(PropertiesOverview, TheCloudCardShowsBothCountsOfACloudInMemoryInPart)
{
    open(cloudOf(1200, {2}, 8000));
    // Only the entry's x offset is set; the expected row shows all three axes with three decimals.
    app->cloudList.clouds[0].position[0] = 1.5;
    const std::string text = frame();
    EXPECT_NE(text.find("1,200 of 8,000"), std::string::npos) << text;
    EXPECT_NE(text.find("1.500   0.000   0.000 m"), std::string::npos) << "moved by: " << text;
    EXPECT_EQ(text.find("Selected points"), std::string::npos) << "nothing is selected";
    EXPECT_TRUE(items->has("Frame it"));
    EXPECT_TRUE(items->has("Hide the others"));
    EXPECT_TRUE(items->has("Transform..."));
}

// The Project card's units: the foot of a project in feet, "metres" for a metric or unstated one as always.
TEST_F(PropertiesOverview, TheProjectCardNamesTheProjectsUnit)
{
    struct Case {
        const char* system;  // "": none stated
        const char* units;
    } cases[] = {{"", "metres"}, {"EPSG:32633", "metres"}, {"EPSG:2903", "US survey feet"}};
    // The list is emptied in each round because open() selects index 0, which would otherwise
    // still be the previous case's cloud.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        while (!app->cloudList.clouds.empty()) app->cloudList.removeCloud(0);
        auto cloud = cloudOf(100, {2});
        std::string why;
        if (*c.system) {
            ASSERT_TRUE(coordinateSystemFromText(c.system, cloud->coordinateSystem, why)) << why;
        }
        open(cloud);
        const std::string text = frame();
        const std::size_t units = text.find("Units");
        ASSERT_NE(units, std::string::npos) << text;
        // Steps over the five letters of "Units" and then any spaces or line breaks, so the value
        // may stand on the same line or the next.
        const std::size_t value = text.find_first_not_of(" \n", units + 5);
        // One character more than the name is compared and must be the line's end: for "US survey
        // feet" that is 14 + 1, so a longer unit name starting alike would fail.
        EXPECT_EQ(text.substr(value, std::strlen(c.units) + 1), std::string(c.units) + "\n") << text;
    }
}

TEST_F(PropertiesOverview, PickingAColourModeLeavesOnlyThatOneOn)
{
    open(cloudOf(50, {2, 6}));
    DrawingPanels& p = app->drawingPanels;
    struct Step {
        int mode;
        bool intensity, byClass;
    } steps[] = {{3, false, true}, {1, true, false}, {2, false, false}, {3, false, true}, {0, false, false}};
    // The steps build on each other: going from 3 to 1 shows that intensity switches class
    // colouring off, and ending on 0 shows that it goes off again. Modes 0 and 2 leave both flags
    // down, so only cloudColourMode() tells them apart.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        p.setCloudColourMode(0, s.mode);
        EXPECT_EQ(p.cloudColourMode(0), s.mode);
        EXPECT_EQ(app->view.cloudDisplay.intensityRamp, s.intensity);
        EXPECT_EQ(app->view.colourByClass, s.byClass);
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// A LAS whose GeoTIFF keys name a metre system by EPSG code and give US survey feet in their unit keys: the
// keys' unit is the coordinates' (as GDAL reads them), the card and the project say so, and the user hears that
// the keys override the code's unit.
TEST_F(PropertiesOverview, TheKeysUnitOverridesTheEpsgSystemsOwn)
{
    test::octfiles::TestLas las;
    las.points.resize(3);
    // The closing bar is GeoTIFF's string terminator and counts towards the length given in the
    // key directory.
    const std::string citation = "NAD83 / Mississippi West_Feet|";
    // The first four numbers are the directory's header, whose last one, 5, must match the number
    // of four-number entries after it. An entry with location 0 carries its value inline; the
    // citation's entry instead points into record 34737, with its length and offset 0. The
    // horizontal and the vertical unit key both hold 9003, the US survey foot.
    las.projectionRecords = {
        {34735, shorts({1, 1, 0, 5, 1024, 0, 1, 1, 3072, 0, 1, 26995, 3073, 34737, std::uint16_t(citation.size()), 0,
                        3076, 0, 1, 9003, 4099, 0, 1, 9003})},
        {34737, std::vector<std::uint8_t>(citation.begin(), citation.end())}};
    test::octfiles::writeTestLas(dir / "feet.las", las);
    Loader loader;
    LoadRequest request;
    request.path = utf8Of(dir / "feet.las");
    loader.run(request, {});
    ASSERT_NE(loader.result, nullptr) << loader.text();
    EXPECT_NE(loader.text().find("feet.las: its GeoTIFF linear unit key gives US survey foot in place of the metre "
                                 "of EPSG 26995"),
              std::string::npos)
        << loader.text();
    open(loader.result);
    const std::string text = frame();
    // The citation ends in "West_Feet", so this value shows that the name comes from the EPSG code
    // and not from the citation text.
    EXPECT_EQ(rowValue(text, "Coordinate system"), "NAD83 / Mississippi West") << text;
    EXPECT_EQ(rowValue(text, "EPSG code"), "EPSG 26995") << text;
    EXPECT_EQ(rowValue(text, "Horizontal unit"), "US survey foot") << text;
    EXPECT_EQ(rowValue(text, "Vertical unit"), "US survey foot") << "no vertical system is named: " << text;
    EXPECT_EQ(rowValue(text, "Units"), "US survey feet") << text;
    // Checks the shared unit itself, beyond the text on the cards.
    EXPECT_EQ(app->shared.lengthUnit.load(), LengthUnit::usSurveyFoot);
}

}  // namespace
}  // namespace zelt
