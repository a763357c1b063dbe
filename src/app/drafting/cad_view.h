#pragma once
// The desktop 3D view as the view of drafting commands: projection, the mouse ray, picking and object snaps for
// the camera of the view's last drawn frame. The frame loop hands it the camera after the view's image is drawn.
#include <functional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <imgui.h>

#include "app/drafting/draw_tool_state.h"
#include "app/drafting/global_keys.h"
#include "app/drafting/snap_tracking.h"
#include "cad/cad_console.h"
#include "cad/projected_cad_view.h"
#include "render/line_geometry.h"
#include "render/surface_pick.h"
#include "render/view_camera.h"

namespace zelt {

class AppCadView : public ProjectedCadView {
public:
    using ProjectedCadView::ProjectedCadView;

    // The camera of the last frame, the size of the view image in pixels, the selected cloud's origin (world
    // coordinates of its relative zero; null for none) and the orbit centre (render space).
    void setCamera(const CameraFrame& frame, int width, int height, const double* cloudOrigin,
                   const glm::vec3& orbitCentreRender);
    bool hasCamera() const override { return valid_; }

    // The App's object snap switches (null: no object snaps) and the snap aperture in pixels. The drawing's
    // targets come first, then polar tracking from the command's base point, then the work plane (and its
    // grid).
    SnapState* snaps = nullptr;
    double aperture = 12.0;
    // The command line's drafting settings (polar tracking); null: none.
    const CadConsole* drafting = nullptr;
    // The visible cloud point under a view pixel (world); null: no cloud snap.
    std::function<bool(const ScreenPoint&, glm::dvec3&)> cloudPoint;
    // UI seconds for the tracking hover; null: the UI clock.
    std::function<double()> clock;
    // Points acquired for tracking while a command runs, and the rays of the last tracking snap.
    SnapTracking tracking;
    // The construction guides (world segments); null: none.
    const std::vector<GuideLine>* guides = nullptr;
    // The straight line the parallel rays follow: the line rested on longest in a command (entity id, 0 none).
    struct ParallelReference {
        std::uint32_t entity = 0, hovered = 0;
        double since = -1.0;
        glm::dvec3 direction{1.0, 0.0, 0.0};
    } parallelRef;
    // The line under the cursor becomes the parallel reference after resting on it for the hover time.
    void trackParallelReference(const ScreenPoint& screen, double now);
    // Crossings of guides with guides and with lines (INT), else the nearest point on a guide (GUIDE).
    bool snapGuides(const ScreenPoint& screen, glm::dvec3& world, int& snapKind);

    // The section's clip slabs of the drawing in this view (cloud-relative); null: nothing is cut.
    std::function<std::vector<ClipSlab>()> clipSlabs;
    // What the view shows of the 3D surfaces now: the layer table, the hidden objects and the clip slabs.
    SurfaceViewFilter surfaceFilter() const;
    // The shown surface vertex nearest the cursor within the aperture (SURF).
    bool snapSurfacePoint(const ScreenPoint& screen, glm::dvec3& world, int& snapKind);
    // The surface a click under the cursor takes, nearest by depth; -1 for none (depth 1e30).
    int pickSurface(const ScreenPoint& screen, double* depth = nullptr);
    // The vertex of surface `index` under the cursor (within 11 px), -1 for none.
    int pickSurfaceVertex(const ScreenPoint& screen, int index);

    bool worldToScreen(const glm::dvec3& world, ScreenPoint& screen) const override;
    // View pixels and the depth (clip z / w) of a world point; false when it does not project.
    bool worldToScreenDepth(const glm::dvec3& world, glm::dvec3& screenAndDepth) const override;
    // Clipped at the near plane, so a line running behind the eye keeps its visible part.
    bool segmentToScreen(const glm::dvec3& a, const glm::dvec3& b, ScreenPoint& sa, ScreenPoint& sb) const override;
    bool screenRay(const ScreenPoint& screen, glm::dvec3& origin, glm::dvec3& direction) const override;
    // The box cut where it reaches behind the eye: only the part that projects is covered.
    bool boxToScreen(const glm::dvec3& lo, const glm::dvec3& hi, double (&rect)[4]) const override;
    glm::dvec3 orbitCentre() const override { return orbitCentre_; }
    // The snapped point, else the ray's hit on the work plane (or the level plane) through the orbit centre.
    // The 3D view's draw mode: while it is on, typing goes to its tools; a command that starts ends it.
    DrawToolState* drawTool = nullptr;
    // A keyboard transform of the selection runs: it takes Enter and the typed values too.
    std::function<bool()> transformRunning;
    // Asked before every selection command: true refuses it (it has said why); null lets every one run.
    std::function<bool()> selectionGuard;
    bool selectionCommand(int kind) override;
    // The drafting commands' grouping and explode of objects are the desktop's own (faces, surfaces and
    // dimensions go along).
    std::function<bool(const std::string&, int, std::string&)> objectCreate;
    // Picking and selecting whole objects are the desktop's (null: no object is picked, none selected).
    std::function<std::uint32_t(const ScreenPoint&)> objectPick;
    std::function<void(std::uint32_t, int)> objectSelect;
    std::uint32_t pickObject(const ScreenPoint& screen) override { return objectPick ? objectPick(screen) : 0; }
    void selectObject(std::uint32_t objectId, int mode) override
    {
        if (objectSelect) objectSelect(objectId, mode);
    }
    using ProjectedCadView::createObject;
    bool createObject(const std::string& name, int pivotMode, std::string& text) override
    {
        return objectCreate ? objectCreate(name, pivotMode, text) : ProjectedCadView::createObject(name, pivotMode, text);
    }
    std::function<bool(std::uint32_t)> objectExplode;
    bool explodeObject(std::uint32_t objectId) override
    {
        return objectExplode ? objectExplode(objectId) : ProjectedCadView::explodeObject(objectId);
    }
    bool drawingToolActive() const override;
    void stopDrawingTool() override;
    bool cursorPoint(const ScreenPoint& screen, glm::dvec3& world, int& snapKind) override;
    bool snapCursor(const ScreenPoint& screen, glm::dvec3& world, int& snapKind) override;
    bool toggleObjectSnaps() override;
    bool objectSnapsOn() const override;
    // The marker of a snap kind at a screen position.
    void drawSnapGlyph(ImDrawList* list, const ImVec2& at, int snapKind);
    // The font scale the user set (1 before the interface starts).
    float interfaceScale() const override;

    // The cursor ray's hit on the active work plane, rounded to the snap grid when asked (kind PLANE or GRID);
    // false while the work plane is off or no plane is active, for a ray along it or a plane behind the eye.
    bool snapToWorkPlane(const ScreenPoint& screen, bool grid, glm::dvec3& world, int& snapKind) const;
    // The polar rays from the command's base point and the tracking rays from the acquired points, in the
    // drawing plane: a crossing of two near the cursor (TRACK), else the foot on the nearest ray.
    bool snapTracking(const ScreenPoint& screen, glm::dvec3& world, int& snapKind);

protected:
    // The section's slabs, when "Also clip lines and faces" cuts the drawing in this view.
    std::function<bool(const glm::dvec3&, const glm::dvec3&)> sectionKeeps() const override;
    std::uint64_t projectionStamp() const override;

private:
    bool valid_ = false;
    glm::dmat4 worldToClip_{1.0}, clipToWorld_{1.0};
    glm::dvec3 eye_{0.0}, orbitCentre_{0.0};
    glm::dvec3 cloudOrigin_{0.0};  // world position of the cloud-relative space's origin
    bool orthographic_ = false;
    double width_ = 1, height_ = 1;
};

}  // namespace zelt
