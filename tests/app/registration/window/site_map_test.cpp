// The site map the report writes beside its table, read back with an XML parser after a Global register of a
// small generated job: every station where the reported pose puts its scanner, every accepted pair of the table
// a link coloured by that pair's residual, every station the run did not solve marked with the reason the Clouds
// table gives on hover, and "Y" on the arrow of a project without a system; a table that cannot be written
// leaves no map either.
#include "app/app_fixture.h"
#include "app/registration/global_run.h"
#include "app/registration/load_all.h"
#include "app/registration/part.h"
#include "app/registration/report_rows.h"
#include "app/registration/scan_files.h"
#include "core/json_value.h"
#include "platform/child_process.h"
#include "platform/file_faults.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct MapJob {
    const char* what;
    bool blankWallStation;     // a station that sees only a wall, made the fixed one: the others not connected
    const char* turnedStation;  // its scan opens turned half a turn about its scanner
    bool emptyRooms;            // no furniture and no windows
    std::int32_t seed;
};
void PrintTo(const MapJob& c, std::ostream* os) { *os << c.what; }

struct SiteMapReport : test::AppFixture, ::testing::WithParamInterface<MapJob> {
    RegistrationPart& reg() { return app->registrationPart; }
    fs::path job = dir / "job";

    void openJob(const MapJob& c)
    {
        ScanJobParams params;
        params.seed = c.seed;
        params.pointsPerScan = 60000;
        params.roomsX = 2;
        params.roomsY = 1;
        params.houseW = 10;
        params.houseD = 6;
        params.stationsOutside = false;
        if (c.emptyRooms) params.furnitureMin = params.furnitureMax = 0;
        params.windowsPerWall = c.emptyRooms ? 0 : 1;
        params.outputFrame = 1;  // each scan in its scanner's own frame: the scanner at the file's 0, 0, 0
        params.writeReference = false;
        params.writeObj = false;
        std::vector<std::string> files;
        ASSERT_NO_FATAL_FAILURE(test::writeJobScans(job, params, files));
        ASSERT_NO_FATAL_FAILURE(test::changeHardJobFiles(job, files, {c.turnedStation, false, c.blankWallStation}));
        ASSERT_TRUE(test::loadAllAsTheWindowDoes(*app, files, dir.path()));
        for (CloudSlot& s : list->clouds) s.locked = false;
        reg().keepFixedCloudValid();
        if (c.blankWallStation) reg().fixedCloudId = test::blankWallCloudId(*list);
    }
};

