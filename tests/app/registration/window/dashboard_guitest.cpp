// The Registration panel's cloud table in the real window: clouds open with their Transform locked, and a row's
// name with its "[locked]" is drawn whole within the Cloud column, before the row's Pick checkbox, for names short
// and long. After a Register and solve, or a Global register, that leaves stations suspect, the pointer resting on
// a suspect's State cell shows the reason the status line names it with (the stations it moved together with among
// them), on the fixed or a solved station's cell none of it, and the count line under the table counts the
// suspects; a station no pair attaches that Global register parks beside the block says on hover how far it went,
// and the final status line repeats the parking; one Ctrl+Z takes the suspect states away with the run.
#include "app/registration/house_window.h"
#include "app/registration/report_rows.h"
#include "app/sample_cloud_window.h"
#include "render/stream_test_cloud.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace zelt {
namespace {

using test::HouseOptions;
using test::HouseWindowTest;
using test::hoverTexts;
using test::Rect;
using test::Ui;
namespace fs = std::filesystem;

double itemNumber(const Rect& item, const std::string& field)
{
    std::smatch m;
    return std::regex_search(item.reply, m, std::regex("\"" + field + "\":(-?[0-9.eE+-]+)")) ? std::stod(m[1]) : -1;
}

using RegistrationDashboardGui = test::ProjectWindowTest;

TEST_F(RegistrationDashboardGui, ALockedCloudsNameAndItsMarkFitTheCloudColumn)
{
    const std::vector<std::string> names = {"a", "station_twelve_north_wing_2", "the_eastern_courtyard_scan_from_the_roof"};
    std::vector<std::string> files, states;
    for (const std::string& name : names) {
        std::string error;
        const auto las = dir / (name + ".las");
        ASSERT_TRUE(test::writeCubeLas(las, 2000, &error)) << error;
        CloudSlot slot;
        slot.sourcePath = las.string();
        slot.locked = true;
        files.push_back(las.string());
        states.push_back(cloudStateLine(slot, StateLineInputs{}));
    }
    ASSERT_NO_FATAL_FAILURE(openProject("locked.json", files, states));
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Register options##regopts")) << ui.last;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Rect row, pick;
        ASSERT_TRUE(ui.waitFor(names[i] + ".las  [locked]", &row)) << names[i] << ": " << ui.last;
        // The row's Pick checkbox starts the next column.
        ASSERT_TRUE(ui.waitFor("##rpick", &pick, int(i))) << ui.last;
        ASSERT_LT(std::abs((pick.y + pick.h / 2) - (row.y + row.h / 2)), row.h) << "the same row: " << pick.reply;
        const double text = itemNumber(row, "label_w");
        ASSERT_GT(text, 0) << row.reply;
        std::printf("%s: text from %d to %.0f, the Pick column from %d\n", names[i].c_str(), row.x, row.x + text, pick.x);
        EXPECT_LE(row.x + text, pick.x) << names[i] << ": the name and its [locked] run into the Pick column: "
                                        << row.reply << "\n" << pick.reply;
    }
}

// The two runs of the Registration window that register every cloud, each from where the clouds opened, and the
// frame the job's scans are written in.
enum class WholeRun { RegisterAndSolve, GlobalRegister };

struct HoverCase {
    const char* what;
    WholeRun run;
    bool scannerFrames;  // each scan in its scanner's own frame (placed by the global search), else the job's perturbed one
    bool solvedToo;      // the run solves a station besides the fixed one
    bool movedTogether;  // the suspects are named as the group that moved together
    bool parked;         // the turned room, which no pair attaches, is parked beside the block
    bool onASearchFit;   // a suspect of the search's block is registered again from a fit of the search
};

void PrintTo(const HoverCase& c, std::ostream* os) { *os << c.what; }

