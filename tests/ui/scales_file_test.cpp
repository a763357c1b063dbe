/*
 * Checks the text format that stores colour gradients: a header line, then one record per preset
 * with its name, a stop count and one line of four numbers per stop. Formatting is compared with
 * the expected text and then parsed back. The remaining tests hand the parser damaged or
 * out-of-range text and look at how much of it survives. A preset is kept only with a name and at
 * least two readable stops, and no more than six stops are read.
 */
#include "ui/scales_file.h"

#include <gtest/gtest.h>

namespace {

using zelt::ColourStop;
using zelt::GradientPreset;
using zelt::ui::formatScalePresets;
using zelt::ui::parseScalePresets;

TEST(ScalesFile, WritesTheShortestNumbersAndReadsBackWhatItWrote)
{
    const std::vector<GradientPreset> presets = {
        {"Custom", {{0, 0.05f, 0.05f, 0.35f}, {0.5f, 0.1f, 0.75f, 0.9f}, {1, 0.85f, 0.1f, 0.1f}}},
        {"Ground", {{0, 0, 0, 0}, {1, 1, 1, 1}}}};
    const std::string text = formatScalePresets(presets);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The numbers must appear as 0.05 and not as the longer decimal expansion of the float.
    EXPECT_EQ(text.rfind("ZELTA-SCALES 1\n[scale]\nname=Custom\nstops=3\n0 0.05 0.05 0.35\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n0.5 0.1 0.75 0.9\n1 0.85 0.1 0.1\n"), std::string::npos) << text;
    const std::vector<GradientPreset> back = parseScalePresets(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].name, "Ground");
    ASSERT_EQ(back[0].stops.size(), 3u);
    EXPECT_FLOAT_EQ(back[0].stops[1].g, 0.75f);
}

TEST(ScalesFile, DamagedRecordsAreReadAsFarAsTheyHold)
{
    const struct {
        const char* what;
        const char* text;
        // Holds one entry per preset that should be kept, giving its number of stops; an empty
        // list means that nothing was kept.
        std::vector<std::size_t> stopsPerPreset;
    } cases[] = {
        {"a foreign header", "ZELTA-COLOURS 1\n[scale]\nname=a\nstops=2\n0 0 0 0\n1 1 1 1\n", {}},
        {"an empty file", "", {}},
        {"seven stops: the first six, the seventh line ignored",
         "ZELTA-SCALES 1\r\n[scale]\r\nname=a\r\nstops=7\r\n0 0 0 0\r\n.2 0 0 0\r\n.4 0 0 0\r\n.6 0 0 0\r\n"
         ".8 0 0 0\r\n.9 0 0 0\r\n1 1 1 1\r\n",
         {6}},
        {"one stop is dropped", "ZELTA-SCALES 1\n[scale]\nname=a\nstops=1\n0 0 0 0\n", {}},
        {"a line that is not four numbers still counts",
         "ZELTA-SCALES 1\n[scale]\nname=a\nstops=2\n0 0 0 0\nwhite\n[scale]\nname=b\nstops=2\n0 0 0 0\n1 1 1\n", {}},
        {"an empty name is dropped", "ZELTA-SCALES 1\n[scale]\nname=\nstops=2\n0 0 0 0\n1 1 1 1\n", {}},
        {"a broken record ends reading, the one before stays",
         "ZELTA-SCALES 1\n[scale]\nname=a\nstops=2\n0 0 0 0\n1 1 1 1\n[scale]\nnom=b\nstops=2\n[scale]\nname=c\n"
         "stops=2\n0 0 0 0\n1 1 1 1\n",
         {2}},
        {"a file that ends inside a record", "ZELTA-SCALES 1\n[scale]\nname=a\nstops=4\n0 0 0 0\n1 1 1 1", {2}},
        {"a huge count is held to six", "ZELTA-SCALES 1\n[scale]\nname=a\nstops=99999999999999999999\n0 0 0 0\n1 1 1 1\n",
         {2}},
        {"a negative count reads no stop", "ZELTA-SCALES 1\n[scale]\nname=a\nstops=-3\n0 0 0 0\n1 1 1 1\n", {}},
    };
    // In the case with "white", that line uses up one of the two announced stops, so preset a is
    // left with a single stop and is dropped. Preset b loses "1 1 1" in the same way, and the
    // result is empty.
    for (const auto& c : cases) {
        const std::vector<GradientPreset> got = parseScalePresets(c.text);
        std::vector<std::size_t> stops;
        for (const GradientPreset& p : got) stops.push_back(p.stops.size());
        EXPECT_EQ(stops, c.stopsPerPreset) << c.what;
    }
}

TEST(ScalesFile, NumbersAreHeldToTheUnitRangeAndANameStaysOneLine)
{
    // A stop line reads position, red, green, blue, so 1.5 is held to 1, -0.2 to 0 and the blue of
    // 2 to 1.
    const auto got = parseScalePresets("ZELTA-SCALES 1\n[scale]\nname=a\nstops=2\n1.5 -0.2 0.5 2\n0 0 0 0\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].stops[0].pos, 1.0f);
    EXPECT_EQ(got[0].stops[0].r, 0.0f);
    EXPECT_EQ(got[0].stops[0].b, 1.0f);

    // A line break inside a name would split the name line and damage the record, so the break
    // comes back as a space.
    const auto back = parseScalePresets(formatScalePresets({{"two\nlines", {{0, 0, 0, 0}, {1, 1, 1, 1}}}}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "two lines");
}

}  // namespace
