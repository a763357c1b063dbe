#pragma once
// An App with a headless UI for the exchange tests: boxes added as the Add command makes them, the drawing's
// counts, a project global shift, and the file dialog answered as a user would.
#include <chrono>
#include <cmath>
#include "app/exchange/mesh_exchange.h"
#include "app/panels/host.h"
#include "app/primitives/add_primitive.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include <string>
#include <thread>

#include "app/ui_app_fixture.h"
#include "scene/drawing.h"

namespace zelt::test {

struct ExchangeFixture : UiAppFixture {
    struct Counts {
        std::size_t points = 0, entities = 0, objects = 0, faces = 0;
        bool operator==(const Counts&) const = default;
    };
    Counts counts()
    {
        std::lock_guard state(app->shared.stateMutex);
        std::lock_guard faces(app->shared.facesMutex);
        return {app->shared.drawing.points.size(), app->shared.drawing.entities.size(),
                app->shared.drawing.objects.size(), app->shared.faces.size()};
    }
    // A cube of the given size centred at the point, as one object.
    std::uint32_t addBox(double x, double y, double z, double size = 2.0)
    {
        PrimitiveSpec spec;
        spec.kind = 1;
        spec.size = size;
        spec.depth = size;
        PrimitivePlacement placement;
        placement.location[0] = x, placement.location[1] = y, placement.location[2] = z;
        app->primitives.addPrimitive(spec, &placement);
        std::lock_guard state(app->shared.stateMutex);
        return app->shared.drawing.objects.back().id;
    }
    // The project's global shift, published as the frame loop does.
    void setGlobalShift(double x, double y, double z)
    {
        app->shared.globalShift[0].store(x);
        app->shared.globalShift[1].store(y);
        app->shared.globalShift[2].store(z);
        app->shared.globalShiftSet.store(1);
        for (int c = 0; c < 3; ++c) app->shared.publishedShift[std::size_t(c)].store(c == 0 ? x : c == 1 ? y : z);
        app->shared.publishedShiftSet.store(1);
    }
    // Answers the open dialog with the path (a save dialog's replace question with yes).
    bool answerDialog(const std::string& path)
    {
        ui::FileDialog& d = app->panelHost.fileDialog;
        if (!d.isOpen()) return false;
        d.typePath(path);
        d.confirm();
        if (d.isOpen() && !d.replaceAsked().empty()) d.answerReplace(true);
        return !d.isOpen();
    }
    // One UI frame that runs the given drawing.
    template <typename F>
    void frame(F&& draw)
    {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
    std::string status() { return app->shared.statusText(); }
    // Start Blender as its button does, then the frames' pump until the start has gone past Blender's version.
    void startBlenderAndWait()
    {
        BlenderLink& link = app->exchange.blender;
        link.startBlender();
        for (int i = 0; i < 20000 && link.startWaiting(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            link.pump();
        }
    }
};

}  // namespace zelt::test
