/*
 * Checks how the points of an octree are matched to the rows and columns of the E57 scan they came
 * from, and how the result is stored as the pair grid.bin and grid.txt. The attach tests build a
 * Scene on disk, run the whole match and read the pair back, also after damage, cancelling and
 * injected file failures. A recurring rule is that a failed run leaves no temporary files and no
 * header beside a grid.bin it does not describe. The remaining tests call the parts directly: the
 * millimetre index, the orientation flags, and the helpers that find the cloud's minimum, source
 * scan and LAS offset.
 */
#include "cloud/scans/scan_grid_build.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "cloud/octree/octree_format.h"
#include "cloud/octree/octree_source.h"
#include "cloud/scans/scan_grid.h"
#include "cloud/scans/scan_grid_scene.h"
#include "platform/file_faults.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;
using namespace zelt::test::scan_grid_scene;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// a missing file fails the comparisons with non-empty text.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ScanGridBuild, EveryPointLandsInItsCell)
{
    Scene scene;
    zelt::sg::AttachResult res;
    zelt::sg::Ctl ctl;
    std::string err;
    ASSERT_TRUE(zelt::sg::attach(scene.e57.string(), scene.octree.string(), res, &err, &ctl)) << err;
    // The scene's cloud has one point per cell plus a deleted one, which is counted in points but
    // neither placed nor exact: 12 x 20 = 240 placed out of 241.
    const std::uint64_t n = kRows * kCols;
    EXPECT_EQ(res.points, n + 1);
    EXPECT_EQ(res.placed, n);
    EXPECT_EQ(res.exact, n);
    EXPECT_EQ(res.rows, kRows);
    EXPECT_EQ(res.columns, kCols);
    EXPECT_FALSE(res.azimuthAlongRows);
    EXPECT_TRUE(res.azimuthIncreasing);
    EXPECT_TRUE(res.elevationIncreasing);
    EXPECT_EQ(ctl.progress.load(), 1.0f);

    const std::string bin = slurp(scene.octree / "grid.bin");
    // Each point takes 4 bytes, a 16-bit row and a 16-bit column, and the deleted point keeps its
    // slot: 4 x 241 = 964 bytes.
    ASSERT_EQ(bin.size(), 4 * (n + 1));
    std::size_t i = 0;
    // The records follow the order of the octree's points, which here run backwards through the
    // scan: record 0 is row 11, column 19, and record 20 is row 10, column 19.
    for (int r = kRows - 1; r >= 0; --r)
        for (int c = kCols - 1; c >= 0; --c, ++i) {
            std::uint16_t rc[2];
            // Copying avoids reading 16-bit values through a char pointer that may not be aligned
            // for them.
            std::memcpy(rc, bin.data() + 4 * i, 4);
            ASSERT_EQ(rc[0], r) << i;
            ASSERT_EQ(rc[1], c) << i;
        }
    EXPECT_EQ(bin.substr(4 * n), std::string(4, '\xFF')) << "the deleted point has no cell";

    zelt::sg::GridInfo info;
    const std::string header = slurp(scene.octree / "grid.txt");
    // After the tag come rows, columns, the flags for azimuth along rows, azimuth increasing and
    // elevation increasing, then placed and total points. The text is compared whole, so a change
    // in number formatting shows up too.
    EXPECT_EQ(header, "ZELTGRID1 12 20 0 1 1 240 241 100.000000 200.000000 5.000000\n");
    ASSERT_TRUE(zelt::readGridTxt(header, &info));
    EXPECT_FALSE(fs::exists(scene.octree / "grid.bin.tmp"));
    EXPECT_FALSE(fs::exists(scene.octree / "grid.txt.tmp"));

    // The pack form gives the same two files as strings.
    auto source = zelt::OctreeSource::forFolder(scene.octree.string());
    std::string packBin, packTxt;
    zelt::sg::AttachResult packRes;
    ASSERT_TRUE(zelt::sg::attachSource(scene.e57.string(), *source, nullptr, packRes, &err, nullptr, packBin,
                                       packTxt))
        << err;
    EXPECT_EQ(packBin, bin);
    EXPECT_EQ(packTxt, header);
}

