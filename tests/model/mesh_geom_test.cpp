// Writing a polygon mesh into the drawing: one point per used vertex, one line per distinct edge, one face per
// polygon with its corner points in winding order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "model/mesh_geom.h"
#include "render/face_loop.h"
#include "scene/drawing.h"
#include "scene/object_batch.h"
#include "scene/object_members.h"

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

// The mesh written one record at a time through the drawing's own calls, in the order the writing hands out ids:
// each face with finite corners (its corner points where first needed, then the lines of its edges first met),
// then the loose edges (the first end's point, the second's, the line). With `asObject`, an object is then made of
// the lines by createObject and the faces given to it.
std::uint32_t writeOneAtATime(draw::Drawing& d, std::vector<Face>& faces, const MeshGeom& mesh, bool asObject,
                              const glm::dvec3& pivot)
{
    std::vector<std::uint32_t> pointOf(mesh.verts.size(), 0), lines;
    std::vector<std::pair<std::int32_t, std::int32_t>> drawn;
    const auto finite = [&](std::int32_t i) {
        return i >= 0 && std::size_t(i) < mesh.verts.size() && std::isfinite(mesh.verts[std::size_t(i)].x) &&
               std::isfinite(mesh.verts[std::size_t(i)].y) && std::isfinite(mesh.verts[std::size_t(i)].z);
    };
    const auto point = [&](std::int32_t i) {
        if (!pointOf[std::size_t(i)])
            pointOf[std::size_t(i)] = d.createPoint(mesh.verts[std::size_t(i)], "Mesh", kMeshLineRgba.data());
        return pointOf[std::size_t(i)];
    };
    const auto edge = [&](std::int32_t a, std::int32_t b) {
        if (a == b || std::find(drawn.begin(), drawn.end(), std::pair{std::min(a, b), std::max(a, b)}) != drawn.end())
            return;
        drawn.push_back({std::min(a, b), std::max(a, b)});
        const std::uint32_t from = point(a), to = point(b);
        lines.push_back(d.addLine(from, to, "Mesh", kMeshLineRgba.data()));
    };
    const std::size_t firstFace = faces.size();
    for (const auto& face : mesh.faces) {
        if (face.size() < 3 || !std::all_of(face.begin(), face.end(), finite)) continue;
        std::vector<glm::dvec3> corners;
        std::vector<std::uint32_t> ids;
        for (std::int32_t i : face) ids.push_back(point(i)), corners.push_back(mesh.verts[std::size_t(i)]);
        for (std::size_t i = 0; i < face.size(); ++i) edge(face[i], face[(i + 1) % face.size()]);
        Face record = makeFace(corners, kMeshFaceColour, "Mesh");
        record.cornerPointIds = ids;
        record.objectId = d.openObject;
        faces.push_back(record);
    }
    for (const auto& [a, b] : mesh.edges)
        if (finite(a) && finite(b)) edge(a, b);
    if (!asObject) return 0;
    const std::uint32_t made = d.createObject(lines, {}, "Made", pivot);
    for (std::size_t f = firstFace; f < faces.size(); ++f) faces[f].objectId = made;
    return made;
}

