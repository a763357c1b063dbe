// Mirror, array, the vertex weld and decimation: what is shared, copied, welded and kept.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "mesh_shapes.h"
#include "model/mesh_copies.h"
#include "model/mesh_solidify.h"
#include "model/primitives.h"

namespace zelt {
namespace {

using Faces = std::vector<std::vector<std::int32_t>>;

MeshGeom quadAt(double x0)
{
    return {{{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}}, {{0, 1, 2, 3}}, {}};
}

TEST(Mirror, SharesVerticesOnThePlaneAndReversesTheCopies)
{
    ModifierFrame frame;
    MeshGeom off = quadAt(1);
    off.edges = {{0, 2}};
    mirrorMesh(off, frame, 0, 0.001);
    ASSERT_EQ(off.verts.size(), 8u);
    EXPECT_EQ(off.faces, (Faces{{0, 1, 2, 3}, {7, 6, 5, 4}}));
    EXPECT_EQ(off.verts[5], glm::dvec3(-2, 0, 0));
    EXPECT_EQ(off.edges.back(), (std::pair<std::int32_t, std::int32_t>{4, 6}));

    MeshGeom touching = quadAt(0.001);  // the merge distance reaches the plane inclusively
    mirrorMesh(touching, frame, 0, 0.001);
    EXPECT_EQ(touching.verts.size(), 6u);
    EXPECT_EQ(touching.faces[1], (std::vector<std::int32_t>{3, 5, 4, 0}));
    EXPECT_EQ(touching.verts[0].x, 0.001);  // a shared vertex is not moved onto the plane

    MeshGeom onPlane{{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}}, {{0, 1, 2}}, {{0, 1}}};
    mirrorMesh(onPlane, frame, 0, 0);
    EXPECT_EQ(onPlane.verts.size(), 3u);
    EXPECT_EQ(onPlane.faces.size(), 1u);
    EXPECT_EQ(onPlane.edges.size(), 1u);

    // In the frame's own axes: the plane normal to its Y axis through its origin.
    ModifierFrame turned;
    turned.origin = {0, 5, 0};
    turned.axes[1] = {0, -1, 0};
    MeshGeom quad = quadAt(0);
    mirrorMesh(quad, turned, 1, 0);
    EXPECT_EQ(quad.verts[4], glm::dvec3(0, 10, 0));
}

TEST(Array, StepsClampsAndWelds)
{
    ModifierFrame frame;
    struct Case {
        const char* name;
        int count;
        glm::dvec3 offset;
        bool relative;
        double merge;
        std::size_t verts;
        glm::dvec3 lastVertex;
    } cases[] = {
        {"count 1 changes nothing", 1, {1, 0, 0}, true, 0, 4, {0, 1, 0}},
        {"count 0 changes nothing", 0, {1, 0, 0}, true, 0, 4, {0, 1, 0}},
        {"relative steps are extents", 3, {1, 0, 0}, true, 0, 12, {2, 1, 0}},
        {"absolute steps are metres", 2, {0, 0, 0.5}, false, 0, 8, {0, 1, 0.5}},
        {"relative z on a flat mesh", 2, {0, 0, 1}, true, 0, 8, {0, 1, 0}},
        {"touching copies welded", 3, {1, 0, 0}, true, 1e-6, 8, {3, 1, 0}},
        {"count 5000 makes 1000", 5000, {1, 0, 0}, true, 0, 4000, {999, 1, 0}},
        {"a tiny merge is still defined", 2, {1, 0, 0}, true, 1e-300, 6, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshGeom mesh = quadAt(0);
        arrayMesh(mesh, frame, c.count, c.offset, c.relative, c.merge);
        EXPECT_EQ(mesh.verts.size(), c.verts);
        EXPECT_EQ(mesh.verts.back(), c.lastVertex);
    }
}

TEST(MergeByDistance, WeldsAtExactlyDGreedilyInVertexOrder)
{
    MeshGeom line{{{0, 0, 0}, {0.6, 0, 0}, {1.2, 0, 0}, {0, 1, 0}, {1.0, 0, 0}}, {{0, 1, 3}, {2, 4, 3}}, {{0, 1}, {1, 2}}};
    line.mergeByDistance(1.0);
    // 1 joins 0; 2 is 1.2 from the kept 0 and starts its own group; 3 is exactly 1 from 0 and joins it;
    // 4 joins 0 as well. The first face collapses, the second becomes (2, 0) and goes too.
    EXPECT_EQ(line.verts, (std::vector<glm::dvec3>{{0, 0, 0}, {1.2, 0, 0}}));
    EXPECT_TRUE(line.faces.empty());
    EXPECT_EQ(line.edges, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}}));

    MeshGeom untouched = quadAt(0);
    untouched.mergeByDistance(0);
    untouched.mergeByDistance(-1);
    EXPECT_EQ(untouched.verts.size(), 4u);
}

