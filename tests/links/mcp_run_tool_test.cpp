// The assistant's run-tool over a fake program with live analysis settings and job records: the list with each
// setting's value, the checks of params before anything changes, the one-at-a-time rule of the terrain tools,
// the start's answer a frame later, a start the tool refuses, and cancel.
#include "analysis/analysis_settings.h"
#include "links/mcp_run_tool.h"
#include "mcp_fake_host.h"

#include <gtest/gtest.h>

#include <set>

namespace zelt::links {
namespace {

// A host whose jobs start and end only as the test says. startRunTool returns nothing, so a
// start's outcome shows only in what the host reports afterwards: a job and "<tool> runs", or no
// job and the refusal on the status line.
struct RunToolHost : FakeHost {
    AnalysisSettings settings;
    bool cloud = true;
    // Cancelling only records the request; the job stays in `jobs` until the test removes it, as a
    // real one may run on for a while.
    std::set<std::string> jobs, cancelled;
    std::vector<std::string> started;
    std::string refusal;  // what the tool's start puts on the status line instead of starting
    // Hands out the live struct itself, so a param that is set can be read straight from
    // `settings`.
    AnalysisSettings* analysisSettings() override { return &settings; }
    bool currentCloudHasPoints() override { return cloud; }
    bool runToolJobPresent(const std::string& tool) override { return jobs.count(tool) != 0; }
    void cancelRunToolJob(const std::string& tool) override { cancelled.insert(tool); }
    void startRunTool(const std::string& tool) override
    {
        // Recorded before the refusal is looked at, so `started` counts attempts, refused ones
        // included.
        started.push_back(tool);
        if (!refusal.empty()) {
            shared().setStatus(refusal);
            return;
        }
        jobs.insert(tool);
        shared().setStatus(tool + " runs");
    }
};

TEST(McpRunTool, TheListShowsTheTerrainToolsWithTheirLiveSettings)
{
    RunToolHost host;
    McpAssistant a;
    host.settings.hcMinor = 0.3f;
    host.jobs.insert("contours");
    std::string result;
    runCall(host, a, "zelta_run_tool", "{}", result);
    ASSERT_FALSE(isError(result)) << result;
    const JsonValue list = textOf(result);
    const JsonValue& tools = list.get("tools");
    // Fatal, because the checks below index the rows; they also fix the order of the tools.
    ASSERT_EQ(tools.size(), 7u) << plainText(result);
    EXPECT_EQ(tools.at(0).get("tool").asString(), "height_grid");
    EXPECT_EQ(tools.at(1).get("tool").asString(), "contours");
    EXPECT_EQ(tools.at(2).get("tool").asString(), "water_level");
    EXPECT_EQ(tools.at(3).get("tool").asString(), "roads");
    EXPECT_EQ(tools.at(3).get("params").size(), 5u);
    EXPECT_EQ(tools.at(4).get("tool").asString(), "road_classes");
    EXPECT_EQ(tools.at(4).get("params").size(), 2u);
    EXPECT_EQ(tools.at(5).get("tool").asString(), "vegetation");
    EXPECT_EQ(tools.at(5).get("params").size(), 2u);
    EXPECT_EQ(tools.at(6).get("tool").asString(), "buildings");
    EXPECT_EQ(tools.at(6).get("params").size(), 19u);
    EXPECT_FALSE(tools.at(6).get("running").boolValue);
    // The running flag belongs to the single tool: the contours job does not mark the height grid,
    // though the two exclude each other.
    EXPECT_TRUE(tools.at(1).get("running").boolValue);
    EXPECT_FALSE(tools.at(0).get("running").boolValue);
    EXPECT_EQ(tools.at(1).get("params").size(), 9u);
    // The float nearest to 0.3 is 0.300000011920929 once widened to double, and ten significant
    // digits of that give 0.3000000119.
    EXPECT_NE(plainText(result).find("\"name\":\"minor\",\"value\":0.3000000119"), std::string::npos)
        << "a float shows its own rounding: " << plainText(result);
    EXPECT_NE(plainText(result).find("\"name\":\"selection_only\",\"value\":false"), std::string::npos);
    // The comma is part of the search, so a whole-number setting must print as 1; 1.0 or 15 would
    // not match.
    EXPECT_NE(plainText(result).find("\"name\":\"smooth\",\"value\":1,"), std::string::npos);
}

TEST(McpRunTool, TheSettingsHelpNamesTheProjectsUnit)
{
    struct Case {
        LengthUnit unit;
        const char* help;
    };
    // An unstated unit reads as metres and both kinds of foot as ft, with a 2 added for areas.
    // Only the unit's name changes: the fixed 3 in the help stays 3 in feet.
    const Case cases[] = {
        {LengthUnit::unstated, "\"help\":\"m: the area reaches this plus 3 m from a centre line\""},
        {LengthUnit::metre, "\"help\":\"m2: smaller buildings left out\""},
        {LengthUnit::foot, "\"help\":\"ft: the area reaches this plus 3 ft from a centre line\""},
        {LengthUnit::usSurveyFoot, "\"help\":\"ft2: smaller buildings left out\""},
        {LengthUnit::usSurveyFoot, "\"help\":\"ft between levels\""},
    };
    for (const Case& c : cases) {
        // A new host and assistant for each row, so no unit carries over from the row before.
        RunToolHost host;
        host.shared().lengthUnit = c.unit;
        McpAssistant a;
        std::string result;
        runCall(host, a, "zelta_run_tool", "{}", result);
        ASSERT_FALSE(isError(result)) << result;
        EXPECT_NE(plainText(result).find(c.help), std::string::npos) << c.help << "\n" << plainText(result);
    }
}

TEST(McpRunTool, ParamsAreCheckedBeforeAnythingChangesAndThenSetAsThePanelsOwn)
{
    RunToolHost host;
    McpAssistant a;
    std::string result;
    struct Case {
        const char* args;
        const char* answer;
    };
    // Two of these rows put a valid "major":2 ahead of the bad member, to show that the whole set
    // is checked before the first value is written.
    const Case refusals[] = {
        {R"({"tool":"bridges"})", "No such tool: bridges (tool = list gives them)."},
        {R"({"tool":"contours","params":{"major":2,"smoth":1}})",
         "contours has no setting \"smoth\". Its settings: minor, major, start_z, smooth, smooth_ratio, min_length, "
         "thin, max_edge, use_boundary."},
        {R"({"tool":"contours","params":{"major":2,"use_boundary":"yes"}})",
         "Setting \"use_boundary\" needs a number or true / false."},
        {R"({"tool":"contours","cancel":true})", "contours is not running."},
    };
    for (const Case& c : refusals) {
        runCall(host, a, "zelta_run_tool", c.args, result);
        EXPECT_TRUE(isError(result)) << c.args;
        EXPECT_EQ(plainText(result), c.answer) << c.args;
    }
    // 5 is the value the settings start with; a write made during checking would have left 2.
    EXPECT_EQ(host.settings.hcMajor, 5.0f) << "valid members before a bad one change nothing";
    host.cloud = false;
    runCall(host, a, "zelta_run_tool", R"({"tool":"height_grid"})", result);
    EXPECT_EQ(plainText(result), "height_grid: no point cloud is loaded.");
    host.cloud = true;

    const int frame = runCall(host, a, "zelta_run_tool",
                              R"({"tool":"contours","params":{"smooth":2.6,"minor":0.25,"use_boundary":0}})", result);
    ASSERT_FALSE(isError(result)) << plainText(result);
    EXPECT_EQ(frame, 3) << "the start, one drawn frame, the answer";
    // Whole-number settings round to the nearest: 2.6 gives 3, where cutting off would give 2.
    EXPECT_EQ(host.settings.hcSmooth, 3);
    EXPECT_EQ(host.settings.hcMinor, 0.25f);
    // A number is accepted for a yes/no setting, and 0 means false.
    EXPECT_FALSE(host.settings.hcUseBoundary);
    const JsonValue answer = textOf(result);
    EXPECT_TRUE(answer.get("started").boolValue);
    EXPECT_EQ(answer.get("status").asString(), "contours runs");
    // The list covers the host's whole life, so this also shows that the refused calls above, and
    // the one without a cloud, started nothing.
    EXPECT_EQ(host.started, std::vector<std::string>{"contours"});
}

TEST(McpRunTool, TheTerrainToolsRunOneAtATimeARefusedStartIsAnErrorAndCancelAsksToStop)
{
    RunToolHost host;
    McpAssistant a;
    std::string result;
    host.jobs.insert("height_grid");
    runCall(host, a, "zelta_run_tool", R"({"tool":"contours"})", result);
    // Another terrain tool's job blocks the start with the group's message; the tool's own job,
    // next, gets a message that offers cancel as well.
    EXPECT_EQ(plainText(result), "The height grid, contours and water level run one at a time; call zelta_wait first.");
    runCall(host, a, "zelta_run_tool", R"({"tool":"height_grid"})", result);
    EXPECT_EQ(plainText(result), "height_grid is running already; call zelta_wait, or cancel it.");
    // Cancel is handled ahead of the params, so the unknown "bogus" is not complained about, and 1
    // serves as true.
    runCall(host, a, "zelta_run_tool", R"({"tool":"height_grid","cancel":1,"params":{"bogus":1}})", result);
    EXPECT_FALSE(isError(result));
    EXPECT_EQ(plainText(result), "height_grid: asked to stop. Call zelta_wait.");
    EXPECT_EQ(host.cancelled, std::set<std::string>{"height_grid"});

    // The cancel above left the height grid's job in place, and it would block the contours again.
    host.jobs.clear();
    host.refusal = "Contours: the selected cloud is not on the HEIGHT layer -- select the height grid.";
    runCall(host, a, "zelta_run_tool", R"({"tool":"contours","params":{"minor":2}})", result);
    EXPECT_TRUE(isError(result));
    EXPECT_EQ(plainText(result), "contours did not start: " + host.refusal);
    // The params are written before the start is tried and are not rolled back, unlike a failed
    // check, which writes nothing.
    EXPECT_EQ(host.settings.hcMinor, 2.0f) << "a refused start keeps the settings the params set";
}

TEST(McpRunTool, TheBuildingsRowSetsItsSettingsAndRefusesUnknownOnes)
{
    RunToolHost host;
    McpAssistant a;
    std::string result;
    // The 19 names in the tool's own order, matching the count of params in the list.
    const std::string names =
        "cell, fill_gap, min_width, min_area, min_court, simplify, square, snap_deg, min_edge, snap_dev, ground_band, "
        "roof_split, roof_lines, roof_cell, plane_tol, min_face, step_height, models_3d, max_faces";
    // The unknown name stands alone, then behind a valid one; the second form would leave cell at
    // 0.5 if values were written while being checked.
    for (const char* args : {R"({"tool":"buildings","params":{"cel":1}})", R"({"tool":"buildings","params":{"cell":0.5,"cel":1}})"}) {
        runCall(host, a, "zelta_run_tool", args, result);
        EXPECT_EQ(plainText(result), "buildings has no setting \"cel\". Its settings: " + names + ".") << args;
    }
    EXPECT_EQ(host.settings.bldCell, 0.25f) << "nothing changes";
    runCall(host, a, "zelta_run_tool", R"({"tool":"buildings","params":{"square":"yes"}})", result);
    EXPECT_EQ(plainText(result), "Setting \"square\" needs a number or true / false.");

    // Set to false first, so that true afterwards can only come from the call.
    host.settings.bldSquare = false;
    runCall(host, a, "zelta_run_tool", R"({"tool":"buildings","params":{"cell":0.5,"square":true,"max_faces":1234.6}})", result);
    ASSERT_FALSE(isError(result)) << plainText(result);
    EXPECT_EQ(host.settings.bldCell, 0.5f);
    EXPECT_TRUE(host.settings.bldSquare);
    // 1234.6 rounds up to 1235.
    EXPECT_EQ(host.settings.bld3DMax, 1235);
    EXPECT_EQ(host.started, std::vector<std::string>{"buildings"});
    // Accepted because the start above added the job; a tool that is not running refuses cancel.
    runCall(host, a, "zelta_run_tool", R"({"tool":"buildings","cancel":true})", result);
    EXPECT_EQ(host.cancelled, std::set<std::string>{"buildings"});
}

}  // namespace
}  // namespace zelt::links
