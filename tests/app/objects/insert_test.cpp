// Inserting object files in an App without a window: a turned and scaled object saved and inserted keeps its
// world shape at rotation 0 and scale 1 with its pivot on the placing point, a turned child keeps its turn, its
// face comes back owned by the new object with a normal of the placed outline, a missing layer comes with it,
// a second insert is a linked copy of the first, and files that cannot be used are said in words.
#include <cmath>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/app_fixture.h"
#include "app/objects/file.h"
#include "scene/polygon.h"
#include "support/outside_tools.h"

namespace zelt {
namespace {

struct Insert : test::AppFixture {
    std::filesystem::path file;
    std::uint32_t saved = 0, child = 0;
    std::vector<glm::dvec3> savedWorld;  // the saved object's own points, world
    glm::dvec3 savedPivot{0.0};

    void SetUp() override
    {
        AppFixture::SetUp();
        file = dir / "crate.zeltobj";
        Layer zero, walls;
        std::strcpy(zero.name, "0");
        std::strcpy(walls.name, "Walls");
        walls.r = 10;
        walls.locked = 1;
        // A scene of its own for the saved object, so the project the object goes into lacks "Walls".
        VrShared source;
        source.layers = {zero, walls};
        source.editDrawing([&](draw::Drawing& d) {
            const std::uint32_t a = d.createPoint({0, 0, 0}, "Walls"), b = d.createPoint({2, 0, 0}, "Walls"),
                                c = d.createPoint({2, 1, 0}, "Walls");
            const std::uint32_t l1 = d.addLine(a, b, "Walls"), l2 = d.addLine(b, c, "Walls");
            const std::uint32_t leg = d.addLine(d.createPoint({0, 0, 1}, "0"), d.createPoint({0, 1, 1}, "0"), "0");
            child = d.createObject({leg}, {}, "Leg", {0, 0, 1});
            d.setObjectXform(child, {0, 0, 1}, {0, 0, 45}, {1, 1, 1});
            saved = d.createObject({l1, l2}, {}, "Crate", {1, 0, 0}, nullptr, {child});
            return saved != 0 && d.setObjectXform(saved, {5, 5, 1}, {0, 0, 30}, {2, 2, 2});
        });
        ASSERT_NE(saved, 0u);
        {
            std::lock_guard lock(source.stateMutex);
            const draw::Drawing& d = source.drawing;
            savedPivot = d.findObject(saved)->pv;
            for (const draw::DrawPoint& p : d.points)
                if (p.ob == saved) savedWorld.push_back(p.p);
            Face f;
            f.vertices = savedWorld;
            f.normal = newellNormal(savedWorld);
            f.objectId = saved;
            std::lock_guard faces(source.facesMutex);
            source.faces = {f};
        }
        std::string message;
        ASSERT_TRUE(saveObjectFile(source, saved, file.string(), message)) << message;
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers = {zero};
    }
    std::uint32_t insertAt(const glm::dvec3& at)
    {
        std::string message;
        EXPECT_TRUE(app->objectEdits.insertObjectFile(file.string(), message)) << message;
        EXPECT_EQ(message, "Insert 'Crate': click where its pivot goes (snaps work). Esc / right-click cancels");
        app->objectEdits.placeInsert(at);
        EXPECT_FALSE(app->objectEdits.pendingInsert.armed);
        return app->objectEdits.singleSelectedObject();
    }
    draw::Object object(std::uint32_t id)
    {
        std::lock_guard lock(app->shared.stateMutex);
        return *app->shared.drawing.findObject(id);
    }
};

TEST_F(Insert, ATurnedScaledObjectComesBackWithItsWorldShapeAtTheClickedPivot)
{
    std::string json;
    if (test::havePythonModules("json")) {
        EXPECT_TRUE(test::runTool({test::kPython, "-m", "json.tool", file.string()}, json)) << json;
    }

    const glm::dvec3 at(100, 200, 3);
    const std::size_t steps = app->document.history.undoStack.size();
    const std::uint32_t placed = insertAt(at);
    ASSERT_NE(placed, 0u) << "the inserted object is selected";
    EXPECT_EQ(app->shared.statusText(), "Inserted 'Crate' -- Ctrl+Z takes it out");
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    const draw::Object o = object(placed);
    EXPECT_EQ(o.rt, glm::dvec3(0.0));
    EXPECT_EQ(o.sc, glm::dvec3(1.0));
    EXPECT_NEAR(glm::distance(o.pv, at), 0.0, 1e-9);

    std::vector<glm::dvec3> placedWorld;
    std::uint32_t placedChild = 0;
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (p.ob == placed) placedWorld.push_back(p.p);
        for (const draw::Object& c : app->shared.drawing.objects)
            if (c.pa == placed) placedChild = c.id;
    }
    ASSERT_EQ(placedWorld.size(), savedWorld.size());
    // The saved object turned back by its 30 degrees about its pivot, moved to the click.
    const double c30 = std::sqrt(3.0) / 2.0, s30 = 0.5;
    for (std::size_t i = 0; i < savedWorld.size(); ++i) {
        const glm::dvec3 r = savedWorld[i] - savedPivot;
        const glm::dvec3 expected = at + glm::dvec3(c30 * r.x + s30 * r.y, -s30 * r.x + c30 * r.y, r.z);
        EXPECT_NEAR(glm::distance(placedWorld[i], expected), 0.0, 1e-9) << i;
    }
    ASSERT_NE(placedChild, 0u);
    EXPECT_NEAR(object(placedChild).rt.z, 45.0, 1e-9) << "the child keeps its turn within the object";

