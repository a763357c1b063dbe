/*
 * Writes small LAS files through the sink into temporary folders and reads them back with a
 * separate reader, so the expected numbers come from the file format and not from the sink's own
 * state. The usual path is open, one add per point, then commit; only after a successful commit
 * does the target hold the new points. The tests also compare the folder's list of names, which is
 * how leftover temporary files and normals sidecars show up. Some tests end without a commit or
 * force a write error, to pin down what stays on disk.
 */
#include "cloud/formats/las_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

#include "cloud/las_writer_readback.h"
#include "platform/file_faults.h"
#include "support/test_paths.h"

namespace zelt {
namespace {
namespace fs = std::filesystem;
using test::filesIn;
using test::readLasForTest;

void writeText(const fs::path& p, const std::string& s)
{
    std::ofstream f(p, std::ios::binary);
    f << s;
}

// Derives the colours from the intensity with a different base per channel, so swapped channels
// cannot pass unnoticed: intensity 7 gives 1007, 2007 and 3007.
LasPointIn pt(double x, double y, double z, std::uint16_t i = 0, std::uint8_t c = 0)
{
    LasPointIn p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.intensity = i;
    p.classification = c;
    p.red = static_cast<std::uint16_t>(1000 + i);
    p.green = static_cast<std::uint16_t>(2000 + i);
    p.blue = static_cast<std::uint16_t>(3000 + i);
    return p;
}

TEST(LasFileSink, WritesHeaderAndEveryRecordAsTheLayoutSays)
{
    test::TempDir dir;
    const fs::path target = dir / "out.las";
    LasFileSink sink("ZELTA-TEST");
    ASSERT_TRUE(sink.open(target, false, nullptr));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(sink.add(pt(1000.2504, -20.7, 5.25, 7, 3)), LasFileSink::Add::added);
    // The three bad points put the non-finite value in a different axis each time. They are
    // counted but do not make the commit fail, and the extents checked below show no trace of
    // them.
    EXPECT_EQ(sink.add(pt(nan, 1, 1)), LasFileSink::Add::skipped);
    EXPECT_EQ(sink.add(pt(1, nan, 1)), LasFileSink::Add::skipped);
    EXPECT_EQ(sink.add(pt(1, 1, -inf)), LasFileSink::Add::skipped);
    // This point lies below the first one in x, so its stored X has to be negative: the offset was
    // fixed by the first point and does not move.
    EXPECT_EQ(sink.add(pt(999.0, -19.0005, 7.25, 9, 200)), LasFileSink::Add::added);
    ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
    EXPECT_EQ(sink.skippedCount(), 3u);

    const auto r = readLasForTest(target);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.signature, "LASF");
    EXPECT_EQ(r.versionMajor, 1);
    EXPECT_EQ(r.versionMinor, 2);
    EXPECT_EQ(r.systemId, "ZELTA");
    EXPECT_EQ(r.software, "ZELTA-TEST");
    EXPECT_EQ(r.day, 0u);
    EXPECT_EQ(r.year, 2026u);
    // A LAS 1.2 header takes 227 bytes. With no variable length records the points start right
    // behind it, so both numbers are the same.
    EXPECT_EQ(r.headerSize, 227u);
    EXPECT_EQ(r.dataOffset, 227u);
    EXPECT_EQ(r.vlrCount, 0u);
    // Point format 2 is the 20-byte basic record plus three 16-bit colours, which makes 26 bytes.
    EXPECT_EQ(r.pointFormat, 2u);
    EXPECT_EQ(r.recordLength, 26u);
    EXPECT_EQ(r.pointCount, 2u);
    EXPECT_EQ(r.firstReturns, 2u);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(r.scale[a], 0.001);
    // The offset is the floor of the first point; extents are the coordinates before quantisation.
    EXPECT_EQ(r.offset[0], 1000.0);
    // The floor of -20.7 is -21; cutting towards zero would give -20 and change the stored Y
    // values below.
    EXPECT_EQ(r.offset[1], -21.0);
    EXPECT_EQ(r.offset[2], 5.0);
    EXPECT_EQ(r.minimum[0], 999.0);
    EXPECT_EQ(r.maximum[0], 1000.2504);
    EXPECT_EQ(r.minimum[1], -20.7);
    EXPECT_EQ(r.maximum[1], -19.0005);
    EXPECT_EQ(r.minimum[2], 5.25);
    EXPECT_EQ(r.maximum[2], 7.25);

