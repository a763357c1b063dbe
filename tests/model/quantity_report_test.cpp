#include <gtest/gtest.h>

#include <filesystem>

#include "core/json_value.h"
#include "exchange_tools.h"
#include "model/quantity_report.h"
#include "support/test_files.h"

namespace zelt {
namespace {

QuantityReport fullReport()
{
    QuantityReport r;
    r.project = "North yard";
    r.site = "Gate 3";
    r.jobNumber = "J-58";
    r.date = "2026-12-28 15:30";
    r.projectFile = "/jobs/north.zelta";
    r.notes = "first line\nsecond line";
    QuantityVolumeRow v{"Surface 1", "Datum plane Z=12.000", {}};
    v.volume.cut = 1.5;
    v.volume.fill = 200;
    v.volume.net = 198.5;
    v.volume.areaSampled = 100;
    v.volume.spacing = 0.548;
    v.volume.samples = 500;
    v.volume.cut2x = 1.25;
    v.volume.fill2x = 199.75;
    v.volume.multiValued = true;
    v.volume.note = "spacing clamped to 0.548 m to stay within the sample budget";
    r.volumes.push_back(v);
    r.surfaces.push_back({"Surface, main", "GROUND", 4, 12, 100, 101.25, 10, 12.5});
    r.faces.push_back({"Face 1", "ROOF \"A\"", 3, 6});
    r.layers.push_back({"KERB", 3, 42.125, 1, 12.5});
    r.points.push_back({"P1", "TREE", "0", 512345.678, 6123456.789, 101.5});
    QuantityObjectRow same{"Manhole", "MH", "DRAIN", "", 2, 10, 20, 1, 45, 1, 1, 1, 3.25, {{"depth", "1,5 m"}}};
    QuantityObjectRow scaled{"Lid", "LID", "DRAIN", "Manhole", 1, 10, 20, 2, 0, 1, 2, 1, 0, {}};
    r.objects = {same, scaled};
    return r;
}

TEST(QuantityReport, TextAgainstGolden)
{
    const std::string golden = test::readFile(test::exchangeData("quantity_report.golden.txt"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(quantityReportText(fullReport()), golden);
}

TEST(QuantityReport, EmptyReportIsTitleHeaderAndMethod)
{
    QuantityReport r;
    r.project = "P";
    const std::string t = quantityReportText(r);
    const std::string rule(80, '-');
    EXPECT_EQ(t.substr(0, t.find("Method:")), rule + "\n                     QUANTITY REPORT -- ZELTA\n" + rule +
                                                  "\n  Project      P\n\n" + rule + "\n");
    EXPECT_EQ(t.substr(t.size() - 15), "hidden layers.\n");
}

TEST(QuantityReport, CsvRowsReadBackWithSixColumns)
{
    ZELT_REQUIRE_PYTHON("csv");
    test::TempDir dir;
    const std::string path = (dir / "q.csv").string();
    std::string error;
    ASSERT_TRUE(writeQuantitiesCsv(path, fullReport(), &error)) << error;
    std::string out;
    ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("read_csv.py").string(), path}, out)) << out;
    JsonValue rows;
    ASSERT_TRUE(JsonValue::parse(out, rows)) << out;
    auto cell = [&rows](std::uint64_t r, std::uint64_t c) { return rows.at(r).at(c).asString(); };
    for (std::uint64_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows.at(r).size(), 6u) << r;
    EXPECT_EQ(cell(0, 0) + "," + cell(0, 1) + "," + cell(0, 2) + "," + cell(0, 3) + "," + cell(0, 4) + "," + cell(0, 5),
              "section,name,layer,metric,value,unit");
    std::vector<std::string> seen;
    for (std::uint64_t r = 1; r < rows.size(); ++r)
        seen.push_back(cell(r, 0) + "|" + cell(r, 1) + "|" + cell(r, 2) + "|" + cell(r, 3) + "|" + cell(r, 4) + "|" + cell(r, 5));
    auto has = [&seen](const std::string& row) { return std::find(seen.begin(), seen.end(), row) != seen.end(); };
    EXPECT_TRUE(has("volume|Surface 1 -> Datum plane Z=12.000||cut|1.500000|m3"));
    EXPECT_TRUE(has("volume|Surface 1 -> Datum plane Z=12.000||fill_2x_spacing|199.750000|m3"));
    EXPECT_TRUE(has("surface|Surface, main|GROUND|triangles|12.000000|"));
    EXPECT_TRUE(has("face|Face 1|ROOF \"A\"|area_true|6.000000|m2"));
    EXPECT_TRUE(has("lines||KERB|enclosed_area|12.500000|m2"));
    EXPECT_TRUE(has("point|P1 (TREE)|0|x|512345.678000|m"));
    EXPECT_TRUE(has("object|Manhole|DRAIN|scale|1.000000|"));
    EXPECT_TRUE(has("object|Manhole|DRAIN|definition|MH|"));
    EXPECT_TRUE(has("object|Manhole|DRAIN|depth|1,5 m|"));
    EXPECT_TRUE(has("object|Lid|DRAIN|scale_y|2.000000|"));
    EXPECT_TRUE(has("object|Lid|DRAIN|inside|Manhole|"));
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.find("|inside|") != std::string::npos; }), 1);
    const std::string raw = test::readFile(path);
    EXPECT_NE(raw.find("\"ROOF \"\"A\"\"\""), std::string::npos);
    EXPECT_NE(raw.find("\nface,Face 1,"), std::string::npos);  // nothing to quote, nothing quoted
    EXPECT_EQ(raw.find("samples"), std::string::npos);
}

