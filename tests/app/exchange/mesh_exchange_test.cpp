// The drawing's objects out as mesh files and back in as objects: refusals, the global shift and the recorded
// local origin on the round trip, the outside checkers' view of what was written, and one undo step per import.
#include <gtest/gtest.h>
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/panels/host.h"
#include "app/panels/floating/tool_windows.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_set>

#include "app/exchange/exchange_fixture.h"
#include "app/document/document.h"
#include "core/json_value.h"
#include "model/exchange_tools.h"
#include "model/mesh_exchange.h"
#include "support/test_files.h"

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Adds path and point helpers to the shared exchange fixture. The tests take a set of point ids
// before an import and compare by id afterwards, so what the import brought can be told from what
// was drawn. The three point helpers lock stateMutex themselves, so the tests call them with no
// lock of their own held.
struct MeshExchangeTest : test::ExchangeFixture {
    std::string at(const std::string& name) { return (dir.path() / name).string(); }
    std::set<std::uint32_t> pointIds()
    {
        std::lock_guard state(app->shared.stateMutex);
        std::set<std::uint32_t> ids;
        for (const draw::DrawPoint& p : app->shared.drawing.points) ids.insert(p.id);
        return ids;
    }
    // With an empty set this returns every point of the drawing, which is how the tests that start
    // from an empty drawing read a whole import.
    std::vector<glm::dvec3> positionsExcept(const std::set<std::uint32_t>& old)
    {
        std::lock_guard state(app->shared.stateMutex);
        std::vector<glm::dvec3> out;
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (!old.count(p.id)) out.push_back(p.p);
        return out;
    }
    std::vector<glm::dvec3> positionsOf(const std::set<std::uint32_t>& ids)
    {
        std::lock_guard state(app->shared.stateMutex);
        std::vector<glm::dvec3> out;
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (ids.count(p.id)) out.push_back(p.p);
        return out;
    }
    bool importFile(const std::string& path, std::string& error) { return app->exchange.importMeshes(path, error); }
};

// Distance from p to the closest point of the set. An empty set gives 1e300, so a "less than
// tolerance" check fails on it instead of passing by accident.
double nearest(const std::vector<glm::dvec3>& set, const glm::dvec3& p)
{
    double best = 1e300;
    for (const glm::dvec3& q : set) best = std::min(best, glm::length(p - q));
    return best;
}

// Walks the refusals in the order an export meets them: nothing to write, lines but no faces, then
// a format that is not known. The drawing grows between the steps so that each call gets past the
// refusal before it.
TEST_F(MeshExchangeTest, ExportRefusesWithoutWritingAFile)
{
    std::string message;
    // The second argument limits the export to selected objects. The drawing is empty in both
    // calls, yet the wording differs, so that the user learns whether to draw something or to
    // select something.
    EXPECT_FALSE(app->exchange.exportMeshes(at("a.obj"), false, message));
    EXPECT_EQ(message, "Export mesh: no shown object has faces or lines");
    EXPECT_FALSE(app->exchange.exportMeshes(at("a.obj"), true, message));
    EXPECT_EQ(message, "Export mesh: select an object with faces or lines");

    // A polyline object: past the first refusal, refused for having no faces.
    std::uint32_t polyline = 0;
    {
        // editMutex is taken before stateMutex, the same order as elsewhere in these tests; taking
        // them the other way round on another thread could deadlock. The drawing is published
        // while both are still held.
        std::lock_guard edit(app->shared.editMutex);
        std::lock_guard state(app->shared.stateMutex);
        draw::Drawing& d = app->shared.drawing;
        const std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({1, 0, 0}), c = d.createPoint({1, 1, 0});
        polyline = d.createObject({d.addPolyline({a, b, c}, false)}, {}, "Outline", {0, 0, 0});
        app->shared.publishDrawing();
    }
    ASSERT_NE(polyline, 0u);
    EXPECT_FALSE(app->exchange.exportMeshes(at("a.obj"), false, message));
    EXPECT_EQ(message, "Export mesh: the objects have no faces (lines alone are not written)");
    // The window's action: nothing selected refuses before any dialog; a cancelled dialog does nothing.
    app->exchange.meshExportSelectedOnly = true;
    // The status is emptied before each run so that the text read afterwards can only come from
    // that run. After the cancelled dialog it must still be empty.
    app->shared.setStatus("");
    app->exchange.runMeshExport();
    EXPECT_EQ(status(), "Export mesh: select an object with faces or lines");
    EXPECT_FALSE(app->panelHost.fileDialog.isOpen());
    app->exchange.meshExportSelectedOnly = false;
    app->shared.setStatus("");
    app->exchange.runMeshExport();
    ASSERT_TRUE(app->panelHost.fileDialog.isOpen());
    EXPECT_EQ(app->panelHost.fileDialog.request().initialName, "drawing.obj");
    app->panelHost.fileDialog.cancel();
    EXPECT_EQ(status(), "");
    // With a box in the drawing there are faces to write, so the only thing left to refuse is the
    // extension.
    addBox(0, 0, 0);
    EXPECT_FALSE(app->exchange.exportMeshes(at("a.gltf"), false, message));
    EXPECT_EQ(message, "Export mesh: unknown mesh format '.gltf' (use .obj, .stl, .ply or .glb)");
    // Checked once at the end: none of the refused calls above, whatever their reason, may have
    // left a file behind.
    EXPECT_FALSE(fs::exists(at("a.obj")));
    EXPECT_FALSE(fs::exists(at("a.gltf")));

}