    // 0.2504 m rounds to 250 mm, -19.0005 + 21 = 1.9995 m to 2000 mm.
    EXPECT_EQ(r.points[0].X, 250);
    // -20.7 + 21 = 0.3 m, which is 300 steps of 0.001.
    EXPECT_EQ(r.points[0].Y, 300);
    EXPECT_EQ(r.points[0].Z, 250);
    // 999.0 - 1000 = -1 m, stored as -1000.
    EXPECT_EQ(r.points[1].X, -1000);
    EXPECT_EQ(r.points[1].Y, 2000);
    EXPECT_EQ(r.points[1].Z, 2250);
    EXPECT_EQ(r.points[0].intensity, 7);
    EXPECT_EQ(r.points[1].classification, 200);
    for (const auto& p : r.points) {
        // The byte packs the return number in the low three bits and the number of returns in the
        // next three: 1 + (1 << 3) = 9, a single return.
        EXPECT_EQ(p.returnByte, 9);
        EXPECT_EQ(p.scanAngle, 0);
        EXPECT_EQ(p.userData, 0);
        EXPECT_EQ(p.sourceId, 0);
        // These distances come from the bases in pt() and hold whatever the intensity is.
        EXPECT_EQ(p.green, p.red + 1000);
        EXPECT_EQ(p.blue, p.red + 2000);
    }
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"out.las"});
}

TEST(LasFileSink, BlockBoundaryKeepsEveryRecordInOrder)
{
    test::TempDir dir;
    const fs::path target = dir / "block.las";
    LasFileSink sink("ZELTA");
    ASSERT_TRUE(sink.open(target, true, nullptr));
    // One record more than a block holds, so the last record falls just past the boundary.
    const std::uint64_t n = kLasBlockRecords + 1;
    for (std::uint64_t i = 0; i < n; ++i) {
        // The first point sets the offset to 0 and the step is the scale itself, so the stored X
        // equals the index i. A lost, doubled or moved record shows as a wrong X.
        LasPointIn p = pt(i * 0.001, 0, 0);
        p.normal = static_cast<std::uint32_t>(i);
        ASSERT_EQ(sink.add(p), LasFileSink::Add::added);
    }
    ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
    const auto r = readLasForTest(target);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.points.size(), n);
    EXPECT_EQ(r.points[kLasBlockRecords - 1].X, std::int32_t(kLasBlockRecords - 1));
    EXPECT_EQ(r.points[kLasBlockRecords].X, std::int32_t(kLasBlockRecords));
    const std::string normals = test::readFile(normalsSidecarPath(target));
    // The sidecar is an 8-byte tag, an 8-byte count and then 4 bytes per record in the order of
    // the points, so normal number k starts at byte 16 + 4 * k.
    ASSERT_EQ(normals.size(), 16 + 4 * n);
    EXPECT_EQ(normals.substr(0, 8), "ZELTNRM1");
    std::uint64_t count;
    std::memcpy(&count, normals.data() + 8, 8);
    EXPECT_EQ(count, n);
    std::uint32_t last;
    std::memcpy(&last, normals.data() + 16 + 4 * (n - 1), 4);
    EXPECT_EQ(last, n - 1);
}

// Every refusal and failure keeps the earlier file at the target and leaves nothing temporary behind.
TEST(LasFileSink, RefusalsAndFailuresNeverTouchAnEarlierFile)
{
    // One scenario: feed runs between open and commit, and failWrites makes the disk fail during
    // the commit. The lambdas capture nothing, which lets them convert to the plain function
    // pointer.
    struct Case {
        const char* name;
        LasFileSink::Commit expected;
        void (*feed)(LasFileSink&);
        bool failWrites = false;
    };
    const Case cases[] = {
        {"no points", LasFileSink::Commit::noPoints, [](LasFileSink&) {}},
        {"only NaN points", LasFileSink::Commit::noPoints,
         [](LasFileSink& s) { s.add(pt(std::nan(""), 0, 0)); }},
        {"a point 2,200 km away", LasFileSink::Commit::overflow,
         [](LasFileSink& s) {
             s.add(pt(0, 0, 0));
             // 2.2e6 m in steps of 0.001 is 2.2e9, above the 32-bit limit of 2147483647. The good
             // point added afterwards does not clear the state: commit still reports the overflow.
             EXPECT_EQ(s.add(pt(0, 2.2e6, 0)), LasFileSink::Add::overflow);
             s.add(pt(1, 1, 1));
         }},
        {"just inside the range", LasFileSink::Commit::ok,
         [](LasFileSink& s) {
             s.add(pt(0, 0, 0));
             // With the offset at 0 these are exactly the largest and the smallest 32-bit values,
             // 2147483647 and -2147483648, so both ends of the range count as inside.
             EXPECT_EQ(s.add(pt(2147483.647, -2147483.648, 0)), LasFileSink::Add::added);
         }},
        {"a full disk", LasFileSink::Commit::writeFailed, [](LasFileSink& s) { s.add(pt(1, 2, 3)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path target = dir / "keep.las";
        writeText(target, "earlier export");
        writeText(normalsSidecarPath(target), "earlier normals");
        {
            // The sink lives in its own block so that its destructor has run before the folder is
            // examined.
            LasFileSink sink("ZELTA");
            ASSERT_TRUE(sink.open(target, true, nullptr));
            c.feed(sink);
            // Declared after the sink and therefore destroyed before it, so the fault no longer
            // applies when the sink's destructor runs.
            std::unique_ptr<platform::FileFailureScope> fault;
            if (c.failWrites) fault = std::make_unique<platform::FileFailureScope>(platform::FileOp::Write, 1, ENOSPC, 0);
            const auto result = sink.commit();
            EXPECT_EQ(result, c.expected);
            if (c.failWrites) {
                // 28 is the value of ENOSPC on Linux; the message has to carry the system's reason
                // and not just say that writing failed.
                EXPECT_NE(sink.lastError().find("system error 28"), std::string::npos);
            }
        }
        if (c.expected == LasFileSink::Commit::ok) {
            EXPECT_TRUE(readLasForTest(target).ok);
        } else {
            EXPECT_EQ(test::readFile(target), "earlier export");
            EXPECT_EQ(test::readFile(normalsSidecarPath(target)), "earlier normals");
        }
        // The names are the same after success and failure, since an accepted export replaces both
        // files; only the contents checked above differ.
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"keep.las", "keep.las.normals"}));
    }
}

