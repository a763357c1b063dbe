/*
 * Checks that a cloud saved as LAS reads back with the expected integers, colours, classes and
 * normals, and that a refused save leaves the file already at that path as it was. The writer is
 * driven directly through open, addPoints and finish, then through writeLoadedCloudToLas with a
 * cloud held in memory. The last test uses a sink in place of the file and feeds it partly from
 * memory, partly from an octree source. A NaN x marks a hidden or deleted point: the LAS tests
 * expect it to be left out, the streaming test expects it to be passed on.
 */
#include "cloud/formats/las_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "cloud/edit_journal.h"
#include "cloud/las_writer_readback.h"
#include "cloud/octree/octree_source.h"
#include "support/test_paths.h"

namespace zelt {
namespace {
namespace fs = std::filesystem;
using test::filesIn;
using test::readLasForTest;

// Green and blue follow from red, so one argument gives three distinct channels: r = 200 gives
// 200, 201, 202. For r above 253 a sum wraps when it is cast back to a byte.
OctPoint op(float x, float y, float z, std::uint8_t r = 10, std::uint8_t a = 5)
{
    OctPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.r = r;
    p.g = static_cast<std::uint8_t>(r + 1);
    p.b = static_cast<std::uint8_t>(r + 2);
    p.a = a;
    return p;
}

void writeText(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

TEST(LasStreamWriter, BatchesWithAndWithoutClassesColoursAndNormals)
{
    test::TempDir dir;
    const fs::path path = dir / "export.las";
    LasStreamWriter w;
    const double offset[3] = {500000, 4000000, 100};
    ASSERT_TRUE(w.open(path, offset, true, nullptr));
    const double origin[3] = {500010.5, 4000020.25, 101};
    // The NaN point must go together with its class 7 and its zero normal. If only the point were
    // dropped, the third point would take over the second one's class and normal.
    const OctPoint a[3] = {op(0, 0, 0), op(NAN, 1, 1), op(1.5f, -2.25f, 0.125f, 200, 255)};
    const std::uint8_t cls[3] = {6, 7, 2};
    const OctNormal nrm[3] = {{127, 0, 0, 1}, {0, 0, 0, 0}, {0, -127, 0, 1}};
    w.addPoints(a, 3, origin, cls, nullptr, nrm);
    const OctPoint b[1] = {op(-10.5f, -20.25f, -1, 50)};
    const std::uint8_t rgb[3] = {1, 2, 3};
    // The origin is the file's own offset here, so x = -10.5 is stored as -10500. The colour array
    // must win over the point's own red of 50.
    w.addPoints(b, 1, offset, nullptr, rgb, nullptr);
    std::string error;
    ASSERT_TRUE(w.finish(&error)) << error;

    const auto r = readLasForTest(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.software, "ZELTA");
    EXPECT_EQ(r.offset[0], 500000);
    EXPECT_EQ(r.offset[1], 4000000);
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.points[0].X, 10500);
    EXPECT_EQ(r.points[0].Y, 20250);
    EXPECT_EQ(r.points[1].X, 12000);
    EXPECT_EQ(r.points[1].Z, 1125);
    EXPECT_EQ(r.points[2].X, -10500);
    EXPECT_EQ(r.points[0].classification, 6);
    EXPECT_EQ(r.points[1].classification, 2);
    EXPECT_EQ(r.points[2].classification, 1);  // no class array: unclassified
    // Bytes widen to 16 bits by a factor of 257, which takes 255 to exactly 65535; a factor of 256
    // would stop at 65280.
    EXPECT_EQ(r.points[1].intensity, 65535);
    EXPECT_EQ(r.points[1].red, 200 * 257);
    EXPECT_EQ(r.points[2].red, 257);
    EXPECT_EQ(r.points[2].blue, 3 * 257);
    // The bounds cover the written points: 500000 - 10.5 at the low end, 500010.5 + 1.5 at the
    // high end.
    EXPECT_DOUBLE_EQ(r.minimum[0], 499989.5);
    EXPECT_DOUBLE_EQ(r.maximum[0], 500012.0);

    const std::string n = test::readFile(normalsSidecarPath(path));
    ASSERT_EQ(n.size(), 16u + 12u);
    // The length is given because a string made from the literal alone would end at its first zero
    // byte. In the next check 0x81 is -127 as a signed byte.
    EXPECT_EQ(n.substr(16, 4), std::string("\x7f\x00\x00\x01", 4));
    EXPECT_EQ(n.substr(20, 4), std::string("\x00\x81\x00\x01", 4));
    EXPECT_EQ(n.substr(24, 4), std::string(4, '\0'));  // a batch without normals: zero normals
}

// The refusal comes from finish, after open and addPoints have run. Until then the old file must
// stay untouched, and afterwards no second file may remain beside it.
TEST(LasStreamWriter, RefusalsKeepTheEarlierExport)
{
    struct Case {
        const char* name;
        std::vector<OctPoint> points;
        std::string error;
        LengthUnit unit = LengthUnit::unstated;  // of the coordinate system the writer is told
    };
    // The limit is that of 32-bit integers in steps of 0.001, which is 2147483.647 units. As
    // metres that is 2,147 km; as feet, divided by 5280, it is 406 mi. The far point at 2.2e6 lies
    // just beyond it.
    const Case cases[] = {
        {"no points", {}, "no visible points to save"},
        {"only hidden points", {op(NAN, 0, 0), op(NAN, 5, 5)}, "no visible points to save"},
        {"too far from the origin", {op(0, 0, 0), op(0, 0, 2.2e6f)},
         "the cloud spans more than 2,147 km from its origin: its coordinates do not fit"},
        {"too far in a system in feet", {op(0, 0, 0), op(0, 0, 2.2e6f)},
         "the cloud spans more than 406 mi from its origin: its coordinates do not fit", LengthUnit::foot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path path = dir / "keep.las";
        writeText(path, "earlier");
        {
            // The writer has its own block so that it is destroyed before the directory is listed,
            // and the list also shows what its destructor leaves.
            LasStreamWriter w;
            const double o[3] = {0, 0, 0};
            ASSERT_TRUE(w.open(path, o, false, nullptr));
            CoordinateSystem system;
            system.horizontal = c.unit;
            w.stateSystem(system);
            w.addPoints(c.points.data(), c.points.size(), o, nullptr, nullptr, nullptr);
            std::string error;
            EXPECT_FALSE(w.finish(&error));
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(test::readFile(path), "earlier");
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"keep.las"});
    }
    LasStreamWriter never;
    std::string error;
    EXPECT_FALSE(never.finish(&error));
    EXPECT_EQ(error, "the file was never opened");
}

// One of the three points is hidden, yet filePoints is 3: it is compared with the number of loaded
// points, hidden ones included, so this cloud counts as wholly loaded.
LoadedOctree smallCloud()
{
    LoadedOctree c;
    c.cloudMin[0] = 1000;
    c.cloudMin[1] = 2000;
    c.cloudMin[2] = 10;
    c.points = {op(0.5f, 0.25f, 1), op(NAN, 0, 0), op(-1, 2, 3, 90, 77)};
    c.filePoints = 3;
    return c;
}

// Classes, normals and colours run parallel to the loaded points, the hidden one included. The
// second written point is therefore the third loaded one, with class 6, colour 7, 8, 9 and normal
// (127, 0, 0).
TEST(WriteLoadedCloud, ClassesOverrideShiftAndNormals)
{
    test::TempDir dir;
    LoadedOctree c = smallCloud();
    c.classes = {2, 3, 6};
    c.normals = {{0, 0, 127, 1}, {0, 0, 0, 0}, {127, 0, 0, 1}};
    const std::vector<std::uint8_t> colours = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double shift[3] = {1000, 2000, 0};
    const fs::path path = dir / "cloud.las";
    std::string error;
    std::vector<float> progress;
    ASSERT_TRUE(writeLoadedCloudToLas(path, c, &error, &colours, [&](float f) { progress.push_back(f); }, shift))
        << error;
    const auto r = readLasForTest(path);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.points.size(), 2u);
    // The file's offset is cloudMin less the shift: 1000 - 1000, 2000 - 2000 and 10 - 0.
    EXPECT_EQ(r.offset[0], 0);
    EXPECT_EQ(r.offset[1], 0);
    EXPECT_EQ(r.offset[2], 10);
    EXPECT_EQ(r.points[0].X, 500) << "the shift is taken off: x = 1000 + 0.5 - 1000";
    EXPECT_EQ(r.points[1].Z, 3000);
    EXPECT_EQ(r.points[0].classification, 2);
    EXPECT_EQ(r.points[1].classification, 6);
    EXPECT_EQ(r.points[1].red, 7 * 257);
    EXPECT_EQ(r.points[1].intensity, 77 * 257);
    const std::string n = test::readFile(normalsSidecarPath(path));
    ASSERT_EQ(n.size(), 16u + 8u);
    EXPECT_EQ(n[8], 2);
    EXPECT_EQ(n.substr(20, 4), std::string("\x7f\x00\x00\x01", 4));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.f);
}

