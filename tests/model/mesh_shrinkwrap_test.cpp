// The shrinkwrap kernel on small clouds: nearest point with an offset along the vertex's own normal, the
// nearer of the two rays (forwards on a tie), nothing within reach, and the step as the stack runs it.
#include <gtest/gtest.h>
#include "model/cloud_sample.h"

#include <cmath>
#include <memory>
#include <new>

#include "model/mesh_shrinkwrap.h"
#include "model/modifier.h"

namespace zelt {
namespace {

constexpr const char* kTooLarge =
    "the result would be too large (over 5,000,000 faces); the mesh was kept as it was before this step.";

// A unit quad in z = 0 facing +Z.
MeshGeom quad() { return {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, {}}; }

gen::CloudSample sampleOf(const std::vector<glm::dvec3>& points)
{
    gen::CloudSample s;
    s.build(points, 0.1);
    return s;
}

TEST(Shrinkwrap, CasesOverModesAndReach)
{
    struct Case {
        const char* what;
        std::vector<glm::dvec3> cloud;
        int mode;
        double reach, off;
        glm::dvec3 first;  // where vertex 0 ends
    } cases[] = {
        {"nearest, then off along its own normal", {{0.1, 0, 0.05}}, 0, 0.5, 0.02, {0.1, 0, 0.07}},
        {"a point exactly at the reach is not used", {{0.5, 0, 0}}, 0, 0.5, 0.0, {0, 0, 0}},
        {"along the normals: the nearer backwards hit", {{0, 0, 0.3}, {0, 0, -0.2}}, 1, 0.5, 0.0, {0, 0, -0.2}},
        {"along the normals: a tie goes forwards", {{0, 0, 0.25}, {0, 0, -0.25}}, 1, 0.5, 0.01, {0, 0, 0.26}},
        {"mode -1 is along the normals too", {{0, 0, 0.3}}, -1, 0.5, 0.0, {0, 0, 0.3}},
        {"nothing in reach: it stays, without the offset", {{3, 3, 3}}, 1, 0.5, 0.1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshGeom mesh = quad();
        shrinkwrapMesh(mesh, sampleOf(c.cloud), c.mode, c.reach, c.off);
        EXPECT_NEAR(mesh.verts[0].x, c.first.x, 1e-9);
        EXPECT_NEAR(mesh.verts[0].y, c.first.y, 1e-9);
        EXPECT_NEAR(mesh.verts[0].z, c.first.z, 1e-9);
        EXPECT_EQ(mesh.faces, quad().faces);
    }
}

TEST(Shrinkwrap, AVertexOfNoFaceGoesVertically)
{
    MeshGeom mesh{{{0, 0, 0}, {1, 0, 0}}, {}, {{0, 1}}};
    shrinkwrapMesh(mesh, sampleOf({{0, 0, -0.4}, {1, 0, -0.4}}), 1, 0.5, 0.0);
    EXPECT_NEAR(mesh.verts[0].z, -0.4, 1e-9);
    EXPECT_NEAR(mesh.verts[0].x, 0.0, 1e-12);
}

TEST(Shrinkwrap, TheStackAsksTheSamplerForTheGrownBox)
{
    glm::dvec3 asked[2];
    const auto sample = std::make_shared<gen::CloudSample>(sampleOf({{0.5, 0.5, 0.1}}));
    const gen::CloudSampler sampler = [&](const glm::dvec3& lo, const glm::dvec3& hi) {
        asked[0] = lo, asked[1] = hi;
        return std::shared_ptr<const gen::CloudSample>(sample);
    };
    MeshGeom mesh = quad();
    std::string message;
    EXPECT_TRUE(parseModifierStack("shrinkwrap d=0.2 mode=0.7")[0].apply(mesh, {}, nullptr, {sampler, {}}, &message));
    EXPECT_EQ(asked[0], glm::dvec3(-0.2, -0.2, -0.2));
    EXPECT_EQ(asked[1], glm::dvec3(1.2, 1.2, 0.2));
    EXPECT_EQ(mesh.verts[0], glm::dvec3(0, 0, 0)) << "mode 0.7 is nearest point: the cloud point is out of reach";

    const gen::CloudSampler empty = [](const glm::dvec3&, const glm::dvec3&) {
        return std::make_shared<const gen::CloudSample>();
    };
    EXPECT_FALSE(parseModifierStack("shrinkwrap")[0].apply(mesh, {}, nullptr, {empty, {}}, &message));
    EXPECT_EQ(message, "no cloud points within reach");
    MeshGeom none;
    EXPECT_FALSE(parseModifierStack("shrinkwrap")[0].apply(none, {}, nullptr, {sampler, {}}, &message));
    EXPECT_EQ(message, "no cloud");
}

TEST(ModifierBudget, ArraysAndSubdivisionsPastTheBudgetFailUnchanged)
{
    // A 10 x 10 grid of quads arrayed 1000 times is 100,000 faces; four levels of subdivision on that would be
    // 25.6 M, an array of 1000 on 6400 faces 6.4 M.
    MeshGeom grid;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) grid.verts.push_back({double(i), double(j), 0});
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            grid.faces.push_back({i * 11 + j, (i + 1) * 11 + j, (i + 1) * 11 + j + 1, i * 11 + j + 1});
    std::string message;
    MeshGeom mesh = grid;
    ASSERT_TRUE(parseModifierStack("array n=1000")[0].apply(mesh, {}, nullptr, {}, &message));
    EXPECT_EQ(mesh.faces.size(), 100'000u);
    const std::size_t verts = mesh.verts.size();
    EXPECT_FALSE(parseModifierStack("subsurf n=4")[0].apply(mesh, {}, nullptr, {}, &message));
    EXPECT_EQ(message, kTooLarge);
    EXPECT_EQ(mesh.verts.size(), verts) << "unchanged";
    mesh = grid;
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(parseModifierStack("array n=2")[0].apply(mesh, {}, nullptr, {}, &message));
    message.clear();
    EXPECT_FALSE(parseModifierStack("array n=1000")[0].apply(mesh, {}, nullptr, {}, &message));
    EXPECT_EQ(message, kTooLarge);
    EXPECT_EQ(mesh.faces.size(), 6400u);
}

TEST(ModifierBudget, MirrorsSolidifyAndBooleansPastTheBudgetFailUnchanged)
{
    // A million quads: three mirror axes would make 8 M, solidifying it 6 M (two shells and a rim quad per side).
    MeshGeom grid;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) grid.verts.push_back({double(i), double(j), 0});
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            grid.faces.push_back({i * 11 + j, (i + 1) * 11 + j, (i + 1) * 11 + j + 1, i * 11 + j + 1});
    std::string message;
    MeshGeom mesh = grid;
    ASSERT_TRUE(parseModifierStack("array n=1000")[0].apply(mesh, {}, nullptr, {}, &message));
    ASSERT_TRUE(parseModifierStack("array n=10 dx=0 dy=20")[0].apply(mesh, {}, nullptr, {}, &message));
    ASSERT_EQ(mesh.faces.size(), 1'000'000u);
    const std::size_t verts = mesh.verts.size();
    for (const char* stack : {"mirror x=1 y=1 z=1", "solidify t=0.1"}) {
        SCOPED_TRACE(stack);
        message.clear();
        EXPECT_FALSE(parseModifierStack(stack)[0].apply(mesh, {}, nullptr, {}, &message));
        EXPECT_EQ(message, kTooLarge);
        EXPECT_EQ(mesh.faces.size(), 1'000'000u) << "unchanged";
        EXPECT_EQ(mesh.verts.size(), verts);
    }
    // A boolean whose two meshes already hold more than the budget.
    MeshGeom other = grid;
    other.edges.assign(4'000'000, {0, 1});
    message.clear();
    EXPECT_FALSE(parseModifierStack("boolean op=1")[0].apply(mesh, {}, &other, {}, &message));
    EXPECT_EQ(message, kTooLarge);
    EXPECT_EQ(mesh.faces.size(), 1'000'000u);
}

// A cube of 2 m about the origin: 8 vertices, 6 quads.
MeshGeom cube()
{
    MeshGeom m;
    for (int i = 0; i < 8; ++i) m.verts.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
    m.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return m;
}

// Points spread through a box of the given half extent about the centre.
std::vector<glm::dvec3> spread(const glm::dvec3& centre, double half, int count)
{
    std::vector<glm::dvec3> out;
    unsigned state = 12345;
    const auto next = [&] { return (state = state * 1103515245u + 12345u) / 4294967296.0 * 2.0 - 1.0; };
    for (int i = 0; i < count; ++i) out.push_back(centre + half * glm::dvec3(next(), next(), next()));
    return out;
}

TEST(ModifierBudget, AStepWhoseResultWouldPassTheByteBudgetFailsUnchanged)
{
    // One polygon of ten million corners: eight faces after three mirrors, far under the face budget, but
    // eight times its 280 MB.
    MeshGeom mesh;
    mesh.verts.resize(10'000'000);
    mesh.faces.emplace_back(mesh.verts.size());
    for (std::size_t i = 0; i < mesh.verts.size(); ++i) {
        const double a = double(i) * 6.283185307179586 / double(mesh.verts.size());
        mesh.verts[i] = {2.0 + std::cos(a), 2.0 + std::sin(a), 2.0};
        mesh.faces[0][i] = std::int32_t(i);
    }
    std::string message;
    bool refused = false;
    EXPECT_FALSE(parseModifierStack("mirror x=1 y=1 z=1")[0].apply(mesh, {}, nullptr, {}, &message, &refused));
    EXPECT_TRUE(refused);
    EXPECT_EQ(message, "the result would take more than 2 GB of memory; the mesh was kept as it was before this step.");
    EXPECT_EQ(mesh.faces.size(), 1u) << "unchanged";
    EXPECT_EQ(mesh.verts.size(), 10'000'000u);
}

TEST(ModifierBudget, AShrinkwrapIsRefusedWhereItsSearchWouldPassTheBudgetAndServedUpToThePanelsTop)
{
    // On the App's coarsest grid (0.5 m cells). A reach of 1000 km along the normals marches 4 million steps a
    // ray through a cloud 600 cells across; the nearest point from amid a cloud of eight points 600 m out would
    // be looked for through 1,200 shells of 2,400 cells a side. The Modifiers panel's top (100 m along the
    // normals), a huge reach whose points lie at hand and one whose cloud lies 800 m off (only the shells'
    // cells within the cloud's box are looked at) are served. Where the rays' first steps alone pass the
    // budget, the clouds' outline tells so before the sample is asked for; the rest need the points.
    const std::vector<glm::dvec3> around = spread({0, 0, 0}, 150.0, 20000);
    const std::vector<glm::dvec3> off = spread({800, 0, 0}, 1.0, 50);
    const std::vector<glm::dvec3> near = spread({60, 0, 0}, 50.0, 5000);  // each first step 200^3 cells
    // 20 cells across: each first step fits, but the rays that point away march 4 million steps through the
    // cube's 400 rows of cells.
    const std::vector<glm::dvec3> small = spread({60, 0, 0}, 5.0, 2000);
    std::vector<glm::dvec3> corners;
    for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 600.0 : -600.0, i & 2 ? 600.0 : -600.0, i & 4 ? 600.0 : -600.0});
    struct Case {
        const char* stack;
        const std::vector<glm::dvec3>& cloud;
        bool done, sampled;
    } cases[] = {
        {"shrinkwrap on=1 d=1000000 mode=1", around, false, false},
        {"shrinkwrap on=1 d=1000000 mode=1", near, false, false},
        {"shrinkwrap on=1 d=1000000 mode=0", corners, false, true},
        {"shrinkwrap on=1 d=1000000 mode=1", small, false, true},
        {"shrinkwrap on=1 d=100 mode=1", around, true, true},
        {"shrinkwrap on=1 d=1000000 mode=0", around, true, true},
        {"shrinkwrap on=1 d=1000000 mode=0", off, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack);
        gen::CloudSample cloud;
        cloud.build(c.cloud, 0.5);
        int samples = 0;
        gen::CloudSource clouds;
        clouds.sample = [&](const glm::dvec3&, const glm::dvec3&) {
            ++samples;
            return std::shared_ptr<const gen::CloudSample>(std::shared_ptr<void>(), &cloud);
        };
        clouds.outline = [&](const glm::dvec3&, const glm::dvec3&) {
            return gen::CloudSampleOutline{cloud.lo, cloud.hi, cloud.cellSize, false};
        };
        for (const bool outlined : {false, true}) {
            SCOPED_TRACE(outlined ? "with the outline" : "without the outline");
            gen::CloudSource source = clouds;
            if (!outlined) source.outline = nullptr;
            samples = 0;
            MeshGeom mesh = cube();
            std::string message;
            bool refused = false;
            EXPECT_EQ(parseModifierStack(c.stack)[0].apply(mesh, {}, nullptr, source, &message, &refused), c.done);
            EXPECT_EQ(refused, !c.done);
            if (outlined) {
                EXPECT_EQ(samples, c.sampled ? 1 : 0) << "the sample is made only for a search that may fit";
            }
            if (c.done) {
                EXPECT_NE(mesh.verts, cube().verts) << "onto the cloud";
                continue;
            }
            EXPECT_EQ(message, "the reach of 1000000 m would search more than 100,080,000 cells of the cloud; the "
                               "mesh was kept as it was before this step.");
            EXPECT_EQ(mesh.verts, cube().verts) << "unchanged";
        }
    }
}

TEST(ModifierBudget, AStepThatRunsOutOfMemoryFailsUnchanged)
{
    const gen::CloudSampler sampler = [](const glm::dvec3&, const glm::dvec3&) -> std::shared_ptr<const gen::CloudSample> {
        throw std::bad_alloc();
    };
    MeshGeom mesh = cube();
    std::string message;
    bool refused = false;
    EXPECT_FALSE(parseModifierStack("shrinkwrap")[0].apply(mesh, {}, nullptr, {sampler, {}}, &message, &refused));
    EXPECT_TRUE(refused);
    EXPECT_EQ(message, "there was not enough memory for it; the mesh was kept as it was before this step.");
    EXPECT_EQ(mesh.verts, cube().verts);
}

}  // namespace
}  // namespace zelt
