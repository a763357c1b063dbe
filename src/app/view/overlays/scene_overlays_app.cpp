// The scene overlays over the App: the selected faces and surfaces, the shared lists under their mutexes, the
// view's contour cache, clip slabs and last frame's camera.
#include "app/view/overlays/scene_overlays.h"

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/surfaces/part.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/common/view_maths.h"
#include "render/surface_pick.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// Projected points count from the image's corner, while the draw list wants screen positions.
ImVec2 onScreen(const ImVec2& imageMin, const glm::vec2& at) { return ImVec2(imageMin.x + at.x, imageMin.y + at.y); }

// The height text left-aligned 5 px right of the point and centred on it, on a dark box.
void drawLabelBox(ImDrawList* list, const ImVec2& at, const std::string& text)
{
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 textAt(at.x + 5.0f, at.y - size.y * 0.5f);
    list->AddRectFilled(ImVec2(textAt.x - 3.0f, textAt.y - 1.0f), ImVec2(textAt.x + size.x + 3.0f, textAt.y + size.y + 1.0f),
                        IM_COL32(8, 10, 16, 170), 3.0f);
    list->AddText(textAt, IM_COL32(255, 255, 255, 235), text.c_str());
}

// Copies the selected faces out under the lock, then hatches the copies. The size limit is tested
// first, so a huge selection costs no copying.
void drawFaceHatch(App& app, ImDrawList* list, const ImVec2& imageMin, const WorldToImage& project)
{
    VrShared& shared = app.shared;
    const std::vector<std::int32_t>& selected = app.viewObjects.selectedFaces;
    if (!shared.spec2dFaceHatch.load() || selected.empty() || selected.size() > kMaxHatchedFaces) return;
    std::vector<Face> faces;
    std::vector<std::int32_t> indices;
    {
        std::lock_guard lock(shared.facesMutex);
        for (std::int32_t i : selected)
            if (i >= 0 && std::size_t(i) < shared.faces.size()) {
                // The copies are numbered afresh: a selection of 7, -1, 2 becomes faces 0 and 1,
                // and the entry that names no face is gone before faceHatch sees it.
                indices.push_back(std::int32_t(faces.size()));
                faces.push_back(shared.faces[std::size_t(i)]);
            }
    }
    const float width = shared.spec2dHatchThick.load();
    // Runs after the lock is released, so projecting and hatching don't hold up other users of the
    // face list.
    for (const Segment2d& s : faceHatch(faces, indices, shared.spec2dHatchAngle.load(), shared.spec2dHatchSpacing.load(), project))
        list->AddLine(onScreen(imageMin, s[0]), onScreen(imageMin, s[1]), IM_COL32(60, 230, 255, 200), width);
}

// The selected surface points as filled dots with a dark rim; pairs that name no vertex are passed over.
void drawSelectedSurfacePoints(App& app, ImDrawList* list, const ImVec2& imageMin, const WorldToImage& project)
{
    const std::vector<SurfacePointRef>& selected = app.viewSurfaces.selectedSurfacePoints;
    if (selected.empty()) return;
    std::vector<glm::dvec3> at;
    {
        // Positions are copied here and projected below, which keeps the lock short. Both indices
        // are checked because the surfaces can have changed since the points were selected.
        std::lock_guard lock(app.shared.surfacesMutex);
        const std::vector<Surface3d>& surfaces = app.shared.surfaces;
        for (const SurfacePointRef& p : selected) {
            if (p.surface < 0 || std::size_t(p.surface) >= surfaces.size()) continue;
            const std::vector<glm::dvec3>& vertices = surfaces[std::size_t(p.surface)].vertices;
            if (p.vertex < 0 || std::size_t(p.vertex) >= vertices.size()) continue;
            at.push_back(vertices[std::size_t(p.vertex)]);
        }
    }
    for (const glm::dvec3& world : at) {
        glm::vec2 s;
        if (!project(world, s)) continue;
        const ImVec2 c = onScreen(imageMin, s);
        list->AddCircleFilled(c, 4.5f, IM_COL32(255, 170, 40, 240), 12);
        list->AddCircle(c, 5.5f, IM_COL32(30, 20, 10, 220), 12, 1.5f);
    }
}