// Exports one box in each format and reads it back where the format can be read. Positions in the
// drawing are world positions plus the global shift, so with a shift of -500000 a drawing x of
// 120.25 stands for world x 500120.25.
TEST_F(MeshExchangeTest, RoundTripWithAGlobalShiftComesBackWhereItWas)
{
    setGlobalShift(-500000, -4100000, -300);
    addBox(120.25, 450.5, 12.75, 3.0);
    const std::set<std::uint32_t> before = pointIds();
    const std::vector<glm::dvec3> original = positionsOf(before);
    ASSERT_EQ(original.size(), 8u);

    // The tolerance is how far a returned corner may lie from an original one. A tolerance of 0 is
    // no demand for exactness: it marks a format that is exported but not imported.
    struct Case {
        const char* file;
        double tolerance;
    } cases[] = {{"box.obj", 1e-6}, {"box.glb", 1e-4}, {"box.stl", 1e-4}, {"box.ply", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string message;
        ASSERT_TRUE(app->exchange.exportMeshes(at(c.file), false, message)) << message;
        EXPECT_NE(message.find("Exported 1 object(s), "), std::string::npos) << message;
        // The origin is the box's lowest corner in world coordinates, rounded down to whole units.
        // For x: 120.25 - 1.5 = 118.75, plus 500000 is 500118.75, so 500118. For y: 450.5 - 1.5 +
        // 4100000 = 4100449. For z: 12.75 - 1.5 + 300 = 311.25, so 311.
        EXPECT_NE(message.find("  [local origin 500118.000 4100449.000 311.000, recorded in the file]"), std::string::npos)
            << message;
        if (c.tolerance == 0) continue;  // PLY is written, not read

        const test::ExchangeFixture::Counts start = counts();
        std::string error;
        app->exchange.meshImportPlacement = 0;
        ASSERT_TRUE(importFile(at(c.file), error)) << error;
        EXPECT_NE(status().find(", put back at its recorded origin"), std::string::npos) << status();
        const std::vector<glm::dvec3> back = positionsExcept(before);
        ASSERT_FALSE(back.empty());
        // Each returned point is looked up among the originals, not the reverse, so a format that
        // repeats a corner for several faces passes as long as each copy lands on a true corner.
        for (const glm::dvec3& p : back) EXPECT_LT(nearest(original, p), c.tolerance);
        // The undo also readies the next case: a box left over from this import would make the
        // next export write two objects, and its message would no longer say one.
        ASSERT_TRUE(app->commands.undoRedo(true));
        EXPECT_EQ(counts(), start) << "one undo removes the whole import";
    }
}

TEST_F(MeshExchangeTest, ExportedFilesPassTheOutsideCheckers)
{
    setGlobalShift(-500000, -4100000, 0);
    addBox(10, 20, 30, 2.0);
    std::string message;
    ASSERT_TRUE(app->exchange.exportMeshes(at("box.glb"), false, message)) << message;
    for (const char* file : {"box.obj", "box.stl", "box.ply"}) ASSERT_TRUE(app->exchange.exportMeshes(at(file), false, message)) << message;
    // OBJ keeps each square side as one polygon.
    const std::string obj = test::readFile(at("box.obj"));
    std::size_t quads = 0;
    // Each hit is the line break before a face line, so the line itself starts at `at + 1` and
    // runs to the next break. Four spaces mean an "f" and four corners; a triangle's line would
    // have three.
    for (std::size_t at = obj.find("\nf "); at != std::string::npos; at = obj.find("\nf ", at + 1))
        if (std::count(obj.begin() + long(at) + 1, obj.begin() + long(obj.find('\n', at + 1)), ' ') == 4) ++quads;
    EXPECT_EQ(quads, 6u);
    // Runs only where assimp is installed; without it the test goes on to the glTF check.
    if (!platform::findExecutable("assimp").empty()) {
        for (const char* file : {"box.obj", "box.stl", "box.ply", "box.glb"}) {
            SCOPED_TRACE(file);
            std::string out;
            ASSERT_TRUE(test::runTool({"assimp", "info", at(file)}, out)) << out;
            const std::size_t f = out.find("\nFaces:");
            ASSERT_NE(f, std::string::npos) << out;
            // The number is read from 7 characters past the hit, the length of the line break and
            // "Faces:". Six square sides of two triangles each give the 12 expected.
            long faces = 0;
            std::sscanf(out.c_str() + f + 7, "%ld", &faces);
            EXPECT_EQ(faces, 12) << out;  // assimp reads the OBJ's quads as triangles too
        }
    }
    ZELT_REQUIRE_GLTF_VALIDATOR();
    std::string out;
    ASSERT_TRUE(test::runTool({"node", test::exchangeData("validate_gltf.cjs").string(), test::validatorModules().string(),
                               at("box.glb")},
                              out))
        << out;
    JsonValue report;
    ASSERT_TRUE(JsonValue::parse(out, report)) << out;
    // The fallback of -1 matches neither expected count, so a report that lacks one of these
    // numbers fails the test.
    EXPECT_EQ(report.get("numErrors").number(-1), 0) << out;
    EXPECT_EQ(report.get("totalTriangleCount").number(-1), 12) << out;
}

// A grid of quads as one STL mesh (two triangles each), optionally far away.
void writeGrid(const std::string& path, int columns, int rows, double x0, double y0, bool origin = false)
{
    // Vertices are stored row by row, columns + 1 to a row. In a quad, a is the lower left corner,
    // b the one to its right and d the one above a. In a 2 by 2 grid, row 1 and column 0 give a =
    // 3, b = 4, d = 6 and the triangles 3 4 7 and 3 7 6.
    ExportMesh m;
    m.name = "grid";
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) m.vertices.insert(m.vertices.end(), {x0 + c * 0.1, y0 + r * 0.1, 0.0});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t a = std::uint32_t(r * (columns + 1) + c), b = a + 1, d = a + std::uint32_t(columns) + 1;
            m.triangles.insert(m.triangles.end(), {a, b, d + 1, a, d + 1, d});
        }
    std::string error;
    // A fatal assertion leaves only the function it stands in, so a failed write is reported here
    // but the calling test carries on.
    ASSERT_TRUE(writeMeshFile(path, {m}, {origin, false, {0, 0, 0}, {}}, nullptr, &error)) << error;
}

