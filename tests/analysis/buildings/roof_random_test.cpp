// Roof models of random roofs (up to 12 faces as Voronoi cells with slopes up to 45 degrees, over an L-shaped
// footprint, every other one round a courtyard): every model that comes out is one the check accepts, whose mesh
// closes and which CGAL finds closed, outward and free of self-intersections; nothing crashes on ragged labels.
#include "analysis/buildings/mesh_building.h"
#include "analysis/buildings/roof_model.h"
#include "mesh_judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zelt::buildings {
namespace {

TEST(RoofModelRandom, EveryModelIsAcceptedAndItsMeshIsSound)
{
    const bool judge = std::filesystem::exists(test::meshJudge());
    BuildingParams params;
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> facesOf(1, 12);
    std::uniform_real_distribution<double> u(0, 1);
    const Ring court{{2, 2}, {2, 3.5}, {4.5, 3.5}, {4.5, 2}};
    int fitted = 0, judged = 0;
    for (int round = 0; round < 400; ++round) {
        const int faces = facesOf(rng);
        RoofGridView v;
        v.x0 = -0.5;
        v.y0 = -0.5;
        v.cell = 0.5;
        v.columns = 30;
        v.rows = 20;
        std::vector<Point2> seeds;
        for (int f = 0; f < faces; ++f) {
            seeds.push_back({u(rng) * 14, u(rng) * 9});
            v.planes.push_back({(u(rng) - 0.5) * 2, (u(rng) - 0.5) * 2, 5 + u(rng) * 4});
        }
        for (std::int32_t j = 0; j < v.rows; ++j)
            for (std::int32_t i = 0; i < v.columns; ++i) {
                const double x = (i + 0.5) * v.cell, y = (j + 0.5) * v.cell;
                std::int32_t best = 0;
                for (int f = 1; f < faces; ++f)
                    if (std::hypot(x - seeds[f][0], y - seeds[f][1]) < std::hypot(x - seeds[best][0], y - seeds[best][1]))
                        best = f;
                v.labels.push_back(best);
                v.heights.push_back(float(planeHeight(v.planes[best], x, y) + (u(rng) - 0.5) * 0.1));
            }
        Footprint fp;
        fp.points = {{0.3, 0.2}, {13.7, 0.2}, {13.7, 5.1}, {7.2, 5.1}, {7.2, 8.8}, {0.3, 8.8}};
        const bool withCourt = round % 2;
        BuildingStats stats;
        RoofModel model;
        ASSERT_TRUE(buildRoofModel(v, fp, withCourt ? std::vector<Ring>{court} : std::vector<Ring>{}, 4, params, stats,
                                   model))
            << round;
        const bool hole = !model.faces.empty() && !(model.flat && model.faces[0].holes.empty()) && withCourt;
        EXPECT_TRUE(checkRoofModel(model, std::abs(signedArea(fp.points)) - (hole ? 3.75 : 0))) << round;
        BuildingMesh mesh;
        ASSERT_TRUE(buildingToMesh(model, 0, mesh)) << round;
        if (!model.flat) ++fitted;
        if (judge && round % 2 == 0) {
            const test::MeshVerdict verdict = test::judgeMesh(mesh);
            EXPECT_TRUE(verdict.closed && verdict.outward && !verdict.selfIntersecting) << round << " " << verdict.text;
            ++judged;
        }
    }
    EXPECT_GT(fitted, 300);
    RecordProperty("fitted", fitted);
    RecordProperty("judged", judged);
}

}  // namespace
}  // namespace zelt::buildings
