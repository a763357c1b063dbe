// Writing a polygon mesh into the drawing: one point per used vertex, one line per distinct edge, one face per
// polygon with its corner points in winding order.
#include <gtest/gtest.h>

#include "model/mesh_geom.h"
#include "scene/drawing.h"

namespace zelt {
namespace {

struct Written {
    draw::Drawing drawing;
    std::vector<Face> faces;
    std::vector<std::uint32_t> lines, points;
};

void write(Written& w, const MeshGeom& mesh, bool withIds = true)
{
    meshToDrawing(w.drawing, w.faces, mesh, "Mesh", kMeshLineRgba, kMeshFaceColour, withIds ? &w.lines : nullptr,
                  withIds ? &w.points : nullptr);
}

TEST(MeshToDrawing, CountsPointsLinesAndFacesOverCases)
{
    const std::vector<glm::dvec3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
    struct Case {
        const char* name;
        MeshGeom mesh;
        std::size_t points, lines, faces;
    } cases[] = {
        {"empty", {}, 0, 0, 0},
        {"two triangles sharing an edge", {square, {{0, 1, 2}, {0, 2, 3}}, {}}, 4, 5, 2},
        {"a loose edge repeating a face edge both ways", {square, {{0, 1, 2}}, {{1, 0}, {2, 1}, {0, 3}}}, 4, 4, 1},
        {"faces of fewer than three corners and a loose edge to itself", {square, {{0, 1}, {2}}, {{3, 3}}}, 0, 0,
         0},
        {"a repeated corner keeps its place but draws no edge to itself", {square, {{0, 1, 1, 2}}, {}}, 3, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Written w;
        write(w, c.mesh);
        EXPECT_EQ(w.drawing.points.size(), c.points);
        EXPECT_EQ(w.points.size(), c.points);
        EXPECT_EQ(w.drawing.entities.size(), c.lines);
        EXPECT_EQ(w.lines.size(), c.lines);
        EXPECT_EQ(w.faces.size(), c.faces);
        Written bare;  // without id lists the drawing changes the same way
        write(bare, c.mesh, false);
        EXPECT_EQ(bare.drawing.points.size(), c.points);
        EXPECT_EQ(bare.drawing.entities.size(), c.lines);
    }
}

TEST(MeshToDrawing, FacesCarryTheirCornerPointsLayerColourAndTheOpenObject)
{
    Written w;
    w.drawing.openObject = 0;
    const MeshGeom mesh{{{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {1, 1, 0}}, {{0, 2, 3}}, {}};
    write(w, mesh);
    ASSERT_EQ(w.faces.size(), 1u);
    const Face& face = w.faces[0];
    ASSERT_EQ(face.cornerPointIds.size(), 3u);
    const std::size_t used[] = {0, 2, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* point = w.drawing.findPoint(face.cornerPointIds[i]);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->p, mesh.verts[used[i]]);
        EXPECT_EQ(face.vertices[i], mesh.verts[used[i]]);
        EXPECT_STREQ(point->li, "Mesh");
    }
    EXPECT_EQ(face.colour, kMeshFaceColour);
    EXPECT_STREQ(face.layer, "Mesh");
    EXPECT_NEAR(face.normal.z, 1.0, 1e-12);
    // The unused vertex (9, 9, 9) made no point; the lines run in the face's order.
    EXPECT_EQ(w.points, face.cornerPointIds);
    ASSERT_EQ(w.lines.size(), 3u);
    const auto* first = w.drawing.findEntity(w.lines[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pts, (std::vector<std::uint32_t>{face.cornerPointIds[0], face.cornerPointIds[1]}));
    EXPECT_EQ(first->rgba, kMeshLineRgba);
}

// A grid of quads, columns x rows, with a loose edge beside it.
MeshGeom quadGrid(int columns, int rows)
{
    MeshGeom mesh;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) mesh.verts.push_back({double(i), double(j), 0.0});
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const int a = j * (columns + 1) + i;
            mesh.faces.push_back({a, a + 1, a + columns + 2, a + columns + 1});
        }
    mesh.verts.push_back({-1, -1, 0});
    mesh.edges.push_back({0, std::int32_t(mesh.verts.size() - 1)});
    return mesh;
}

TEST(MeshToDrawing, ListsGrowToTheirSizeOnceForABigMeshAndGeometricallyForManySmallOnes)
{
    // A big mesh into an empty drawing: the points, lines and faces take no more room than they fill (growth by
    // doubling would leave up to half of each list empty).
    Written big;
    write(big, quadGrid(30, 20), false);
    ASSERT_EQ(big.drawing.points.size(), 31u * 21u + 1u);
    ASSERT_EQ(big.drawing.entities.size(), 30u * 21u + 20u * 31u + 1u);
    ASSERT_EQ(big.faces.size(), 600u);
    EXPECT_EQ(big.drawing.points.capacity(), big.drawing.points.size());
    EXPECT_EQ(big.drawing.entities.capacity(), big.drawing.entities.size());
    EXPECT_EQ(big.faces.capacity(), big.faces.size());

    // Many small meshes in a row: the lists are moved a few times, not once a mesh.
    Written many;
    const MeshGeom triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}};
    int moves = 0;
    for (int k = 0; k < 2000; ++k) {
        const std::size_t room = many.drawing.entities.capacity();
        write(many, triangle, false);
        moves += many.drawing.entities.capacity() != room;
    }
    EXPECT_EQ(many.drawing.entities.size(), 6000u);
    EXPECT_LE(moves, 30);
}

}  // namespace
}  // namespace zelt
