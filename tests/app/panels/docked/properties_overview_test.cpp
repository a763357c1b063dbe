// The Properties overview's cards drawn headless from an App without a window: the selected points counted by
// class, the current cloud's rows, and its colour modes.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/panels/docked/drawing_panels.h"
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

// The classes repeat the pattern over the n points, so the pattern must not be empty. A filePoints
// of 0 means the whole file is in memory; a larger number makes a cloud loaded in part.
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
    // The newline before the label ties the match to the start of a line, so a label inside
    // another row's text does not count. For "\nUnits metres\n" the match is at 0 and the value
    // starts at 0 + 5 + 2 = 7, past the newline and the space.
    const std::size_t at = text.find("\n" + label + " ");
    if (at == std::string::npos) return "(no row " + label + ")";
    const std::size_t value = at + label.size() + 2;
    return text.substr(value, text.find('\n', value) - value);
}

// Low byte first, whatever the machine's own order, as the test file's records need it: 1024
// (0x0400) becomes 0x00, 0x04.
std::vector<std::uint8_t> shorts(std::initializer_list<std::uint16_t> values)
{
    std::vector<std::uint8_t> b;
    for (const std::uint16_t v : values) b.push_back(std::uint8_t(v & 0xFF)), b.push_back(std::uint8_t(v >> 8));
    return b;
}

// Draws the overview of a real App inside a headless ImGui context. A test opens a made-up cloud,
// may mark points as selected, then reads the card's text through frame() or presses an item
// through items.
struct PropertiesOverview : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<test::ImGuiItems> items;
    // The settings directory is redirected before the App is built, so that whatever its
    // construction looks up there finds the temporary one. The ImGui context also exists by then.
    void SetUp() override
    {
        platform::overrideSettingsDir(dir.path());
        ctx = test::createHeadlessImGui();
        items = std::make_unique<test::ImGuiItems>(ctx);
        app = std::make_unique<App>();
    }
    // The App and the item recorder go before the context they were used with, and the settings
    // directory is restored last.
    void TearDown() override
    {
        app.reset();
        items.reset();
        ImGui::DestroyContext(ctx);
        platform::overrideSettingsDir({});
    }
    // Selects index 0, so a test that opens several clouds in turn has to remove the earlier ones
    // first.
    void open(std::shared_ptr<LoadedOctree> cloud)
    {
        app->cloudList.addLoadedCloud(std::move(cloud), utf8Of(dir / "site.las"));
        app->cloudList.selectCloud(0);
    }
    // Writes the selection state directly: one mask byte per point, the count and a new
    // generation, all under the selection's mutex. A current cloud is needed, and n must not
    // exceed its point count because fill_n checks no bound.
    void selectFirst(std::size_t n)
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(app->cloudList.current->points.size(), 0);
        std::fill_n(app->shared.pointSelectionMask.begin(), n, std::uint8_t(1));
        app->shared.selectedPointCount = std::int32_t(n);
        ++app->shared.selectionGeneration;
    }
    // Leaves the window open, so the caller ends it. The fixed place and size keep the layout
    // equal between the frames that read text and those that click.
    static void begin()
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 880));
        ImGui::Begin("Properties");
    }
    // One frame of the overview in a window; the texts it drew, one per line.
    std::string frame()
    {
        // Declared outside the lambda to outlive the frame. The log buffer is copied into it
        // before LogFinish, which empties that buffer.
        std::string text;
        items->frame([&] {
            begin();
            ImGui::LogToBuffer();
            app->drawingPanels.drawPropertiesOverview();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }
};

TEST_F(PropertiesOverview, SelectedPointsAreCountedByClassInClassOrder)
{
    // The pattern starts with class 6, so listing classes in the order they are met would put
    // Building first and fail the order check below.
    open(cloudOf(1300000, {6, 2}));
    // An odd count splits unevenly over the two alternating classes: the even indices, class 6,
    // get 617,284 points and the odd ones, class 2, get 617,283.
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
        // The same window and cards as in frame(), drawn without the text log, since here the item
        // is pressed and nothing is read.
        begin();
        app->drawingPanels.drawPropertiesOverview();
        ImGui::End();
    });
    EXPECT_EQ(app->shared.selectedPointCount, 0);
    EXPECT_EQ(frame().find("Ground"), std::string::npos);
}

TEST_F(PropertiesOverview, TheCloudCardShowsBothCountsOfACloudInMemoryInPart)
{
    // 1,200 points in memory with 8,000 stated for the file, which makes the card show "1,200 of
    // 8,000".
    open(cloudOf(1200, {2}, 8000));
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
    for (const Case& c : cases) {
        // The cases share one App, so the previous cloud is taken out before the next is opened at
        // index 0.
        SCOPED_TRACE(c.system);
        while (!app->cloudList.clouds.empty()) app->cloudList.removeCloud(0);
        auto cloud = cloudOf(100, {2});
        std::string why;
        // An empty system skips the parsing and leaves the cloud's coordinate system as it was
        // constructed.
        if (*c.system) {
            ASSERT_TRUE(coordinateSystemFromText(c.system, cloud->coordinateSystem, why)) << why;
        }
        open(cloud);
        const std::string text = frame();
        const std::size_t units = text.find("Units");
        ASSERT_NE(units, std::string::npos) << text;
        // Skips the 5 letters of "Units" and the padding after them. The comparison takes one
        // character more than the expected name, so the line has to end there: "metres" is
        // compared over 7 characters with its newline.
        const std::size_t value = text.find_first_not_of(" \n", units + 5);
        EXPECT_EQ(text.substr(value, std::strlen(c.units) + 1), std::string(c.units) + "\n") << text;
    }
}

