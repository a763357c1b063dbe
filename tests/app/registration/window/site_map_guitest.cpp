// The Registration window's site map in the real window: after a Register and solve of a small generated house
// the map draws every open cloud's station and one link for each pair the saved report calls accepted, and names
// its worst link with the colour of that pair's residual on the residual ramp.
#include "app/registration/house_window.h"
#include "app/registration/report_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace zelt {
namespace {

namespace fs = std::filesystem;
using test::Rect;

struct SiteMapGui : test::HouseWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(openHouse(test::HouseOptions{}));
    }
};

TEST_F(SiteMapGui, AfterARunTheMapDrawsEveryStationAndAcceptedPairAndColoursTheWorstLinkByItsResidual)
{
    const std::size_t from = app.stderrText().size();
    ASSERT_TRUE(openOptions()) << ui.last;
    ASSERT_TRUE(test::pressInRegisterOptions(ui, "Register and solve (2 passes)##regauto")) << ui.last;
    ASSERT_TRUE(app.waitForText("[reg] batch registration ended after pass ", from)) << app.stderrText();
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    const fs::path report = dir / "run.csv";
    ASSERT_TRUE(test::pressInRegisterOptions(ui, "Save report...##regreport")) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, report.string(), "Save##fd_ok"));
    ASSERT_TRUE(ui.waitFor("Registration report written: " + report.string())) << ui.last;
    // The file dialog may have taken the options' place.
    if (ui.shownWithinFrames("Close##regopts", 30)) {
        ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    }
    EXPECT_TRUE(fs::exists(dir / "run.svg"));

    std::vector<test::ReportPairRow> accepted = test::reportPairs(report);
    std::erase_if(accepted, [](const test::ReportPairRow& p) { return !p.accepted; });
    ASSERT_FALSE(accepted.empty());
    Rect header, counts;
    ASSERT_TRUE(ui.scrollIntoView("Site map", header)) << ui.last;
    ASSERT_TRUE(ui.click("Site map")) << ui.last;
    // The card opens at the window's foot: its lines turn into sight with the wheel over the header.
    const std::string expected =
        "Site map: " + std::to_string(files.size()) + " stations, " + std::to_string(accepted.size()) + " links drawn";
    if (!ui.scrollIntoView(expected, counts, header.x + header.w / 2, header.y + header.h / 2)) {
        FAIL() << "the map says \"" << statusHolding("Site map: ") << "\", not " << expected;
    }
    std::printf("%s\n", expected.c_str());

    const test::ReportPairRow* largest = &accepted.front();
    for (const test::ReportPairRow& p : accepted)
        if (p.residual > largest->residual) largest = &p;
    // The item's whole text, as the status line's is read.
    const std::string worstLine = statusHolding("Worst link: ");
    std::printf("%s\n", worstLine.c_str());
    // The default Full colour at of the Residuals card, 0.1 m, is the ramp's red.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(worstLine, m, std::regex(R"(Worst link: (\S+) - (\S+), ([0-9.]+) m, colour (#[0-9a-f]{6}))")))
        << worstLine;
    EXPECT_TRUE(test::rampColourOfReported(m[4].str(), largest->residual, 0.1))
        << m[4] << " for the worst link at " << largest->residual << " m";
    EXPECT_NEAR(std::stod(m[3].str()), largest->residual, 1e-4);
    EXPECT_TRUE((m[1] == largest->a && m[2] == largest->b)) << largest->a << " - " << largest->b;
    test::screenshot("registration_site_map.png");
    fs::copy_file(dir / "run.svg", test::outputFile("registration_site_map.svg"), fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace zelt
