// Class names: the standard names, the rename rule that keeps only a name of the user's own, file stems.
#include "cloud/class_names.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(ClassNames, ARenameKeepsOnlyANameThatDiffersFromTheStandardOne)
{
    struct Case {
        int cls;
        const char* text;
        const char* stored;
    } cases[] = {{2, "Ground", ""}, {2, "Terrain", "Terrain"}, {2, "", ""}, {25, "Reserved", ""}, {25, "Poles", "Poles"}};
    for (const Case& c : cases) EXPECT_EQ(storedClassName(c.cls, c.text), c.stored) << c.cls << " " << c.text;
    EXPECT_EQ(standardClassName(18), "High noise");
    EXPECT_EQ(standardClassName(19), "Reserved");
    EXPECT_EQ(safeFileStem("*** ???", "cloud"), "cloud");
    EXPECT_EQ(safeFileStem("Low point (noise)", "class"), "Low_point__noise");
}

}  // namespace
}  // namespace zelt