// Opened in the job's perturbed frame with the scan of one room turned half a turn about its scanner, no pair of
// that room is taken, and the other room, scanned from its middle, fits its walls as well turned half a turn, so
// the run cannot call it solved; opened in the scanners' own frames, the global search lays that room and the
// doorway together where they break the fixed cloud's free space, and the doorway, registered again from the
// search's fit that fits the block, is solved. Every station called solved stands at its truth.
struct SuspectHoverGui : HouseWindowTest, ::testing::WithParamInterface<HoverCase> {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        HouseOptions house;
        house.scannerFrames = GetParam().scannerFrames;
        house.turned = turned;
        ASSERT_NO_FATAL_FAILURE(openHouse(house));
    }
    const std::string turned = "room_2_1";
};

TEST_P(SuspectHoverGui, ASuspectStationsStateCellShowsWhyOnHoverAndARightOnesShowsNoneUntilTheRunIsUndone)
{
    const std::size_t from = app.stderrText().size();
    if (GetParam().run == WholeRun::RegisterAndSolve) {
        ASSERT_TRUE(openOptions()) << ui.last;
        ASSERT_TRUE(test::pressInRegisterOptions(ui, "Register and solve (2 passes)##regauto")) << ui.last;
    } else {
        ASSERT_TRUE(ui.click("Global register##regglobal")) << ui.last;
    }
    ASSERT_TRUE(app.waitForText("[reg] batch registration ended after pass ", from)) << app.stderrText();
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    if (GetParam().run == WholeRun::RegisterAndSolve) {
        ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    }
    // The status line leads with the count and names each suspect station with its reason.
    const std::string line = suspectStatusLine();
    ASSERT_FALSE(line.empty()) << ui.last;
    std::printf("status: %s\n", line.c_str());

    const std::map<std::string, Rect> suspects = stateCells("suspect"), solved = stateCells("solved"),
                                      unjoined = stateCells("not connected");
    ASSERT_FALSE(suspects.empty()) << line;
    if (GetParam().solvedToo) {
        ASSERT_FALSE(solved.empty()) << line;
    }
    if (GetParam().movedTogether) {
        ASSERT_GE(suspects.size(), 2u) << line;
    }
    EXPECT_EQ(line.rfind(std::to_string(suspects.size()) + " cloud", 0), 0u) << line;
    const std::string counted = countLine();
    std::printf("under the table: %s\n", counted.c_str());
    EXPECT_TRUE(std::regex_match(counted, std::regex("1 fixed, " + std::to_string(solved.size()) + " solved, " +
                                                     std::to_string(unjoined.size()) +
                                                     R"( not connected, \d+ without a pair or connection, )" +
                                                     std::to_string(suspects.size()) + " suspect")))
        << counted;
    std::vector<std::string> reasons;
    for (const auto& [name, cell] : suspects) {
        const std::vector<std::string> shown = hoverTexts(ui, cell);
        ASSERT_EQ(shown.size(), 1u) << name << ": the hover shows its reason";
        std::printf("%s: suspect, on hover \"%s\"\n", name.c_str(), shown[0].c_str());
        EXPECT_NE(line.find(name + " (" + shown[0] + ")"), std::string::npos)
            << name << "'s hover is not the reason the status line gives it: " << shown[0];
        reasons.push_back(shown[0]);
        if (GetParam().movedTogether) {
            for (const auto& [other, at] : suspects) {
                EXPECT_TRUE(other == name || shown[0].find(other) != std::string::npos)
                    << name << "'s reason does not name " << other << ", which moved with it";
            }
        }
    }
    std::map<std::string, Rect> right = stateCells("fixed");
    ASSERT_EQ(right.size(), 1u);
    right.insert(solved.begin(), solved.end());
    for (const auto& [name, cell] : right) {
        const std::vector<std::string> shown = hoverTexts(ui, cell);
        EXPECT_TRUE(shown.empty()) << name << " is fixed or solved, yet its hover shows " << shown.front();
    }
    // The room turned as it opened: no pair of it was taken, and its cell says so. Parked beside the block, its
    // cell says how far it went, and the status line repeats the parking.
    ASSERT_EQ(unjoined.size(), 1u) << line;
    EXPECT_NE(unjoined.begin()->first.find(turned), std::string::npos) << unjoined.begin()->first;
    const std::vector<std::string> apart = hoverTexts(ui, unjoined.begin()->second);
    ASSERT_EQ(apart.size(), 1u);
    std::printf("%s: not connected, on hover \"%s\"\n", unjoined.begin()->first.c_str(), apart[0].c_str());
    const std::string parkedSentence = "  1 cloud(s) the solve could not attach were parked beside the block: drag each "
                                       "into place and use Register and solve.";
    std::smatch parked;
    if (GetParam().parked) {
        const std::regex parkedHover(R"(No pair joins it to the fixed cloud\.\\nparked beside the block: moved ([0-9.]+) m)");
        ASSERT_TRUE(std::regex_match(apart[0], parked, parkedHover)) << apart[0];
        EXPECT_GT(std::stod(parked[1]), 1.0) << apart[0];
        EXPECT_NE(line.find(parkedSentence), std::string::npos) << line;
    } else {
        EXPECT_EQ(apart[0], "No pair joins it to the fixed cloud.");
        EXPECT_EQ(line.find(parkedSentence), std::string::npos) << line;
    }
    // The run's end repeats the suspects it registered again from a fit of the search.
    const std::string onAFit = "  1 suspect cloud(s) fit the block where a fit of the search lays them: they are "
                               "registered again from there.";
    EXPECT_EQ(line.find(onAFit) != std::string::npos, GetParam().onASearchFit) << line;

    // No station the window calls solved stands off its truth (the report's poses against the job's).
    const fs::path report = dir / "states.csv";
    ASSERT_TRUE(openOptions()) << ui.last;
    ASSERT_TRUE(test::pressInRegisterOptions(ui, "Save report...##regreport")) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, report.string(), "Save##fd_ok"));
    ASSERT_TRUE(ui.waitFor("Registration report written: " + report.string())) << ui.last;
    std::map<std::string, test::PoseError> errors;
    ASSERT_TRUE(test::poseErrors(test::reportClouds(report), test::jobPoses(job / "job.json", GetParam().scannerFrames), errors));
    for (const auto& [name, cell] : solved) {
        ASSERT_EQ(errors.count(name), 1u) << name;
        std::printf("%s: solved, %.4f m / %.3f deg off its truth\n", name.c_str(), errors.at(name).metres,
                    errors.at(name).degrees);
        EXPECT_LT(errors.at(name).metres, 0.02) << name;
        EXPECT_LT(errors.at(name).degrees, 0.2) << name;
    }

    // One Ctrl+Z takes the run back: nothing is known of the places the clouds are back at.
    ASSERT_TRUE(ui.click("Spectator 3D"));
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+z"), 0);
    ASSERT_TRUE(ui.waitFor(" clouds taken back as one step", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(ui.rows("suspect").empty());
    const std::string undone = countLine();
    EXPECT_TRUE(undone.size() > 11 && undone.substr(undone.size() - 11) == ", 0 suspect") << undone;
    for (const auto& [name, cell] : suspects) {
        const std::vector<std::string> shown = hoverTexts(ui, cell);
        for (const std::string& reason : reasons)
            EXPECT_EQ(std::find(shown.begin(), shown.end(), reason), shown.end()) << name << " still shows " << reason;
    }
}

const HoverCase kHoverCases[] = {
    {"RegisterAndSolve", WholeRun::RegisterAndSolve, false, true, false, false, false},
    {"GlobalRegister", WholeRun::GlobalRegister, false, true, false, true, false},
    {"GlobalRegisterOfScansInTheirScannersFrames", WholeRun::GlobalRegister, true, true, false, true, true},
};
INSTANTIATE_TEST_SUITE_P(Runs, SuspectHoverGui, ::testing::ValuesIn(kHoverCases),
                         [](const ::testing::TestParamInfo<HoverCase>& info) { return std::string(info.param.what); });

// The same house furnished and without the range scale error: a first Register and solve solves every station.
// The scan of one room is then turned a quarter turn by hand in the Point cloud edit panel's Transform card, and the
// next run refuses its pairs fitted from there; the user forces its pair with the doorway's station in by that
// pair's Use box, and the run after lays the room where the pair puts it, breaking the free space of every station
// around it. It alone is suspect, its hover and the status line naming it with its reason; the doorway's station
// it is paired with, and the other room's, both right, stay solved without a reason.
struct LaidOffStationGui : HouseWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(openHouse(HouseOptions::everyStationSolved()));
    }
    // Register and solve from the Register options dialog, to the run's end; the dialog closed again.
    void registerAndSolve()
    {
        const std::size_t from = app.stderrText().size();
        ASSERT_TRUE(openOptions()) << ui.last;
        ASSERT_TRUE(test::pressInRegisterOptions(ui, "Register and solve (2 passes)##regauto")) << ui.last;
        ASSERT_TRUE(app.waitForText("[reg] batch registration ended after pass ", from)) << app.stderrText();
        ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
        ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    }
    // Whether the cloud's row, on the screen, reads `state` (or, `reads` false, no longer does) within some frames.
    bool rowReads(const std::string& name, const std::string& state, bool reads = true)
    {
        for (const int until = test::frameNumber(ui.pipe) + 60; test::frameNumber(ui.pipe) < until && !test::pastTestDeadline();) {
            Rect row;
            if (ui.find(name, row) && (stateCells(state).count(name) != 0) == reads) return true;
            Ui::nudge();
        }
        return false;
    }
    // The cloud, picked by its row in the Clouds table, turned to `degrees` about Z in its Transform card, typed into
    // the field; back in the Registration window once its row no longer reads solved (a cloud moved since the solve).
    void turnByHand(const std::string& name, const std::string& degrees)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(ui.click(name)) << ui.last;
            int r[4];
            ASSERT_TRUE(test::openPanelTab(ui.pipe, "Point cloud edit", "Transform", r));
            // A closed card opens on a click of its title.
            if (!test::findShownItem(ui.pipe, "Unlock to edit", r)) {
                ASSERT_TRUE(test::clickShownItem(ui.pipe, "Transform"));
            }
            ASSERT_TRUE(test::waitShownItem(ui.pipe, "Unlock to edit", r));
            test::settleFrames(ui.pipe, 10);  // the card's opening animation
            Rect field;
            ASSERT_TRUE(ui.waitFor("##xfrotZ", &field)) << ui.last;
            // Ctrl+click makes the drag field a text field.
            ASSERT_TRUE(ui.send("mousemove " + field.centre() + " keydown ctrl click 1 keyup ctrl"));
            test::settleFrames(ui.pipe, 3);
            ASSERT_TRUE(ui.send("key ctrl+a type '" + degrees + "'") && ui.send("key Return"));
            ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Register options##regopts")) << ui.last;
            if (rowReads(name, "solved", false)) return;
        }
        FAIL() << name << " still reads solved after three turns typed";
    }
    // The Use box of the pair of `a` and `b` in the Register options dialog's pairs table ticked, told by the
    // clouds its Free space cell names on hover; the dialog left open.
    void forcePairIn(const std::string& a, const std::string& b)
    {
        Rect anchor, first;
        ASSERT_TRUE(openOptions()) << ui.last;
        ASSERT_TRUE(ui.waitFor("Close##regopts", &anchor));
        ASSERT_TRUE(ui.scrollIntoView("##use", first, anchor.x + 200, anchor.y - 120)) << ui.last;
        test::settleFrames(ui.pipe, 3);
        // The table's header cells, left to right: the eighth is Free space.
        ui.ask(R"({"cmd":"list","labeled_only":false})");
        std::vector<Rect> header;
        const std::regex cell(R"re(\{"id":\d+,"label":"","window":"[^"]*##regpairs[^"]*","root":"[^"]*","rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
        for (auto it = std::sregex_iterator(ui.last.begin(), ui.last.end(), cell); it != std::sregex_iterator(); ++it)
            if (std::stoi((*it)[2]) + std::stoi((*it)[4]) <= first.y)
                header.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), {}});
        std::sort(header.begin(), header.end(), [](const Rect& l, const Rect& r) { return l.x < r.x; });
        ASSERT_EQ(header.size(), 12u) << ui.last;
        const std::vector<Rect> boxes = ui.rows("##use");
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            // A pair without a pose has its box disabled and no shares to show.
            Rect box;
            if (boxes[k].checked() ||
                (ui.find("##use", box, int(k)) && box.y == boxes[k].y && box.reply.find("\"disabled\":true") != std::string::npos))
                continue;
            // The cell's text starts at its left edge: the pointer rests on it there.
            const Rect freeSpace{header[7].x + 4, boxes[k].y, 24, boxes[k].h, {}};
            const std::vector<std::string> shown = hoverTexts(ui, freeSpace);
            if (shown.empty() || shown[0].find(a + "'s") == std::string::npos || shown[0].find(b + "'s") == std::string::npos)
                continue;
            for (int attempt = 0; attempt < 3 && !ui.rowChecked("##use", k, true); ++attempt)
                ASSERT_TRUE(ui.clickRow("##use", k));
            ASSERT_TRUE(ui.rowChecked("##use", k, true)) << ui.last;
            return;
        }
        FAIL() << "no pair of " << a << " and " << b << " to force in";
    }
    const std::string laidOff = "scan_000_room_1_1.las", partner = "scan_002_door_1-2.las", otherRoom = "scan_001_room_2_1.las";
};