// A report in feet: the unit words of its lines and its CSV's unit column say feet, each column heading keeps its
// width so the numbers stay under it, and the names and attributes the user wrote stay as they are.
TEST(QuantityReport, AReportInFeetSaysFeetInItsOwnColumns)
{
    QuantityReport feet = fullReport();
    feet.lengths = LengthText{LengthUnit::usSurveyFoot};
    const std::string metric = quantityReportText(fullReport()), text = quantityReportText(feet);
    EXPECT_NE(text.find("    CUT           1.500 ft3\n    FILL        200.000 ft3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    plan area sampled 100.00 ft2, grid spacing 0.548 ft, 500 samples\n"), std::string::npos);
    EXPECT_NE(text.find("  name                 layer           plan ft2     true ft2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  layer                 count   total length ft   closed  enclosed ft2\n"), std::string::npos);
    EXPECT_NE(text.find("      depth: 1,5 m\n"), std::string::npos) << "an attribute is the user's own text";
    std::size_t headings = 0;
    for (std::size_t a = 0, b = 0; a < metric.size() && b < text.size();) {
        const std::size_t ea = metric.find('\n', a), eb = text.find('\n', b);
        const std::string line = text.substr(b, eb - b);
        if (line.rfind("  name ", 0) == 0 || line.rfind("  layer ", 0) == 0) {
            EXPECT_EQ(eb - b, ea - a) << line;
            ++headings;
        }
        a = ea + 1, b = eb + 1;
    }
    EXPECT_EQ(headings, 5u);
    const std::string csv = quantitiesCsvText(feet);
    for (const char* row : {"volume,Surface 1 -> Datum plane Z=12.000,,cut,1.500000,ft3\n",
                            "face,Face 1,\"ROOF \"\"A\"\"\",area_true,6.000000,ft2\n", "point,P1 (TREE),0,x,512345.678000,ft\n",
                            "object,Manhole,DRAIN,depth,\"1,5 m\",\n"})
        EXPECT_NE(csv.find(row), std::string::npos) << row << csv;
    EXPECT_EQ(quantitiesCsvText(fullReport()).find(",ft"), std::string::npos);
}

TEST(QuantityReport, PathsStayInTheChosenFolderAndApart)
{
    struct Case {
        const char* chosen;
        const char* report;
        const char* csv;
    };
    const Case cases[] = {{"/j/quantities.txt", "/j/quantities.txt", "/j/quantities.csv"},
                          {"/j/site.2024/quantities", "/j/site.2024/quantities", "/j/site.2024/quantities.csv"},
                          {"/j/report.csv", "/j/report.txt", "/j/report.csv"},
                          {"/j/report.CSV", "/j/report.txt", "/j/report.CSV"},
                          {"plain", "plain", "plain.csv"}};
    for (const Case& c : cases) {
        const QuantityReportPaths p = quantityReportPaths(c.chosen);
        EXPECT_EQ(p.report, c.report) << c.chosen;
        EXPECT_EQ(p.csv, c.csv) << c.chosen;
    }
}

TEST(QuantityReport, WriteFailures)
{
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(writeQuantityReport((dir / "no/such/q.txt").string(), fullReport(), &error));
    EXPECT_EQ(error, "cannot write " + (dir / "no/such/q.txt").string());
    EXPECT_EQ(csvField("plain"), "plain");
    EXPECT_EQ(csvField("a\nb"), "\"a\nb\"");
}

}  // namespace
}  // namespace zelt
