/*
 * Pins the numbers that a survey is set up from: the limits on its parameters, the size estimate
 * and the list of flight strips. The cases start from a default Params and change a few fields, so
 * a new default moves many of the expected values. The estimate and the strips rest on the same
 * plan: the planned line seconds times the pulse rate give the pulses, and the points and bytes
 * follow from those. A change to the strip layout therefore has to be followed through both tests.
 */
#include "synth/river/flight_plan.h"
#include "synth/river/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <functional>
#include <limits>

namespace zelt::synth::river {
namespace {

TEST(RiverParams, DefaultsPassUnchanged)
{
    // The comparison is made byte by byte, so a default that lies outside its own limits, or is
    // altered by a single bit, fails.
    const Params d, c = clampParams(d);
    EXPECT_EQ(std::memcmp(&d, &c, sizeof d), 0);
}

TEST(RiverParams, ClampTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each case alters a default Params with set and reads the clamped result with check.
    struct Case {
        const char* what;
        std::function<void(Params&)> set;
        std::function<void(const Params&)> check;
    };
    // Some limits depend on another field, which must be clamped first. A river of 200 lifts a
    // site width of 500 to 1000, while one of 10 becomes 15 and leaves the fixed floor of 300 to
    // decide. The medium vegetation limit is kept at least 0.2 above the low one after that has
    // been clamped: 0.1 and 0.25 become 0.2 and 0.4, and 5 and 3 become 5 and 5.2.
    const Case cases[] = {
        {"wide river raises the site width", [](Params& p) { p.riverWidth = 200; p.siteWidth = 500; },
         [](const Params& p) { EXPECT_EQ(p.siteWidth, 1000); }},
        {"narrow river keeps the 300 floor", [](Params& p) { p.riverWidth = 10; p.siteWidth = 100; },
         [](const Params& p) { EXPECT_EQ(p.riverWidth, 15); EXPECT_EQ(p.siteWidth, 300); }},
        {"site width cap", [](Params& p) { p.siteWidth = 50000; p.siteLength = 1; },
         [](const Params& p) { EXPECT_EQ(p.siteWidth, 20000); EXPECT_EQ(p.siteLength, 400); }},
        {"vegetation classes low", [](Params& p) { p.vegLowMax = 0.1; p.vegMedMax = 0.25; },
         [](const Params& p) { EXPECT_EQ(p.vegLowMax, 0.2); EXPECT_DOUBLE_EQ(p.vegMedMax, 0.4); }},
        {"vegetation classes crossed", [](Params& p) { p.vegLowMax = 5; p.vegMedMax = 3; },
         [](const Params& p) { EXPECT_EQ(p.vegLowMax, 5); EXPECT_DOUBLE_EQ(p.vegMedMax, 5.2); }},
        {"missions 0, subRays 1, returns 0", [](Params& p) { p.missions = 0; p.subRays = 1; p.maxReturns = 0; },
         [](const Params& p) { EXPECT_EQ(p.missions, 1); EXPECT_EQ(p.subRays, 2); EXPECT_EQ(p.maxReturns, 1); }},
        {"missions 7, subRays 9", [](Params& p) { p.missions = 7; p.subRays = 9; },
         [](const Params& p) { EXPECT_EQ(p.missions, 3); EXPECT_EQ(p.subRays, 8); }},
        {"non-finite values take the default",
         [&](Params& p) { p.siteLength = nan; p.riverWidth = inf; p.cell = nan; p.waterLevel = -inf; p.vegLowMax = nan; },
         [](const Params& p) {
             // An infinite value is not pulled to the nearest limit but replaced by the default,
             // just like NaN. Finite values that are far too large go to the limit, as the next
             // case shows.
             const Params d;
             EXPECT_EQ(p.siteLength, d.siteLength); EXPECT_EQ(p.riverWidth, d.riverWidth); EXPECT_EQ(p.cell, d.cell);
             EXPECT_EQ(p.waterLevel, d.waterLevel); EXPECT_EQ(p.vegLowMax, d.vegLowMax);
         }},
        {"heights and origin stay inside the LAS coordinates",
         [](Params& p) { p.waterLevel = 3e6; p.relief = -5e6; p.originX = 1e12; p.gnssErrV = 1e9; },
         [](const Params& p) {
             EXPECT_EQ(p.waterLevel, 10000); EXPECT_EQ(p.relief, -1000); EXPECT_EQ(p.originX, 1e7);
             EXPECT_EQ(p.gnssErrV, 10);
         }},
    };
    for (const Case& c : cases) {
        // The checks run inside lambdas, so the trace is what tells which case a failure belongs
        // to.
        SCOPED_TRACE(c.what);
        Params p;
        c.set(p);
        // clampParams hands back a clamped copy; this snapshot shows that its argument keeps the
        // raw values.
        const Params before = p;
        c.check(clampParams(p));
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
    }
}

TEST(RiverParams, EstimateOfTheDefaults)
{
    double pulses = 0, points = 0, bytes = 0;
    estimateOutput(Params{}, &pulses, &points, &bytes);
    // 1028 s of lines at 160000 pulses a second give 164480000 pulses. Times 1.35 points per pulse
    // that is 222048000 points, and at 34 bytes each plus a header of 227 bytes the file has
    // 7549632227 bytes.
    EXPECT_NEAR(pulses, 164480000, 1e-3);
    EXPECT_NEAR(points, 222048000, 1e-2);
    EXPECT_NEAR(bytes, 7549632227, 1);
    char line[64];
    // The gigabytes are counted as 2^30 bytes, which is why 7.55e9 bytes read as 7.0.
    std::snprintf(line, sizeof line, "About %.0f million points, %.1f GB.", points / 1e6, bytes / 1073741824.0);
    EXPECT_STREQ(line, "About 222 million points, 7.0 GB.");

    // The vegetation factor stops at 1.5 and starts at 0.6; fewer returns lower the factor; null outputs are fine.
    for (auto [vegetation, returns, factor] : {std::tuple{2.5, 3, 1.35 * 1.5}, std::tuple{0.0, 2, 1.22 * 0.6},
                                               std::tuple{1.0, 1, 0.93}}) {
        Params p;
        p.vegetation = vegetation;
        p.maxReturns = returns;
        estimateOutput(p, nullptr, &points, nullptr);
        // The pulses do not depend on vegetation or returns, so only the factor differs. For
        // vegetation 2.5 it is 1.35 * 1.5 = 2.025 points per pulse.
        EXPECT_NEAR(points, 164480000 * factor, 1e-2);
    }
    estimateOutput(Params{}, nullptr, nullptr, nullptr);
}

TEST(RiverFlightPlan, DefaultsFlySixteenStrips)
{
    std::vector<Strip> strips;
    double seconds = 0;
    planStrips(Params{}, 1500, 800, strips, &seconds);
    ASSERT_EQ(strips.size(), 16u);
    // Eight lines of 766 m and eight of 776 m make 12336 m, flown at 12 m/s.
    EXPECT_NEAR(seconds, 1028, 1e-9);
    EXPECT_EQ(plannedLineSeconds(Params{}, 1500, 800), seconds);  // the estimate's plan without the strips
    for (std::size_t i = 0; i < strips.size(); ++i) {
        const Strip& s = strips[i];
        EXPECT_EQ(s.id, int(i) + 1);
        EXPECT_EQ(s.mission, i < 8 ? 0 : 1);
        EXPECT_NEAR(s.length, i < 8 ? 766 : 776, 1e-9);
        // A part of a pulse is dropped: 766 / 12 s at 160000 a second is 10213333.3, which gives
        // 10213333.
        EXPECT_EQ(s.pulses, std::uint64_t(s.seconds * 160000));
    }
    // The first mission flies along x and the second along y, each over its own part of the
    // length; the two meet with a small overlap, at 778 and 769.27.
    EXPECT_EQ(strips[0].from.x, 12);
    EXPECT_EQ(strips[0].to.x, 778);
    EXPECT_NEAR(strips[0].from.y, 59.27, 0.05);
    EXPECT_NEAR(strips[7].from.y, 740.73, 0.05);
    EXPECT_EQ(strips[1].from.x, 778);  // alternate lines fly back
    EXPECT_NEAR(strips[8].from.x, 769.27, 0.05);
    EXPECT_NEAR(strips[15].from.x, 1440.73, 0.05);
    EXPECT_EQ(strips[8].from.y, 12);
    EXPECT_EQ(strips[0].gpsTimeStart, 219600);
    // The GPS clock includes 22 s between two lines, while timeBefore, checked below, adds up the
    // line seconds alone. The two must not be mixed.
    EXPECT_DOUBLE_EQ(strips[1].gpsTimeStart, 219600 + strips[0].seconds + 22);
    // The second mission starts at a time of its own, not after the last line of the first.
    EXPECT_EQ(strips[8].gpsTimeStart, 311400);
    EXPECT_DOUBLE_EQ(strips[9].timeBefore, strips[8].timeBefore + strips[8].seconds);
    for (const Strip& s : strips) {
        EXPECT_GE(s.attitudePeriod, 40);
        EXPECT_LT(s.attitudePeriod, 90);
        EXPECT_GE(s.gnssPeriod, 70);
        EXPECT_LT(s.gnssPeriod, 160);
    }

    // A list already holding strips numbers the new ones on; a narrow site gets one line through its middle;
    // a speed below 1 times the lines as 1 m/s.
    Params p;
    // The params are passed without clampParams, so the lowest speed of 1 m/s has to come from the
    // planner itself.
    p.speed = 0.5;
    planStrips(p, 1500, 100, strips);
    EXPECT_EQ(strips[16].id, 17);
    EXPECT_EQ(strips[16].from.y, 50);
    EXPECT_NEAR(strips[16].seconds, strips[16].length, 1e-9);
}

}  // namespace
}  // namespace zelt::synth::river