// Two drawings' records, field by field.
void expectSameRecords(const draw::Drawing& a, const std::vector<Face>& aFaces, const draw::Drawing& b,
                       const std::vector<Face>& bFaces)
{
    EXPECT_EQ(a.nextId, b.nextId);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        const draw::DrawPoint &p = a.points[i], &q = b.points[i];
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(p.id, q.id);
        EXPECT_EQ(p.ob, q.ob);
        EXPECT_EQ(p.p, q.p);
        EXPECT_EQ(p.lc, q.lc);
        EXPECT_EQ(p.rgba, q.rgba);
        EXPECT_EQ(p.ky, q.ky);
        EXPECT_STREQ(p.li, q.li);
        EXPECT_STREQ(p.nm, q.nm);
        EXPECT_STREQ(p.cd, q.cd);
        EXPECT_EQ(p.f, q.f);
        EXPECT_EQ(a.findPoint(p.id), &p);
    }
    ASSERT_EQ(a.entities.size(), b.entities.size());
    for (std::size_t i = 0; i < a.entities.size(); ++i) {
        const draw::Entity &e = a.entities[i], &g = b.entities[i];
        SCOPED_TRACE("entity " + std::to_string(i));
        EXPECT_EQ(e.id, g.id);
        EXPECT_EQ(e.k, g.k);
        EXPECT_EQ(e.f, g.f);
        EXPECT_EQ(std::vector<std::uint32_t>(e.pts), std::vector<std::uint32_t>(g.pts));
        EXPECT_EQ(e.ob, g.ob);
        EXPECT_EQ(e.rgba, g.rgba);
        EXPECT_STREQ(e.li, g.li);
        EXPECT_EQ(e.ky, g.ky);
        EXPECT_EQ(a.findEntity(e.id), &e);
    }
    ASSERT_EQ(a.objects.size(), b.objects.size());
    for (std::size_t i = 0; i < a.objects.size(); ++i) {
        const draw::Object &o = a.objects[i], &r = b.objects[i];
        EXPECT_EQ(o.id, r.id);
        EXPECT_STREQ(o.nm, r.nm);
        EXPECT_EQ(o.pv, r.pv);
        EXPECT_EQ(o.rt, r.rt);
        EXPECT_EQ(o.sc, r.sc);
        EXPECT_EQ(o.rgba, r.rgba);
        EXPECT_STREQ(o.li, r.li);
        EXPECT_EQ(o.f, r.f);
        EXPECT_EQ(o.pa, r.pa);
        EXPECT_EQ(o.df, r.df);
        EXPECT_EQ(o.ky, r.ky);
        EXPECT_EQ(a.findObject(o.id), &o);
    }
    ASSERT_EQ(a.defs.size(), b.defs.size());
    for (std::size_t i = 0; i < a.defs.size(); ++i) {
        EXPECT_EQ(a.defs[i].id, b.defs[i].id);
        EXPECT_STREQ(a.defs[i].nm, b.defs[i].nm);
    }
    ASSERT_EQ(aFaces.size(), bFaces.size());
    for (std::size_t i = 0; i < aFaces.size(); ++i) {
        const Face &f = aFaces[i], &h = bFaces[i];
        SCOPED_TRACE("face " + std::to_string(i));
        EXPECT_EQ(f.vertices, h.vertices);
        EXPECT_EQ(f.normal, h.normal);
        EXPECT_EQ(std::vector<std::uint32_t>(f.cornerPointIds), std::vector<std::uint32_t>(h.cornerPointIds));
        EXPECT_STREQ(f.layer, h.layer);
        EXPECT_EQ(f.colour, h.colour);
        EXPECT_EQ(f.objectId, h.objectId);
        EXPECT_EQ(f.outline, h.outline);
        EXPECT_EQ(f.fill, h.fill);
        EXPECT_EQ(f.colourByLayer, h.colourByLayer);
    }
}

