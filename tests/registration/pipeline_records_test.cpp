/*
 * Checks that regLogf passes each formatted message to the log as one string, cuts 600 characters
 * to 511, and accepts an empty RegLog without adding a line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registration/pipeline_records.h"

namespace zelt {
namespace {

TEST(RegLogf, FormatsOneLineAndCutsAt512Bytes)
{
    std::vector<std::string> lines;
    const RegLog log = [&](const std::string& line) { lines.push_back(line); };
    regLogf(log, "[coarse] keypoints: %d / %d", 12, 34);
    regLogf(log, "%s", std::string(600, 'x').c_str());
    regLogf(RegLog{}, "ignored %d", 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[coarse] keypoints: 12 / 34");
    EXPECT_EQ(lines[1], std::string(511, 'x'));
}

}  // namespace
}  // namespace zelt