TEST(Decimate, KeepsAboutTheRatioOfVertices)
{
    MeshGeom sphere = makePrimitive(primitiveDefaults(3), {});
    subdivideMesh(sphere, 1, true);
    const double before = double(sphere.verts.size());
    for (double ratio : {0.5, 0.25}) {
        SCOPED_TRACE(ratio);
        MeshGeom mesh = sphere;
        decimateMesh(mesh, ratio);
        EXPECT_LE(double(mesh.verts.size()), ratio * before);
        EXPECT_GE(double(mesh.verts.size()), 0.9 * ratio * before);
        for (const auto& f : mesh.faces)
            for (std::int32_t c : f) ASSERT_LT(std::size_t(c), mesh.verts.size());
    }
    MeshGeom unchanged = sphere;
    decimateMesh(unchanged, 1);
    EXPECT_EQ(unchanged.verts, sphere.verts);
    MeshGeom seven{std::vector<glm::dvec3>(7, glm::dvec3(1)), {}, {}};
    decimateMesh(seven, 0.1);
    EXPECT_EQ(seven.verts.size(), 7u);
    MeshGeom lowest = sphere;  // r = 0 acts as 0.01
    decimateMesh(lowest, 0);
    MeshGeom hundredth = sphere;
    decimateMesh(hundredth, 0.01);
    EXPECT_EQ(lowest.verts, hundredth.verts);
}

// The faces decimation keeps, written out: mapped, collapsed and repeated ones (by the hash of their sorted
// clusters) left out.
Faces clusteredFaces(const MeshGeom& mesh, const std::vector<std::int32_t>& clusterOf)
{
    Faces kept;
    std::set<std::uint64_t> keys;
    for (const auto& face : mesh.faces) {
        std::vector<std::int32_t> mapped;
        for (std::int32_t c : face)
            if (mapped.empty() || mapped.back() != clusterOf[std::size_t(c)]) mapped.push_back(clusterOf[std::size_t(c)]);
        while (mapped.size() >= 2 && mapped.back() == mapped.front()) mapped.pop_back();
        std::vector<std::int32_t> sorted = mapped;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.size() < 3 || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;
        std::uint64_t key = 0x14650fb0739d0383ull;
        for (std::int32_t c : sorted) key = (key ^ std::uint64_t(std::int64_t(c))) * 0x100000001b3ull;
        if (keys.insert(key).second) kept.push_back(mapped);
    }
    return kept;
}

// The clusters' positions written out: the mean of each cluster's vertices, summed in vertex order; and whether
// the clusters are numbered by their first vertex.
std::vector<glm::dvec3> clusterMeans(const MeshGeom& mesh, const std::vector<std::int32_t>& clusterOf, bool& numberedInOrder)
{
    std::vector<glm::dvec3> sums;
    std::vector<double> counts;
    numberedInOrder = true;
    for (std::size_t i = 0; i < mesh.verts.size(); ++i) {
        const auto c = std::size_t(clusterOf[i]);
        if (c == sums.size()) sums.emplace_back(0.0), counts.push_back(0);
        numberedInOrder = numberedInOrder && c < sums.size();
        if (c >= sums.size()) break;
        sums[c] += mesh.verts[i];
        counts[c] += 1;
    }
    for (std::size_t c = 0; c < sums.size(); ++c) sums[c] /= counts[c];
    return sums;
}