// The records made away from the drawing, put in whole (as a modifier result lands), are exactly what writing the
// mesh record after record gives: into a drawing that holds some records and an object already, as the members
// of that object, and as a new object beside it made of them (the next name, its definition, the members' local
// coordinates), over meshes with shared and repeated edges, loose edges, unused vertices and faces without geometry.
TEST(MeshToDrawing, RecordsMadeAheadAndPutInWholeAreTheRecordsWrittenOneByOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<glm::dvec3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}, {2, 0, 0}, {2, 1, 0}};
    MeshGeom withNan{square, {{0, 1, 2, 3}, {1, 7, 2}, {1, 5, 6, 2}}, {{0, 7}, {5, 4}}};
    withNan.verts.push_back({nan, 0, 0});
    const struct Case {
        const char* name;
        MeshGeom mesh;
    } cases[] = {
        {"two quads sharing an edge", {square, {{0, 1, 2, 3}, {1, 5, 6, 2}}, {}}},
        {"loose edges on a face edge and apart", {square, {{0, 1, 2}}, {{2, 1}, {4, 6}, {3, 0}, {6, 4}, {5, 5}}}},
        {"a repeated corner and faces without geometry", {square, {{0, 1, 1, 2}, {0, 9, 2}, {3, 2}}, {{0, 9}}}},
        {"a corner that is not a finite position", withNan},
        {"a grid of quads", quadGrid(30, 20)},
    };
    for (const Case& c : cases)
        for (const bool asObject : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asObject ? ", a new object" : ", into an object"));
            const glm::dvec3 pivot{0.5, -2.0, 3.25};
            // The same drawing twice: a line, a standalone point, and an object named as the new one is.
            Written one, whole;
            for (Written* w : {&one, &whole}) {
                draw::Drawing& d = w->drawing;
                const std::uint32_t a = d.createPoint({9, 9, 0}), b = d.createPoint({9, 8, 0});
                std::vector<std::uint32_t> line{d.addLine(a, b)};
                d.createPoint({7, 7, 7}, nullptr, nullptr, draw::kPointStandalone);
                d.openObject = d.createObject(line, {}, "Made", {9, 9, 0});
                if (asObject) d.openObject = 0;
            }
            const std::uint32_t owner = one.drawing.openObject;
            const std::uint32_t made = writeOneAtATime(one.drawing, one.faces, c.mesh, asObject, pivot);

            MeshRecords records = meshRecords(c.mesh, "Mesh", kMeshLineRgba, kMeshFaceColour);
            draw::Drawing& d = whole.drawing;
            const std::uint32_t member = asObject ? d.nextId + records.ids : owner;
            ASSERT_TRUE(writeMeshRecords(d, whole.faces, std::move(records), member, asObject ? &pivot : nullptr,
                                         &whole.lines, &whole.points));
            if (asObject && !whole.lines.empty()) {
                EXPECT_EQ(draw::addObjectOverNewMembers(d, *d.findEntity(whole.lines.front()), "Made", pivot), made);
            }
            expectSameRecords(whole.drawing, whole.faces, one.drawing, one.faces);
            std::string problem;
            EXPECT_TRUE(whole.drawing.check(&problem)) << problem;
        }
}

