#include "cloud/e57/e57_normals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cloud/e57/e57_convert.h"
#include "cloud/e57/e57_test_writer.h"
#include "cloud/las_writer_readback.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;
using zelt::test::E57Scan;
using zelt::test::E57TestWriter;

// A wall at x = 10 seen from the origin on a grid of rows (elevation) and columns (azimuth), rows from 100.
E57Scan wallScan(int rows, int cols, int firstRow)
{
    E57Scan s;
    s.name = "wall";
    s.fields = {{"cartesianX", "Float", false}, {"cartesianY", "Float", false}, {"cartesianZ", "Float", false},
                {"rowIndex", "Integer", false, 0, 1000}, {"columnIndex", "Integer", false, 0, 1000}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double el = (r - rows / 2) * 0.002, az = (c - cols / 2) * 0.002;
            const double dx = std::cos(el) * std::cos(az), dy = std::cos(el) * std::sin(az), dz = std::sin(el);
            const double t = 10 / dx;
            s.records.push_back({t * dx, t * dy, t * dz, double(r + firstRow), double(c)});
        }
    s.extraXml = "<indexBounds><rowMinimum>" + std::to_string(firstRow) + "</rowMinimum><rowMaximum>" +
                 std::to_string(firstRow + rows - 1) + "</rowMaximum><columnMinimum>0</columnMinimum><columnMaximum>" +
                 std::to_string(cols - 1) + "</columnMaximum></indexBounds>";
    return s;
}

std::vector<std::array<std::int8_t, 4>> readNormals(const fs::path& las)
{
    const std::string b = zelt::test::readFile(fs::path(las.string() + ".normals"));
    std::vector<std::array<std::int8_t, 4>> out;
    if (b.size() < 16 || b.substr(0, 8) != "ZELTNRM1") return out;
    for (std::size_t o = 16; o + 4 <= b.size(); o += 4)
        out.push_back({std::int8_t(b[o]), std::int8_t(b[o + 1]), std::int8_t(b[o + 2]), std::int8_t(b[o + 3])});
    return out;
}

// A flat wall scanned head-on gets normals perpendicular to it, pointing at the scanner and turned by the pose;
// a single-row scan of the same file gets none, and a duplicate in a cell takes its cell's normal.
TEST(E57Normals, WallNormalsFaceTheScannerInFileCoordinates)
{
    zelt::test::TempDir dir;
    E57Scan wall = wallScan(20, 30, 100);
    wall.records.push_back(wall.records[45]);  // a second point in an occupied cell
    wall.extraXml += "<pose><rotation><w>0.70710678118654757</w><x>0</x><y>0</y><z>0.70710678118654757</z>"
                     "</rotation><translation><x>0</x><y>0</y><z>0</z></translation></pose>";
    E57Scan line = wallScan(1, 30, 0);
    line.name = "line";
    line.extraXml = "";
    E57TestWriter w;
    w.add(wall);
    w.add(line);
    const fs::path src = dir / "wall.e57";
    w.write(src);
    fs::path las;
    std::string text;
    std::vector<std::string> phases;
    ASSERT_TRUE(e57::convertToLas(src, las, &text, [&](float, std::string_view p) { phases.emplace_back(p); }))
        << text;
    const auto n = readNormals(las);
    const auto r = zelt::test::readLasForTest(las);
    ASSERT_EQ(n.size(), r.points.size());
    ASSERT_EQ(n.size(), 20u * 30u + 1 + 30u);
    // The wall's normal (-1, 0, 0) turned a quarter about z is (0, -1, 0).
    for (std::size_t i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(n[i][3], 1);
        EXPECT_NEAR(n[i][0], 0, 2);
        EXPECT_NEAR(n[i][1], -127, 2);
        EXPECT_NEAR(n[i][2], 0, 2);
    }
    EXPECT_EQ(n[600], n[45]);
    for (std::size_t i = 601; i < n.size(); ++i) EXPECT_EQ(n[i][3], 0);
    EXPECT_NE(std::find_if(phases.begin(), phases.end(),
                           [](const std::string& p) { return p.rfind("Normals on ", 0) == 0; }),
              phases.end());

    // An up-to-date conversion is reused; one without its normals is made again.
    fs::remove(fs::path(las.string() + ".normals"));
    ASSERT_TRUE(e57::convertToLas(src, las, &text, {}));
    EXPECT_EQ(readNormals(las).size(), n.size());
}

TEST(E57Normals, EigenDecompositionAndAngularStep)
{
    const double m[3][3] = {{4, 1, 0}, {1, 3, 0}, {0, 0, 0.5}};
    const e57::Eigen3 e = e57::eigenSym3(m);
    EXPECT_NEAR(e.values[0], 0.5, 1e-12);
    EXPECT_NEAR(e.values[1], (7 - std::sqrt(5.0)) / 2, 1e-12);
    EXPECT_NEAR(e.values[2], (7 + std::sqrt(5.0)) / 2, 1e-12);
    EXPECT_NEAR(std::fabs(e.vectors[0][2]), 1, 1e-12);

    e57::NormalGrid g;
    e57::ScanInfo info;
    info.hasRowColumn = true;
    info.gridRows = 3;
    info.gridColumns = 3;
    g.reset(info);
    EXPECT_EQ(e57::gridAngularStep(g), 0.002);  // nothing at 0.5 m or more
    info.gridRows = 1;
    g.reset(info);
    EXPECT_FALSE(g.enabled);
}

}  // namespace