TEST_F(MeshExchangeTest, AHeavyMeshIsReducedToFit)
{
    // 500 by 250 quads of two triangles make 250,000 faces, the bound the drawing's face count
    // must stay under below.
    writeGrid(at("heavy.stl"), 500, 250, 0, 0);
    app->exchange.meshImportJoinFlat = false;
    std::string error;
    ASSERT_TRUE(importFile(at("heavy.stl"), error)) << error;
    EXPECT_NE(status().find(" (reduced to fit)"), std::string::npos) << status();
    EXPECT_LT(counts().faces, std::size_t(250000));
    EXPECT_GT(counts().faces, 0u);
}

// A file without a recorded origin gets the project's shift only when its coordinates are far
// away. With a shift of -500000, a grid at 600000 lands at 100000, while one at 150 stays at 150;
// without a shift, 600000 is kept.
TEST_F(MeshExchangeTest, FarCoordinatesWithAndWithoutAShift)
{
    struct Case {
        bool shift;
        double x0;
        double expectedX;  // where the grid's first corner lands
    } cases[] = {
        {true, 600000, 600000 - 500000},
        {false, 600000, 600000},
        {true, 150, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shift) + " " + std::to_string(c.x0));
        if (c.shift) {
            setGlobalShift(-500000, 0, 0);
        } else {
            // The fixture sets both the shift and its published copy, so both flags are cleared
            // here. The numbers of the previous case stay stored; only the flags say that they no
            // longer count.
            app->shared.globalShiftSet.store(0);
            app->shared.publishedShiftSet.store(0);
        }
        writeGrid(at("far.stl"), 2, 2, c.x0, 10);
        app->exchange.meshImportPlacement = 0;
        std::string error;
        ASSERT_TRUE(importFile(at("far.stl"), error)) << error;
        double lowest = 1e300;
        for (const glm::dvec3& p : positionsExcept({})) lowest = std::min(lowest, p.x);
        EXPECT_NEAR(lowest, c.expectedX, 1e-3);
        EXPECT_EQ(status().find("recorded origin"), std::string::npos);
        // The lowest x is taken over all points of the drawing, so each case has to leave it empty
        // for the next.
        ASSERT_TRUE(app->commands.undoRedo(true));
        ASSERT_EQ(counts().points, 0u);
    }
}

