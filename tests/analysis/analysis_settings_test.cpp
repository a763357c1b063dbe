// The analysis settings' table and text: the defaults written byte for byte, what a text can and cannot change,
// and the panel ranges the tools start with.
#include "analysis/analysis_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <set>

namespace zelt {
namespace {

// Pins the key count, a few positions and the written form, then sends changed values through text
// and back. Adding, removing or moving a key means updating the numbers here.
TEST(AnalysisSettings, TheDefaultsTextHoldsSeventyKeysInTableOrder)
{
    AnalysisSettings s;
    const std::vector<AnalysisSettingEntry> schema = analysisSettingsSchema(s);
    ASSERT_EQ(schema.size(), 70u);
    // A set drops duplicates, so 70 keys here as well as 70 entries means that no key occurs
    // twice.
    std::set<std::string> keys;
    for (const AnalysisSettingEntry& e : schema) keys.insert(e.key);
    EXPECT_EQ(keys.size(), 70u);
    EXPECT_STREQ(schema.front().key, "waterHeightTol");
    EXPECT_STREQ(schema[24].key, "roadMaxHalf");
    EXPECT_STREQ(schema.back().key, "bld3DMax");

    const std::string text = analysisSettingsText(s);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with these five lines.
    EXPECT_EQ(text.rfind("waterHeightTol=0\nwaterCell=0\nwaterUseColour=1\nwaterUseIntensity=0\nwaterColourTol=3\n", 0), 0u);
    // The line feeds on both sides make each pattern match a whole line, not the tail of a longer
    // key or the start of a longer value. 0.0599999987 is the float nearest 0.06 in nine
    // significant digits, enough to restore any float exactly.
    for (const char* line : {"\nroadRise=0.0599999987\n", "\nwaterVegCls=3,4,5\n", "\nhgCls=2,9,20\n", "\nwaterLevelStep=0.5\n",
                             "\nhcDatum=0\n", "\nwlSmooth=1\n", "\nbld3D=1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The expected ending is 16 characters long, counting both line feeds, so the last key's line
    // must close the text.
    EXPECT_EQ(text.substr(text.size() - 16), "\nbld3DMax=60000\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 70);

    // Read back, the text gives the same values bit for bit.
    AnalysisSettings changed;
    // -12.345678f has no short exact decimal form, so a writer that rounded too far would lose
    // bits of it.
    changed.roadRise = 0.3f, changed.hcDatum = -12.345678f, changed.waterSelUse = 2, changed.waterInterp = true;
    changed.hgCls = classSetOf({0, 255});
    const std::string written = analysisSettingsText(changed);
    AnalysisSettings back;
    loadAnalysisSettings(back, written);
    // Comparing texts covers every key written, but a value rounded in writing could still give
    // equal texts; the byte comparison below rules that out for hcDatum.
    EXPECT_EQ(analysisSettingsText(back), written);
    EXPECT_EQ(std::memcmp(&back.hcDatum, &changed.hcDatum, sizeof(float)), 0);
}

TEST(AnalysisSettings, WhatATextChanges)
{
    struct Case {
        const char* text;
        std::function<bool(const AnalysisSettings&)> holds;
        const char* what;
    };
    // The cases separate values that are refused (inf and NaN keep the old number) from text that
    // is no number, which reads as 0. Keys must match exactly: neither "HCMINOR" nor "hcMinor "
    // with a blank before the equals sign reaches hcMinor, which stays 1.
    const Case cases[] = {
        {"", [](const AnalysisSettings& s) {
             // Repeats the 0.75 that the loop below sets before loading; plain defaults would
             // differ in waterCell and fail the comparison.
             AnalysisSettings before;
             before.waterCell = 0.75f;
             return analysisSettingsText(s) == analysisSettingsText(before);
         },
         "an empty text changes nothing"},
        {"hcMinor=2", [](const AnalysisSettings& s) { return s.hcMinor == 2 && s.hcMajor == 5; }, "one key alone"},
        {"waterCell=inf\n", [](const AnalysisSettings& s) { return s.waterCell == 0.75f; }, "inf keeps the old value"},
        {"waterCell=nan\n", [](const AnalysisSettings& s) { return s.waterCell == 0.75f; }, "NaN keeps the old value"},
        {"waterCell=abc\n", [](const AnalysisSettings& s) { return s.waterCell == 0; }, "a non-number reads as 0"},
        {"waterVegCls=\n", [](const AnalysisSettings& s) { return s.waterVegCls == ClassSet{}; }, "an empty class list"},
        {"hgCls=2,300,-1,9\n", [](const AnalysisSettings& s) { return s.hgCls == classSetOf({2, 9}); }, "classes out of range"},
        {"hcMinor=2.5\r\nhcSmooth=4\r\n", [](const AnalysisSettings& s) { return s.hcMinor == 2.5f && s.hcSmooth == 4; },
         "CR LF lines"},
        {"vegLowMax=5\n", [](const AnalysisSettings& s) { return s.vegLowMax == 5 && s.vegMedMax == 5; },
         "vegMedMax follows vegLowMax up"},
        {"bld3DMax=10\n", [](const AnalysisSettings& s) { return s.bld3DMax == 1000; }, "bld3DMax held up"},
        {"bld3DMax=9999999\n", [](const AnalysisSettings& s) { return s.bld3DMax == 2000000; }, "bld3DMax held down"},
        {"HCMINOR=7\nhcMinor\nunknown=3\n=4\nhcMinor =9\n", [](const AnalysisSettings& s) { return s.hcMinor == 1; },
         "bad lines and unknown keys are skipped"},
        {"bld3D=0\nwaterInterp=7\nwaterUseColour=x\n",
         [](const AnalysisSettings& s) { return !s.bld3D && s.waterInterp && !s.waterUseColour; }, "bools"},
        {"hcSmooth=abc\nwaterSelUse=2\n", [](const AnalysisSettings& s) { return s.hcSmooth == 0 && s.waterSelUse == 2; },
         "ints"},
    };
    for (const Case& c : cases) {
        AnalysisSettings s;
        // The default is 0, which is also what a non-number reads as. Starting from 0.75 lets a
        // kept value be told from one read as 0.
        s.waterCell = 0.75f;
        loadAnalysisSettings(s, c.text);
        EXPECT_TRUE(c.holds(s)) << c.what;
    }
}

TEST(AnalysisSettings, ToolsStartWithEveryNumberInItsPanelRange)
{
    AnalysisSettings s;
    // Five values lie outside their panel ranges and one inside. Each of the five must land on the
    // nearer limit: roadRise 9 becomes 0.5, waterSurfSpacing 0 becomes 0.1 and waterSelUse 7
    // becomes 2.
    loadAnalysisSettings(s, "roadRise=9\nwaterSurfSpacing=0\nhcSmooth=-3\nwaterSelUse=7\nhcDatum=-1e9\nwlMinArea=5\n");
    const AnalysisSettings c = clampedToPanelRanges(s);
    EXPECT_FLOAT_EQ(c.roadRise, 0.5f);
    EXPECT_FLOAT_EQ(c.waterSurfSpacing, 0.1f);
    EXPECT_EQ(c.hcSmooth, 0);
    EXPECT_EQ(c.waterSelUse, 2);
    EXPECT_FLOAT_EQ(c.hcDatum, -100000.0f);
    EXPECT_FLOAT_EQ(c.wlMinArea, 5.0f) << "a value within its range stays";
    // The comparison relies on the numeric setting types coming no later than Int in the
    // enumeration. A range whose ends are equal fails too, since it would leave nothing to adjust.
    for (const AnalysisSettingEntry& e : analysisSettingsSchema(s))
        if (e.type <= int(SettingType::Int)) { EXPECT_LT(e.lo, e.hi) << e.key; }
}

}  // namespace
}  // namespace zelt
