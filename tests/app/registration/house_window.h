#pragma once
// The small generated house the registration window tests open as a project, and what a hover shows.
#include "app/registration/project_window.h"
#include "app/registration/report_rows.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace zelt::test {

namespace fs = std::filesystem;

// What the window shows while the pointer rests on the item: the texts its tooltip reports, once the tooltip is
// drawn (empty when none comes before the test's deadline). The row's name shows on hover too, unreported.
inline std::vector<std::string> hoverTexts(Ui& ui, const Rect& item)
{
    std::vector<std::string> texts;
    if (!ui.send("mousemove " + item.centre())) return texts;
    settleFrames(ui.pipe, 2);  // past the frame that still showed the tooltip of where the pointer was
    const std::regex tip(R"re("name":"##Tooltip_00","id":\d+,"root":"[^"]*","rect":\[[^\]]*\],"clip":\[[^\]]*\],"visible":true)re");
    while (!pastTestDeadline() && !std::regex_search(ui.ask(R"({"cmd":"windows"})"), tip)) Ui::nudge();
    // The frame that drew the tooltip published its items with it.
    ui.ask(R"({"cmd":"list","labeled_only":true,"window":"##Tooltip_00"})");
    const std::regex label(R"re(\{"id":\d+,"label":"((?:[^"\\]|\\.)*)","window":"##Tooltip_00")re");
    for (auto it = std::sregex_iterator(ui.last.begin(), ui.last.end(), label); it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[1]);
    return texts;
}

// The small house the window tests below open as a project: two rooms without windows and their doorway, few
// points, a station in each room's middle, one in the doorway and one at the main door.
struct HouseOptions {
    bool scannerFrames = false;    // each scan in its scanner's own frame, else the job's perturbed one
    bool furnished = false;        // two pieces of furniture a room, else empty
    bool rangeScaleError = true;   // the scanner's range scale error the job writes by default, else none
    std::string turned;            // the station whose scan opens turned half a turn about its scanner ("": none)
    bool outside = false;          // scanned from outside the house, on a small site, else from its rooms and doors

    // Furnished and without the range scale error: a first Register and solve solves every station.
    static HouseOptions everyStationSolved()
    {
        HouseOptions house;
        house.furnished = true;
        house.rangeScaleError = false;
        return house;
    }
};

struct HouseWindowTest : ProjectWindowTest {
    void openHouse(const HouseOptions& house)
    {
        ASSERT_NO_FATAL_FAILURE(writeHouse(house));
        ASSERT_NO_FATAL_FAILURE(openWritten());
    }
    // The house's scans written and listed in `files`, each with its state line in `states`; not opened yet.
    void writeHouse(const HouseOptions& house)
    {
        ScanJobParams params;
        params.roomsX = 2;
        params.roomsY = 1;
        params.houseW = 10;
        params.houseD = 6;
        params.seed = 5;
        params.windowsPerWall = 0;
        params.furnitureMin = params.furnitureMax = house.furnished ? 2 : 0;
        if (!house.rangeScaleError) params.rangeScaleErr = 0;
        params.pointsPerScan = house.scannerFrames ? 60000 : 40000;
        params.stationsOutside = house.outside;
        if (house.outside) {
            // The site small, the scans outside only.
            params.stationsRooms = params.stationsDoors = false;
            params.siteW = 30;
            params.siteD = 24;
            params.trees = 4;
            params.bushes = 6;
        }
        params.outputFrame = house.scannerFrames ? 1 : 0;
        params.writeReference = false;
        params.writeObj = false;
        std::string error;
        std::vector<std::string> written;
        ASSERT_TRUE(writeScanJob(job.string(), params, nullptr, nullptr, &error, &written)) << error;
        const auto poses = jobPoses(job / "job.json", house.scannerFrames);
        for (const std::string& f : written) {
            const fs::path p = job / fs::path(f).filename();
            if (p.extension() != ".las" || p.filename().string().rfind("scan_", 0) != 0) continue;
            files.push_back(p.string());
            // In its own frame the scanner stands at the origin.
            if (house.scannerFrames) std::ofstream(p.string() + ".station.txt") << "0 0 0\n";
            CloudSlot slot;
            slot.sourcePath = p.string();
            slot.layer = 0;
            slot.locked = false;
            if (!house.turned.empty() && p.filename().string().find(house.turned) != std::string::npos) {
                // Its scanner, where the file's frame puts it, is the pivot of the half turn.
                const Eigen::Vector3d scanner = poses.at(p.filename().string()).second.block<3, 1>(0, 3);
                slot.pivots = {{"scanner", scanner.x(), scanner.y(), scanner.z()}};
                slot.activePivot = 0;
                PoseMatrix half = kIdentityPose;
                half[0] = half[5] = -1;
                half[12] = 2 * scanner.x();
                half[13] = 2 * scanner.y();
                ASSERT_TRUE(slot.setPoseMatrix(half));
            }
            states.push_back(cloudStateLine(slot, StateLineInputs{}));
        }
        ASSERT_GE(files.size(), 3u);
    }
    // The written clouds opened as a project, the Registration window shown.
    void openWritten()
    {
        ASSERT_NO_FATAL_FAILURE(openProject("job.json", files, states));
        ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Register options##regopts")) << ui.last;
    }
    bool openOptions()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (ui.click("Register options##regopts") && ui.shownWithinFrames("Close##regopts", 60)) return true;
        return false;
    }
    // The State cell of each cloud's row, by the cloud's name: the cell of the row the name is drawn in.
    std::map<std::string, Rect> stateCells(const std::string& state)
    {
        std::map<std::string, Rect> cells;
        for (const Rect& cell : ui.rows(state))
            for (const std::string& f : files) {
                const std::string name = fs::path(f).filename().string();
                Rect row;
                if (ui.find(name, row) && std::abs((row.y + row.h / 2) - (cell.y + cell.h / 2)) < row.h) cells[name] = cell;
            }
        return cells;
    }
    // The line under the table that counts the clouds by their state.
    std::string countLine()
    {
        Rect counts;
        std::smatch m;
        if (!ui.waitFor(" without a pair or connection", &counts, 0, true) ||
            !std::regex_search(counts.reply, m, std::regex(R"re("label":"([^"]*)")re")))
            return {};
        return m[1];
    }
    // The status line's whole text once it holds `part` (empty when it does not before the test's deadline).
    std::string statusHolding(const std::string& part)
    {
        Rect status;
        std::smatch m;
        if (!ui.waitFor(part, &status, 0, true) ||
            !std::regex_search(status.reply, m, std::regex(R"re("label":"((?:[^"\\]|\\.)*)")re")))
            return {};
        return m[1];
    }
    // The status line once it leads with the suspect count.
    std::string suspectStatusLine() { return statusHolding(" suspect, not reported solved (the Clouds table says why) -- "); }
    fs::path job = dir / "job";
    std::vector<std::string> files, states;
};

}  // namespace zelt::test
