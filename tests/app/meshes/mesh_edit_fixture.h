#pragma once
// An App without a window holding one of the small test meshes as its loose geometry, seen by a camera, with
// helpers to read the drawing back as text, to click a world point and to drive the view's grab move.
#include <gtest/gtest.h>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/view/tools/transform_tool.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include <mutex>

#include "app/app_fixture.h"
#include "app/drafting/cad_view.h"
#include "model/mesh_fixtures.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt::test {

constexpr int kMeshViewWidth = 800, kMeshViewHeight = 600;

struct MeshEditFixture : AppFixture {
    MeshEditMode* edit = nullptr;
    std::vector<std::uint32_t> ids;  // the mesh's points in the order made

    void SetUp() override
    {
        AppFixture::SetUp();
        edit = &app->meshEdit;
        look(0.6f, 0.45f);
    }
    void look(float yaw, float pitch)
    {
        CameraSettings cam;
        cam.orbitDistance = 8.0f;
        cam.yaw = yaw;
        cam.pitch = pitch;
        cam.framed = true;
        app->commands.cadView.setCamera(
            buildCameraFrame(cam, nullptr, false, VrPoses{}, float(kMeshViewWidth) / float(kMeshViewHeight)),
            kMeshViewWidth, kMeshViewHeight, nullptr, {});
    }
    void load(const MeshFixture& m)
    {
        app->shared.editDrawing([&](draw::Drawing& d) {
            d = m.drawing;
            return true;
        });
        {
            std::lock_guard lock(app->shared.facesMutex);
            app->shared.faces = m.faces;
        }
        app->shared.facesRevision.fetch_add(1);
        ids = m.ids;
    }
    std::string state()
    {
        MeshFixture now;
        {
            std::lock_guard lock(app->shared.stateMutex);
            now.drawing = app->shared.drawing;
        }
        std::lock_guard lock(app->shared.facesMutex);
        now.faces = app->shared.faces;
        return serialise(now);
    }
    std::size_t faceCount()
    {
        std::lock_guard lock(app->shared.facesMutex);
        return app->shared.faces.size();
    }
    std::size_t steps() { return app->document.history.undoStack.size(); }
    ImVec2 screenOf(const glm::dvec3& p)
    {
        ImVec2 s;
        EXPECT_TRUE(worldToImVec2(app->commands.cadView, p, s));
        return s;
    }
    glm::dvec3 positionOf(std::uint32_t id)
    {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.drawing.findPoint(id)->p;
    }
    void undo()
    {
        app->document.history.undo([&](const UndoStep& s, bool u) { applyUndoStep(app->shared, app->document.history, s, u); });
    }
    // One frame of the running grab move: typed text, then Enter (keep) or Esc (take back).
    void endMove(const std::string& typed, bool keep)
    {
        TransformInput in;
        in.chars = typed;
        app->viewTransform.step(in);
        TransformInput end;
        end.enter = keep;
        end.escape = !keep;
        app->viewTransform.step(end);
    }
};

}  // namespace zelt::test