TEST_F(LaidOffStationGui, AStationTurnedByHandAndForcedInByItsPairIsSuspectAloneAndItsRightPartnerStaysSolved)
{
    ASSERT_NO_FATAL_FAILURE(registerAndSolve());
    ASSERT_TRUE(stateCells("suspect").empty()) << countLine();
    ASSERT_EQ(stateCells("solved").size(), 3u) << countLine();
    ASSERT_NO_FATAL_FAILURE(turnByHand(laidOff, "90"));
    ASSERT_NO_FATAL_FAILURE(registerAndSolve());
    ASSERT_TRUE(rowReads(laidOff, "not connected")) << "its pairs fitted from where it was laid are refused: " << countLine();
    ASSERT_NO_FATAL_FAILURE(forcePairIn(laidOff, partner));
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    ASSERT_NO_FATAL_FAILURE(registerAndSolve());

    const std::string line = suspectStatusLine();
    ASSERT_FALSE(line.empty()) << ui.last;
    std::printf("status: %s\n", line.c_str());
    const std::map<std::string, Rect> suspects = stateCells("suspect"), solved = stateCells("solved");
    ASSERT_EQ(suspects.size(), 1u) << line;
    ASSERT_EQ(suspects.begin()->first, laidOff) << line;
    EXPECT_EQ(countLine(), "1 fixed, 2 solved, 0 not connected, 0 without a pair or connection, 1 suspect");
    const std::vector<std::string> shown = hoverTexts(ui, suspects.begin()->second);
    ASSERT_EQ(shown.size(), 1u) << laidOff << ": the hover shows its reason";
    std::printf("%s: suspect, on hover \"%s\"\n", laidOff.c_str(), shown[0].c_str());
    EXPECT_EQ(shown[0].rfind("its points break ", 0), 0u) << shown[0];
    // The check's sentence names the suspects, each with its reason: the laid-off one alone.
    const std::string lead = "suspect, not reported solved: ";
    const std::size_t named = line.find(lead);
    ASSERT_NE(named, std::string::npos) << line;
    const std::size_t end = line.find(".  ", named);
    EXPECT_EQ(line.substr(named + lead.size(), end == std::string::npos ? std::string::npos : end - named - lead.size()),
              laidOff + " (" + shown[0] + ")");
    for (const std::string& right : {partner, otherRoom}) {
        ASSERT_TRUE(solved.count(right)) << right << " is right, yet not solved: " << line;
        const std::vector<std::string> tip = hoverTexts(ui, solved.at(right));
        EXPECT_TRUE(tip.empty()) << right << " is solved, yet its hover shows " << tip.front();
    }
}

}  // namespace
}  // namespace zelt
