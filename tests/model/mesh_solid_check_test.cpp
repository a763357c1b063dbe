// Operators that leave a closed solid, checked on the box and the cylinder: the new geometry moved by hand as
// the width tools and the modal extrude would (slides at half their limit, extruded vertices along the normal),
// then V - E + F = 2 with two faces on every edge, and the mesh, written as triangles through our OBJ writer, is
// edge-manifold and watertight in Open3D with the analytic volume where the case has one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <unordered_map>

#include "core/json_value.h"
#include "exchange_tools.h"
#include "mesh_fixtures.h"
#include "model/mesh_exchange.h"
#include "scene/polygon.h"

namespace zelt {
namespace {

void moveByHand(test::MeshFixture& m, const mesh::Result& r)
{
    for (const mesh::Slide& s : r.slides)
        if (draw::DrawPoint* p = m.drawing.findPoint(s.vertex)) p->p = s.origin + s.direction * (0.5 * s.limit);
    for (std::uint32_t id : r.vertices)
        if (draw::DrawPoint* p = m.drawing.findPoint(id)) p->p += 0.5 * r.normal;
    for (Face& f : m.faces) mesh::refreshFace(m.drawing, f);
}

// The faces as one triangle mesh over the drawing points they name. Records without polygon faces: Debian's
// Open3D 0.16 reads no n-gon face of an OBJ.
ExportMesh triangles(const test::MeshFixture& m)
{
    ExportMesh out;
    out.name = "solid";
    out.layer = "MESH";
    std::unordered_map<std::uint32_t, std::uint32_t> index;
    for (const Face& f : m.faces) {
        const std::vector<std::uint32_t> tri = triangulatePolygon3d(f.vertices, f.normal);
        for (std::uint32_t t : tri) {
            const std::uint32_t id = f.cornerPointIds[t];
            auto [it, fresh] = index.try_emplace(id, std::uint32_t(index.size()));
            if (fresh)
                for (int c = 0; c < 3; ++c) out.vertices.push_back(mesh::pointPosition(m.drawing, id)[c]);
            out.triangles.push_back(it->second);
        }
    }
    return out;
}

// The top face's corners drawn a second time, as if welded apart: an open box until the merge.
test::MeshFixture boxWithLooseTop()
{
    test::MeshFixture m = test::box();
    std::vector<std::uint32_t> copies;
    for (std::uint32_t id : m.faces[1].cornerPointIds)
        copies.push_back(m.drawing.createPoint(mesh::pointPosition(m.drawing, id), "MESH"));
    for (std::size_t i = 0; i < 4; ++i) m.drawing.addLine(copies[i], copies[(i + 1) % 4], "MESH");
    m.faces[1].cornerPointIds = copies;
    return m;
}

using Op = std::function<void(mesh::Result&, test::MeshFixture&)>;

TEST(MeshSolidCheck, ClosedSolidsStayClosed)
{
    const double octagon = 2.0 * std::sqrt(2.0);  // the cylinder's cross-section
    const double w = 0.245;                        // half the bevel limit on the unit box
    struct Case {
        const char* name;
        test::MeshFixture (*fixture)();
        Op op;
        double volume;  // NaN: not kept by the case
    };
    const double any = std::nan("");
    const std::vector<Case> cases{
        {"extrude of the box top", test::box,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::extrude(r, m.drawing, m.faces, 0, {1}, {}, {}); }, 1.5},
        {"extrude of the cylinder top", [] { return test::cylinder(); },
         [](mesh::Result& r, test::MeshFixture& m) { mesh::extrude(r, m.drawing, m.faces, 0, {9}, {}, {}); }, 1.5 * octagon},
        {"bevel of a box edge", test::box,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bevelEdges(r, m.drawing, m.faces, 0, {m.key(0, 1)}); },
         1.0 - 0.5 * w * w},
        {"bevel of a cylinder side edge", [] { return test::cylinder(); },
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bevelEdges(r, m.drawing, m.faces, 0, {m.key(0, 8)}); }, any},
        {"bevel of a box corner", test::box,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bevelVertices(r, m.drawing, m.faces, 0, {m.ids[7]}); },
         1.0 - w * w * w / 6.0},
        {"inset of a box face", test::box,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::insetFaces(r, m.drawing, m.faces, 0, {2}); }, 1.0},
        {"inset of a cylinder cap", [] { return test::cylinder(); },
         [](mesh::Result& r, test::MeshFixture& m) { mesh::insetFaces(r, m.drawing, m.faces, 0, {8}); }, octagon},
        {"loop cut of the box's side ring", test::box,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::loopCut(r, m.drawing, m.faces, 0, m.key(0, 4)); }, 1.0},
        {"loop cut of the cylinder's ring", [] { return test::cylinder(); },
         [](mesh::Result& r, test::MeshFixture& m) { mesh::loopCut(r, m.drawing, m.faces, 0, m.key(3, 11)); }, octagon},
        {"knife around the box", test::box,
         [](mesh::Result& r, test::MeshFixture& m) {
             std::vector<mesh::KnifePoint> stroke;
             for (auto [a, b] : {std::pair{0, 4}, {1, 5}, {3, 7}, {2, 6}, {0, 4}}) {
                 mesh::KnifePoint k;
                 k.kind = mesh::KnifeOnEdge;
                 k.a = m.ids[std::size_t(a)];
                 k.b = m.ids[std::size_t(b)];
                 k.t = 0.5;
                 stroke.push_back(k);
             }
             mesh::knifeCut(r, m.drawing, m.faces, 0, {stroke});
         },
         1.0},
        {"merge of duplicate corners", boxWithLooseTop,
         [](mesh::Result& r, test::MeshFixture& m) {
             std::vector<std::uint32_t> all;
             for (const draw::DrawPoint& p : m.drawing.points) all.push_back(p.id);
             mesh::mergeVertices(r, m.drawing, m.faces, 0, all, mesh::MergeByDistance, {}, 0.001);
         },
         1.0},
    };
    test::TempDir dir;
    std::vector<std::string> argv{test::kPython, test::exchangeData("mesh_solid_check.py").string()};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        test::MeshFixture m = c.fixture();
        mesh::Result r;
        c.op(r, m);
        ASSERT_TRUE(r.ok) << r.message;
        moveByHand(m, r);
        const test::MeshCounts n = test::counts(m);
        EXPECT_EQ(n.euler(), 2) << n.vertices << " " << n.edges << " " << n.faces;
        EXPECT_TRUE(n.everyEdgeTwoFaces);
        EXPECT_EQ(n.faces, m.faces.size());
        const std::string path = (dir / ("solid" + std::to_string(i) + ".obj")).string();
        std::string error;
        ASSERT_TRUE(writeMeshFile(path, {triangles(m)}, MeshExportOptions{}, nullptr, &error)) << error;
        argv.push_back(path);
    }
    if (!test::havePythonModules("open3d"))
        GTEST_SKIP() << "/usr/bin/python3 with open3d is not installed (scripts/install-deps.sh): only the counts were checked";
    std::string out;
    ASSERT_TRUE(test::runTool(argv, out)) << out;
    JsonValue results;
    ASSERT_TRUE(JsonValue::parse(out, results)) << out;
    ASSERT_EQ(results.size(), cases.size()) << out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const JsonValue& result = results.at(std::uint64_t(i));
        EXPECT_EQ(result.get("edge_manifold").number(0), 1.0);
        EXPECT_EQ(result.get("watertight").number(0), 1.0);
        // The OBJ file holds coordinates to a few micrometres.
        if (!std::isnan(cases[i].volume)) {
            EXPECT_NEAR(result.get("volume").number(-1), cases[i].volume, 1e-6 * cases[i].volume);
        }
    }
}

}  // namespace
}  // namespace zelt