TEST(WriteLoadedCloud, RefusalsComeBeforeTheFileIsTouched)
{
    struct Case {
        const char* name;
        LoadedOctree cloud;
        std::string error;
    };
    LoadedOctree hidden = smallCloud();
    for (auto& p : hidden.points) p.x = NAN;
    LoadedOctree far = smallCloud();
    far.points[0].y = 2.5e6f;
    LoadedOctree partial = smallCloud();
    // Three loaded points of 50,000,000 round to the 0.0 M in the expected message.
    partial.filePoints = 50000000;
    std::vector<Case> cases;
    cases.push_back({"hidden", hidden, "no visible points to save"});
    cases.push_back({"far", far, "the cloud spans more than 2,147 km from its origin: its coordinates do not fit"});
    LoadedOctree farInFeet = far;
    farInFeet.coordinateSystem.horizontal = LengthUnit::usSurveyFoot;
    cases.push_back({"far in US survey feet", farInFeet,
                     "the cloud spans more than 406 mi from its origin: its coordinates do not fit"});
    cases.push_back({"partial", partial,
                     "The cloud is loaded in part (0.0 M of its 50.0 M points: the memory guard, the point budget "
                     "or Detail below 100 % held the rest back). Writing it would leave out every point that is "
                     "not loaded. Reopen it whole (Open > Load settings) to write it; a cloud too big to load whole "
                     "cannot be written yet."});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path path = dir / "keep.las";
        writeText(path, "earlier");
        std::string error;
        EXPECT_FALSE(writeLoadedCloudToLas(path, c.cloud, &error, nullptr, {}, nullptr));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(test::readFile(path), "earlier");
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"keep.las"});
    }
}