TEST_F(MeshExchangeTest, PlacementAtTheCursorAndOneObjectAndNames)
{
    // Five meshes, one of them with a long name and a long material name.
    std::vector<ExportMesh> meshes;
    // Mesh i is a triangle from x = 2i to 2i + 1 at z = 1. The five use three materials: the
    // 40-byte name, Layer1 for the odd ones and Layer0 for the other even ones.
    for (int i = 0; i < 5; ++i) {
        ExportMesh m;
        m.name = i == 0 ? std::string(70, 'n') : "part" + std::to_string(i);
        m.layer = i == 0 ? std::string(40, 'L') : "Layer" + std::to_string(i % 2);
        m.vertices = {i * 2.0, 0, 1, i * 2.0 + 1, 0, 1, i * 2.0, 1, 1};
        m.triangles = {0, 1, 2};
        m.faces = {{0, 1, 2}};
        meshes.push_back(m);
    }
    std::string error;
    ASSERT_TRUE(writeMeshFile(at("parts.obj"), meshes, {false, true, {0, 0, 0}, {}}, nullptr, &error)) << error;

    app->document.cursorPlaced = true;
    app->document.cursor[0] = 10, app->document.cursor[1] = 20, app->document.cursor[2] = 30;
    app->exchange.meshImportPlacement = 1;
    ASSERT_TRUE(importFile(at("parts.obj"), error)) << error;
    const std::vector<glm::dvec3> placed = positionsExcept({});
    glm::dvec3 lo(1e300), hi(-1e300);
    for (const glm::dvec3& p : placed) lo = glm::min(lo, p), hi = glm::max(hi, p);
    // The import is centred on the cursor in x and y and stands on it in z. The file spans x 0 to
    // 9, centre 4.5, so it moves by 5.5 and ends up from 5.5 to 14.5; its z of 1 rises to 30.
    EXPECT_NEAR((lo.x + hi.x) / 2, 10, 1e-9);
    EXPECT_NEAR((lo.y + hi.y) / 2, 20, 1e-9);
    EXPECT_NEAR(lo.z, 30, 1e-9);
    std::size_t layersAfterFirst = 0;
    std::vector<std::string> names;
    {
        std::lock_guard lock(app->shared.layersMutex);
        layersAfterFirst = app->shared.layers.size();
        bool cut = false;
        for (const Layer& l : app->shared.layers) cut = cut || std::string(l.name) == std::string(31, 'L');
        EXPECT_TRUE(cut) << "a material name is cut to 31 bytes for its layer";
    }
    {
        std::lock_guard state(app->shared.stateMutex);
        for (const draw::Object& o : app->shared.drawing.objects) names.push_back(o.nm);
    }
    ASSERT_EQ(names.size(), 5u);
    // The 70-byte object name is cut to 60 bytes, a longer limit than the one for layer names.
    EXPECT_EQ(names[0], std::string(60, 'n'));

    // Again, as one object: named after the file, made unique; the layers are reused.
    app->exchange.meshImportOneObject = true;
    ASSERT_TRUE(importFile(at("parts.obj"), error)) << error;
    {
        std::lock_guard state(app->shared.stateMutex);
        ASSERT_EQ(app->shared.drawing.objects.size(), 6u);
        EXPECT_EQ(std::string(app->shared.drawing.objects.back().nm), "parts");
    }
    ASSERT_TRUE(importFile(at("parts.obj"), error)) << error;
    {
        std::lock_guard state(app->shared.stateMutex);
        EXPECT_EQ(std::string(app->shared.drawing.objects.back().nm), "parts 2");
    }
    std::lock_guard lock(app->shared.layersMutex);
    // Two further imports of the same materials add no layer. This includes the overlong name,
    // which has to find the layer made under its cut form.
    EXPECT_EQ(app->shared.layers.size(), layersAfterFirst);
}

