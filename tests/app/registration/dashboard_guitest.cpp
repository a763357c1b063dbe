// The Registration panel's cloud table in the real window: clouds open with their Transform locked, and a row's
// name with its "[locked]" is drawn whole within the Cloud column, before the row's Pick checkbox, for names short
// and long.
#include "app/registration/project_window.h"
#include "render/stream_test_cloud.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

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

}  // namespace
}  // namespace zelt
