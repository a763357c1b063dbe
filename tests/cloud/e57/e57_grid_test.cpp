/*
 * Writes small gridded E57 files with E57TestWriter and reads them back as range images through
 * e57::readScanGrid, then checks where a scan's time comes from. The grid tests share gridScan,
 * whose points encode their own row and column in their coordinates, so a misplaced point shows in
 * its values. The text argument serves both outcomes: a warning when the read succeeds, the reason
 * when it is refused.
 */
#include "cloud/e57/e57_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "cloud/e57/e57_convert.h"
#include "cloud/e57/e57_test_writer.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;
using zelt::test::E57Scan;
using zelt::test::E57TestWriter;

// Records run row by row, so record r * cols + c holds row firstRow + r and column c, at x0 + c cm
// and y = r cm. The declared bounds match exactly what is written; a test that wants a stray point
// adds it afterwards.
E57Scan gridScan(int rows, int cols, int firstRow, double x0)
{
    E57Scan s;
    s.name = "grid";
    s.fields = {{"cartesianX", "Float", false}, {"cartesianY", "Float", false}, {"cartesianZ", "Float", false},
                {"rowIndex", "Integer", false, 0, 70000}, {"columnIndex", "Integer", false, 0, 70000}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) s.records.push_back({x0 + c * 0.01, r * 0.01, 1.5, double(firstRow + r), double(c)});
    s.extraXml = "<indexBounds><rowMinimum>" + std::to_string(firstRow) + "</rowMinimum><rowMaximum>" +
                 std::to_string(firstRow + rows - 1) + "</rowMaximum><columnMinimum>0</columnMinimum>" +
                 "<columnMaximum>" + std::to_string(cols - 1) + "</columnMaximum></indexBounds>";
    return s;
}

TEST(E57Grid, RangeImageWithRowsColumnsAndOrigin)
{
    zelt::test::TempDir dir;
    E57Scan s = gridScan(4, 5, 100, 20.25);
    s.records.push_back({1, 1, 1, 300, 0});  // a row outside the declared grid
    E57TestWriter w;
    w.add(s);
    w.write(dir / "g.e57");
    e57::ScanGrid g;
    std::string text;
    ASSERT_TRUE(e57::readScanGrid(dir / "g.e57", nullptr, g, &text, {})) << text;
    // The stray row is only a warning: the read still succeeds.
    EXPECT_EQ(text, "some points carry a row or column outside the declared grid");
    EXPECT_EQ(g.rows, 4);
    EXPECT_EQ(g.columns, 5);
    // The first x of 20.25 m gives an origin of whole metres, which keeps the millimetre offsets
    // small.
    EXPECT_EQ(g.origin[0], 20);
    // 4 * 5 grid points and the stray one, which is kept.
    ASSERT_EQ(g.points.size(), 21u);
    // Rows count from the declared minimum: record 7 has rowIndex 101, and 101 - 100 = 1.
    EXPECT_EQ(g.points[7].row, 1);
    EXPECT_EQ(g.points[7].column, 2);
    EXPECT_EQ(g.points[7].x, 270);  // 20.25 + 0.02 - 20 m in millimetres
    // 65535 marks a point without a cell. Both indices get it, although column 0 was inside the
    // grid.
    EXPECT_EQ(g.points[20].row, 65535);
    EXPECT_EQ(g.points[20].column, 65535);

    // An origin given by the caller replaces the derived one, so 20.25 m is now stored as 20250
    // mm.
    const double origin[3] = {0, 0, 0};
    ASSERT_TRUE(e57::readScanGrid(dir / "g.e57", origin, g, &text, {}));
    EXPECT_EQ(g.origin[0], 0);
    EXPECT_EQ(g.points[0].x, 20250);
}

TEST(E57Grid, RefusalsNameTheReason)
{
    zelt::test::TempDir dir;
    E57TestWriter two;
    two.add(gridScan(2, 2, 0, 0));
    two.add(gridScan(2, 2, 0, 5));
    two.write(dir / "two.e57");
    E57TestWriter wide;
    // Columns 0 to 65535 would include the index that marks a point without a cell.
    wide.add(gridScan(2, 65536, 0, 0));
    wide.write(dir / "wide.e57");
    E57Scan flat = gridScan(2, 2, 0, 0);
    // Only x, y and z remain, in fields and records alike. The index bounds are still declared, so
    // the refusal rests on the missing index fields.
    flat.fields.resize(3);
    for (auto& r : flat.records) r.resize(3);
    E57TestWriter none;
    none.add(flat);
    none.write(dir / "none.e57");
    struct Case {
        const char* file;
        std::string error;
    };
    const Case cases[] = {
        {"two.e57", "this E57 holds several gridded scans -- one cloud stands for one scan"},
        {"wide.e57", "the scan grid is too large"},
        {"none.e57", "this E57 has no scan grid (no row / column index)"},
    };
    for (const auto& c : cases) {
        e57::ScanGrid g;
        std::string text;
        EXPECT_FALSE(e57::readScanGrid(dir / c.file, nullptr, g, &text, {}));
        EXPECT_EQ(text, c.error) << c.file;
    }
}

TEST(E57Time, FromTheSidecarOrTheFile)
{
    zelt::test::TempDir dir;
    E57Scan s = gridScan(2, 2, 0, 0);
    s.extraXml += "<acquisitionStart><dateTimeValue>1261872018</dateTimeValue></acquisitionStart>";
    E57TestWriter w;
    w.add(s);
    const fs::path src = dir / "t.e57";
    w.write(src);
    double gps = 0;
    std::string utc;
    ASSERT_TRUE(e57::scanTime(src, &gps, &utc));
    EXPECT_EQ(gps, 1261872018);
    EXPECT_EQ(utc, "2020-01-01T00:00:00Z");
    // Now the sidecar answers: a line without the UTC text still gives one.
    const fs::path las = e57::cachedCloudPath(src);
    // One second later than the file's own time, so the answer shows which source was read. The
    // temporary stream closes at the end of the statement, which puts the line on disk before it
    // is read.
    std::ofstream(las.string() + ".time.txt") << "1261872019.000 1261872019.000 0 scan\n";
    ASSERT_TRUE(e57::readTimeSidecar(las, &gps, &utc));
    EXPECT_EQ(utc, "2020-01-01T00:00:01Z");

    E57TestWriter plain;
    plain.add(gridScan(2, 2, 0, 0));
    plain.write(dir / "p.e57");
    // Without a time in the file the call fails and leaves no sidecar behind.
    EXPECT_FALSE(e57::scanTime(dir / "p.e57", &gps, &utc));
    EXPECT_FALSE(fs::exists(e57::cachedCloudPath(dir / "p.e57").string() + ".time.txt"));
}

}  // namespace
