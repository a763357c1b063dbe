// The whole-cloud point sources over an octree the landed builder made from a generated classified LAS: the disk
// reader returns exactly the closed box's points (the memory reader the half-open box's), tiles never repeat a
// point, the journal's deletions and new classes hold, a pose maps the bounds, and a huge extent has no cover.
#include "analysis/box_sources.h"
#include "cloud/edit_journal.h"
#include "cloud/formats/las_writer.h"
#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_source.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

namespace zelt {
namespace {

using Xyz = std::tuple<float, float, float>;

// Sorting by x, then y, then z lets two reads be compared whatever order their points came in.
// Duplicates are kept, so a point returned twice still makes the two lists differ.
std::vector<Xyz> sorted(const std::vector<OctPoint>& points)
{
    std::vector<Xyz> out;
    for (const OctPoint& p : points) out.emplace_back(p.x, p.y, p.z);
    std::sort(out.begin(), out.end());
    return out;
}

// The file and its octree are made once in SetUpTestSuite and shared by the tests through static
// members. A test that needs other nodes or no classes changes a copy, since a change to cloud
// itself would reach the tests that run after it.
struct WholeCloud : ::testing::Test {
    static inline test::TempDir* dir = nullptr;
    static inline std::shared_ptr<LoadedOctree> cloud;
    static void SetUpTestSuite()
    {
        dir = new test::TempDir;
        const auto las = *dir / "site.las";
        LasFileSink sink("whole cloud test");
        std::string error;
        ASSERT_TRUE(sink.open(las, false, &error)) << error;
        // In the file the points lie at x 5000..5600 and y 7000..7300, while the tests' boxes are
        // near 0..600 by 0..300: boxes and loaded points are in the cloud's local coordinates, not
        // the file's.
        sink.setOffset(5000, 7000, 0);
        // The fixed seed makes each run draw the same cloud, so a failure can be repeated.
        std::mt19937 rng(4);
        std::uniform_real_distribution<double> u(0, 1);
        for (int i = 0; i < 60000; ++i) {
            LasPointIn p;
            // The comma operator runs the three assignments from left to right, so x, y and z take
            // their random numbers in a fixed order.
            p.x = 5000 + 600 * u(rng), p.y = 7000 + 300 * u(rng), p.z = 10 * u(rng);
            // The classes cycle through 1, 2, 3, 4, with 15,000 points each. Class 9 is left out,
            // which the journal test relies on to recognise its reclassified point.
            p.classification = std::uint8_t(1 + i % 4);
            sink.add(p);
        }
        // The builder reads the LAS back by its path, so the file has to be committed before
        // buildOctree is called.
        ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
        OctreeBuildOptions options;
        options.maxPointsPerNode = 2000;
        options.gridResolution = 16;
        const std::string folder = (*dir / "site.las.octree").string();
        ASSERT_TRUE(buildOctree(las.string(), folder, &options, nullptr, &error)) << error;
        cloud = std::make_shared<LoadedOctree>();
        ASSERT_TRUE(loadOctreeAt(folder, 30, 1000000, cloud.get(), &error, {}, nullptr, nullptr)) << error;
        // inBox takes its expected answers from the points in memory. If only part of the cloud
        // were loaded, a correct disk read would look as if it returned too many points.
        ASSERT_EQ(cloud->points.size(), 60000u) << "loaded whole";
    }
    static void TearDownTestSuite()
    {
        // The cloud is let go before the directory that holds its octree files.
        cloud.reset();
        delete dir;
    }
    // A test varies only the journal and the pose here. The cloud's minimum is passed as the shift
    // each time; the cases with other nodes, source or shift call octreeIO directly.
    water::WholeIO io(std::shared_ptr<const EditJournal> journal = nullptr, const glm::dmat4& pose = glm::dmat4(1.0))
    {
        return water::octreeIO(cloud->nodes, cloud->source, cloud->gridResolution, std::move(journal), pose, cloud->cloudMin);
    }
    static hgrid::ClassFilter allClasses()
    {
        hgrid::ClassFilter f;
        // The filter is declared without an initialiser, so fill is what gives its entries a
        // value. The narrow filters in the tests start from {} instead, which makes every entry
        // false.
        f.fill(true);
        return f;
    }
    // Brute force over the loaded points: the closed box, or the half-open one.
    std::vector<Xyz> inBox(const double* lo, const double* hi, bool closed, int onlyClass = -1)
    {
        std::vector<OctPoint> out;
        for (std::size_t i = 0; i < cloud->points.size(); ++i) {
            const OctPoint& p = cloud->points[i];
            // With the default of -1 the class test is skipped and points of every class count.
            if (onlyClass >= 0 && cloud->classes[i] != onlyClass) continue;
            // Only the upper edge differs: for a box of 0..10, a point at x = 10 is in the closed
            // box and out of the half-open one, while a point at x = 0 is in both. The box's z is
            // not looked at.
            const bool x = closed ? lo[0] <= p.x && p.x <= hi[0] : lo[0] <= p.x && p.x < hi[0];
            const bool y = closed ? lo[1] <= p.y && p.y <= hi[1] : lo[1] <= p.y && p.y < hi[1];
            if (x && y) out.push_back(p);
        }
        return sorted(out);
    }
};

TEST_F(WholeCloud, TheDiskReaderReturnsTheClosedBoxAndTheMemoryReaderTheHalfOpenOne)
{
    const water::WholeIO whole = io();
    ASSERT_TRUE(whole.usable());
    hgrid::BoxReader disk, memory;
    hgrid::BoxHasPoints diskTest, memoryTest;
    double lo[2], hi[2], mlo[2], mhi[2];
    hgrid::diskSource(whole, allClasses(), &disk, &diskTest, lo, hi);
    ASSERT_TRUE(hgrid::memorySource(cloud, allClasses(), {}, &memory, &memoryTest, mlo, mhi));
    EXPECT_LE(lo[0], mlo[0]);
    EXPECT_GE(hi[0], mhi[0]);

    std::mt19937 rng(8);
    // Corners run from -20 to 620 in x and, halved, from -10 to 310 in y, so some boxes can reach
    // past the 600 by 300 cloud.
    std::uniform_real_distribution<double> u(-20, 620);
    for (int k = 0; k < 25; ++k) {
        double a[2] = {u(rng), u(rng) / 2}, b[2] = {u(rng), u(rng) / 2};
        const double bmin[3] = {std::min(a[0], b[0]), std::min(a[1], b[1]), 0};
        double bmax[3] = {std::max(a[0], b[0]), std::max(a[1], b[1]), 0};
        // Random corners would hardly ever meet a point's x exactly, and without such a point the
        // closed and half-open answers are the same. The largest index is 24 * 97 = 2328. The new
        // maximum may fall left of bmin[0]; inBox then finds nothing and both readers must agree.
        if (k % 3 == 0) bmax[0] = cloud->points[std::size_t(k) * 97].x;  // a point exactly on max.x
        std::vector<OctPoint> got;
        std::string error;
        ASSERT_TRUE(disk(bmin, bmax, &got, &error)) << error;
        EXPECT_EQ(sorted(got), inBox(bmin, bmax, true)) << "box " << k;
        // got still holds the disk reader's points, so the comparison below also requires this
        // read to replace them and not add to them.
        ASSERT_TRUE(memory(bmin, bmax, &got, &error));
        EXPECT_EQ(sorted(got), inBox(bmin, bmax, false)) << "box " << k;
        EXPECT_EQ(diskTest(bmin, bmax), whole.countPoints(bmin, bmax) > 0);
    }
    // Outside the cloud: nothing counted, the tests say so.
    const double far0[2] = {5000, 5000}, far1[2] = {5100, 5100};
    EXPECT_EQ(whole.countPoints(far0, far1), 0u);
    EXPECT_FALSE(diskTest(far0, far1));
    EXPECT_FALSE(memoryTest(far0, far1));
}

TEST_F(WholeCloud, ABoxOf600By300IsReadInSixTilesWithoutRepeatsAndTheClassFilterHolds)
{
    const water::WholeIO whole = io();
    const double lo[2] = {0, 0}, hi[2] = {600, 300};
    std::vector<OctPoint> once;
    std::vector<std::uint8_t> classes;
    ASSERT_TRUE(whole.readPoints(lo, hi, &once, &classes, nullptr));
    ASSERT_EQ(classes.size(), once.size());
    hgrid::BoxReader disk;
    hgrid::BoxHasPoints test;
    double blo[2], bhi[2];
    hgrid::ClassFilter ground{};
    ground[2] = true;
    hgrid::diskSource(whole, ground, &disk, &test, blo, bhi);
    std::vector<OctPoint> tiled;
    ASSERT_TRUE(disk(lo, hi, &tiled, nullptr));
    std::vector<OctPoint> groundOnce;
    for (std::size_t i = 0; i < once.size(); ++i)
        if (classes[i] == 2) groundOnce.push_back(once[i]);
    // Comparing whole sorted lists catches a point lost between tiles as well as one read twice on
    // a shared edge; comparing counts could let one hide the other.
    EXPECT_EQ(sorted(tiled), sorted(groundOnce));
    EXPECT_EQ(sorted(tiled), inBox(lo, hi, true, 2));

    // No class file here would mean: the narrower filter gives nothing from memory.
    auto noClasses = std::make_shared<LoadedOctree>(*cloud);
    // Only the copy loses its classes, so the suite's cloud keeps its own.
    noClasses->classes.clear();
    hgrid::BoxReader r;
    double a[2], b[2];
    EXPECT_FALSE(hgrid::memorySource(noClasses, ground, {}, &r, &test, a, b));
    EXPECT_TRUE(hgrid::memorySource(noClasses, allClasses(), {}, &r, &test, a, b));
    // A mask shorter than the cloud leaves out every point past its end.
    std::vector<std::uint8_t> mask(100, 1);
    ASSERT_TRUE(hgrid::memorySource(cloud, allClasses(), mask, &r, &test, a, b));
    std::vector<OctPoint> masked;
    ASSERT_TRUE(r(lo, hi, &masked, nullptr));
    // The box covers the whole cloud and every class passes, so the mask alone decides the count:
    // 100 of the 60,000 points.
    EXPECT_EQ(masked.size(), 100u);
}

TEST_F(WholeCloud, TheJournalsDeletionsAndNewClassesAreHonoured)
{
    const double lo[2] = {100, 100}, hi[2] = {140, 130};
    std::vector<OctPoint> before;
    std::vector<std::uint8_t> classes;
    std::vector<std::uint64_t> ids;
    ASSERT_TRUE(io().readPointsWithIds(lo, hi, &before, &classes, &ids, nullptr));
    // The box is 40 by 30 m of a 600 by 300 m cloud, so about 60,000 * 1,200 / 180,000 = 400
    // points are expected. The code below needs five at least.
    ASSERT_GE(ids.size(), 10u);
    auto journal = std::make_shared<EditJournal>();
    std::vector<std::uint64_t> sortedIds = ids;
    std::sort(sortedIds.begin(), sortedIds.end());
    // Picking from the sorted copy keeps the deleted ids in ascending order, with the reclassified
    // id, number 1, lying between two of them.
    journal->deleted = {sortedIds[0], sortedIds[2], sortedIds[4]};
    // The class lists run parallel to the id lists: three deleted ids with three classes, one
    // reclassified id with one old and one new class.
    journal->deletedClasses = {1, 1, 1};
    journal->reclassified = {sortedIds[1]};
    journal->oldClasses = {1};
    journal->newClasses = {9};
    const water::WholeIO edited = io(journal);
    std::vector<OctPoint> after;
    std::vector<std::uint64_t> idsAfter;
    ASSERT_TRUE(edited.readPointsWithIds(lo, hi, &after, &classes, &idsAfter, nullptr));
    // Exactly three fewer: the reclassified point must stay in the read.
    EXPECT_EQ(after.size(), before.size() - 3);
    for (const std::uint64_t gone : journal->deleted)
        EXPECT_EQ(std::find(idsAfter.begin(), idsAfter.end(), gone), idsAfter.end()) << gone;
    hgrid::BoxReader disk;
    hgrid::BoxHasPoints test;
    double a[2], b[2];
    hgrid::ClassFilter nine{};
    nine[9] = true;
    hgrid::diskSource(edited, nine, &disk, &test, a, b);
    std::vector<OctPoint> reclassified;
    ASSERT_TRUE(disk(lo, hi, &reclassified, nullptr));
    ASSERT_EQ(reclassified.size(), 1u) << "the point takes its new class";
}

TEST_F(WholeCloud, APoseMapsTheBoundsAndTheReadsAndAHugeExtentHasNoCover)
{
    const water::WholeIO plain = io();
    ASSERT_TRUE(plain.cover);
    EXPECT_EQ(plain.cover->cellSize, 8.0);
    // A quarter turn about z, then 10 m east and 20 m north.
    const glm::dmat4 pose = glm::rotate(glm::translate(glm::dmat4(1.0), glm::dvec3(10, 20, 0)), M_PI / 2, glm::dvec3(0, 0, 1));
    const water::WholeIO turned = io(nullptr, pose);
    // The pose takes (x, y) to (10 - y, 20 + x), so the smallest turned x comes from the largest
    // plain y. For example, y = 300 lands on x = -290.
    EXPECT_NEAR(turned.boundsMin[0], 10 - plain.boundsMax[1], 1e-6);
    EXPECT_NEAR(turned.boundsMax[0], 10 - plain.boundsMin[1], 1e-6);
    EXPECT_NEAR(turned.boundsMin[1], 20 + plain.boundsMin[0], 1e-6);
    EXPECT_NEAR(turned.boundsMax[1], 20 + plain.boundsMax[0], 1e-6);
    // The plain box x 200..260, y 50..90 is, turned, x -80..-40, y 220..280.
    const double lo[2] = {200, 50}, hi[2] = {260, 90}, tlo[2] = {10 - 90.0, 20 + 200.0}, thi[2] = {10 - 50.0, 20 + 260.0};
    std::vector<OctPoint> a, b;
    ASSERT_TRUE(plain.readPoints(lo, hi, &a, nullptr, nullptr));
    ASSERT_TRUE(turned.readPoints(tlo, thi, &b, nullptr, nullptr));
    EXPECT_NEAR(double(a.size()), double(b.size()), 2.0) << "the same points, bar rounding on the edges";

    // One node 100 km wide: 12,500 x 12,500 cells of 8 m are too many for a cover; the reads still work.
    auto huge = std::make_shared<std::vector<OctNode>>(*cloud->nodes);
    (*huge)[0].size = 100000;
    // The node list is a copy with only the first node's size changed, and the source is the same,
    // so the points on disk are those the plain reader sees.
    const water::WholeIO wide = water::octreeIO(huge, cloud->source, cloud->gridResolution, nullptr, glm::dmat4(1.0), nullptr);
    EXPECT_FALSE(wide.cover);
    std::vector<OctPoint> c;
    ASSERT_TRUE(wide.readPoints(lo, hi, &c, nullptr, nullptr));
    // The same box gives the same count without a cover, so reading does not depend on having one.
    EXPECT_EQ(c.size(), a.size());
    // Files that cannot be read: the loader's sentence (or the reader's own), and false.
    std::filesystem::create_directories(*dir / "gone.octree");
    // The nodes are the real ones but the folder is empty, so the failure comes at the read, when
    // the nodes' points are asked for.
    const water::WholeIO lost = water::octreeIO(cloud->nodes, OctreeSource::forFolder((*dir / "gone.octree").string()),
                                                cloud->gridResolution, nullptr, glm::dmat4(1.0), nullptr);
    std::string error;
    EXPECT_FALSE(lost.readPoints(lo, hi, &c, nullptr, &error));
    EXPECT_FALSE(error.empty());
    // No nodes or no source: empty, with its shift.
    const double shift[3] = {1, 2, 3};
    const water::WholeIO none = water::octreeIO(nullptr, cloud->source, 16, nullptr, glm::dmat4(1.0), shift);
    EXPECT_FALSE(none.usable());
    EXPECT_EQ(none.shift[2], 3.0);
}

}  // namespace
}  // namespace zelt