// With "Smooth edit" on: a circle of the sculpt radius round the selected surfaces' vertex nearest the cursor.
void drawSurfaceBrush(App& app, ImDrawList* list, const ImVec2& imageMin)
{
    // Finds the vertex nearest the cursor, then sizes the circle at that vertex from the sculpt
    // radius in world units. Cursor and projected points are both in image pixels until the final
    // shift by imageMin.
    const std::vector<int>& selected = app.view.surfaceSelection;
    AppCadView& view = app.commands.cadView;
    if (!app.viewTools.smoothEdit || selected.empty() || !view.hasCamera()) return;
    const ImVec2 m = ImGui::GetMousePos();
    const ImVec2 mouse(m.x - imageMin.x, m.y - imageMin.y);
    const FaceProjector project = [&](const glm::dvec3& w, glm::dvec3& out) { return view.worldToScreenDepth(w, out); };
    glm::dvec3 nearest(0.0), origin(0.0), ray(0.0);
    {
        // The vertex comes back by value in nearest, so the lock can go before the ray and radius
        // are worked out.
        std::lock_guard lock(app.shared.surfacesMutex);
        if (!nearestVertexOfSurfaces(app.shared.surfaces, selected, mouse.x, mouse.y, project, nearest)) return;
    }
    glm::dvec3 centre;
    // The ray through the cursor is needed for the radius, the projected vertex for the centre;
    // without either there is no circle.
    if (!view.screenRay(toScreenPoint(mouse), origin, ray) || !project(nearest, centre)) return;
    const double radius = brushRadiusPixels(ray, nearest, app.viewTools.sculptRadius, project);
    // Written as a negated test so that NaN is turned away as well as a circle too small to see.
    if (!(radius > 0.5)) return;
    const ImVec2 c(imageMin.x + float(centre.x), imageMin.y + float(centre.y));
    // The cap bounds the circle when the vertex is very close to the eye.
    list->AddCircle(c, float(std::min(radius, 4000.0)), IM_COL32(120, 235, 215, 220), 48, 1.5f);
    list->AddCircleFilled(c, 2.5f, IM_COL32(120, 235, 215, 240), 8);
}

// Gathers the inputs, has surfaceOverlay work out the geometry under the surface lock, and draws
// the result once the lock is gone. It reads the current cloud without a test, so the caller must
// have made sure there is one.
void drawSurfaces(App& app, ImDrawList* list, const ImVec2& imageMin, const WorldToImage& project)
{
    VrShared& shared = app.shared;
    SpectatorView& view = app.view;
    // Brings the contour cache up to date before in.contours is pointed at its lines.
    refreshContours(view.surfaceContours, shared);
    const std::vector<ClipSlab> slabs = view.clipPlanes(shared, app.cloudList.current.get());
    const std::vector<LayerInfo> layers = shared.copyLayers();
    std::unordered_set<std::uint32_t> hidden;
    {
        // The set is copied so that stateMutex is already free when surfacesMutex is taken. The
        // copy must outlive surfaceOverlay, since the visibility holds a pointer to it.
        std::lock_guard lock(shared.stateMutex);
        hidden = shared.hiddenIds;
    }
    SurfaceOverlayInputs in;
    in.contours = &view.surfaceContours.lines;
    in.layers = &layers;
    in.visibility = ObjectVisibility{0, &hidden};
    in.selected = &app.view.surfaceSelection;
    in.slabs = &slabs;
    in.cloudOrigin = glm::dvec3(app.cloudList.current->cloudMin[0], app.cloudList.current->cloudMin[1], app.cloudList.current->cloudMin[2]);
    in.project = project;
    // Both settings are needed; with just one of them the contour lines are still drawn here.
    in.contoursByRenderer = view.post.lineEdl && view.post.shadeSurfaceContours;
    SurfaceOverlay overlay;
    {
        // in.surfaces points straight at the shared list, so it may be read only inside this
        // scope. The overlay that comes out holds pixels, colours and text of its own and can be
        // drawn afterwards.
        std::lock_guard lock(shared.surfacesMutex);
        in.surfaces = &shared.surfaces;
        overlay = surfaceOverlay(in);
    }
    std::vector<ImVec2> points;
    for (const OverlayPolyline& line : overlay.lines) {
        points.clear();
        for (const glm::vec2& p : line.points) points.push_back(onScreen(imageMin, p));
        // Flags of 0 leave the polyline open, so its last point is not joined to the first.
        list->AddPolyline(points.data(), int(points.size()), line.colour, 0, line.width);
    }
    // Labels follow all the lines, so no contour crosses a height text.
    for (const OverlayLabel& label : overlay.labels) drawLabelBox(list, onScreen(imageMin, label.at), label.text);
    // This call and the next take surfacesMutex themselves, so they have to stay outside the scope
    // above.
    drawSelectedSurfacePoints(app, list, imageMin, project);
    drawSurfaceBrush(app, list, imageMin);
}

