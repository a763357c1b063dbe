// RCS scans written by the built-in writer and read back by the reader and the import: points, colours,
// intensities and classes survive in one leaf page and in many, both drivers write the same file, and damaged
// scans are refused with a sentence naming the file.
#include "cloud/recap/recap_export.h"
#include "cloud/recap/recap_import.h"
#include "cloud/recap/recap_leaf_page.h"
#include "cloud/recap/recap_rcs_format.h"
#include "cloud/recap/recap_rcs_reader.h"
#include "cloud/pack/pack_bytes.h"
#include "core/thread_start.h"
#include "platform/file.h"
#include "recap_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using namespace zelt;

std::string bytesOf(const fs::path& p)
{
    std::string b, e;
    platform::readWholeFile(p, b, e);
    return b;
}

void writeBytes(const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }

TEST(RcsRoundTrip, PointsColoursAndIntensitiesComeBackInOneLeafAndInMany)
{
    struct Case {
        const char* name;
        std::vector<recap::WPt> points;
        bool oneLeaf;
    };
    // Offsets 0 and 1 mm from the frame centre share one leaf cube; a 60 m box spreads over many.
    std::vector<recap::WPt> tight = test::recapCloud(40, 0, 2'500'000, -1'200'000, 300'000);
    for (std::size_t i = 0; i < tight.size(); ++i)
        tight[i].x += i % 2, tight[i].y += (i / 2) % 2, tight[i].z += (i / 4) % 2;
    const Case cases[] = {
        {"single", test::recapCloud(1, 0, 12'345, 67'890, -4'321), true},
        {"tight", tight, true},
        {"spread", test::recapCloud(60'000, 30'000, 512'300'000, 4'100'000'000, 1'250), false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path rcs = dir / (std::string(c.name) + ".rcs");
        std::string err;
        recap::RcsInfo info;
        ASSERT_TRUE(recap::writeRcs(rcs, c.points, 0, &info, &err, {})) << c.name << ": " << err;
        EXPECT_EQ(info.pointCount, c.points.size()) << c.name;
        recap::RcsScan scan;
        ASSERT_TRUE(recap::openRcs(rcs, scan, &err)) << err;
        ASSERT_TRUE(scan.ok) << c.name << ": " << scan.error;
        EXPECT_EQ(scan.leafCount == 1, c.oneLeaf) << c.name << ": " << scan.leafCount << " leaves";
        EXPECT_EQ(scan.totalPoints, c.points.size());
        fs::path las;
        ASSERT_TRUE(recap::convertToLas(rcs, las, &err, {})) << c.name << ": " << err;
        EXPECT_EQ(test::lasMmPoints(las, err), test::mmPoints(c.points)) << c.name << " " << err;
    }
}

TEST(RcsRoundTrip, TheStreamedDriverWritesTheSameScanInSmallGroups)
{
    test::TempDir dir;
    const auto pts = test::recapCloud(12'000, 20'000, -7'000'000, 3'000, 90'000, 11);
    std::string err;
    for (std::uint64_t budget : {0ull, 700ull, 1'000'000ull}) {
        std::string memory, streamed;
        {
            test::FixedGuids guids;
            ASSERT_TRUE(recap::writeRcs(dir / "a.rcs", pts, 2, nullptr, &err, {})) << err;
        }
        {
            test::FixedGuids guids;
            // A thinning spacing of 2 mm in both, so the streamed order must match the in-memory one exactly.
            const recap::PointSource source = [&](const recap::PointSink& sink, std::string*) {
                sink(pts.data(), pts.size());
                return true;
            };
            ASSERT_TRUE(recap::writeRcsStreamed(dir / "b.rcs", source, 2, nullptr, &err, {}, dir / "spill", budget,
                                                0))
                << err;
        }
        EXPECT_EQ(bytesOf(dir / "a.rcs"), bytesOf(dir / "b.rcs")) << "budget " << budget;
        EXPECT_FALSE(fs::exists(dir / "spill")) << "the spill folder goes with its files";
    }
}

// Each thread the writer starts, refused in turn as a system out of threads refuses it: the write ends (its
// leaf coders never wait for a writer that is gone), the refusal reaches the caller, and no scan or temporary
// stays at the path.
TEST(RcsRoundTrip, EachThreadTheSystemRefusesEndsTheWriteAndLeavesNoScan)
{
    const std::vector<recap::WPt> points = test::recapCloud(60'000, 30'000, 512'300'000, 4'100'000'000, 1'250);
    test::TempDir dir;
    const fs::path rcs = dir / "s.rcs";
    std::string err;
    clearThreadStartFailures();  // counts the starts of a whole write
    ASSERT_TRUE(recap::writeRcs(rcs, points, 0, nullptr, &err, {})) << err;
    const unsigned starts = threadStartCalls();
    ASSERT_GT(starts, 2u);
    fs::remove(rcs);
    for (unsigned refused = 1; refused <= starts; ++refused) {
        {
            ThreadStartFailureScope scope(refused);
            EXPECT_THROW(recap::writeRcs(rcs, points, 0, nullptr, &err, {}), std::system_error) << refused;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 0) << "thread " << refused << " of " << starts;
    }
}

TEST(RcsRoundTrip, ThinningKeepsTheFirstPointOfEachCell)
{
    // Points at x = -1 and 0 mm lie in different 2 mm cells; 0 and 1 mm share one, and the earlier one stays.
    std::vector<recap::WPt> pts(3);
    pts[0].x = -1, pts[1].x = 0, pts[2].x = 1;
    pts[1].r = 10, pts[2].r = 20;
    test::TempDir dir;
    recap::RcsInfo info;
    std::string err;
    ASSERT_TRUE(recap::writeRcs(dir / "t.rcs", pts, 2, &info, &err, {})) << err;
    EXPECT_EQ(info.pointCount, 2u);
    fs::path las;
    ASSERT_TRUE(recap::convertToLas(dir / "t.rcs", las, &err, {})) << err;
    const auto back = test::lasMmPoints(las, err);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(std::get<0>(back[1]), 0);
    EXPECT_EQ(std::get<3>(back[1]), 10);
}

TEST(RcsLeafPage, OnePointMakesATwentyBytePageOfTheNarrowVariant)
{
    std::vector<recap::WPt> pts(1);
    test::TempDir dir;
    std::string err;
    ASSERT_TRUE(recap::writeRcs(dir / "one.rcs", pts, 0, nullptr, &err, {})) << err;
    const std::string b = bytesOf(dir / "one.rcs");
    const auto* rec = reinterpret_cast<const unsigned char*>(b.data()) + recap::kRcsHeaderSize + 8;
    EXPECT_EQ(pack::loadU32(rec + recap::leaf::pointCount), 1u);
    EXPECT_EQ(pack::loadU32(rec + recap::leaf::pageLength), 20u);
    EXPECT_EQ(pack::loadU32(rec + recap::leaf::innerCounts), 0u) << "layout variant of a one-point page";
    EXPECT_EQ(pack::loadU32(rec + recap::leaf::deepestLevel), 2u);
}

// Damaged scans: refused outright (the file's name leads the sentence) or opened but not usable.
TEST(RcsReader, DamagedTruncatedAndUnknownScansAreRefusedNamingTheFile)
{
    test::TempDir dir;
    std::string err;
    ASSERT_TRUE(recap::writeRcs(dir / "good.rcs", test::recapCloud(500, 2'000, 0, 0, 0), 0, nullptr, &err, {}));
    const std::string good = bytesOf(dir / "good.rcs");
    const auto patched = [&](std::size_t at, std::uint32_t v) {
        std::string b = good;
        pack::storeU32(reinterpret_cast<unsigned char*>(b.data()) + at, v);
        return b;
    };
    std::string badMagic = good;
    badMagic[0] = 'X';
    struct Case {
        const char* name;
        std::string bytes;
        const char* refusal;   // the whole sentence of a refused file, or null
        const char* unusable;  // the scan's error when the file opens but cannot be decoded
    } cases[] = {
        {"short.rcs", good.substr(0, 300), "short.rcs: too small to be an RCS scan", nullptr},
        {"magic.rcs", badMagic, "magic.rcs: not a ReCap scan (no ADOCT magic)", nullptr},
        {"v4.rcs", patched(recap::hdr::version, 4), "v4.rcs: unsupported RCS version 4", nullptr},
        {"cut.rcs", good.substr(0, good.size() - 1000), nullptr, "corrupt section table"},
        {"sections.rcs", patched(recap::hdr::sectionCount, 9), nullptr, "unrecognised section table"},
        {"spherical.rcs", patched(recap::hdr::sectionTable + 24 * 3 + 16, 6), nullptr,
         "structured scan (spherical encoding) -- unify or export the project in ReCap Pro first"},
        {"record.rcs", patched(recap::kRcsHeaderSize + 8 + recap::leaf::pageLength, 3), nullptr,
         "page/record size mismatch (unknown layout variant)"},
        {"pages.rcs", patched(recap::kRcsHeaderSize + 8 + recap::leaf::pageLength, 0xFFFF0000u), nullptr,
         "page sizes do not add up (unknown layout variant)"},
    };
    for (const Case& c : cases) {
        writeBytes(dir / c.name, c.bytes);
        recap::RcsScan scan;
        std::string why;
        const bool opened = recap::openRcs(dir / c.name, scan, &why);
        EXPECT_EQ(opened, c.refusal == nullptr) << c.name;
        if (c.refusal) EXPECT_EQ(why, c.refusal);
        else EXPECT_EQ(scan.error, c.unusable) << c.name;
        // The import says why, naming the file either way.
        fs::path las;
        why.clear();
        EXPECT_FALSE(recap::convertToLas(dir / c.name, las, &why, {})) << c.name;
        EXPECT_NE(why.find(c.name), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(recap::cachedCloudPath(dir / c.name))) << "no half LAS for " << c.name;
    }
}

TEST(RcsReader, APageCutShortIsRefusedWhileDecoding)
{
    test::TempDir dir;
    std::string err;
    ASSERT_TRUE(recap::writeRcs(dir / "s.rcs", test::recapCloud(500, 2'000, 0, 0, 0), 0, nullptr, &err, {}));
    recap::RcsScan scan;
    ASSERT_TRUE(recap::openRcs(dir / "s.rcs", scan, &err));
    std::string b = bytesOf(dir / "s.rcs");
    b.resize(scan.payloadOffset + 10);
    writeBytes(dir / "s.rcs", b);
    LasFileSink file("t");
    ASSERT_TRUE(file.open(dir / "s.las", false, &err));
    recap::LasSink sink{file, {}};
    EXPECT_FALSE(scan.readPoints(sink, &err, {}));
    EXPECT_EQ(err, "s.rcs: truncated point page");
}

TEST(RcsReader, AScanThatFailsWhileDecodingKeepsTheEarlierConversion)
{
    test::TempDir dir;
    const fs::path rcs = dir / "q.rcs";
    std::string err;
    ASSERT_TRUE(recap::writeRcs(rcs, test::recapCloud(500, 2'000, 0, 0, 0), 0, nullptr, &err, {}));
    fs::path las;
    ASSERT_TRUE(recap::convertToLas(rcs, las, &err, {})) << err;
    const std::string earlier = bytesOf(las);
    recap::RcsScan scan;
    ASSERT_TRUE(recap::openRcs(rcs, scan, &err));
    // The first record of the first page now lies 262 m from its cube.
    std::string b = bytesOf(rcs);
    auto* rec = reinterpret_cast<unsigned char*>(b.data()) + recap::kRcsHeaderSize + 8;
    const std::uint32_t count = pack::loadU32(rec + recap::leaf::pointCount),
                        length = pack::loadU32(rec + recap::leaf::pageLength);
    auto* first = reinterpret_cast<unsigned char*>(b.data()) + scan.payloadOffset +
                  (count == 1 ? length - 16 : length - 16 * count);
    pack::storeU64(first, pack::loadU64(first) | recap::kQuantMax);
    writeBytes(rcs, b);
    fs::last_write_time(rcs, fs::last_write_time(las) + std::chrono::seconds(5));
    EXPECT_FALSE(recap::convertToLas(rcs, las, &err, {}));
    EXPECT_EQ(err, "q.rcs: quantisation outside the cell (unknown variant)");
    EXPECT_EQ(bytesOf(las), earlier) << "the earlier LAS stays whole under its name";
    EXPECT_EQ(std::distance(fs::directory_iterator(las.parent_path()), fs::directory_iterator()), 1)
        << "and nothing temporary is left beside it";
}

TEST(RcsReader, ColourlessScansAreGreyAndTheHeaderPlacesThePoints)
{
    test::TempDir dir;
    std::vector<recap::WPt> pts = test::recapCloud(200, 1'000, 0, 0, 0);
    std::string err;
    recap::RcsInfo info;
    ASSERT_TRUE(recap::writeRcs(dir / "g.rcs", pts, 0, &info, &err, {}));
    const std::int64_t tx = std::llround(info.center[0] * 1000), ty = std::llround(info.center[1] * 1000);
    std::string b = bytesOf(dir / "g.rcs");
    auto* h = reinterpret_cast<unsigned char*>(b.data());
    h[recap::hdr::hasColour] = 0;
    // Scale x by 2 and turn a quarter about z: about the frame centre, (x, y) -> (-y, 2x).
    const auto f64 = [&](std::size_t at, double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        pack::storeU64(h + at, bits);
    };
    f64(recap::hdr::scale, 2.0);
    f64(recap::hdr::rotation + 16, 3.14159265358979323846 / 2);
    writeBytes(dir / "g.rcs", b);
    fs::path las;
    ASSERT_TRUE(recap::convertToLas(dir / "g.rcs", las, &err, {})) << err;
    const auto back = test::lasMmPoints(las, err);
    std::vector<recap::WPt> expect = pts;
    for (auto& p : expect) {
        const std::int64_t x = p.x - tx, y = p.y - ty;
        p.x = -y + tx, p.y = 2 * x + ty, p.r = p.g = p.b = 200;
    }
    EXPECT_EQ(back, test::mmPoints(expect));
}

TEST(RcsLeafPage, APageOfFourGibibytesOrMoreIsRefused)
{
    // One leaf on the deepest level has no point limit; its page length must still fit the 32-bit field.
    struct Case {
        std::uint64_t codes, points;
        bool fits;
    } cases[] = {
        {1, 1, true}, {214'748'364, 214'748'364, true}, {214'748'365, 214'748'365, false}, {0, 268'435'456, false}};
    for (const Case& c : cases) EXPECT_EQ(recap::leafPageFits(c.codes, c.points), c.fits) << c.points;
}

}  // namespace
