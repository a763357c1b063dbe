#pragma once
// Small meshes built in code for the mesh operator tests, and the checks they share: a drawing with its Face
// list, serialised for "nothing changed", and counted for the closed-solid invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/mesh_ops.h"
#include "model/mesh_select.h"
#include "render/face_loop.h"

namespace zelt::test {

struct MeshFixture {
    draw::Drawing drawing;
    std::vector<Face> faces;
    std::vector<std::uint32_t> ids;  // the fixture's points in the order made

    std::uint32_t point(double x, double y, double z)
    {
        ids.push_back(drawing.createPoint({x, y, z}, "MESH"));
        return ids.back();
    }
    std::uint32_t line(std::size_t a, std::size_t b) { return drawing.addLine(ids[a], ids[b], "MESH"); }
    // A mesh face over the fixture's points at those indices, with its Lines.
    void face(const std::vector<std::size_t>& corners, bool withLines = true)
    {
        std::vector<std::uint32_t> pointIds;
        std::vector<glm::dvec3> positions;
        for (std::size_t c : corners) {
            pointIds.push_back(ids[c]);
            positions.push_back(drawing.findPoint(ids[c])->p);
        }
        Face f = makeFace(positions, {200, 200, 210, 255}, "MESH");
        f.cornerPointIds = pointIds;
        faces.push_back(f);
        if (withLines)
            for (std::size_t i = 0; i < corners.size(); ++i)
                if (!edgeLine(ids[corners[i]], ids[corners[(i + 1) % corners.size()]]))
                    drawing.addLine(ids[corners[i]], ids[corners[(i + 1) % corners.size()]], "MESH");
    }
    std::uint32_t edgeLine(std::uint32_t a, std::uint32_t b) const
    {
        for (const draw::Entity& e : drawing.entities)
            if (e.k == draw::KindLine && e.pts.size() == 2 && mesh::edgeKey(e.pts[0], e.pts[1]) == mesh::edgeKey(a, b))
                return e.id;
        return 0;
    }
    std::uint64_t key(std::size_t a, std::size_t b) const { return mesh::edgeKey(ids[a], ids[b]); }
    std::size_t lineCount() const
    {
        return std::size_t(std::count_if(drawing.entities.begin(), drawing.entities.end(),
                                         [](const draw::Entity& e) { return e.k == draw::KindLine; }));
    }
};

// The unit box: point k at (k & 1, k & 2, k & 4), 12 Lines, 6 outward quads.
inline MeshFixture box()
{
    MeshFixture m;
    for (int k = 0; k < 8; ++k) m.point(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    for (const std::vector<std::size_t>& f :
         std::vector<std::vector<std::size_t>>{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}})
        m.face(f);
    return m;
}

// An n x n grid of unit squares in z = 0, point (i, j) at index j * (n + 1) + i, faces facing up.
inline MeshFixture grid(int n)
{
    MeshFixture m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.point(i, j, 0);
    auto at = [n](int i, int j) { return std::size_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) m.face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    return m;
}

// A row of three unit quads along x: points (i, 0) at index i, (i, 1) at index 4 + i.
inline MeshFixture rowOfThree()
{
    MeshFixture m;
    for (int i = 0; i < 4; ++i) m.point(i, 0, 0);
    for (int i = 0; i < 4; ++i) m.point(i, 1, 0);
    for (std::size_t i = 0; i < 3; ++i) m.face({i, i + 1, 5 + i, 4 + i});
    return m;
}

// A closed cylinder of 8 side quads and two octagon caps: bottom ring at indices 0..7, top ring at 8..15.
inline MeshFixture cylinder(bool caps = true)
{
    MeshFixture m;
    for (int z = 0; z < 2; ++z)
        for (int i = 0; i < 8; ++i) m.point(std::cos(i * M_PI / 4), std::sin(i * M_PI / 4), z);
    for (std::size_t i = 0; i < 8; ++i) m.face({i, (i + 1) % 8, 8 + (i + 1) % 8, 8 + i});
    if (caps) {
        m.face({7, 6, 5, 4, 3, 2, 1, 0});
        m.face({8, 9, 10, 11, 12, 13, 14, 15});
    }
    return m;
}

// One unit square face with its four Lines (an open plane).
inline MeshFixture square() { return grid(1); }

// Four points in a row joined by three Lines, no faces.
inline MeshFixture wireChain()
{
    MeshFixture m;
    for (int i = 0; i < 4; ++i) m.point(i, 0, 0);
    for (std::size_t i = 0; i < 3; ++i) m.line(i, i + 1);
    return m;
}

// Everything an operator could change, as text: points, entities and faces.
inline std::string serialise(const MeshFixture& m)
{
    std::ostringstream out;
    out.precision(17);
    for (const draw::DrawPoint& p : m.drawing.points)
        out << "p" << p.id << ' ' << p.p.x << ' ' << p.p.y << ' ' << p.p.z << ' ' << int(p.f) << ' ' << p.li << '\n';
    for (const draw::Entity& e : m.drawing.entities) {
        out << "e" << e.id << ' ' << int(e.k) << ' ' << int(e.f) << ' ' << e.li;
        for (std::uint32_t id : e.pts) out << ' ' << id;
        out << '\n';
    }
    for (const Face& f : m.faces) {
        out << "f" << f.objectId << ' ' << f.layer;
        for (std::uint32_t id : f.cornerPointIds) out << ' ' << id;
        for (const glm::dvec3& v : f.vertices) out << ' ' << v.x << ',' << v.y << ',' << v.z;
        out << '\n';
    }
    return out.str();
}

// Vertices, edges and faces of the object's mesh as its adjacency sees them.
struct MeshCounts {
    std::size_t vertices = 0, edges = 0, faces = 0;
    bool everyEdgeTwoFaces = true;
    long euler() const { return long(vertices) - long(edges) + long(faces); }
};

inline MeshCounts counts(const MeshFixture& m)
{
    const mesh::Topo topo = mesh::buildTopo(m.drawing, m.faces, 0);
    MeshCounts c{topo.vertices.size(), topo.edges.size(), topo.faces.size(), true};
    for (const mesh::Topo::Edge& e : topo.edges) c.everyEdgeTwoFaces = c.everyEdgeTwoFaces && e.faces.size() == 2;
    return c;
}

template <class Ids>
std::multiset<typename Ids::value_type> asSet(const Ids& v)
{
    return {v.begin(), v.end()};
}

// Corner lists compared without their order or starting corner.
inline std::multiset<std::uint64_t> faceKeys(const std::vector<std::vector<std::uint32_t>>& faces)
{
    std::multiset<std::uint64_t> keys;
    for (const auto& f : faces) keys.insert(mesh::faceKey(f));
    return keys;
}

}  // namespace zelt::test