    {
        std::lock_guard lock(app->shared.facesMutex);
        ASSERT_EQ(app->shared.faces.size(), 1u);
        const Face& f = app->shared.faces[0];
        EXPECT_EQ(f.objectId, placed);
        EXPECT_TRUE(f.cornerPointIds.empty());
        const glm::dvec3 n = newellNormal(f.vertices);
        EXPECT_NEAR(glm::distance(f.normal, n), 0.0, 1e-9) << "the normal of the placed outline";
    }
    const std::vector<LayerInfo> layers = app->shared.copyLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1].name, "Walls");
    EXPECT_EQ(layers[1].r, 10);
    EXPECT_TRUE(layers[1].locked) << "with its saved settings";

    // A second insert of the same file is a linked copy of the first.
    const std::uint32_t second = insertAt(at + glm::dvec3(10, 0, 0));
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, placed);
    EXPECT_NE(object(second).df, 0u);
    EXPECT_EQ(object(second).df, object(placed).df);
    EXPECT_NE(std::string(object(second).nm), std::string(object(placed).nm)) << "a name of its own";

    ASSERT_TRUE(app->commands.undoRedo(true));
    std::lock_guard lock(app->shared.stateMutex);
    EXPECT_EQ(app->shared.drawing.findObject(second), nullptr) << "Ctrl+Z takes it out";
}

TEST_F(Insert, FilesThatCannotBeUsedArmNothing)
{
    const std::filesystem::path empty = dir / "empty.zeltobj", broken = dir / "broken.zeltobj";
    std::ofstream(empty) << "{\"version\": 1}";
    std::ofstream(broken) << "not json";
    struct Case {
        std::filesystem::path path;
        std::string start;
    };
    for (const Case& c : {Case{dir / "missing.zeltobj", "Insert object: "}, Case{broken, "Insert object: "},
                          Case{empty, "Insert object: the file holds no drawing"}}) {
        SCOPED_TRACE(c.path.string());
        std::string message;
        EXPECT_FALSE(app->objectEdits.insertObjectFile(c.path.string(), message));
        EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
        EXPECT_GT(message.size(), std::string("Insert object: ").size());
        EXPECT_FALSE(app->objectEdits.pendingInsert.armed);
    }
}

}  // namespace
}  // namespace zelt
