// The geometric-features jobs through the App: starters, the worker run on the test's thread, the pump, the
// layers and paints they leave, and the refusals.
#include "app/app_fixture.h"
#include "app/geofeat/part.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cloud/loaded_octree.h"
#include "core/thread_start.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cloud/point_filters.h"

namespace zelt {
namespace {

// A floor and two walls (3 mm of noise), each point with its normal, coloured by its index.
std::shared_ptr<LoadedOctree> roomCorner()
{
    auto c = std::make_shared<LoadedOctree>();
    // The fixed seed gives every call the same cloud, so tests can compare counts and groups
    // between runs.
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0, 0.003f);
    auto add = [&](float x, float y, float z, std::int8_t nx, std::int8_t ny, std::int8_t nz) {
        const std::size_t i = c->points.size();
        // The low byte of the index goes to red and the next to green: point 300 gets 44 and 1.
        // The last index, 19199, still fits in two bytes, so no two points share a colour and a
        // wrongly restored one shows.
        c->points.push_back(OctPoint{x + noise(rng), y + noise(rng), z + noise(rng), std::uint8_t(i), std::uint8_t(i >> 8), 7, 0});
        c->normals.push_back(OctNormal{nx, ny, nz, 1});
    };
    for (int a = 0; a < 80; ++a)
        for (int b = 0; b < 80; ++b) {
            // One step of the loops adds a point to each surface, so the three are interleaved in
            // the cloud: 3 x 80 x 80 = 19200 points. They lie 0.05 apart from 0 to 3.95, and 127
            // is a full-length normal component in a signed byte.
            add(a * 0.05f, b * 0.05f, 0, 0, 0, 127);
            add(0, a * 0.05f, b * 0.05f, 127, 0, 0);
            add(a * 0.05f, 0, b * 0.05f, 0, 127, 0);
        }
    c->filePoints = c->points.size();
    c->boundsMax[0] = c->boundsMax[1] = c->boundsMax[2] = 4;
    return c;
}

// Drives a job in its two halves: a starter hands the worker's body to startThread, and
// pumpGeometricFeatures lands the result on the test's thread. Replacing startThread decides when
// the body runs, either inside the starter (runNow) or when the test calls it (hold), so no test
// depends on timing.
struct GeoJobs : test::AppFixture {
    std::vector<std::function<void()>> held;  // worker bodies not run yet
    GeoFeaturesPart& geo() { return app->geoFeatures; }
    LoadedOctree& cloud() { return *list->clouds[0].octree; }
    void SetUp() override
    {
        test::AppFixture::SetUp();
        list->addLoadedCloud(roomCorner(), "/d/corner.las");
        list->selectedCloud = 0;
        runNow();
    }
    void runNow()
    {
        // The body has ended before the starter returns, so one pump is enough to land it. The
        // empty std::thread is not joinable: there is nothing to wait for.
        geo().startThread = [](std::function<void()> body) {
            body();
            return std::thread();
        };
    }
    void hold()
    {
        // The job counts as running until the test calls held[0]() and pumps, which leaves room to
        // look at its inputs or change the cloud in between.
        geo().startThread = [this](std::function<void()> body) {
            held.push_back(std::move(body));
            return std::thread();
        };
    }
    void measureBoth()
    {
        // Each measure is pumped before the next one starts, because a start during a running job
        // does nothing. The global confidence needs both layers, so it is there only after the
        // second pump.
        geo().measureConfidence(0, kGeoDensity);
        geo().pumpGeometricFeatures();
        geo().measureConfidence(0, kGeoNormalConfidence);
        geo().pumpGeometricFeatures();
    }
};

TEST(GeoFeatureBytes, GlobalConfidenceAndLabelColours)
{
    struct Case {
        int density, normal, global;
    } cases[] = {{250, 250, 250}, {125, 250, 125}, {1, 1, 0}, {255, 250, 0}, {250, 255, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(globalConfidenceByte(std::uint8_t(c.density), std::uint8_t(c.normal)), c.global) << c.density << " " << c.normal;
    std::uint8_t rgb[3];
    labelColour(254, rgb);
    EXPECT_EQ(rgb[0], 150);
    labelColour(255, rgb);
    EXPECT_EQ(rgb[2], 55);
    labelColour(0, rgb);  // hue 0, value 1: (255, 64, 64)
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 64);
}

TEST_F(GeoJobs, MeasuresFillTheLayersAndTheGlobalConfidence)
{
    measureBoth();
    const std::size_t n = cloud().points.size();
    ASSERT_EQ(cloud().analysis[0].size(), n);
    ASSERT_EQ(cloud().analysis[1].size(), n);
    ASSERT_EQ(cloud().analysis[2].size(), n);
    const MeasureStats& density = geo().measureStats[0].at(list->clouds[0].id);
    EXPECT_EQ(density.points, n);
    EXPECT_EQ(density.neighbours, 10);
    EXPECT_GT(density.mean, 0.5);
    // Only the start of the text is compared, as what follows "measured in" differs from run to
    // run. 19200 is the whole cloud of roomCorner.
    EXPECT_EQ(geo().measureText[1].rfind("corner.las, normal confidence: 19200 points measured in ", 0), 0u) << geo().measureText[1];
    EXPECT_EQ(app->shared.statusText(), geo().measureText[1]);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(cloud().analysis[2][i], globalConfidenceByte(cloud().analysis[0][i], cloud().analysis[1][i]));
    EXPECT_EQ(geo().measureStats[2].at(list->clouds[0].id).points, n);
}

TEST_F(GeoJobs, TheHideFilterCutsAtTheThresholdsShareOf250)
{
    measureBoth();
    // 0.5 cuts at 125, so 124 is hidden and 125 stays; 0.004 cuts at 1, so only the zeros go. The
    // 0.001 taken off below keeps rounding in the product from counting a byte that equals the
    // cut.
    for (float threshold : {0.5f, 0.004f}) {
        cloud().confidenceThreshold = threshold;
        list->refreshPointFilters(0);
        std::size_t below = 0;
        for (std::uint8_t g : cloud().analysis[2]) below += float(g) < threshold * 250 - 0.001f;
        EXPECT_EQ(cloud().confidenceHidden.size(), below) << threshold;
    }
}

TEST_F(GeoJobs, PaintsReplaceEachOtherAndARestoreGivesTheTrueColoursBack)
{
    // Copied before the first paint, as paints overwrite the colours in the points themselves.
    const std::vector<OctPoint> stored = cloud().points;
    measureBoth();
    geo().groupPlanes(0);
    geo().pumpGeometricFeatures();  // paints by group
    EXPECT_TRUE(geo().isPaintedBy(0, kColourModeGroups));
    ASSERT_TRUE(geo().paintByMeasure(0, 0));
    EXPECT_TRUE(geo().isPaintedByMeasure(0, 0));
    EXPECT_FALSE(geo().isPaintedBy(0, kColourModeGroups));
    ASSERT_TRUE(geo().paintByMeasure(0, 2));
    // Three paints lie over each other by now. One restore has to reach the stored colours, not
    // those of the paint before.
    list->restoreCloudColours(0);
    for (std::size_t i = 0; i < stored.size(); ++i)
        ASSERT_TRUE(cloud().points[i].r == stored[i].r && cloud().points[i].g == stored[i].g && cloud().points[i].b == stored[i].b) << i;
    app->view.colourByClass = true;
    EXPECT_FALSE(geo().paintByMeasure(0, 0));
    EXPECT_EQ(app->shared.statusText(), "Turn Colour by classification off first.");
}

TEST_F(GeoJobs, ASecondStartWhileRunningDoesNothingAndAChangedCloudIsDropped)
{
    hold();
    geo().measureConfidence(0, kGeoDensity);
    ASSERT_EQ(held.size(), 1u);
    const std::string status = app->shared.statusText();
    geo().measureConfidence(0, kGeoNormalConfidence);
    geo().groupPlanes(0);
    // Both starters were turned away without a word: no second body, the status as it was, and no
    // text for the normal confidence.
    EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(app->shared.statusText(), status);
    EXPECT_TRUE(geo().measureText[1].empty());
    // The cloud is reloaded (a new object in the slot) while the job runs.
    list->clouds[0].octree = std::make_shared<LoadedOctree>(cloud());
    // The worker ends normally; it is the pump that finds another cloud in the slot and drops the
    // result. cloud() now means the new object, whose density layer has to stay empty.
    held[0]();
    geo().pumpGeometricFeatures();
    EXPECT_EQ(geo().measureText[0], "The cloud changed (or closed) while it was being measured -- run it again.");
    EXPECT_TRUE(cloud().analysis[0].empty());
}

TEST_F(GeoJobs, AWorkerThatCannotStartReportsAndTheNextStartRuns)
{
    // The same exception the std::thread constructor throws when the system has no thread to give.
    geo().startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    geo().measureConfidence(0, kGeoDensity);
    // Checked before the pump: the failed start itself must end the job, or every later start
    // would be taken for a second one and ignored.
    EXPECT_FALSE(geo().running());
    geo().pumpGeometricFeatures();
    EXPECT_EQ(geo().measureText[0], "density confidence: could not start the worker");
    runNow();
    geo().measureConfidence(0, kGeoDensity);
    geo().pumpGeometricFeatures();
    EXPECT_EQ(cloud().analysis[0].size(), cloud().points.size());
}

// The measures share out their neighbourhoods on threads of their own (the job's body runs here): each of those
// refused in turn, as a system out of threads refuses it, ends the measure with its reason, leaves no layer, and
// the next measure runs.
TEST_F(GeoJobs, AShareOfAMeasureTheSystemRefusesEndsItWithItsReasonAndLeavesNoLayer)
{
    for (int kind : {kGeoDensity, kGeoNormalConfidence}) {
        SCOPED_TRACE(kind);
        clearThreadStartFailures();  // counts the starts of a whole measure
        geo().measureConfidence(0, kind);
        geo().pumpGeometricFeatures();
        ASSERT_EQ(cloud().analysis[kind].size(), cloud().points.size()) << geo().measureText[kind];
        // Counted over one whole measure, this is how many refusals there are to try: with 3
        // starts the loop below runs three times, refusing the first, the second and the third.
        const unsigned starts = threadStartCalls();
        if (starts == 0) GTEST_SKIP() << "too few hardware threads for the measure to share out its points";
        for (unsigned refused = 1; refused <= starts; ++refused) {
            // The full measure above left its layer here, and the check for an empty layer would
            // trip over it.
            cloud().analysis[kind].clear();
            {
                // The body runs inside measureConfidence, so the refusal strikes within this
                // block. The scope ends with it, and the measure after the loop starts its threads
                // undisturbed.
                ThreadStartFailureScope scope(refused);
                geo().measureConfidence(0, kind);
                geo().pumpGeometricFeatures();
            }
            EXPECT_FALSE(geo().running());
            EXPECT_NE(geo().measureText[kind].find("could not start the worker threads"), std::string::npos)
                << "thread " << refused << " of " << starts << ": " << geo().measureText[kind];
            EXPECT_TRUE(cloud().analysis[kind].empty()) << "thread " << refused;
        }
        geo().measureConfidence(0, kind);
        geo().pumpGeometricFeatures();
        EXPECT_EQ(cloud().analysis[kind].size(), cloud().points.size()) << "the next measure runs";
    }
}

TEST_F(GeoJobs, RefusalsOfTheStarters)
{
    geo().measureConfidence(0, kGeoNormalConfidence);  // fine: the cloud has normals
    geo().pumpGeometricFeatures();
    cloud().normals.clear();
    geo().measureConfidence(0, kGeoNormalConfidence);
    EXPECT_EQ(geo().measureText[1], "corner.las has no normals -- compute them first.");
    // The normals are gone as well by now, yet the message names the missing global confidence:
    // density was never measured, so none was built. Each refusal here comes from the starter
    // itself, without a pump.
    geo().groupPlanes(0);
    EXPECT_EQ(geo().geoMessage, "corner.las has no global confidence -- measure its density and normal confidences first.");
    geo().detectPlanes(0);
    EXPECT_EQ(geo().geoMessage, "Find the groups first (step 1).");
    geo().detectComplexSurfaces(0);
    EXPECT_EQ(geo().geoMessage, "Find the groups first (step 1): the complex surfaces are what they leave.");
    EXPECT_EQ(app->shared.statusText(), geo().geoMessage);
}

TEST_F(GeoJobs, GroupsPlanesAndComplexSurfacesFollowEachOther)
{
    measureBoth();
    // 100 / 250 = 0.4 lies under the 0.5 asked for next, so the grouping refuses before a worker
    // starts.
    std::fill(cloud().analysis[2].begin(), cloud().analysis[2].end(), 100);  // every point at 0.4
    app->vr.surfaceGroups.minConfidence = 0.5f;
    geo().groupPlanes(0);
    EXPECT_EQ(geo().geoMessage, "corner.las: no point has a global confidence of 0.50 or more.");
    // Builds the layer again from the two measures, which replaces the flat 100 written above.
    geo().buildGlobalConfidence(0);
    app->vr.surfaceGroups.minConfidence = 0.3f;
    geo().groupPlanes(0);
    geo().pumpGeometricFeatures();
    const GroupsResult& groups = geo().groupResults.at(list->clouds[0].id);
    // The floor and the two walls, each facing its own way, hence three groups and three
    // directions.
    EXPECT_EQ(groups.groups.size(), 3u) << geo().geoMessage;
    EXPECT_EQ(groups.directionCount, 3);
    EXPECT_FALSE(groups.hasScanner);
    // Headless, the view has no GPU: the planes stay, their images are not shown.
    geo().detectPlanes(0);
    geo().pumpGeometricFeatures();
    EXPECT_EQ(geo().planes.planes.size(), 3u);
    EXPECT_EQ(geo().geoMessage, "corner.las: 3 planes detected, but they could not be shown: the 3D view is not ready");
    // The walls' crease is too small for a complex surface at these settings: fewer than 30 candidates refuse.
    app->vr.surfaceGroups.minConfidence = 1.0f;
    geo().detectComplexSurfaces(0);
    EXPECT_EQ(geo().geoMessage, "corner.las: too few trusted points outside the flat groups.");
    // A new grouping of the planes' cloud drops the planes.
    app->vr.surfaceGroups.minConfidence = 0.3f;
    geo().groupPlanes(0);
    geo().pumpGeometricFeatures();
    // A cloudId of 0 means that no planes are held.
    EXPECT_EQ(geo().planes.cloudId, 0u);
    // The planes follow their cloud when it moves after the detection; closing it drops them at the next pump.
    geo().detectPlanes(0);
    geo().pumpGeometricFeatures();
    ASSERT_NE(geo().planes.cloudId, 0u);
    // Element 12 is the x shift of a column-major 4x4 matrix. The cloud moves by 5 below, and the
    // planes' matrix follows at the next pump, not at once.
    EXPECT_EQ(app->view.planesMatrix[12], 0.0f);
    list->clouds[0].pose[12] += 5;
    geo().pumpGeometricFeatures();
    EXPECT_FLOAT_EQ(app->view.planesMatrix[12], 5.0f);
    list->removeCloud(0);
    geo().pumpGeometricFeatures();
    EXPECT_EQ(geo().planes.cloudId, 0u);
}

TEST_F(GeoJobs, AMovedCloudsNormalsFaceItsScannerWhenGrouped)
{
    CloudSlot& slot = list->clouds[0];
    slot.pivotAtScanner = true;
    // The scanner stands inside the corner, in front of all three surfaces, so the normals of
    // roomCorner face it until half are flipped.
    slot.pivot[0] = 2, slot.pivot[1] = 2, slot.pivot[2] = 1.5;
    // Flip half the normals, then move the cloud (baked into its points).
    for (std::size_t i = 0; i < cloud().normals.size(); i += 2) {
        OctNormal& n = cloud().normals[i];
        n.nx = std::int8_t(-n.nx), n.ny = std::int8_t(-n.ny), n.nz = std::int8_t(-n.nz);
    }
    slot.position[0] = 10;
    slot.rotation[2] = 90;
    list->applyCloudTransform(0, false);
    measureBoth();
    // Held only now, since measureBoth needs its bodies run at once. The grouping's inputs can
    // then be read before its worker touches them.
    hold();
    // With no minimum, a low confidence beside the flipped normals keeps no point out of the
    // check.
    app->vr.surfaceGroups.minConfidence = 0.0f;
    geo().groupPlanes(0);
    const auto scanner = list->scannerPosition(0);
    ASSERT_TRUE(scanner);
    const GeoFeatJob& job = geo().job;
    ASSERT_GT(job.indices.size(), 1000u);
    for (std::size_t j = 0; j < job.indices.size(); ++j) {
        const float* p = &job.positions[3 * j];
        const float* n = &job.normals[3 * j];
        // A normal faces the scanner when its product with the direction to it is not negative.
        // Before the move, a floor point at (1, 1, 0) with a flipped normal (0, 0, -1) gives -1.5
        // against a scanner at height 1.5, so it has to be turned; turning and shifting the cloud
        // leaves that product as it is.
        ASSERT_GE(((*scanner)[0] - p[0]) * n[0] + ((*scanner)[1] - p[1]) * n[1] + ((*scanner)[2] - p[2]) * n[2], 0) << j;
    }
    held[0]();
    geo().pumpGeometricFeatures();
    EXPECT_TRUE(geo().groupResults.at(slot.id).hasScanner);
}

TEST_F(GeoJobs, ComputeNormalsDropsWhatTheOldNormalsMade)
{
    measureBoth();
    geo().groupPlanes(0);
    geo().pumpGeometricFeatures();
    ASSERT_TRUE(geo().paintByMeasure(0, 0));
    // Works without a pump. The normal confidence, the global one and the groups all rest on the
    // old normals and go; the density paint is the one that comes back.
    ASSERT_TRUE(geo().computeNormals(0));
    EXPECT_TRUE(cloud().analysis[1].empty());
    EXPECT_TRUE(cloud().analysis[2].empty());
    EXPECT_TRUE(cloud().analysis[kGroupLayer].empty());
    EXPECT_EQ(geo().groupResults.count(list->clouds[0].id), 0u);
    EXPECT_TRUE(geo().isPaintedByMeasure(0, 0)) << "painted by density again";
    EXPECT_EQ(app->shared.statusText(), "Normals computed for corner.las");
}

TEST_F(GeoJobs, AStopDiscardsTheRunningJob)
{
    hold();
    geo().measureConfidence(0, kGeoDensity);
    // Set before the body runs, so the worker meets the stop on its way and ends with "cancelled"
    // as its error.
    geo().job.control.cancel = true;
    held[0]();
    EXPECT_EQ(geo().job.error, "cancelled");
    geo().stopGeometricFeatures();
    geo().pumpGeometricFeatures();
    // The pump after the stop finds nothing to land: the job's inputs are emptied and the cloud
    // gets no layer.
    EXPECT_TRUE(geo().job.indices.empty());
    EXPECT_TRUE(cloud().analysis[0].empty());
}

}  // namespace
}  // namespace zelt
