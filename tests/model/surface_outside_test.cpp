// A surface from an outside airborne tile's ground points (4_6_crop.las, class 2, 2-unit cells), as "Transform
// to 3D surface" makes it: the mesh stops short of the tile's ragged edge (whole 2 x 2 blocks of cells inside
// their own outline), the result line says so, and the exports list only the points the faces use.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "cloud/formats/las_crs.h"
#include "cloud/formats/las_reader.h"
#include "model/surface_exports.h"
#include "model/surface_jobs.h"
#include "scene/vr_shared.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

double planArea(const Surface3d& s)
{
    double area = 0;
    for (const auto& t : s.triangles) {
        const glm::dvec3 &a = s.vertices[t[0]], &b = s.vertices[t[1]], &c = s.vertices[t[2]];
        area += 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    }
    return area;
}

TEST(SurfaceOutside, ATilesGroundPointsMakeASurfaceWhoseExportsListTheFacesPoints)
{
    ZELT_REQUIRE_FIXTURES();
    ZELT_REQUIRE_PYTHON("numpy, scipy");
    const auto las = test::fixturesDir() / "outside" / "4_6_crop.las";
    if (!std::filesystem::exists(las)) GTEST_SKIP() << las << " is not present";
    LasReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(las.string(), &error)) << error;
    std::vector<LasPoint> batch, ground;
    while (reader.read(batch, 100000) > 0)
        for (const LasPoint& p : batch)
            if ((p.cls & 31) == 2) ground.push_back(p);
    ASSERT_EQ(ground.size(), 9003u);
    glm::dvec3 origin(HUGE_VAL);
    for (const LasPoint& p : ground) origin = glm::min(origin, glm::dvec3(p.x, p.y, p.z));
    std::vector<OctPoint> cloud;
    for (const LasPoint& p : ground)
        cloud.push_back({float(p.x - origin.x), float(p.y - origin.y), float(p.z - origin.z), 0, 0, 0, 255});
    const std::vector<std::uint8_t> flags(cloud.size(), 1);
    ResampleSource source;
    source.points = &cloud;
    source.flags = &flags;
    // The panel's resample with "Interpolate empty cells" on: interior holes filled, empty cells open to the
    // tile's edge left empty.
    ResParams params;
    params.spacing = 2.0f;
    params.interpolateEmpty = true;
    SurfaceBuildInputs build;
    build.spacing = 2.0f;
    build.cloudOrigin = origin;
    SurfaceJob job;
    runSurfaceJob(job, source, params, build);
    ASSERT_TRUE(job.done.load() && job.ok.load());
    VrShared shared;
    UndoHistory history;
    ASSERT_TRUE(finishSurfaceJob(job, shared, history));
    const Surface3d& s = shared.surfaces.at(0);
    std::vector<char> used(s.vertices.size(), 0);
    for (const auto& t : s.triangles)
        for (auto v : t) used[v] = 1;
    const auto usedCount = std::size_t(std::count(used.begin(), used.end(), 1));
    const std::size_t unused = s.vertices.size() - usedCount;
    EXPECT_EQ(s.vertices.size(), 9430u);
    EXPECT_EQ(unused, 166u);
    // The result line says so, and why.
    EXPECT_NE(job.message.find(" 166 of the points lie in no triangle: the mesh joins only whole 2 x 2 blocks of "
                               "cells, so it stops short of ragged edges"),
              std::string::npos)
        << job.message;
    // Every such point is one the rule leaves out: its cell belongs to no complete 2 x 2 block of cells (a
    // ragged edge, or the rim of a hole left empty out of the fill's reach), not a gap the mesh should cover.
    auto cellOf = [&](const glm::dvec3& v) {
        return std::pair<long long, long long>(std::llround(std::floor((v.x - origin.x) / 2.0)),
                                               std::llround(std::floor((v.y - origin.y) / 2.0)));
    };
    std::set<std::pair<long long, long long>> cells;
    for (const glm::dvec3& v : s.vertices) cells.insert(cellOf(v));
    auto full = [&](long long i, long long j) {
        return cells.count({i, j}) && cells.count({i + 1, j}) && cells.count({i, j + 1}) && cells.count({i + 1, j + 1});
    };
    for (std::size_t k = 0; k < s.vertices.size(); ++k) {
        if (used[k]) continue;
        const auto [i, j] = cellOf(s.vertices[k]);
        EXPECT_FALSE(full(i - 1, j - 1) || full(i, j - 1) || full(i - 1, j) || full(i, j)) << "point " << k;
    }

    // The plan area against the Delaunay triangulation of the same samples (its convex hull, by scipy): the
    // strip along the edges costs about a tenth, no more.
    test::TempDir dir;
    {
        std::ofstream out(dir / "samples.xyz");
        out.precision(12);
        for (const glm::dvec3& v : s.vertices) out << v.x << ' ' << v.y << '\n';
    }
    std::string hull;
    ASSERT_TRUE(test::runTool({test::kPython, "-c",
                               "import sys, numpy as n; from scipy.spatial import ConvexHull as H; "
                               "print(H(n.loadtxt(sys.argv[1])).volume)",
                               (dir / "samples.xyz").string()},
                              hull))
        << hull;
    const double ratio = planArea(s) / std::stod(hull);
    EXPECT_GT(ratio, 0.85);
    EXPECT_LT(ratio, 0.95) << "the edge strip is there";

    // The exports count only the points the faces use, as outside readers count a surface's points.
    // The tile states US survey feet (EPSG 2903): its LandXML says so, as an XML parser reads it.
    LandXmlStats stats;
    const LasCoordinateSystem stated = readLasCoordinateSystem(las);
    ASSERT_EQ(exportSurfaceLandXml(shared, {0}, (dir / "s.xml").string(), "Tile", stats, error, std::nullopt,
                                   stated.system),
              1u)
        << error;
    std::string units;
    ASSERT_TRUE(test::runTool({test::kPython, "-c",
                               "import sys, xml.etree.ElementTree as E\n"
                               "n = '{http://www.landxml.org/schema/LandXML-1.2}'\n"
                               "r = E.parse(sys.argv[1]).getroot()\n"
                               "u = r.find(n + 'Units')[0]\n"
                               "print(u.tag[len(n):], u.get('linearUnit'), r.find(n + 'CoordinateSystem').get('epsgCode'))",
                               (dir / "s.xml").string()},
                              units))
        << units;
    EXPECT_EQ(units, "Imperial USSurveyFoot 2903\n");
    EXPECT_EQ(stats.points, usedCount);
    EXPECT_EQ(stats.triangles, s.triangles.size());
    for (const char* name : {"s.obj", "s.glb"}) {
        MeshExportReport report;
        ASSERT_EQ(exportSurfaceMesh(shared, {0}, {}, (dir / name).string(), false, report, error), 1u) << error;
        EXPECT_EQ(report.vertices, usedCount) << name;
    }
}

}  // namespace
}  // namespace zelt
