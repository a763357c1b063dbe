// Residual colouring in an App without a window: the colour of a distance on the scale, the figures of a cloud,
// two linked scans painted with the legend on the status line and their statistics for the dashboard, a cloud
// without a pair keeping its colours, Clear colouring giving back every colour byte, the refusals, and a refine
// ending the colouring.
#include "app/app_fixture.h"
#include "app/registration/part.h"
#include "app/view/shell.h"
#include "scene/vr_shared.h"
#include "app/registration/job_records.h"
#include "app/registration/rooms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

TEST(ResidualColour, TheScaleRunsFromBlueThroughGreenAndRedToMagenta)
{
    using Rgb = std::array<std::uint8_t, 3>;
    const double s = 0.02;
    struct Case {
        double d;
        Rgb rgb;
    };
    for (const Case& c : {Case{0, {40, 90, 255}}, Case{s / 2, {40, 220, 80}}, Case{s, {240, 60, 40}},
                          Case{s * 1.0001, {220, 60, 220}}, Case{3 * s, {220, 60, 220}}, Case{-1, {90, 90, 95}},
                          Case{s / 4, {40, 155, 167}}})
        EXPECT_EQ(residualColourBytes(c.d, s), c.rgb) << c.d;
}

TEST(ResidualColour, TheFiguresCountOnlyPointsWithANeighbour)
{
    const float nan = std::nanf("");
    // Five points, one hidden, one without a neighbour: RMS and median over three, coverage 3 of 4.
    const std::vector<float> xyz{0, 0, 0, nan, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    const ResidualStats s = residualStats({0.01f, 0.5f, 0.02f, -1, 0.04f}, xyz);
    EXPECT_NEAR(s.rms, std::sqrt((1e-4 + 4e-4 + 16e-4) / 3), 1e-7);
    EXPECT_FLOAT_EQ(float(s.median), 0.02f);
    EXPECT_DOUBLE_EQ(s.coverage, 0.75);
    const ResidualStats none = residualStats({-1, -1}, {0, 0, 0, 1, 1, 1});
    EXPECT_EQ(none.rms, -1);
    EXPECT_EQ(none.median, -1);
    EXPECT_EQ(none.coverage, 0);
}

// The legend's marks: millimetres in metres (the text as it always was), inches in feet.
TEST(ResidualColour, TheLegendGivesItsMarksInTheProjectsUnit)
{
    EXPECT_EQ(residualColouringText(2, 0.05, LengthText{LengthUnit::metre}),
              "Residual colouring: 2 cloud(s) painted (blue 0, green 25 mm, red 50 mm, magenta beyond; grey: no "
              "neighbour).");
    EXPECT_EQ(residualColouringText(2, 0.05, LengthText{}),
              residualColouringText(2, 0.05, LengthText{LengthUnit::metre}));
    EXPECT_EQ(residualColouringText(1, 0.1, LengthText{LengthUnit::usSurveyFoot}),
              "Residual colouring: 1 cloud(s) painted (blue 0, green 0.6 in, red 1.2 in, magenta beyond; grey: no "
              "neighbour).");
}

struct Residuals : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    CloudSlot& slot(int i) { return list->clouds[std::size_t(i)]; }
    void runToTheEnd()
    {
        while ((reg().residualJob.running.load() || reg().residualJob.done.load())) {
            reg().pumpResidualColour();  // the machinery's step
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(reg().residualJob.running.load());
    }
    std::vector<std::uint8_t> colours(int i)
    {
        std::vector<std::uint8_t> out;
        for (const OctPoint& p : slot(i).octree->points) out.insert(out.end(), {p.r, p.g, p.b});
        return out;
    }
};

TEST_F(Residuals, TwoLinkedScansArePaintedAndClearColouringGivesTheirColoursBack)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 0, 0.005, 0), "/job/b.las");
    list->addLoadedCloud(test::roomCloud(3, 0, 0, 0), "/job/alone.las");
    reg().startResidualColour();
    EXPECT_EQ(app->shared.statusText(), "Residual colouring: no cloud has an accepted pair yet.");
    list->cloudLinks = {{slot(0).id, slot(1).id}};
    app->view.colourByClass = true;
    reg().startResidualColour();
    EXPECT_EQ(app->shared.statusText(), "Turn Colour by classification off first.");
    app->view.colourByClass = false;

    slot(0).octree->points[5].r = 7;  // an own colour to come back
    const std::vector<std::uint8_t> own0 = colours(0), own1 = colours(1), own2 = colours(2);
    reg().fullColourAt = 0.02f;
    reg().startResidualColour();
    EXPECT_TRUE(reg().colouringBusy());
    runToTheEnd();
    EXPECT_EQ(app->shared.statusText(),
              "Residual colouring: 2 cloud(s) painted (blue 0, green 10 mm, red 20 mm, magenta beyond; grey: no neighbour).");
    EXPECT_TRUE(reg().residualShown);
    EXPECT_EQ(colours(2), own2) << "a cloud without a pair keeps its colours";
    EXPECT_NE(colours(0), own0);
    // The points lie on the same walls 5 mm apart, random samples 6 cm apart: most have a neighbour within the
    // reach of 4 cm, a quarter not.
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t id = slot(i).id;
        EXPECT_GT(reg().residualRms.at(id), 0.005) << i;
        EXPECT_LT(reg().residualRms.at(id), 0.04) << i;
        EXPECT_LT(reg().residualMedian.at(id), reg().residualRms.at(id) * 1.5) << i;
        EXPECT_GT(reg().residualCoverage.at(id), 0.6) << i;
        EXPECT_LT(reg().residualCoverage.at(id), 0.95) << i;
        EXPECT_EQ(reg().residualNeighbourCount.at(id), 1) << i;
    }
    EXPECT_FALSE(reg().residualRms.count(slot(2).id));

    reg().restoreAllCloudColours();
    EXPECT_EQ(colours(0), own0);
    EXPECT_EQ(colours(1), own1);
    EXPECT_FALSE(reg().residualShown);
    EXPECT_FALSE(slot(0).coloursReplaced);
}

TEST_F(Residuals, ARefineThatLandsEndsTheColouring)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 0, 0, 0), "/job/b.las");
    list->cloudLinks = {{slot(0).id, slot(1).id}};
    const std::vector<std::uint8_t> own = colours(0);
    // Painted, then a refine lands: the clouds' own colours are back.
    reg().startResidualColour();
    runToTheEnd();
    ASSERT_TRUE(reg().residualShown);
    list->clouds[0].locked = list->clouds[1].locked = false;
    reg().refineBundle(slot(0).id);
    while ((reg().refine.running.load() || reg().refine.ready.load())) {
        reg().pumpRefineBundle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(reg().residualShown);
    EXPECT_EQ(colours(0), own);
}

TEST_F(Residuals, AMeasuringThatThrowsEndsWithASentenceAndPaintsNothing)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 0, 0, 0), "/job/b.las");
    list->cloudLinks = {{slot(0).id, slot(1).id}};
    const std::vector<std::uint8_t> own = colours(0);
    jobRecords(reg()).residualRunThrows = true;
    reg().startResidualColour();
    runToTheEnd();
    EXPECT_EQ(app->shared.statusText(), "Residual colouring: there is not enough memory to finish it.");
    EXPECT_FALSE(reg().residualShown);
    EXPECT_EQ(colours(0), own);
    // The next run measures as usual.
    reg().startResidualColour();
    runToTheEnd();
    EXPECT_TRUE(reg().residualShown);
}

}  // namespace
}  // namespace zelt