TEST(ScanGridBuild, ACloudMovedByTwoMillimetresPlacesNothingAndKeepsTheOldGrid)
{
    // The shift of 2 mm lies beyond the 1.5 mm within which a point still matches a scan record.
    Scene scene(0.002);
    // An old pair is put in place first, so the test can tell a kept file from one that was
    // rewritten or removed.
    std::ofstream(scene.octree / "grid.txt") << "old header\n";
    std::ofstream(scene.octree / "grid.bin") << "old";
    zelt::sg::AttachResult res;
    std::string err;
    EXPECT_FALSE(zelt::sg::attach(scene.e57.string(), scene.octree.string(), res, &err, nullptr));
    EXPECT_EQ(err, "no point of the cloud lies on the E57's scan (another scan, or moved before saving?)");
    EXPECT_EQ(res.placed, 0u);
    EXPECT_EQ(slurp(scene.octree / "grid.txt"), "old header\n");
    EXPECT_EQ(slurp(scene.octree / "grid.bin"), "old");
    EXPECT_FALSE(fs::exists(scene.octree / "grid.bin.tmp"));
}

TEST(ScanGridBuild, FailuresNameTheirCauseAndLeaveTheOldPair)
{
    using zelt::platform::FileOp;
    struct Case {
        const char* name;
        // Runs on the finished scene just before attach, so each case starts from a complete
        // octree and spoils one thing.
        std::function<void(const fs::path& octree)> damage;
        FileOp failOp;
        unsigned failNth;  // 0: no injected failure
        bool cancel;
        std::string error;
        // Defaults to true, so only the rename case has to say otherwise.
        bool oldHeaderKept = true;
    };
    const Case cases[] = {
        {"no metadata", [](const fs::path& f) { fs::remove(f / "metadata.json"); }, FileOp::Open, 0, false,
         "the octree has no metadata.json"},
        {"no cloudMin", [](const fs::path& f) { std::ofstream(f / "metadata.json") << "{\"version\": 1}"; },
         FileOp::Open, 0, false, "the octree has no metadata.json"},
        {"no points", [](const fs::path& f) { fs::remove(f / "points.bin"); }, FileOp::Open, 0, false,
         "the octree has no points.bin"},
        {"cancelled", [](const fs::path&) {}, FileOp::Open, 0, true, "cancelled"},
        {"disk full", [](const fs::path&) {}, FileOp::Write, 1, false, "write failed (disk full?)"},
        // The header is written under a temporary name before anything moves.
        {"header write fails", [](const fs::path&) {}, FileOp::Write, 2, false, "cannot write grid.txt"},
        // The old header is gone before the new grid.bin moves in, so no header ever describes the wrong
        // grid.bin; the old grid.bin alone is no usable grid.
        {"rename fails", [](const fs::path&) {}, FileOp::Rename, 1, false, "could not move grid.bin into place",
         false},
    };
    for (const Case& c : cases) {
        Scene scene;
        std::ofstream(scene.octree / "grid.txt") << "old header\n";
        std::ofstream(scene.octree / "grid.bin") << "old";
        c.damage(scene.octree);
        zelt::sg::Ctl ctl;
        // Set before the call, so the outcome does not depend on timing between threads.
        ctl.cancel = c.cancel;
        zelt::sg::AttachResult res;
        std::string err;
        bool ok;
        {
            // The scope opens after the scene and the old pair are written and closes before the
            // checks, so an injected failure can only hit attach. Write 1 belongs to grid.bin and
            // write 2 to the header, which is why the two cases expect different messages.
            zelt::platform::FileFailureScope scope;
            if (c.failNth) zelt::platform::injectFileFailure(c.failOp, c.failNth, ENOSPC);
            ok = zelt::sg::attach(scene.e57.string(), scene.octree.string(), res, &err, &ctl);
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(err, c.error) << c.name;
        if (c.oldHeaderKept)
            EXPECT_EQ(slurp(scene.octree / "grid.txt"), "old header\n") << c.name;
        else
            EXPECT_FALSE(fs::exists(scene.octree / "grid.txt")) << c.name;
        // Holds for the rename case as well: the old header is removed there, but the old grid.bin
        // has not been replaced.
        EXPECT_EQ(slurp(scene.octree / "grid.bin"), "old") << c.name;
        EXPECT_FALSE(fs::exists(scene.octree / "grid.bin.tmp")) << c.name;
        EXPECT_FALSE(fs::exists(scene.octree / "grid.txt.tmp")) << c.name;
    }
}

TEST(ScanIndex, MatchesWithinOneAndAHalfMillimetres)
{
    e57::ScanGrid g;
    g.rows = 4, g.columns = 4;
    g.origin[0] = 10, g.origin[1] = 20, g.origin[2] = 30;
    // A record is x, y, z in millimetres from the origin, then row and column. The first lies at
    // 10 + 1, 20 + 2, 30 + 3 = (11, 22, 33) metres, the point the cases are measured from; 0xFFFF
    // for row and column means no cell.
    g.points = {{1000, 2000, 3000, 1, 2}, {1000, 2000, 3000, 3, 3}, {5000, 0, 0, 0xFFFF, 0xFFFF},
                {-1048575, 0, 0, 2, 1}, {1048575, 0, 0, 2, 2}};
    zelt::sg::ScanIndex index;
    ASSERT_TRUE(index.build(g));
    struct Case {
        double dx, dy, dz;  // metres from (11, 22, 33)
        // Row in the high 16 bits and column in the low ones, so row 1, column 2 is 65538; -1
        // means no match. The cell entries of a loaded cloud are packed the other way round, with
        // the row low.
        std::int32_t cell;
        bool exact;
    };
    // Offsets are rounded to whole millimetres first: 0.4 mm stays on key 1000 and is exact, 1.4
    // mm falls on 1001 and matches as a neighbour, and 1.6 mm falls on 1002, which is too far. The
    // diagonal case is 1.1 x sqrt(2) = 1.56 mm.
    const Case cases[] = {
        {0, 0, 0, (1 << 16) | 2, true},               // the first record of a shared key owns it
        {0.0004, 0, 0, (1 << 16) | 2, true},          // rounds onto the key
        {0.0014, 0, 0, (1 << 16) | 2, false},         // a neighbouring key within 1.5 mm
        {0.0011, 0.0011, 0, -1, false},               // 1.56 mm away
        {0.0016, 0, 0, -1, false},                    // two keys away
        {4, -2, -3, -1, false},                       // a record without a cell is not indexed
        {-1048.575 - 1, -2, -3, (2 << 16) | 1, true}, // the lattice's last millimetre
        {1048.575 - 1, -2, -3, -1, false},            // a record outside the lattice is not indexed
        {-1048.576 - 1, -2, -3, -1, false},           // a position outside the lattice
    };
    for (const Case& c : cases) {
        const double w[3] = {11 + c.dx, 22 + c.dy, 33 + c.dz};
        // Starts as the opposite of the expected value, so the check passes only if find writes
        // the flag, on a miss as well.
        bool exact = !c.exact;
        EXPECT_EQ(index.find(w, &exact), c.cell) << c.dx << "," << c.dy << "," << c.dz;
        EXPECT_EQ(exact, c.exact) << c.dx;
    }
}

TEST(ScanGridOrientation, FlatOrSteepScansGiveNoFlags)
{
    e57::ScanGrid single;
    single.rows = 1, single.columns = 5;
    // The azimuth does change along the columns, by up to about 2.3 degrees (400 over 10,000), but
    // a single row shows no change of elevation, and all flags stay off.
    for (int c = 0; c < 5; ++c) single.points.push_back({10000, c * 100, 0, 0, std::uint16_t(c)});
    const auto o = zelt::sg::gridOrientation(single);
    EXPECT_FALSE(o.azimuthAlongRows || o.azimuthIncreasing || o.elevationIncreasing);
    e57::ScanGrid steep;
    steep.rows = 3, steep.columns = 3;
    // Points lie at most 30 mm sideways at a height of 10 m, within 0.2 degrees of straight up,
    // where small shifts swing the azimuth widely. The + 1 keeps them off the vertical axis
    // itself, where azimuth is undefined.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            steep.points.push_back({r * 10 + 1, c * 10 + 1, 10000, std::uint16_t(r), std::uint16_t(c)});
    const auto s = zelt::sg::gridOrientation(steep);
    EXPECT_FALSE(s.azimuthAlongRows || s.azimuthIncreasing || s.elevationIncreasing);
}

TEST(ScanGridHelpers, CloudMinIsReadFromItsBrackets)
{
    struct Case {
        const char* text;
        bool ok;
        double x, y, z;
    };
    const Case cases[] = {
        {"{\"cloudMin\": [1.5, -2, 3e2]}", true, 1.5, -2, 300},
        {"{\"cloudMin\":[500000.125,5400000.25,12]}", true, 500000.125, 5400000.25, 12},
        {"{\"cloudMin\": [1, 2]}", false, 0, 0, 0},
        {"{\"cloudMax\": [1, 2, 3]}", false, 0, 0, 0},
        {"{\"cloudMin\": [1, x, 3]}", false, 0, 0, 0},
        {"[1,2,3]", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The sevens show whether a failed parse wrote anything. In "[1, x, 3]" the first number
        // is readable, yet v[0] must still be 7, so values may be stored only once all three are
        // read.
        double v[3] = {7, 7, 7};
        EXPECT_EQ(zelt::sg::parseCloudMin(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v[0], c.x);
            EXPECT_EQ(v[1], c.y);
            EXPECT_EQ(v[2], c.z);
        } else {
            EXPECT_EQ(v[0], 7) << "left untouched";
        }
    }
}

TEST(ScanGridHelpers, SourceE57AndLasOffset)
{
    zelt::test::TempDir dir;
    // The lookup needs the file to exist but does not read it as an E57, so one byte will do.
    std::ofstream(dir / "site.E57") << "x";
    fs::create_directories(dir / "site.E57.octree");
    fs::create_directories(dir / "other.e57.octree");
    EXPECT_EQ(zelt::sg::findSourceE57((dir / "site.E57").string(), ""), (dir / "site.E57").string());
    // Without a source path the name comes from the folder by dropping ".octree". The next line
    // has such a folder but no other.e57 beside it, and the result is empty.
    EXPECT_EQ(zelt::sg::findSourceE57("", (dir / "site.E57.octree").string()), (dir / "site.E57").string());
    EXPECT_EQ(zelt::sg::findSourceE57("", (dir / "other.e57.octree").string()), "");
    // Neither a LAS path nor a folder without the ".octree" ending leads to the scan, although
    // site.E57 lies in the same directory.
    EXPECT_EQ(zelt::sg::findSourceE57((dir / "site.las").string(), (dir / "x").string()), "");

    double off[3];
    // The folder exists but holds no LAS yet.
    EXPECT_FALSE(zelt::sg::findLasOffset((dir / "site.E57.octree").string(), off));
    std::string header(227, '\0');
    header.replace(0, 4, "LASF");
    const double want[3] = {500000, 5400000, 100};
    // In a LAS header the x, y and z offsets are three consecutive doubles from byte 155, so they
    // end at byte 179, well inside the 227 bytes.
    std::memcpy(header.data() + 155, want, 24);
    // Has the right signature but ends before the offsets, so the search must pass over it in
    // whatever order the folder is listed. The usable file also shows that an upper-case extension
    // is accepted.
    std::ofstream(dir / "site.E57.octree" / "short.las") << "LASF";
    std::ofstream(dir / "site.E57.octree" / "cloud.LAS", std::ios::binary) << header;
    ASSERT_TRUE(zelt::sg::findLasOffset((dir / "site.E57.octree").string(), off));
    EXPECT_EQ(off[0], want[0]);
    EXPECT_EQ(off[1], want[1]);
    EXPECT_EQ(off[2], want[2]);
}

}  // namespace