TEST(Decimate, TheCellIsTheBisectionOfTheClusterCounts)
{
    // The cell size is chosen by counting clusters only; the vertices must be those of the full clustering at
    // the cell that forty bisection steps over the full clustering's counts give.
    MeshGeom sphere = makePrimitive(primitiveDefaults(3), {});
    subdivideMesh(sphere, 2, true);
    MeshGeom scattered;
    std::uint32_t seed = 12345;
    const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
    for (int i = 0; i < 5000; ++i)
        scattered.verts.push_back({next() * 1e3 - 500, next() * 2e-3, i % 7 == 0 ? 3.0 : next() * 40});
    // Faces of near vertices, many of which collapse or repeat once clustered.
    for (int i = 0; i + 12 < 5000; i += 3)
        scattered.faces.push_back({i, i + 1 + int(next() * 11), i + 2 + int(next() * 10), i + int(next() * 12)});
    // Whole-number spots, many on the cells' edges; and the scattered set with points so far off that their
    // cell numbers pass the keys' 21 bits.
    MeshGeom lattice;
    for (int i = 0; i < 3000; ++i) lattice.verts.push_back({double(i % 20), double(i / 20 % 15), double(i / 300)});
    MeshGeom tenths;  // spots a tenth apart, which no double holds exactly
    for (int i = 0; i < 4000; ++i) tenths.verts.push_back({(i % 40) * 0.1, (i / 40 % 10) * 0.3, (i / 400) * 0.7});
    // A dense clump in a large box: cells small against the box, so their numbers need more than 32 bits together
    // though each fits the keys' 21.
    MeshGeom clump;
    for (int i = 0; i < 3000; ++i)
        clump.verts.push_back(i % 100 == 0 ? glm::dvec3(next() * 1e3, next() * 1e3, next() * 1e3)
                                           : glm::dvec3(next(), next(), next()));
    MeshGeom farApart = scattered;
    for (int i = 0; i < 20; ++i) farApart.verts.push_back({4e9 + i * 1e8, -3e9, 1e9 * (i % 3)});
    // A vertex that is not a number among finite ones, and an infinite one.
    MeshGeom notANumber = scattered, infinite = scattered;
    notANumber.verts[17].y = std::numeric_limits<double>::quiet_NaN();
    infinite.verts[5].x = std::numeric_limits<double>::infinity();
    // Small clouds of many sizes, so that counts end at every place in a run of vertices.
    std::vector<MeshGeom> clouds(40);
    for (std::size_t c = 0; c < clouds.size(); ++c)
        for (std::size_t i = 0; i < 260 + 37 * c; ++i) clouds[c].verts.push_back({next() * 7, next() * 3, next()});
    std::vector<std::pair<std::string, const MeshGeom*>> inputs = {
        {"sphere", &sphere}, {"scattered", &scattered}, {"lattice", &lattice}, {"tenths", &tenths}, {"clump", &clump},
        {"far apart", &farApart}, {"not a number", &notANumber}, {"infinite", &infinite}};
    for (const auto& cloud : clouds) inputs.emplace_back("cloud of " + std::to_string(cloud.verts.size()), &cloud);
    for (const auto& [name, input] : inputs)
        for (double ratio : {0.5, 0.37, 0.25, 0.13, 0.05, 0.02}) {
            SCOPED_TRACE(testing::Message() << name << " " << ratio);
            glm::dvec3 lo(std::numeric_limits<double>::infinity()), hi(-lo);
            for (const auto& v : input->verts) lo = glm::min(lo, v), hi = glm::max(hi, v);
            const std::size_t target = std::max<std::size_t>(std::size_t(double(input->verts.size()) * ratio), 4);
            double small = std::max(glm::length(hi - lo), 1e-9) * 1e-6, large = std::max(glm::length(hi - lo), 1e-9);
            std::vector<std::int32_t> clusterOf;
            std::vector<glm::dvec3> positions;
            for (int step = 0; step < 40; ++step) {
                const double mid = std::sqrt(small * large);
                (clusterVertices(*input, lo, mid, clusterOf, positions) > target ? small : large) = mid;
            }
            clusterVertices(*input, lo, large, clusterOf, positions);
            bool numberedInOrder = false;
            const std::vector<glm::dvec3> means = clusterMeans(*input, clusterOf, numberedInOrder);
            EXPECT_TRUE(numberedInOrder);
            ASSERT_EQ(means.size(), positions.size());
            EXPECT_EQ(std::memcmp(means.data(), positions.data(), means.size() * sizeof(glm::dvec3)), 0);
            MeshGeom mesh = *input;
            decimateMesh(mesh, ratio);
            ASSERT_EQ(mesh.verts.size(), positions.size());  // and bit for bit, NaNs too
            EXPECT_EQ(std::memcmp(mesh.verts.data(), positions.data(), positions.size() * sizeof(glm::dvec3)), 0);
            EXPECT_EQ(mesh.faces, clusteredFaces(*input, clusterOf));
        }
}

TEST(Decimate, FacesCollapsingOntoTheSameClustersLeaveOne)
{
    // Two triangles of different vertices on the same three spots, wound differently; eight spread corners.
    MeshGeom mesh;
    for (int i = 0; i < 8; ++i)
        mesh.verts.push_back({double(i % 2) * 10, double(i / 2 % 2) * 10, double(i / 4) * 10});
    mesh.verts.push_back(mesh.verts[1]);
    mesh.verts.push_back(mesh.verts[0]);
    mesh.verts.push_back(mesh.verts[2]);
    mesh.faces = {{0, 1, 2}, {8, 9, 10}};
    decimateMesh(mesh, 0.75);  // 8 of 11: the eight spots
    EXPECT_EQ(mesh.verts.size(), 8u);
    EXPECT_EQ(mesh.faces, (Faces{{0, 1, 2}}));
}

}  // namespace
}  // namespace zelt
