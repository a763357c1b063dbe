// The operators that fit a mesh to the cloud, on clouds made here: the middle distance of extrude to the cloud,
// onto the cloud's reach, flatten's thinning, and the plane fit against Eigen's eigen-decomposition.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <cmath>
#include <random>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "model/mesh_cloud_fit.h"
#include "model/mesh_fixtures.h"

namespace zelt {
namespace {

// A sampler over fixed points that counts the requests and the points it was asked round.
struct FixedCloud {
    std::shared_ptr<gen::CloudSample> sample = std::make_shared<gen::CloudSample>();
    int requests = 0;
    explicit FixedCloud(const std::vector<glm::dvec3>& points, double cell = 0.1) { sample->build(points, cell); }
    gen::CloudSampler sampler()
    {
        return [this](const glm::dvec3&, const glm::dvec3&) {
            ++requests;
            return std::shared_ptr<const gen::CloudSample>(sample);
        };
    }
};

// A flat patch of points 0.2 m round (x, y) at height z, 2 cm apart.
void patch(std::vector<glm::dvec3>& out, double x, double y, double z)
{
    for (double dx = -0.2; dx <= 0.2001; dx += 0.02)
        for (double dy = -0.2; dy <= 0.2001; dy += 0.02) out.push_back({x + dx, y + dy, z});
}

TEST(MeshCloudFit, ExtrudeToTheCloudTakesTheMiddleDistance)
{
    struct Case {
        const char* name;
        std::vector<double> heights;  // per corner of the face, < 0: no cloud above it
        bool flat;
        std::vector<double> expected;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"three corners flat", {2.0, 2.4, 3.1}, true, {2.4, 2.4, 2.4}, "Extruded to the cloud: 2.400 m (3 of 3 corners met it)"},
        {"three corners each", {2.0, 2.4, 3.1}, false, {2.0, 2.4, 3.1}, "Extruded to the cloud: 2.400 m (3 of 3 corners met it)"},
        {"four hits: the upper middle", {1, 2, 3, 4}, false, {1, 2, 3, 4}, "Extruded to the cloud: 3.000 m (4 of 4 corners met it)"},
        {"a miss goes to the middle", {1, -1, 3, 2}, false, {1, 2, 3, 2}, "Extruded to the cloud: 2.000 m (3 of 4 corners met it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshFixture m;
        const std::vector<glm::dvec2> corners = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
        std::vector<glm::dvec3> cloud;
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            m.point(corners[i].x, corners[i].y, 0);
            order.push_back(i);
            if (c.heights[i] >= 0) patch(cloud, corners[i].x, corners[i].y, c.heights[i]);
        }
        m.face(order);
        FixedCloud fixed(cloud);
        mesh::ExtrudeToCloud args;
        args.faceIndices = {0};
        args.sampler = fixed.sampler();
        args.flat = c.flat;
        std::string report;
        args.report = &report;
        const mesh::Result r = mesh::extrudeToCloud(args, m.drawing, m.faces, 0);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(report, c.report);
        EXPECT_EQ(fixed.requests, 1);
        ASSERT_EQ(r.vertices.size(), c.expected.size());
        for (std::size_t i = 0; i < r.vertices.size(); ++i) {
            const glm::dvec3 p = m.drawing.findPoint(r.vertices[i])->p;
            EXPECT_NEAR(p.z, c.expected[i], 1e-9) << i;
            EXPECT_NEAR(p.x, corners[i].x, 1e-9);
        }
        for (const Face& f : m.faces)  // the faces follow their points
            for (std::size_t j = 0; j < f.cornerPointIds.size(); ++j)
                EXPECT_EQ(f.vertices[j], m.drawing.findPoint(f.cornerPointIds[j])->p);
    }
}

TEST(MeshCloudFit, ExtrudeToTheCloudFallbackDirectionAndRefusals)
{
    // An edge has no direction of its own: it goes along the fallback (here y) to a wall at y = 5.
    test::MeshFixture m = test::wireChain();
    std::vector<glm::dvec3> wall;
    for (double x = -1; x <= 2; x += 0.02)
        for (double z = -1; z <= 1; z += 0.02) wall.push_back({x, 5.0, z});
    FixedCloud fixed(wall);
    mesh::ExtrudeToCloud args;
    args.edges = {m.key(0, 1)};
    args.fallbackDirection = {0, 1, 0};
    args.sampler = fixed.sampler();
    std::string report;
    args.report = &report;
    test::MeshFixture edge = m;
    const mesh::Result r = mesh::extrudeToCloud(args, edge.drawing, edge.faces, 0);
    ASSERT_TRUE(r.ok) << r.message;
    for (std::uint32_t id : r.vertices) EXPECT_NEAR(edge.drawing.findPoint(id)->p.y, 5.0, 1e-9);

    args.fallbackDirection = {0, 0, 1};  // nothing above
    test::MeshFixture up = m;
    EXPECT_EQ(mesh::extrudeToCloud(args, up.drawing, up.faces, 0).message,
              "Extrude to the cloud: no cloud along the normal within 50 m");
    args.edges.clear();
    EXPECT_FALSE(mesh::extrudeToCloud(args, up.drawing, up.faces, 0).ok);  // the extrude's own refusal
}

TEST(MeshCloudFit, OntoTheCloudAndFlatten)
{
    // Five vertices in a row, cloud points within 0.5 m of two of them.
    test::MeshFixture m;
    for (int i = 0; i < 5; ++i) m.point(2.0 * i, 0, 0);
    FixedCloud near({{0.0, 0.0, 0.3}, {4.1, 0.2, 0.0}, {6.0, 0.0, 0.7}});
    mesh::OntoCloud args;
    args.vertices = m.ids;
    args.sampler = near.sampler();
    std::string report;
    args.report = &report;
    mesh::Result r = mesh::ontoCloud(args, m.drawing, m.faces, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(report, "2 vertices put onto the cloud");
    const std::vector<glm::dvec3> expected = {{0, 0, 0.3}, {2, 0, 0}, {4.1, 0.2, 0}, {6, 0, 0}, {8, 0, 0}};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(m.drawing.findPoint(m.ids[i])->p, expected[i]) << i;

    FixedCloud far({{30, 30, 30}});
    args.sampler = far.sampler();
    EXPECT_EQ(mesh::ontoCloud(args, m.drawing, m.faces, 0).message, "Onto the cloud: no cloud point within 0.5 m");
    args.mode = mesh::FlattenToCloudPlane;
    EXPECT_EQ(mesh::ontoCloud(args, m.drawing, m.faces, 0).message, "Flatten: too little cloud round the vertices");
    args.mode = mesh::FlattenToOwnPlane;
    test::MeshFixture line = test::wireChain();
    args.vertices = line.ids;
    EXPECT_EQ(mesh::ontoCloud(args, line.drawing, line.faces, 0).message, "Flatten: the vertices lie in a line");

    // Their own plane: four corners of a bent square land on one plane, the faces with them.
    test::MeshFixture sq = test::square();
    sq.drawing.findPoint(sq.ids[3])->p.z = 0.4;
    args.vertices = sq.ids;
    r = mesh::ontoCloud(args, sq.drawing, sq.faces, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(report.rfind("Flattened 4 vertices onto their plane (normal ", 0), 0u) << report;
    glm::dvec3 c, n;
    std::vector<glm::dvec3> now;
    for (std::uint32_t id : sq.ids) now.push_back(sq.drawing.findPoint(id)->p);
    ASSERT_TRUE(mesh::fitPlane(now, c, n));
    for (const glm::dvec3& p : now) EXPECT_NEAR(glm::dot(p - c, n), 0.0, 1e-9);
    EXPECT_NEAR(std::abs(glm::dot(glm::normalize(sq.faces[0].normal), n)), 1.0, 1e-9);
}

TEST(MeshCloudFit, FlattenToTheCloudsPlaneThinsEachVertexsPoints)
{
    // The floor is z = 0. Round the first vertex 5,000 points, each in one grid cell so that the gather lists
    // them by index: every third (from the first) on the floor, the others 0.15 m above it, so only the thinning
    // to every third point finds the floor. The two other vertices have 1,999 floor points each.
    std::vector<glm::dvec3> cloud;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 0.2);
    auto disc = [&](double x, double y, int count, bool mixed) {
        for (int k = 0; k < count; ++k) cloud.push_back({x + u(rng), y + u(rng), mixed && k % 3 ? 0.15 : 0.0});
    };
    disc(0.0, 0.0, 5000, true);
    disc(3.2, 0.0, 1999, false);
    disc(0.0, 3.2, 1999, false);
    FixedCloud fixed(cloud, 1.0);
    test::MeshFixture m;
    m.point(0.1, 0.1, 0.05);
    m.point(3.3, 0.1, 0.12);
    m.point(0.1, 3.3, -0.1);
    mesh::OntoCloud args;
    args.vertices = m.ids;
    args.mode = mesh::FlattenToCloudPlane;
    args.sampler = fixed.sampler();
    std::string report;
    args.report = &report;
    ASSERT_TRUE(mesh::ontoCloud(args, m.drawing, m.faces, 0).ok);
    EXPECT_EQ(report.rfind("Flattened 3 vertices onto the cloud's plane (normal ", 0), 0u) << report;
    for (std::uint32_t id : m.ids) EXPECT_NEAR(m.drawing.findPoint(id)->p.z, 0.0, 1e-9);
}

TEST(MeshCloudFit, PlaneFitAgreesWithEigensSmallestEigenvector)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-5.0, 5.0), noise(-0.01, 0.01);
        const glm::dvec3 a = glm::normalize(glm::dvec3(1.0, 0.2 * seed, -0.3)), b = glm::normalize(glm::cross(a, {0.1, 1.0, 0.4}));
        std::vector<glm::dvec3> points;
        for (int k = 0; k < 500; ++k) points.push_back(glm::dvec3(100, -40, 7) + a * u(rng) + b * (0.6 * u(rng)) + glm::cross(a, b) * noise(rng));
        glm::dvec3 c, n;
        ASSERT_TRUE(mesh::fitPlane(points, c, n));
        Eigen::Vector3d mean = Eigen::Vector3d::Zero();
        for (const glm::dvec3& p : points) mean += Eigen::Vector3d(p.x, p.y, p.z);
        mean /= double(points.size());
        Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
        for (const glm::dvec3& p : points) {
            const Eigen::Vector3d d = Eigen::Vector3d(p.x, p.y, p.z) - mean;
            scatter += d * d.transpose();
        }
        const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
        const Eigen::Vector3d smallest = solver.eigenvectors().col(0);
        EXPECT_GT(std::abs(n.x * smallest.x() + n.y * smallest.y() + n.z * smallest.z()), 1 - 1e-9) << seed;
        EXPECT_NEAR(glm::length(c - glm::dvec3(mean.x(), mean.y(), mean.z())), 0.0, 1e-9);
    }
    glm::dvec3 c(7.0), n(7.0);
    EXPECT_FALSE(mesh::fitPlane({{0, 0, 0}, {1, 1, 1}}, c, n));
    EXPECT_FALSE(mesh::fitPlane({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, c, n));
    EXPECT_EQ(c, glm::dvec3(7.0));  // untouched on failure
}

}  // namespace
}  // namespace zelt