TEST(PartialLoadMessage, CountsInMillionsAndTheName)
{
    LoadedOctree c;
    c.points.resize(12300000);
    c.filePoints = 50000000;
    EXPECT_EQ(partialLoadMessage(c, "site").substr(0, 47), "site is loaded in part (12.3 M of its 50.0 M po");
    c.filePoints = c.points.size();
    EXPECT_EQ(partialLoadMessage(c, "site"), "");
}

// A cloud with two nodes on disk of which one is in memory: the loaded node comes from memory unchanged, the
// other is read, journal-edited and placed by the pose; normals stay unit length under a uniform scale.
TEST(StreamedCloudJob, PartlyLoadedCloudReadsTheRestFromItsFiles)
{
    auto cloud = std::make_shared<LoadedOctree>();
    auto source = OctreeSource::make();
    const std::vector<OctPoint> file = {op(0, 0, 0), op(1, 0, 0), op(2, 0, 0), op(3, 0, 0)};
    // The octree's contents are handed over as strings, so nothing has to be written to disk. A
    // point takes 16 bytes, hence the second node starts at byte 32.
    source->setOverride(octree_file::points, std::make_shared<const std::string>(
                                                 reinterpret_cast<const char*>(file.data()), file.size() * 16));
    source->setOverride(octree_file::classes, std::make_shared<const std::string>("\x02\x03\x04\x05", 4));
    const std::vector<OctNormal> fileNormals(4, OctNormal{127, 0, 0, 1});
    source->setOverride(octree_file::normals,
                        std::make_shared<const std::string>(reinterpret_cast<const char*>(fileNormals.data()), 16));
    auto nodes = std::make_shared<std::vector<OctNode>>(2);
    (*nodes)[0].byteOffset = 0;
    (*nodes)[0].count = 2;
    (*nodes)[1].byteOffset = 32;
    (*nodes)[1].count = 2;
    cloud->nodes = nodes;
    cloud->source = source;
    cloud->filePoints = 4;
    cloud->points = {op(10, 10, 10), op(11, 11, 11)};  // node 0, already placed and edited in memory
    // Class 9 differs from the 2 and 3 the file holds for these points, so the result shows which
    // of the two was used.
    cloud->classes = {9, 9};
    LoadedNode ln;
    ln.first = 0;
    ln.count = 2;
    ln.fileFirst = 0;
    cloud->loadedNodes = {ln};
    auto journal = std::make_shared<EditJournal>();
    // Index 3 counts in file order: it is the second point of the node that is not in memory.
    journal->deleted = {3};
    journal->deletedClasses = {5};
    cloud->journal = journal;
    EXPECT_TRUE(cloudHasNormals(*cloud));

    StreamedCloudJob job;
    job.cloud = cloud;
    job.pose = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 100, 0, 0, 1};  // scale 2, then x + 100
    std::vector<OctPoint> got;
    std::vector<int> classes;
    std::vector<int> nx;
    std::string error;
    ASSERT_TRUE(job.streamPoints(
        [&](const OctPoint* p, std::size_t n, const std::uint8_t* c, const std::uint8_t*, const OctNormal* nr) {
            for (std::size_t i = 0; i < n; ++i) {
                got.push_back(p[i]);
                // A missing array is recorded as -1, which keeps it apart from an array of zeros.
                classes.push_back(c ? c[i] : -1);
                nx.push_back(nr ? nr[i].nx : -1);
            }
        },
        &error, {}, nullptr))
        << error;
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].x, 10);
    EXPECT_EQ(got[1].x, 11);
    EXPECT_EQ(got[2].x, 104);  // 2 * 2 + 100
    // The deleted point still arrives, as NaN, so the sink receives all four points and the
    // parallel arrays stay in step.
    EXPECT_TRUE(std::isnan(got[3].x));
    EXPECT_EQ(classes, (std::vector<int>{9, 9, 4, 5}));
    // The batch from memory brings no normals, although cloudHasNormals finds them in the source.
    // For the other node the scale of 2 must not stretch 127 to 254, which a signed byte cannot
    // hold.
    EXPECT_EQ(nx, (std::vector<int>{-1, -1, 127, 127}));

    std::atomic<bool> cancel{true};
    EXPECT_FALSE(job.streamPoints([](auto...) {}, &error, {}, &cancel));
    EXPECT_EQ(error, "cancelled");
    // The job shares this cloud, so it loses the source as well, and the two points outside memory
    // can no longer be reached.
    cloud->source.reset();
    EXPECT_FALSE(job.streamPoints([](auto...) {}, &error, {}, nullptr));
    EXPECT_EQ(error, "the cloud is loaded in part and its octree cannot be read");
}

}  // namespace
}  // namespace zelt
