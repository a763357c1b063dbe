// Decimation by vertex clusters: the cell the bisection finds, the clusters' means and the faces kept.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "model/mesh_copies.h"
#include "model/mesh_solidify.h"
#include "model/primitives.h"

namespace zelt {
namespace {

using Faces = std::vector<std::vector<std::int32_t>>;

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