// The "Follow headset" cube, only while it has a live headset pose.
void drawCullCube(App& app, ImDrawList* list, const ImVec2& imageMin, const glm::vec2& size)
{
    const FollowCube& cube = app.view.frame.cube;
    if (!app.shared.spec2dDbgCube.load() || !cube.valid) return;
    const glm::mat4& vp = app.view.frame.viewProjection;
    for (const auto& e : kBoxEdges) {
        Segment2d s;
        // The corners are in render space already. Clipping keeps the visible part of an edge when
        // the viewer is inside the cube and some corners lie behind the eye.
        if (clippedSegment(vp, size, cube.corners[std::size_t(e[0])], cube.corners[std::size_t(e[1])], s))
            list->AddLine(onScreen(imageMin, s[0]), onScreen(imageMin, s[1]), IM_COL32(255, 160, 40, 230), 1.5f);
    }
    float x = 0, y = 0;
    // A single corner has nothing to clip: it is either projected or left out.
    if (renderToScreen(app.view.frame, int(size.x), int(size.y), cube.corners[0], x, y))
        list->AddCircleFilled(onScreen(imageMin, {x, y}), 4.0f, IM_COL32(255, 160, 40, 255));
}

// The VR avatar while a session runs with a valid headset pose and "Show VR avatar" is on.
void drawVrAvatar(App& app, ImDrawList* list, const ImVec2& imageMin, const glm::vec2& size)
{
    const CameraFrame& f = app.view.frame;
    if (!app.view.showVrAvatar || !f.vrRunning || !f.headsetValid) return;
    // A controller without a valid pose is passed as null, which vrAvatar skips. The pointers
    // refer to the frame and are used only during the call.
    const VrAvatar avatar = vrAvatar(f.headset, f.vrExtra, f.leftValid ? &f.left : nullptr,
                                     f.rightValid ? &f.right : nullptr, app.view.camera.orbitDistance);
    for (const AvatarSegment& segment : avatar.segments) {
        Segment2d s;
        if (clippedSegment(f.viewProjection, size, segment.a, segment.b, s))
            list->AddLine(onScreen(imageMin, s[0]), onScreen(imageMin, s[1]), segment.colour, segment.width);
    }
    for (const glm::vec3& dot : avatar.controllerDots) {
        float x = 0, y = 0;
        if (renderToScreen(f, int(size.x), int(size.y), dot, x, y))
            list->AddCircleFilled(onScreen(imageMin, {x, y}), 3.0f, IM_COL32(255, 220, 120, 255));
    }
}

}  // namespace

// Draws the overlays from back to front: what is added to the list later covers what came before,
// so the hatch lies lowest and the cube on top.
void drawSceneOverlays(App& app, ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize)
{
    // Without a current cloud nothing is drawn, not even surfaces, because drawSurfaces takes the
    // slab origin from it.
    if (!app.cloudList.current) return;
    const CameraFrame& frame = app.view.frame;
    const int w = int(imageSize.x), h = int(imageSize.y);
    const LoadedOctree* cloud = app.cloudList.current.get();
    // Goes from world to render space with the frame and cloud, then to pixels. It holds
    // references to locals of this call and must not be kept. The avatar and cube don't use it, as
    // their points start in render space.
    const WorldToImage project = [&](const glm::dvec3& world, glm::vec2& at) {
        return renderToScreen(frame, w, h, worldToRender(frame, cloud, world), at.x, at.y);
    };
    drawFaceHatch(app, list, imageMin, project);
    drawSurfaces(app, list, imageMin, project);
    drawVrAvatar(app, list, imageMin, glm::vec2(imageSize.x, imageSize.y));
    app.surfacesPanel.drawPreviewOverlay(list, imageMin, imageSize);
    drawCullCube(app, list, imageMin, glm::vec2(imageSize.x, imageSize.y));
}

}  // namespace zelt