TEST_F(PropertiesOverview, PickingAColourModeLeavesOnlyThatOneOn)
{
    open(cloudOf(50, {2, 6}));
    DrawingPanels& p = app->drawingPanels;
    // Modes 2 and 0 leave both flags off, so the mode read back is what tells them apart. Mode 3
    // comes up twice, entered from the initial state and from mode 2.
    struct Step {
        int mode;
        bool intensity, byClass;
    } steps[] = {{3, false, true}, {1, true, false}, {2, false, false}, {3, false, true}, {0, false, false}};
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

// LAS files whose GeoTIFF keys give a unit of their own: over the metre of the EPSG system they name, the keys'
// unit is the coordinates' (as GDAL reads them); for a projection the program cannot build, the unit alone. The
// card and the project say the unit, and the open's warnings and the card say what the keys did.
TEST_F(PropertiesOverview, TheKeysLinearUnitIsTheCoordinatesUnit)
{
    // The name ends in "|", the terminator of GeoTIFF text values, and the key directory below
    // refers to it by its full length, terminator included.
    const std::string citation = "NAD83 / Mississippi West_Feet|";
    const std::vector<std::uint8_t> citationBytes(citation.begin(), citation.end());
    const struct {
        const char* file;
        // Each record is its id with its raw bytes. The key directory opens with four shorts, the
        // last being the number of keys, then gives four shorts per key: 5 keys make 4 + 5 * 4 =
        // 24 shorts. A key added to a case needs that number raised too.
        std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> records;
        const char* warning;
        std::vector<std::pair<const char*, const char*>> rows;
        LengthUnit project;
    } cases[] = {
        {"feet.las",
         {{34735, shorts({1, 1, 0, 5, 1024, 0, 1, 1, 3072, 0, 1, 26995, 3073, 34737, std::uint16_t(citation.size()), 0,
                          3076, 0, 1, 9003, 4099, 0, 1, 9003})},
          {34737, citationBytes}},
         "feet.las: its GeoTIFF linear unit key gives US survey foot in place of the metre of EPSG 26995",
         {{"Coordinate system", "NAD83 / Mississippi West"}, {"EPSG code", "EPSG 26995"},
          {"Horizontal unit", "US survey foot"}, {"Vertical unit", "US survey foot"}, {"Units", "US survey feet"}},
         LengthUnit::usSurveyFoot},
        {"mercator.las",
         {{34735, shorts({1, 1, 0, 5, 1024, 0, 1, 1, 2048, 0, 1, 4326, 3072, 0, 1, 32767, 3075, 0, 1, 7, 3076, 0, 1,
                          9002})}},
         "mercator.las: its GeoTIFF keys give the projection by its parameters with the method 7, which is not read "
         "here (transverse Mercator, Lambert conic and Albers are); the cloud opens without a coordinate system, its "
         "coordinates in foot as its linear unit key says.",
         {{"Coordinate system", "could not be read"}, {"Horizontal unit", "foot"}, {"Units", "international feet"}},
         LengthUnit::foot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        while (!app->cloudList.clouds.empty()) app->cloudList.removeCloud(0);
        // Three points are enough, as the checks concern the projection records and not the
        // points.
        test::octfiles::TestLas las;
        las.points.resize(3);
        las.projectionRecords = c.records;
        test::octfiles::writeTestLas(dir / c.file, las);
        Loader loader;
        LoadRequest request;
        request.path = utf8Of(dir / c.file);
        loader.run(request, {});
        // The cloud must load even when its system cannot be built, as in the second case; a null
        // result ends the test with the loader's text.
        ASSERT_NE(loader.result, nullptr) << loader.text();
        EXPECT_NE(loader.text().find(c.warning), std::string::npos) << loader.text();
        open(loader.result);
        const std::string text = frame();
        // The whole rest of the row is compared, so "foot" does not pass for "US survey foot".
        for (const auto& [label, value] : c.rows) EXPECT_EQ(rowValue(text, label), value) << text;
        // The card is searched for the warning without its file name and the ": " after it: for
        // "feet.las" the first 8 + 2 = 10 characters are dropped.
        EXPECT_NE(text.find(std::string(c.warning).substr(std::strlen(c.file) + 2)), std::string::npos)
            << "the card says what the keys did: " << text;
        // The unit is also read from the shared state, so the project itself has to hold it and
        // not just the card's text.
        EXPECT_EQ(app->shared.lengthUnit.load(), c.project);
    }
}

}  // namespace
}  // namespace zelt
