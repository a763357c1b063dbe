// Class colours of the selected cloud through the program's own callers: the card's switch, the selection
// moving to another cloud, the frame's take-over of shared custom colours and its legend for VR, the class
// counts of a cloud loaded in part and the class locks.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <mutex>

namespace zelt {
namespace {

// n points with own colour (10, 20, 30 + i % 7); the class of point i is pattern[i % size].
std::shared_ptr<LoadedOctree> classedCloud(int n, std::vector<std::uint8_t> pattern)
{
    auto c = std::make_shared<LoadedOctree>();
    for (int i = 0; i < n; ++i) {
        // The blue value runs through seven steps, so neighbouring points differ and a restore
        // that mixed up points would show.
        c->points.push_back(OctPoint{float(i), 0.5f, 0.25f, 10, 20, std::uint8_t(30 + i % 7), 0});
        c->classes.push_back(pattern[std::size_t(i) % pattern.size()]);
    }
    // As many file points as loaded ones makes this a cloud loaded whole; the count test raises
    // the number to turn it into a partial one.
    c->filePoints = std::uint64_t(n);
    return c;
}

// Returns a copy, so the snapshot keeps the colours while the cloud itself is repainted.
std::vector<std::array<std::uint8_t, 3>> coloursOf(const LoadedOctree& c)
{
    std::vector<std::array<std::uint8_t, 3>> out;
    for (const OctPoint& p : c.points) out.push_back({p.r, p.g, p.b});
    return out;
}

// Every test starts with two clouds: cloud 0 alternates classes 2 and 6 (20 points each) and is
// selected, cloud 1 cycles through 1, 5 and 9. Even points of cloud 0 are class 2 and odd ones
// class 6, which the index checks rely on.
struct AppClassColours : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    CloudList* list = nullptr;
    void SetUp() override
    {
        // The settings folder is redirected before the App is made and released after it is
        // destroyed, so the App lives entirely on the temporary folder.
        platform::overrideSettingsDir(dir.path());
        app = std::make_unique<App>();
        // Points into the App, so it is valid only until TearDown resets it.
        list = &app->cloudList;
        list->addLoadedCloud(classedCloud(40, {2, 6}), utf8Of(dir / "a.las"));
        list->addLoadedCloud(classedCloud(30, {1, 5, 9}), utf8Of(dir / "b.las"));
        list->selectCloud(0);
    }
    void TearDown() override
    {
        app.reset();
        platform::overrideSettingsDir({});
    }
    LoadedOctree& cloud(int i) { return *list->clouds[std::size_t(i)].octree; }
};

TEST_F(AppClassColours, ClassColoursSetTheVrIntensityColouringAsideAndGiveItAndTheOwnColoursBack)
{
    const auto own = coloursOf(cloud(0));
    app->shared.intensityColor = 1;
    list->setClassColouring(true);
    ASSERT_TRUE(app->view.colourByClass);
    EXPECT_EQ(app->shared.intensityColor.load(), 0) << "intensity colouring would cover the class colours in VR";
    const ClassColourTable& t = defaultClassColours();
    // The table holds three bytes per class: red of class 2 is at index 6, green of class 6 at 19.
    EXPECT_EQ(cloud(0).points[0].r, t[3 * 2]);
    EXPECT_EQ(cloud(0).points[1].g, t[3 * 6 + 1]);
    list->setClassColouring(false);
    EXPECT_EQ(coloursOf(cloud(0)), own);
    EXPECT_EQ(app->shared.intensityColor.load(), 1);
}

TEST_F(AppClassColours, SelectingAnotherCloudGivesTheClassColouredOneItsOwnColoursBack)
{
    const auto ownA = coloursOf(cloud(0));
    const auto ownB = coloursOf(cloud(1));
    list->setClassColouring(true);
    // The view has one colour backup, so cloud 0 must be restored before cloud 1 can be painted.
    list->selectCloud(1);
    EXPECT_FALSE(app->view.colourByClass);
    EXPECT_EQ(coloursOf(cloud(0)), ownA) << "the backup of the first cloud would be lost to the next";
    list->setClassColouring(true);
    // Here the painted cloud itself goes away. The switch must go off and the backup be emptied,
    // or cloud 1's colours could later be written over cloud 0.
    list->removeCloud(1);
    EXPECT_FALSE(app->view.colourByClass);
    EXPECT_TRUE(app->view.colourBackup.empty());
    EXPECT_EQ(coloursOf(cloud(0)), ownA);
    (void)ownB;
}

TEST_F(AppClassColours, CustomColoursInTheSharedStateReachThePaintedCloudOnTheNextFrame)
{
    list->setClassColouring(true);
    app->vr.carryOutVrRequests();  // takes the shared table as it is
    {
        // What a project read or the VR session leaves: a custom colour for class 6.
        std::lock_guard lock(app->shared.classMutex);
        // Colour, flag and revision change under one lock, so a reader holding it sees them
        // together. Bit 0 of the flag marks the colour as custom.
        app->shared.classColours[6] = {1, 2, 3};
        app->shared.classFlags[6] |= 1;
        ++app->shared.classRevision;
    }
    app->vr.carryOutVrRequests();
    EXPECT_EQ(app->view.classColours[3 * 6 + 2], 3);
    EXPECT_EQ(cloud(0).points[1].r, 1);
    EXPECT_EQ(cloud(0).points[1].b, 3);
    EXPECT_EQ(cloud(0).points[0].r, defaultClassColours()[3 * 2]) << "other classes keep their colour";
    {
        std::lock_guard lock(app->shared.classMutex);
        // Only the flag is cleared; the entry still holds 1, 2, 3, so the return to the default
        // below comes from the flag alone.
        app->shared.classFlags[6] = 0;
        ++app->shared.classRevision;
    }
    app->vr.carryOutVrRequests();
    EXPECT_EQ(cloud(0).points[1].r, defaultClassColours()[3 * 6]) << "a dropped custom colour goes back to the default";
}

TEST_F(AppClassColours, TheVrLegendListsAtMostTwelveClassesLowestFirstWhileClassColoursShow)
{
    LoadedOctree& c = cloud(0);
    for (std::size_t i = 0; i < c.classes.size(); ++i) c.classes[i] = std::uint8_t(3 + i % 15);  // classes 3..17
    // With the 15 classes of the points this makes 16 candidates, so 14 to 17 fall off the end of
    // the legend.
    app->view.listedClasses[1] = 1;  // added in the card without points
    app->vr.carryOutVrRequests();
    EXPECT_EQ(app->shared.classColouringOn.load(), 0);
    list->setClassColouring(true);
    app->vr.carryOutVrRequests();
    EXPECT_EQ(app->shared.classColouringOn.load(), 1);
    std::lock_guard lock(app->shared.classMutex);
    const std::vector<std::uint8_t> expected = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(app->shared.classLegend, expected);
    EXPECT_EQ(app->shared.classLegendColours, app->view.classColours);
}

TEST_F(AppClassColours, CountsOfACloudLoadedInPartAreOfTheWholeCloudWhenItsTablesAreStored)
{
    LoadedOctree& c = cloud(0);  // 20 ground, 20 building loaded
    // 40 of 1000 points are loaded and there are no stored tables yet, so only the loaded points
    // can be counted.
    c.filePoints = 1000;
    app->view.countClassPoints(c);
    EXPECT_FALSE(app->view.classCountsWhole);
    EXPECT_EQ(app->view.classCounts[2], 20u);
    c.classCounts.assign(256, 0);
    c.loadedClassCounts.assign(256, 0);
    c.classCounts[2] = 700;
    c.classCounts[6] = 300;
    c.loadedClassCounts[2] = 20;
    c.loadedClassCounts[6] = 20;
    // The whole count is the file's count, less what was loaded, plus what the loaded points hold
    // now: 700 - 20 + 19 = 699 for class 2 and 300 - 20 + 21 = 301 for class 6.
    c.classes[0] = 6;  // one ground point turned building since the load
    app->view.countClassPoints(c);
    EXPECT_TRUE(app->view.classCountsWhole);
    EXPECT_EQ(app->view.classCounts[2], 699u);
    EXPECT_EQ(app->view.classCounts[6], 301u);
    std::vector<std::uint64_t> table(256, 0);
    table[4] = 5000000000ull;
    c.filePoints = c.points.size();
    // A table passed in replaces the counting of points: class 2 comes out as 0 although 19 loaded
    // points still have it.
    app->view.countClassPoints(c, table);
    EXPECT_EQ(app->view.classCounts[4], 4294967295u) << "a count past 32 bits is held at the largest";
    EXPECT_EQ(app->view.classCounts[2], 0u);
}

TEST_F(AppClassColours, LockingAClassTakesItsPointsOutOfTheSelection)
{
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(cloud(0).points.size(), 1);
        // The count is kept equal to the number of set mask entries, as the lock is expected to
        // leave it too.
        app->shared.selectedPointCount = std::int32_t(cloud(0).points.size());
    }
    const std::uint64_t generation = app->shared.selectionGeneration;
    const std::uint64_t edits = app->view.classEditGeneration;
    list->setClassLock(6, true);
    EXPECT_EQ(app->shared.lockedClassCount.load(), 1);
    EXPECT_GT(app->view.classEditGeneration, edits);
    std::lock_guard lock(app->shared.pointSelectionMutex);
    // The 20 odd points are class 6 and drop out; the 20 of class 2 stay selected.
    EXPECT_EQ(app->shared.selectedPointCount, 20);
    EXPECT_GT(app->shared.selectionGeneration, generation);
    for (std::size_t i = 0; i < cloud(0).points.size(); ++i)
        EXPECT_EQ(app->shared.pointSelectionMask[i], cloud(0).classes[i] == 6 ? 0 : 1) << i;
}

}  // namespace
}  // namespace zelt