// A new result's signature worked out with its records, away from the drawing, is the one its publication reads
// from them: the definition's signature and everything else the publication writes are those of the same
// landing published without it, and its linked copies follow an edit as before. A signature handed over where
// the contents are not as it was made for (another count, a key set, a child) is not taken; where they are, it
// is taken without reading the records again.
TEST(MeshToDrawing, ANewResultsSignatureMadeWithItsRecordsIsTheOneItsPublicationReads)
{
    const std::vector<glm::dvec3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}, {2, 0, 0}, {2, 1, 0}};
    const struct Case {
        const char* name;
        MeshGeom mesh;
    } meshes[] = {
        {"loose edges on a face edge and apart", {square, {{0, 1, 2}}, {{2, 1}, {4, 6}, {3, 0}, {6, 4}, {5, 5}}}},
        {"a repeated corner and faces without geometry", {square, {{0, 1, 1, 2}, {0, 9, 2}, {3, 2}}, {{0, 9}}}},
        {"a grid of quads", quadGrid(30, 20)},
    };
    enum class Handed { made, otherCount, keySet, withChild, wrongButFitting };
    const glm::dvec3 pivot{0.5, -2.0, 3.25};
    for (const Case& c : meshes)
        for (const Handed handed :
             {Handed::made, Handed::otherCount, Handed::keySet, Handed::withChild, Handed::wrongButFitting}) {
            SCOPED_TRACE(std::string(c.name) + ", case " + std::to_string(int(handed)));
            Written ahead, plain;
            std::uint32_t made = 0;
            std::uint64_t signature = 0;
            std::size_t lines = 0, points = 0;
            for (Written* w : {&ahead, &plain}) {
                draw::Drawing& d = w->drawing;
                const std::uint32_t a = d.createPoint({9, 9, 0}), b = d.createPoint({9, 8, 0});
                std::vector<std::uint32_t> line{d.addLine(a, b)};
                d.openObject = d.createObject(line, {}, "Made", {9, 9, 0});
                d.openObject = 0;
                d.syncLinkedCopies();
                MeshRecords records = meshRecords(c.mesh, "Mesh", kMeshLineRgba, kMeshFaceColour);
                draw::Object placement;
                placement.pv = pivot;
                signature = draw::signatureOfNewMembers(placement, records.lines, records.points);
                lines = records.lines.size(), points = records.points.size();
                const std::uint32_t owner = d.nextId + records.ids;
                ASSERT_TRUE(writeMeshRecords(d, w->faces, std::move(records), owner, &pivot, &w->lines, &w->points));
                made = draw::addObjectOverNewMembers(d, *d.findEntity(w->lines.front()), "Made", pivot);
                ASSERT_NE(made, 0u);
                if (handed == Handed::keySet) d.findEntity(w->lines.back())->ky = 3;
                if (handed == Handed::withChild) {
                    const std::uint32_t inner =
                        d.createObject({d.addLine(d.createPoint({0, 9, 0}), d.createPoint({1, 9, 0}))}, {}, "Inner",
                                       {0, 9, 0});
                    ASSERT_NE(inner, 0u);
                    d.findObject(inner)->pa = made;
                }
            }
            ahead.drawing.expectSignature(made, lines + (handed == Handed::otherCount ? 1 : 0), points,
                                          handed == Handed::made ? signature : signature ^ 1);
            ahead.drawing.syncLinkedCopies();
            plain.drawing.syncLinkedCopies();
            const std::uint64_t read = plain.drawing.findDef(plain.drawing.findObject(made)->df)->sg;
            const std::uint64_t taken = ahead.drawing.findDef(ahead.drawing.findObject(made)->df)->sg;
            if (handed == Handed::wrongButFitting) {
                EXPECT_EQ(taken, signature ^ 1) << "taken in place of reading the records";
                continue;
            }
            EXPECT_EQ(read, plain.drawing.objectSignature(made));
            EXPECT_EQ(taken, read);
            if (handed == Handed::made) {
                EXPECT_EQ(signature, read);
            }
            expectSameRecords(ahead.drawing, ahead.faces, plain.drawing, plain.faces);
            for (std::size_t i = 0; i < plain.drawing.defs.size(); ++i)
                EXPECT_EQ(ahead.drawing.defs[i].sg, plain.drawing.defs[i].sg);

            // A linked copy of the result, one of its points moved: the result follows, in both alike.
            const auto firstCorner = [&](const Written& w) {
                return w.drawing.findPoint(w.drawing.findEntity(w.lines.front())->pts.front())->p;
            };
            const glm::dvec3 before = firstCorner(ahead);
            for (Written* w : {&ahead, &plain}) {
                draw::Drawing& d = w->drawing;
                std::vector<std::uint32_t> members;
                d.objectContents(made, &members, nullptr);
                const std::vector<std::uint32_t> copy = draw::duplicateEntities(d, members, {0, 40, 0});
                ASSERT_FALSE(copy.empty());
                d.syncLinkedCopies();
                draw::Entity* moved = d.findEntity(copy.front());
                ASSERT_NE(moved, nullptr);
                d.findPoint(moved->pts.front())->p += glm::dvec3(0, 0, 0.5);
                d.syncLinkedCopies();
            }
            EXPECT_NEAR(firstCorner(ahead).z, before.z + 0.5, 1e-9) << "the result follows its copy";
            expectSameRecords(ahead.drawing, ahead.faces, plain.drawing, plain.faces);
            for (std::size_t i = 0; i < plain.drawing.defs.size(); ++i)
                EXPECT_EQ(ahead.drawing.defs[i].sg, plain.drawing.defs[i].sg);
        }
}

}  // namespace
}  // namespace zelt
