// The panel flags text: the pairs as read (a missing colon swallows the next key), the writer's form, and where a
// stored placement puts the main window (small sizes ignored, unplugged monitors, oversized windows clamped).
#include "ui/panel_flags.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

TEST(ReadPanelFlags, PairsInOrderWithTheLibraryIntegerReading)
{
    const struct {
        const char* text;
        FlagPairs pairs;
    } cases[] = {
        {"", {}},
        {"open:1,lod:0", {{"open", 1}, {"lod", 0}}},
        {"memguard:-3,budget:9999", {{"memguard", -3}, {"budget", 9999}}},
        {"lod:abc,open:1", {{"lod", 0}, {"open", 1}}},          // no digits: 0
        {"lod:42x", {{"lod", 42}}},                              // the number stops at the first non-digit
        {"open1,lod:5,beta:1", {{"open1,lod", 5}, {"beta", 1}}},  // no colon: the key runs into the next pair
        {"open:1,nocolon", {{"open", 1}}},                       // no colon follows: reading ends
        {"open:1,", {{"open", 1}}},
        {"winw:99999999999999999999", {{"winw", 1L << 40}}},     // held, never overflowing
    };
    for (const auto& c : cases) EXPECT_EQ(readPanelFlags(c.text), c.pairs) << c.text;
    EXPECT_EQ(writePanelFlags({{"open", 1}, {"lod", 100}, {"winx", -8}}), "open:1,lod:100,winx:-8");
}

TEST(PlacementFor, SizesAboveTwoHundredOnTheMonitorTheWindowLandsOn)
{
    const std::vector<ScreenRect> two = {{0, 0, 1600, 900}, {1600, 0, 1920, 1080}};
    const struct {
        bool given;
        int x, y, w, h;
        bool max;
        WindowPlacement out;
    } cases[] = {
        {true, 10, 10, 150, 900, false, {false, false, false, 0, 0, 0, 0}},             // too small: nothing
        {true, 10, 10, 1600, 900, true, {true, true, false, 0, 0, 0, 0}},               // maximise only
        {true, 100, 50, 800, 600, false, {true, false, true, 100, 50, 800, 600}},
        {true, 1700, 40, 1800, 1000, false, {true, false, true, 1700, 40, 1800, 1000}}, // second monitor
        {true, 5000, 40, 800, 600, false, {true, false, false, 0, 0, 800, 600}},        // unplugged: size only
        {true, 100, 50, 100000, 100000, false, {true, false, true, 100, 50, 1600, 900}}, // clamped to its monitor
        {false, 0, 0, 3000, 2000, false, {true, false, false, 0, 0, 1600, 900}},        // no position: first one
    };
    for (const auto& c : cases) {
        const WindowPlacement p = placementFor(c.given, c.x, c.y, c.w, c.h, c.max, two);
        EXPECT_EQ(p.apply, c.out.apply) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(p.maximise, c.out.maximise) << c.w;
        EXPECT_EQ(p.move, c.out.move) << c.x;
        if (!p.apply || p.maximise) continue;
        if (p.move) {
            EXPECT_EQ(p.x, c.out.x);
            EXPECT_EQ(p.y, c.out.y);
        }
        EXPECT_EQ(p.w, c.out.w) << c.w;
        EXPECT_EQ(p.h, c.out.h) << c.h;
    }
}

}  // namespace
}  // namespace zelt::ui
