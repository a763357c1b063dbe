#include <gtest/gtest.h>

#include <algorithm>

#include "cad/dxf_writer.h"
#include "core/json_value.h"
#include "exchange_tools.h"
#include "model/section_profile_sheet.h"

namespace zelt {
namespace {

SectionProfile oneRun(const std::string& layer, std::array<std::uint8_t, 4> rgba = {200, 0, 0, 255})
{
    return {"Surface 1", layer, rgba, {{{0, 101.2}, {12.5, 102.5}, {25, 103.7}}}};
}

std::vector<double> gridXs(const DxfExportData& d, bool vertical)
{
    std::vector<double> out;
    for (const LineRecord& l : d.lines)
        if (std::string(l.layer) == "GRID" && (l.a.x == l.b.x) == vertical) out.push_back(vertical ? l.a.x : l.a.y);
    return out;
}

std::vector<std::string> texts(const DxfExportData& d)
{
    std::vector<std::string> out;
    for (const DxfText& t : d.texts) out.push_back(t.text);
    return out;
}

TEST(ProfileSheet, DefaultSheetOfOneRun)
{
    DxfExportData d;
    ProfileSheetSettings settings;
    settings.title = "North yard - profile";
    std::string error;
    ASSERT_TRUE(drawSectionProfile({oneRun("ROAD")}, settings, d, &error)) << error;
    // Datum 100 (one step below 101.2), top 105, so the sheet is 5 high.
    EXPECT_EQ(gridXs(d, true), (std::vector<double>{0, 10, 20, 25}));
    EXPECT_EQ(gridXs(d, false), (std::vector<double>{0, 1, 2, 3, 4, 5, 0}));  // the last one is the base line
    for (const LineRecord& l : d.lines) {
        if (l.a.x == l.b.x) {
            EXPECT_EQ(l.b.y, 5);
        }
    }
    const std::vector<std::string> t = texts(d);
    EXPECT_EQ(t, (std::vector<std::string>{"0", "10", "20", "100.00", "101.00", "102.00", "103.00", "104.00", "105.00",
                                           "DATUM 100.00", "STA 0.00", "North yard - profile  (length 25.0 m)"}));
    ASSERT_EQ(d.polylines.size(), 1u);
    EXPECT_EQ(d.polylines[0].layer, "ROAD_PROF");
    EXPECT_NEAR(d.polylines[0].points[2].y, 3.7, 1e-9);
    EXPECT_EQ(d.texts.back().layer, "TITLE");
    EXPECT_EQ(d.texts.back().position.y, 5 + 2 * 0.5);
}

TEST(ProfileSheet, SettingsTable)
{
    struct Case {
        const char* what;
        ProfileSheetSettings settings;
        double sheetHeight;
        std::size_t verticalLines;
        std::string titleEnd;
    };
    ProfileSheetSettings exaggerated;
    exaggerated.verticalExaggeration = 5;
    ProfileSheetSettings fixedDatum;
    fixedDatum.autoDatum = false;
    fixedDatum.sheetDatum = 102;
    ProfileSheetSettings zeroStep;
    zeroStep.stationStep = 0;
    ProfileSheetSettings inFeet = exaggerated;
    inFeet.lengths = {LengthUnit::usSurveyFoot};
    const Case cases[] = {
        {"a project in feet", inFeet, 25, 4, "(length 25.0 ft, V.E. x5.0)"},
        {"exaggeration 5", exaggerated, 25, 4, "(length 25.0 m, V.E. x5.0)"},
        {"datum above the lowest point", fixedDatum, 3, 4, "(length 25.0 m)"},
        {"station step 0 is 0.01", zeroStep, 5, 2501, "(length 25.0 m)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DxfExportData d;
        ASSERT_TRUE(drawSectionProfile({oneRun("ROAD")}, c.settings, d));
        const std::vector<double> v = gridXs(d, true);
        EXPECT_NEAR(v.size(), c.verticalLines, 1);
        EXPECT_NEAR(d.lines.front().b.y, c.sheetHeight, 1e-9);
        for (const DxfText& t : d.texts) EXPECT_EQ(t.height, 0.5);
        const std::string title = d.texts.back().text;
        EXPECT_EQ(title.substr(title.size() - c.titleEnd.size()), c.titleEnd);
    }
    DxfExportData d;
    ASSERT_TRUE(drawSectionProfile({oneRun("ROAD")}, fixedDatum, d));
    EXPECT_LT(d.polylines[0].points[0].y, 0);  // below the datum: under the sheet's base
    EXPECT_EQ(texts(d)[3], "102.00");  // the horizontal grid starts at the datum

    std::string error;
    ASSERT_TRUE(drawSectionProfile({SectionProfile{"s", "0", {}, {{{3, 4}}}}}, {}, d, &error));
    EXPECT_TRUE(d.polylines.empty());  // a run of one point draws nothing
    EXPECT_FALSE(drawSectionProfile({SectionProfile{}}, {}, d, &error));
    EXPECT_EQ(error, "the section does not cross any selected surface");
    EXPECT_TRUE(d.lines.empty() && d.texts.empty());
}

TEST(ProfileSheet, TwoSurfacesOnOneLayerShareItAndTheDxfPassesEzdxf)
{
    DxfExportData d;
    SectionProfile second = oneRun("ROAD", {0, 0, 255, 255});
    second.runs.push_back({{30, 101}});  // a single point draws nothing
    ProfileSheetSettings settings;
    ASSERT_TRUE(drawSectionProfile({oneRun("ROAD"), second, oneRun("")}, settings, d));
    ASSERT_EQ(d.layers.size(), 2u);
    EXPECT_STREQ(d.layers[0].name, "ROAD_PROF");
    EXPECT_EQ(d.layers[0].r, 200);
    EXPECT_STREQ(d.layers[1].name, "0_PROF");
    EXPECT_EQ(d.polylines.size(), 3u);

    ZELT_REQUIRE_PYTHON("ezdxf");
    test::TempDir dir;
    const std::string path = (dir / "profile.dxf").string();
    std::string error;
    ASSERT_TRUE(writeDxf(path, d, &error)) << error;
    std::string out;
    ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("check_profile_dxf.py").string(), path}, out)) << out;
    JsonValue result;
    ASSERT_TRUE(JsonValue::parse(out.substr(out.find('{')), result)) << out;
    EXPECT_EQ(result.get("errors").number(-1), 0) << out;
    const JsonValue& counts = result.get("counts");
    EXPECT_EQ(counts.get("ROAD_PROF/POLYLINE").number(0) + counts.get("ROAD_PROF/LWPOLYLINE").number(0), 2) << out;
    EXPECT_EQ(counts.get("0_PROF/POLYLINE").number(0) + counts.get("0_PROF/LWPOLYLINE").number(0), 1) << out;
    EXPECT_EQ(counts.get("GRID/LINE").number(0), double(gridXs(d, true).size() + gridXs(d, false).size())) << out;
    EXPECT_EQ(counts.get("GRID/TEXT").number(0), double(d.texts.size() - 1)) << out;
    EXPECT_EQ(counts.get("TITLE/TEXT").number(0), 1) << out;
}

}  // namespace
}  // namespace zelt
