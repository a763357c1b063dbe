// What the Registration window says of a run beyond its State cells, in the real window. While a Register and
// solve on a small outdoor job is held before its first solve (a test's hold of the stage), a State cell's hover
// says the cloud may still move and Save report's line says the report was saved mid-run; at the end neither does,
// and both reports have the same columns; a cancel while it is held ends it.
// A group no pair ties to the fixed cloud is solved by Register and solve at its own hub: its clouds' hovers and
// the final note say so, with the cluster the Cluster cell shows.
#include "app/registration/house_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelt {
namespace {

using test::HouseOptions;
using test::HouseWindowTest;
using test::hoverTexts;
using test::Rect;
namespace fs = std::filesystem;

const char* const kStillGoing = "The run is still going (";

// The report's columns: each section's header line, and for every line below it whether it has as many fields.
std::vector<std::string> reportColumns(const fs::path& csv)
{
    std::ifstream in(csv);
    std::vector<std::string> out;
    std::size_t headerFields = 0;
    bool header = false;
    for (std::string line; std::getline(in, line);) {
        std::size_t fields = 1;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) ++fields;
        }
        if (!line.empty() && line[0] == '[') {
            out.push_back(line);
            header = line != "[solve]";
            headerFields = 0;
        } else if (header) {
            out.push_back(line);
            headerFields = fields;
            header = false;
        } else if (fields != headerFields && headerFields > 1) {
            out.push_back("a line of " + std::to_string(fields) + " fields: " + line);
        }
    }
    return out;
}

struct RunStillGoingGui : HouseWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        HouseOptions outdoor;
        outdoor.outside = true;
        extraEnv.push_back(test::kStageHoldAllowed);
        ASSERT_NO_FATAL_FAILURE(openHouse(outdoor));
    }
    // Register and solve from the Register options dialog, held before its first pass's solve: its pairs are
    // fitted and listed then, and it goes on only once released (or cancelled).
    void startHeldBeforeTheSolve()
    {
        ASSERT_TRUE(test::holdStage(ui, kSolve)) << ui.last;
        ASSERT_TRUE(openOptions()) << ui.last;
        ASSERT_TRUE(test::pressInRegisterOptions(ui, "Register and solve (2 passes)##regauto")) << ui.last;
        ASSERT_TRUE(test::waitStageHeld(ui)) << ui.last;
    }
    static constexpr const char* kSolve = "the pose-graph solve";
    // Save report... in the Register options dialog, into dir/NAME: the status line that says it was written. While
    // the run goes on, its next stage's note may take the status line before the window is read again: that line is
    // read from the program's log then.
    std::string saveReport(const fs::path& path, bool runGoingOn)
    {
        const std::size_t from = app.stderrText().size();
        if (!openOptions() || !test::pressInRegisterOptions(ui, "Save report...##regreport") ||
            !test::answerFileDialog(ui.pipe, path.string(), "Save##fd_ok"))
            return "not saved: " + ui.last;
        const std::string written = "Registration report written: " + path.string();
        if (!runGoingOn) return statusHolding(written);
        const std::string logPrefix = "[reg] ";
        if (!app.waitForText(logPrefix + written, from)) return "not in the log: " + app.stderrText().substr(from);
        const std::string log = app.stderrText();
        const std::size_t at = log.find(logPrefix + written, from) + logPrefix.size();
        return log.substr(at, log.find('\n', at) - at);
    }
    // A State cell of a cloud that is not the fixed one, whatever it reads.
    Rect movingCell()
    {
        for (const char* state : {"solved", "not connected", "suspect", "unregistered", "connected"})
            for (const auto& [name, cell] : stateCells(state)) return cell;
        return {};
    }
};

TEST_F(RunStillGoingGui, AReportSavedWhileTheRunGoesOnSaysSoAndOneSavedAtItsEndDoesNot)
{
    const std::size_t from = app.stderrText().size();
    ASSERT_NO_FATAL_FAILURE(startHeldBeforeTheSolve());
    const fs::path during = dir / "during.csv", after = dir / "after.csv";
    const std::string saved = saveReport(during, true);
    std::printf("saved during the run: %s\n", saved.c_str());
    EXPECT_NE(saved.find("Registration report written: " + during.string() + " -- saved while the run was still going ("),
              std::string::npos)
        << saved;
    const Rect cell = movingCell();
    ASSERT_GT(cell.w, 0) << ui.last;
    const std::vector<std::string> going = hoverTexts(ui, cell);
    ASSERT_FALSE(going.empty());
    std::printf("a State cell during the run, on hover: %s\n", going.back().c_str());
    EXPECT_NE(going.back().find(kStillGoing), std::string::npos) << going.back();

    EXPECT_TRUE(test::releaseStage(ui)) << ui.last;
    ASSERT_TRUE(app.waitForText("[reg] batch registration ended after pass ", from)) << app.stderrText();
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    for (const std::string& text : hoverTexts(ui, movingCell()))
        EXPECT_EQ(text.find(kStillGoing), std::string::npos) << "the run is over: " << text;
    EXPECT_EQ(saveReport(after, false), "Registration report written: " + after.string());
    const std::vector<std::string> columns = reportColumns(during);
    ASSERT_EQ(columns.size(), 5u) << "three sections, two with a header";
    EXPECT_EQ(columns, reportColumns(after));
}

