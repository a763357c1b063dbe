#include "cloud/cloud_side_files.h"

#include <set>

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(StationText, OneCompleteTripleOnly)
{
    const struct {
        const char* text;
        bool found;
        double x;
    } cases[] = {
        {"10.5 -2 3\n", true, 10.5},
        {"10.5 -2 3\n# scanner of scan 1\n", true, 10.5},
        {"  4 5 6 7 8", true, 4},        // an incomplete second triple is ignored
        {"1 2 3\n4 5 6\n", false, 0},     // two positions: ambiguous
        {"1 2", false, 0},
        {"", false, 0},
        {"x 1 2 3", false, 0},
        {"1 2 nan", false, 0},
        {"1 2 3abc", false, 0},
    };
    for (const auto& c : cases) {
        std::array<double, 3> p{-7, -7, -7};
        EXPECT_EQ(parseStationText(c.text, p), c.found) << c.text;
        EXPECT_EQ(p[0], c.found ? c.x : -7) << c.text;  // nothing half-read on failure
    }
}

TEST(DuplicateNames, TakeTheNextFreeNumberFromTheOriginal)
{
    std::set<std::string> open = {"/d/a.las"};
    const auto taken = [&](const std::string& p) { return open.count(p) > 0; };
    struct Step {
        std::string from, name, expectPath, expectName;
    };
    const Step steps[] = {
        {"/d/a.las", "Wall", "/d/a.las::copy1", "Wall (copy)"},
        {"/d/a.las", "Wall", "/d/a.las::copy2", "Wall (copy 2)"},
        {"/d/a.las::copy1", "Wall (copy)", "/d/a.las::copy3", "Wall (copy 3)"},
    };
    for (const Step& s : steps) {
        int n = 0;
        const std::string path = duplicateSourcePath(s.from, taken, n);
        EXPECT_EQ(path, s.expectPath);
        EXPECT_EQ(duplicateName(s.name, n), s.expectName);
        open.insert(path);
    }
}

}  // namespace
}  // namespace zelt