TEST_P(SiteMapReport, TheMapBesideTheReportDrawsEachStationLinkAndMarkAsTheTableAndTheCloudsTableHaveThem)
{
    const MapJob c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openJob(c));
    test::runGlobalRegister(reg());
    // Red at 5 mm: the pairs' residuals spread over the ramp.
    reg().fullColourAt = 0.005f;
    const fs::path csv = dir / "site.csv", svg = dir / "site.svg";
    reg().writeRegReport(csv.string());
    ASSERT_EQ(app->shared.statusText(), "Registration report written: " + csv.string());
    ASSERT_TRUE(fs::exists(svg));

    platform::ChildRun run;
    run.argv = {"/usr/bin/python3", (test::sourceDir() / "tests/app/registration/window/site_map_svg.py").string(), svg.string()};
    run.timeoutMs = 60000;
    platform::ChildResult result;
    std::string why;
    ASSERT_TRUE(platform::runProcess(run, result, why)) << why;
    ASSERT_TRUE(result.succeeded()) << result.output << result.errors;
    JsonValue read;
    ASSERT_TRUE(JsonValue::parse(result.output, read, &why)) << why;

    // Each station where the reported pose puts its scanner (the file's 0, 0, 0 less the frame's origin).
    const std::vector<test::ReportCloudRow> rows = test::reportClouds(csv);
    ASSERT_EQ(read.get("stations").size(), rows.size());
    std::map<std::string, const JsonValue*> drawn;
    for (std::size_t i = 0; i < read.get("stations").size(); ++i) {
        const JsonValue& s = read.get("stations").at(std::uint64_t(i));
        drawn[s.get("name").asString()] = &s;
    }
    const Eigen::Vector3d frameOrigin = rows.front().origin;
    int marked = 0;
    for (const CloudSlot& slot : list->clouds) {
        ASSERT_TRUE(drawn.count(slot.name)) << slot.name;
        const JsonValue& s = *drawn.at(slot.name);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const test::ReportCloudRow& r) {
            return r.file == fs::path(slot.sourcePath).filename().string();
        });
        ASSERT_NE(row, rows.end()) << slot.name;
        const Eigen::Vector4d scanner = row->pose * Eigen::Vector4d(-frameOrigin.x(), -frameOrigin.y(), -frameOrigin.z(), 1);
        EXPECT_LT(std::hypot(s.get("x").number(1e9) - scanner.x(), s.get("y").number(1e9) - scanner.y()), 0.01)
            << slot.name << " is drawn away from its scanner";
        // The mark and the reason of the Clouds table's State cell.
        const std::string mark = s.get("mark").asString(), reason = s.get("reason").asString();
        if (row->fixed) {
            EXPECT_EQ(mark, "fixed") << slot.name;
        } else if (row->state == "unconnected") {
            EXPECT_EQ(mark, "not connected") << slot.name;
            EXPECT_EQ(reason, c.blankWallStation ? "No pair joins the fixed cloud to the others."
                                                 : "No pair joins it to the fixed cloud.")
                << slot.name;
            ++marked;
        } else if (row->state == "suspect") {
            EXPECT_EQ(mark, "suspect") << slot.name;
            ASSERT_TRUE(reg().stateReasons.count(slot.id)) << slot.name;
            EXPECT_EQ(reason, reg().stateReasons.at(slot.id)) << slot.name;
            ++marked;
        } else {
            EXPECT_EQ(mark, "placed") << slot.name;
            EXPECT_EQ(reason, "") << slot.name;
        }
    }
    if (c.blankWallStation) {
        EXPECT_GT(marked, 0) << "the stations the fixed one sees none of are marked";
        const CloudSlot& wall = list->clouds[std::size_t(list->loadedSlotForId(reg().fixedCloudId))];
        EXPECT_EQ(drawn.at(wall.name)->get("reason").asString(),
                  "No pair joins this cloud to the others: they are not connected to it, however well their pairs "
                  "join them among themselves.");
    }

    // Every accepted pair of the table a link, coloured by its residual there on the ramp.
    std::map<std::pair<std::string, std::string>, std::string> links;
    for (std::size_t i = 0; i < read.get("links").size(); ++i) {
        const JsonValue& l = read.get("links").at(std::uint64_t(i));
        links[{l.get("a").asString(), l.get("b").asString()}] = l.get("stroke").asString();
    }
    std::size_t accepted = 0;
    std::set<std::string> colours;
    for (const test::ReportPairRow& p : test::reportPairs(csv)) {
        if (!p.accepted) continue;
        ++accepted;
        ASSERT_TRUE(links.count({p.a, p.b})) << p.a << " - " << p.b << " is not drawn";
        EXPECT_TRUE(test::rampColourOfReported(links.at({p.a, p.b}), p.residual, 0.005))
            << p.a << " - " << p.b << " at " << p.residual << ": " << links.at({p.a, p.b});
        colours.insert(links.at({p.a, p.b}));
    }
    EXPECT_GT(accepted, 0u);
    EXPECT_EQ(links.size(), accepted);
    std::printf("%s: %zu stations, %zu links in %zu colours, %d marked\n", c.what, rows.size(), accepted,
                colours.size(), marked);
    EXPECT_EQ(read.get("arrow").asString(), "Y") << "the job's files state no coordinate system";

    // A table that cannot be written leaves no map beside it.
    const fs::path refusedCsv = dir / "refused.csv";
    {
        platform::FileFailureScope fail(platform::FileOp::Open, 1, EACCES, 1);
        reg().writeRegReport(refusedCsv.string());
    }
    EXPECT_EQ(app->shared.statusText(), "Cannot write " + refusedCsv.string());
    EXPECT_FALSE(fs::exists(refusedCsv));
    EXPECT_FALSE(fs::exists(dir / "refused.svg"));
}

const MapJob kMapJobs[] = {
    {"AFixedStationSeeingOnlyABlankWall", true, nullptr, false, 3},
    {"ARoomTurnedHalfATurnAboutItsScanner", false, "room_2_1", true, 5},
};
INSTANTIATE_TEST_SUITE_P(Jobs, SiteMapReport, ::testing::ValuesIn(kMapJobs),
                         [](const ::testing::TestParamInfo<MapJob>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zelt
