/*
 * Hands a building mesh to a separate program and turns its printed answer into a verdict that a
 * test can assert on. A test first runs the macro, which skips it when the program file does not
 * exist, and then calls judgeMesh. That writes the mesh as OFF text, passes it to runTool with a
 * limit of 120000, and scans the reply for keyword and value pairs.
 */
#pragma once
// The outside judge of a building mesh: CGAL (tests/tools/zelt_cgal_mesh) reads it as OFF and says whether it is
// closed, self-intersecting and outward, and its volume.
#include "analysis/buildings/roof_records.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace zelt::buildings::test {

// The defaults are the bad answers, so a failed run or a missing keyword cannot pass for a good
// mesh.
struct MeshVerdict {
    bool polygonMesh = false, closed = false, selfIntersecting = true, outward = false;
    double volume = 0;
    std::string text;
};

inline std::filesystem::path meshJudge()
{
    return zelt::test::binaryDir() / "tests/tools/zelt_cgal_mesh";
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper.
#define ZELT_REQUIRE_MESH_JUDGE()                                                                              \
    do {                                                                                                       \
        if (!std::filesystem::exists(::zelt::buildings::test::meshJudge()))                                   \
            GTEST_SKIP() << "zelt_cgal_mesh was not built (CGAL, libcgal-dev, missing)";                      \
    } while (0)

inline std::string toOff(const BuildingMesh& mesh)
{
    std::ostringstream off;
    // With 17 significant digits a double survives the trip through text; the default 6 would move
    // vertices.
    off.precision(17);
    off << "OFF\n" << mesh.vertices.size() << " " << mesh.faces.size() << " 0\n";
    for (const Point3& v : mesh.vertices) off << v[0] << " " << v[1] << " " << v[2] << "\n";
    for (const auto& face : mesh.faces) {
        off << face.size();
        for (std::uint32_t i : face) off << " " << i;
        off << "\n";
    }
    return off.str();
}

inline MeshVerdict judgeMesh(const BuildingMesh& mesh)
{
    MeshVerdict v;
    if (!zelt::test::runTool({meshJudge().string()}, v.text, 120000, toOff(mesh))) return v;
    std::istringstream in(v.text);
    std::string word;
    int flag = 0;
    while (in >> word) {
        // A value that does not parse fails the stream, which ends the loop and leaves the
        // remaining fields at their defaults.
        if (word == "mesh" && in >> flag) v.polygonMesh = flag;
        if (word == "closed" && in >> flag) v.closed = flag;
        if (word == "selfintersect" && in >> flag) v.selfIntersecting = flag;
        if (word == "outward" && in >> flag) v.outward = flag;
        if (word == "volume") in >> v.volume;
    }
    return v;
}

}  // namespace zelt::buildings::test