TEST_F(MeshExchangeTest, AFileOfManyObjectsComesInAsOneStepAllSelectedWithUniqueNames)
{
    // 2,000 one-triangle objects, every other one called "tri": the names the drawing gives them stay unique.
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        const double x = 2.0 * (i % 50), y = 2.0 * (i / 50);
        // Negative indices count back from the newest vertex, so each face takes the three
        // vertices just written and the same text serves for every object.
        text += (i % 2 ? "o tri\n" : "o part" + std::to_string(i) + "\n") + "v " + std::to_string(x) + " " +
                std::to_string(y) + " 0\nv " + std::to_string(x + 1) + " " + std::to_string(y) + " 0\nv " +
                std::to_string(x) + " " + std::to_string(y + 1) + " 0\nf -3 -2 -1\n";
    }
    test::writeFile(at("many.obj"), text);
    addBox(0, 0, 0);
    // Counted after the box is added, so the box's own step is not mistaken for the import's.
    const std::size_t steps = app->document.history.undoStack.size();
    std::string error;
    ASSERT_TRUE(importFile(at("many.obj"), error)) << error;
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    EXPECT_EQ(app->shared.statusText(), "Imported many.obj: 2000 object(s), 2000 faces");
    std::unordered_set<std::string> names;
    {
        std::lock_guard state(app->shared.stateMutex);
        ASSERT_EQ(app->shared.drawing.objects.size(), 2001u);
        for (const draw::Object& o : app->shared.drawing.objects) names.insert(o.nm);
        std::string fault;
        EXPECT_TRUE(app->shared.drawing.check(&fault)) << fault;
    }
    EXPECT_EQ(names.size(), 2001u);
    // The 1,000 objects called "tri" are numbered from the second on: the first keeps its name and
    // the last becomes "tri 1000".
    EXPECT_TRUE(names.count("tri") && names.count("tri 2") && names.count("tri 1000"));
    // The block above has released stateMutex by now, so editMutex is not taken while the other is
    // held. The 6,000 lines are three edges for each of the 2,000 triangles.
    std::lock_guard edit(app->shared.editMutex);
    EXPECT_EQ(app->shared.selectedLines.size(), 6000u) << "every imported line selected, the box's not";
}

// A file that does not exist and one that holds only a comment both fail with a message, and the
// numbers of points, entities, objects and faces stay the same.
TEST_F(MeshExchangeTest, ImportFailuresLeaveTheDrawingAsItWas)
{
    const test::ExchangeFixture::Counts start = counts();
    std::string error;
    EXPECT_FALSE(importFile(at("missing.obj"), error));
    EXPECT_FALSE(error.empty());
    test::writeFile(at("empty.obj"), "# nothing\n");
    EXPECT_FALSE(importFile(at("empty.obj"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(counts(), start);
}

// In the first case 3 position values and 134,217,727 indices add up to 134,217,730. In the
// second, 44,739,242 vertices of 3 values give the 134,217,726 that the message names.
TEST_F(MeshExchangeTest, AGltfWhoseZeroAccessorsPassTheReadBudgetIsRefusedBeforeTheyAreRead)
{
    const struct {
        const char* what;
        const char* json;
        const char* says;
    } cases[] = {
        // Three bytes of positions and 134 M indices, neither with a buffer view (zeros): each fits on its own,
        // the two together pass what one read may take. The refusal comes before the indices are allocated.
        {"together", R"({"asset":{"version":"2.0"},"accessors":[{"componentType":5126,"count":1,"type":"VEC3"},)"
                     R"({"componentType":5125,"count":134217727,"type":"SCALAR"}],)"
                     R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"nodes":[{"mesh":0}]})",
         "too many values"},
        // 44.7 M vertices at the origin within the values one read may take, from a file of 174 bytes: the mesh
        // made of them would hold gigabytes.
        {"one", R"({"asset":{"version":"2.0"},"accessors":[{"componentType":5126,"count":44739242,"type":"VEC3"}],)"
                R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}]})",
         "glTF: accessors without a buffer view give 134217726 zero values here, more than the 8388608 a read holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(at("zeros.gltf"), c.json);
        const test::ExchangeFixture::Counts start = counts();
        const std::size_t steps = app->document.history.undoStack.size();
        std::string error;
        EXPECT_FALSE(importFile(at("zeros.gltf"), error));
        // Finding the prefix at position 0 means that the message starts with it, so the refusal
        // comes from the glTF reader and not from a later stage of the import.
        EXPECT_EQ(error.rfind("glTF: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(counts(), start);
        // A refused import must not leave an empty undo step, which would make the user's next
        // undo appear to do nothing.
        EXPECT_EQ(app->document.history.undoStack.size(), steps);
    }
}

}  // namespace
}  // namespace zelt
