#pragma once
// An App without a window whose modifier pump runs on a clock of the test's own: objects made from meshes,
// their stacks stored as the Modifiers section stores them, and the pump stepped one run at a time.
#include <algorithm>
#include "app/document/document.h"
#include "app/objects/modifiers.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "model/mesh_geom.h"
#include "model/modifier.h"

namespace zelt::test {

struct ModifierFixture : AppFixture {
    double clock = 0;
    void SetUp() override
    {
        AppFixture::SetUp();
        Layer zero, locked;
        std::strcpy(zero.name, "0");
        std::strcpy(locked.name, "Locked");
        locked.locked = 1;
        {
            std::lock_guard lock(app->shared.layersMutex);
            app->shared.layers = {zero, locked};
        }
        app->modifiers.clock = [this] { return clock; };
    }
    // One run of the pump: past the throttle, then the run; a rebuild it started is waited for (its cloud
    // requests answered by further runs) until it has landed.
    void pump()
    {
        clock += 1.0;
        app->modifiers.modifiersPump();
        for (int run = 0; run < 100 && app->modifiers.rebuildRunning(); ++run) {
            app->modifiers.waitForRebuild(30.0);
            clock += 1.0;
            app->modifiers.modifiersPump();
        }
    }
    // The mesh as an object of its own with its pivot at the origin.
    std::uint32_t addObject(const MeshGeom& mesh, const char* name, const char* layer = "0")
    {
        std::uint32_t id = 0;
        app->shared.editDrawing([&](draw::Drawing& d) {
            std::lock_guard faces(app->shared.facesMutex);
            const std::size_t first = app->shared.faces.size();
            std::vector<std::uint32_t> lines;
            meshToDrawing(d, app->shared.faces, mesh, layer, kMeshLineRgba, kMeshFaceColour, &lines);
            id = d.createObject(lines, {}, name, {0, 0, 0});
            if (draw::Object* o = d.findObject(id)) std::strcpy(o->li, layer);
            for (std::size_t f = first; f < app->shared.faces.size(); ++f) app->shared.faces[f].objectId = id;
            return id != 0;
        });
        return id;
    }
    static MeshGeom quadAt(double x0)
    {
        return {{{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}}, {{0, 1, 2, 3}}, {}};
    }
    static MeshGeom cube(double x0)
    {
        MeshGeom m;
        for (int i = 0; i < 8; ++i) m.verts.push_back({x0 + (i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
        m.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        return m;
    }
    void setStack(std::uint32_t id, const std::string& text)
    {
        // As the Modifiers section stores it: the stack written out again.
        const std::vector<Modifier> stack = parseModifierStack(text);
        app->modifiers.setObjectModifierStack(id, stack, modifierStackText(stack), "Modifier settings");
    }
    draw::Object object(std::uint32_t id)
    {
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Object* o = app->shared.drawing.findObject(id);
        return o ? *o : draw::Object{};
    }
    bool exists(std::uint32_t id)
    {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.drawing.findObject(id) != nullptr;
    }
    // The first object whose "_modof" names the source; 0 for none.
    std::uint32_t resultOf(std::uint32_t source)
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::Object& o : app->shared.drawing.objects)
            if (o.attr("_modof") == std::to_string(source)) return o.id;
        return 0;
    }
    // The positions of the object's points (its own and its entities'), rounded to 1e-9, as a set.
    std::set<std::array<long long, 3>> positions(std::uint32_t id)
    {
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        std::vector<std::uint32_t> entities, points;
        d.objectContents(id, &entities, &points);
        for (std::uint32_t e : entities)
            if (const draw::Entity* entity = d.findEntity(e)) points.insert(points.end(), entity->pts.begin(), entity->pts.end());
        std::set<std::array<long long, 3>> out;
        for (std::uint32_t p : points)
            if (const draw::DrawPoint* point = d.findPoint(p))
                out.insert({std::llround(point->p.x * 1e9), std::llround(point->p.y * 1e9), std::llround(point->p.z * 1e9)});
        return out;
    }
    std::vector<std::uint32_t> entitiesOf(std::uint32_t id)
    {
        std::lock_guard lock(app->shared.stateMutex);
        std::vector<std::uint32_t> entities;
        app->shared.drawing.objectContents(id, &entities, nullptr);
        return entities;
    }
    std::size_t facesOwnedBy(std::uint32_t id)
    {
        std::lock_guard lock(app->shared.facesMutex);
        return std::size_t(std::count_if(app->shared.faces.begin(), app->shared.faces.end(),
                                         [&](const Face& f) { return f.objectId == id; }));
    }
    std::size_t steps() { return app->document.history.undoStack.size(); }
    std::string status() { return app->shared.statusText(); }
    bool hidden(std::uint32_t id) { return (object(id).f & draw::kObjectHidden) != 0; }
};

}  // namespace zelt::test