// Cancel registration while the run is held before its solve: the held solve lets go, nothing of it is put in,
// and the run ends there.
TEST_F(RunStillGoingGui, ACancelWhileTheRunIsHeldBeforeItsSolveEndsTheRunWithNothingOfTheSolvePutIn)
{
    ASSERT_NO_FATAL_FAILURE(startHeldBeforeTheSolve());
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    ASSERT_TRUE(ui.click("Cancel registration##regbcancel")) << ui.last;
    const std::string line = statusHolding("Pose graph: the solve was cancelled");
    EXPECT_EQ(line, "Pose graph: the solve was cancelled: every cloud's pose, the pairs and the stations are as they were.");
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    EXPECT_EQ(test::releaseStage(ui) ? ui.last : "", R"({"ok":true,"released":0})") << "the cancel let the solve go";
    for (const std::string& text : hoverTexts(ui, movingCell()))
        EXPECT_EQ(text.find(kStillGoing), std::string::npos) << "the run is over: " << text;
}

// The house as the window tests open it, every station of it solved by a first run, with copies of two of its scans that see each other opened 300 m off: they pair with each other only.
struct OwnHubGui : HouseWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(writeHouse(HouseOptions::everyStationSolved()));
        for (const std::string& f : files) houseScans.push_back(fs::path(f).filename().string());
        for (const char* scan : {"scan_000_room_1_1.las", "scan_002_door_1-2.las"}) {
            const fs::path copy = job / (std::string("far_") + (scan + 9));
            fs::copy_file(job / scan, copy);
            CloudSlot slot;
            slot.sourcePath = copy.string();
            slot.layer = 0;
            slot.locked = false;
            PoseMatrix off = kIdentityPose;
            off[12] = 300;
            ASSERT_TRUE(slot.setPoseMatrix(off));
            files.push_back(copy.string());
            states.push_back(cloudStateLine(slot, StateLineInputs{}));
            farCopies.push_back(copy.filename().string());
        }
        ASSERT_NO_FATAL_FAILURE(openWritten());
    }
    std::vector<std::string> houseScans, farCopies;
};

TEST_F(OwnHubGui, AGroupNoPairTiesToTheFixedCloudSaysOnHoverAndInTheFinalNoteThatItIsSolvedAtItsOwnHub)
{
    const std::size_t from = app.stderrText().size();
    ASSERT_TRUE(openOptions()) << ui.last;
    ASSERT_TRUE(test::pressInRegisterOptions(ui, "Register and solve (2 passes)##regauto")) << ui.last;
    ASSERT_TRUE(app.waitForText("[reg] batch registration ended after pass ", from)) << app.stderrText();
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    const std::string line = statusHolding(") is solved at its own hub: no pair ties it to the fixed cloud");
    std::printf("status: %s\n", line.c_str());
    // The group the fixed cloud is not in: its clouds that read solved say on hover where they were solved, with
    // the cluster their Cluster cell shows; the note names the group with that cluster.
    const std::map<std::string, Rect> fixed = stateCells("fixed"), solved = stateCells("solved");
    ASSERT_EQ(fixed.size(), 1u) << countLine();
    const bool houseFixed =
        std::find(houseScans.begin(), houseScans.end(), fixed.begin()->first) != houseScans.end();
    const std::vector<std::string>& group = houseFixed ? farCopies : houseScans;
    std::string cluster, names;
    for (const std::string& name : group) {
        names += (names.empty() ? "" : ", ") + name;
        if (!solved.count(name)) continue;
        const Rect cell = solved.at(name);
        std::string shownCluster;
        for (int n = 0; n < 10 && shownCluster.empty(); ++n)
            for (const Rect& number : ui.rows(std::to_string(n)))
                if (number.x > cell.x && std::abs(number.y - cell.y) < cell.h) shownCluster = std::to_string(n);
        ASSERT_FALSE(shownCluster.empty()) << "no Cluster cell on " << name << "'s row";
        EXPECT_TRUE(cluster.empty() || cluster == shownCluster) << name << " is in another cluster";
        cluster = shownCluster;
        const std::vector<std::string> shown = hoverTexts(ui, cell);
        ASSERT_EQ(shown.size(), 1u) << name << ": " << countLine();
        std::printf("%s: solved, cluster %s, on hover \"%s\"\n", name.c_str(), cluster.c_str(), shown[0].c_str());
        EXPECT_EQ(shown[0], "solved at its own hub (cluster " + cluster + "): not tied to the fixed cloud");
    }
    ASSERT_FALSE(cluster.empty()) << "no cloud of the group apart reads solved: " << countLine();
    EXPECT_NE(line.find("  Cluster " + cluster + " (" + names + ") is solved at its own hub"), std::string::npos) << line;
    // The fixed cloud's own group reads solved without a word.
    for (const auto& [name, cell] : solved) {
        if (std::find(group.begin(), group.end(), name) != group.end()) continue;
        const std::vector<std::string> shown = hoverTexts(ui, cell);
        EXPECT_TRUE(shown.empty()) << name << " is tied to the fixed cloud, yet its hover shows " << shown.front();
    }
}

}  // namespace
}  // namespace zelt