TEST(LasFileSink, WritingWithoutNormalsRemovesAnOldSidecar)
{
    test::TempDir dir;
    const fs::path target = dir / "a.las";
    writeText(normalsSidecarPath(target), "stale");
    LasFileSink sink("ZELTA");
    ASSERT_TRUE(sink.open(target, false, nullptr));
    sink.add(pt(1, 2, 3));
    ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
    // The sidecar matches normals to points by position alone, so one left from an earlier file
    // would be applied to the wrong records.
    EXPECT_FALSE(fs::exists(normalsSidecarPath(target)));
}

TEST(LasFileSink, AbandonedOrDestroyedSinkLeavesNoFile)
{
    test::TempDir dir;
    {
        LasFileSink sink("ZELTA");
        // Opened with normals and never committed, so the end of the block has to clear away
        // whatever was started for the points and for the sidecar.
        ASSERT_TRUE(sink.open(dir / "x.las", true, nullptr));
        sink.add(pt(1, 2, 3));
    }
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(LasFileSink, OpenInAMissingFolderSaysWhichFolder)
{
    test::TempDir dir;
    LasFileSink sink("ZELTA");
    std::string error;
    // The failure already shows at open, before a caller spends time adding points.
    EXPECT_FALSE(sink.open(dir / "missing" / "x.las", false, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// Two writers of the same target (a load and a folder open converting one source) never share a temporary
// file: the target ends up as one writer's complete file.
TEST(LasFileSink, ConcurrentWritersOfOneTargetDoNotInterleave)
{
    test::TempDir dir;
    const fs::path target = dir / "same.las";
    auto writer = [&](double base) {
        LasFileSink sink("ZELTA");
        // A failed ASSERT returns from this lambda only; the other thread and the checks after the
        // joins still run.
        ASSERT_TRUE(sink.open(target, false, nullptr));
        for (int i = 0; i < 200000; ++i) sink.add(pt(base, i * 0.001, 0));
        ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
    };
    std::thread a(writer, 10.0), b(writer, 20.0);
    a.join();
    b.join();
    const auto r = readLasForTest(target);
    ASSERT_TRUE(r.ok);
    // Both writers add the same number of points, so this count holds whichever of them commits
    // last.
    ASSERT_EQ(r.points.size(), 200000u);
    const bool allSame = std::all_of(r.points.begin(), r.points.end(),
                                     [&](const test::ReadLasPoint& p) { return p.X == r.points[0].X; });
    EXPECT_TRUE(allSame);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"same.las"});
}

TEST(LasFileSink, UniqueTempNamesDiffer)
{
    const fs::path t = "/x/site.ply.las";
    const fs::path a = uniqueTempPath(t), b = uniqueTempPath(t);
    EXPECT_NE(a, b);
    // A temporary file in the target's own folder is on the same file system, where a rename can
    // replace the target in one step.
    EXPECT_EQ(a.parent_path(), t.parent_path());
    EXPECT_EQ(a.extension(), ".tmp");
}

}  // namespace
}  // namespace zelt
