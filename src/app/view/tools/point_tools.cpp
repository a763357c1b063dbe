// The cloud point tools of the 3D view over the App: O selects the object standing on the ground, the armed
// auto plane sweeps the flat surface under each click into the selection, and the selected lines' outline
// selects the points inside it. The Point cloud edit panel's rows arm and tune them.
#include "app/view/tools/object_tools.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/common/camera_ops.h"
#include "app/common/view_maths.h"
#include "render/points_from_lines.h"
#include "ui/property_rows.h"

namespace zelt {
namespace {

// Both the click and the cursor circle scale this by the UI font scale and use the same pick, so
// the circle sits on the point a click would take.
constexpr float kPickRadius = 14.0f;  // pixels at a UI scale of 1

// Why point edits are refused on the selected cloud; empty when they may run.
std::string pointEditRefusal(App& app)
{
    // This test returns first, so a cloud that is unusable and also on a locked layer reports the
    // hidden text.
    if (!app.cloudList.selectedCloudUsable()) return kPointEditHiddenText;
    const int i = app.cloudList.selectedCloud;
    // The sign test has to come before the cast: -1 turned into a size_t would be a huge index.
    // With an index outside the list the lock test is skipped and no refusal is given.
    if (i >= 0 && std::size_t(i) < app.cloudList.clouds.size() &&
        app.cloudList.cloudLayerLocked(app.cloudList.clouds[std::size_t(i)]))
        return kPointEditLockedText;
    return {};
}

}  // namespace

// Applies the shape tools' own rule, so object select, auto plane and the line outline follow the
// Shape mode row too. With Intersect (3) set and no key held the result is 3; with the console's
// pickAdd on it is 1 instead.
int ViewObjectTools::pointCombineMode(bool shift, bool ctrl) const
{
    const ShapeToolState& st = app.viewTools.shapes;
    return shapeCombineMode(shift, ctrl, st.gestureCombine, app.document.console.pickAdd, st.stickyAdd);
}

// Entry for the O key and the panel button. The refusal for a hidden or locked cloud is made here,
// as objectSelect does not ask for it, and the keys become a combine mode before the call.
void ViewObjectTools::objectSelectKey(bool shift, bool ctrl)
{
    if (!app.cloudList.current || app.cloudList.current->points.empty()) return;
    if (const std::string why = pointEditRefusal(app); !why.empty()) {
        app.shared.setStatus(why);
        return;
    }
    objectSelect(pointCombineMode(shift, ctrl));
}

// Takes a finished combine mode (0 replace, 1 add, 2 subtract, 3 intersect). objectLive is handed
// in along with the settings, and redetectObject later works from that same record.
void ViewObjectTools::objectSelect(int mode)
{
    if (!app.cloudList.current || app.cloudList.current->points.empty()) {
        app.shared.setStatus("Object select: no cloud.");
        return;
    }
    const LoadedOctree& cloud = *app.cloudList.current;
    // ImGui::GetTime needs a current context. Without one the time passed on is 0, so the
    // selection can also run with no UI.
    app.shared.setStatus(zelt::objectSelect(app.shared, cloud, app.view.pointClip(app.shared, cloud), objectSettings,
                                            mode, objectLive, ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0));
}

// Runs the detection again with the present settings, and only while objectLive.live is set. The
// settings rows do not call it; they raise redetectRequest.
void ViewObjectTools::redetectObject()
{
    if (!app.cloudList.current || app.cloudList.current->points.empty() || !objectLive.live) return;
    const LoadedOctree& cloud = *app.cloudList.current;
    const std::string status = zelt::redetectObject(app.shared, cloud, app.view.pointClip(app.shared, cloud),
                                                    objectSettings, objectLive,
                                                    ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0);
    // An empty status means nothing to report, so the text already on the status line stays.
    if (!status.empty()) app.shared.setStatus(status);
}

// The point is in the cloud's relative float frame, as nearestVisibleCloudPointRel returns it, not
// in world coordinates.
void ViewObjectTools::autoPlaneAt(const glm::vec3& relative, bool shift, bool ctrl)
{
    if (!app.cloudList.current || app.cloudList.current->points.empty()) return;
    autoPlaneSelect(app.shared, *app.cloudList.current, relative, pointCombineMode(shift, ctrl), autoPlane,
                    app.view.pointEdits.current.resampled);
}

void ViewObjectTools::pointsFromLines(bool shift, bool ctrl)
{
    if (!app.cloudList.current || app.cloudList.current->points.empty()) return;
    const LoadedOctree& cloud = *app.cloudList.current;
    const std::string status = zelt::pointsFromLines(app.shared, cloud, app.view.screenProjection(),
                                                     app.view.pointClip(app.shared, cloud), cloud.cloudMin,
                                                     pointCombineMode(shift, ctrl));
    if (!status.empty()) app.shared.setStatus(status);
}

// Returns true when the armed tool used this frame's input. A left click on the image counts even
// when no cloud point lies within the pick radius: then nothing is selected and the tool stays
// armed.
bool ViewObjectTools::autoPlaneInput(const ImVec2& imageMin, bool hovered)
{
    if (!autoPlaneArmed) return false;
    const ImGuiIO& io = ImGui::GetIO();
    // Esc turns the UI's keyboard navigation on, which hides the image's hover in that frame: Esc goes by the
    // pointer over the image.
    const ImVec2 imageMax(imageMin.x + float(app.view.targets().width), imageMin.y + float(app.view.targets().height));
    const bool pointerOnImage = hovered || (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(imageMin, imageMax));
    // Esc accepts the wider pointer test while the right click needs the real hover. The false
    // argument ignores key repeat, so a held Esc acts once.
    if ((pointerOnImage && ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false)) ||
        (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
        autoPlaneArmed = false;
        return true;
    }
    // Anything else, such as a click off the image or with no current cloud, is reported as unused
    // and left to the caller.
    if (!hovered || !ImGui::IsMouseClicked(ImGuiMouseButton_Left) || !app.cloudList.current) return false;
    const ImVec2 m = ImGui::GetMousePos();
    glm::vec3 relative;
    // The pick works in image pixels, hence the subtraction: a mouse at x 500 over an image
    // starting at 120 gives 380. The point is read only after the pick returns true, since it has
    // no value before.
    if (app.view.nearestVisibleCloudPointRel(app.shared, *app.cloudList.current, m.x - imageMin.x, m.y - imageMin.y,
                                             uiScaledPx(kPickRadius, io.FontGlobalScale), relative))
        autoPlaneAt(relative, io.KeyShift, io.KeyCtrl);
    return true;
}

// Scales the sample radius by 1.15 per wheel step, so a step changes small and large radii in the
// same proportion: 0.50 goes to 0.575 one step up and to about 0.435 one step down. The result
// stays within 0.02 to 5. Without Shift the wheel is not taken.
bool ViewObjectTools::autoPlaneWheel(float wheel, bool shift)
{
    if (!autoPlaneArmed || !shift || wheel == 0.0f) return false;
    const float radius = std::clamp(app.shared.planeSampleRadius.load() * std::pow(1.15f, wheel), 0.02f, 5.0f);
    app.shared.planeSampleRadius.store(radius);
    char text[64];
    // The string that comes back from lengthText is itself the format here, so it must still hold
    // exactly one conversion that takes a double.
    std::snprintf(text, sizeof text, app.shared.lengthText()("Plane sample radius %.2f m").c_str(), double(radius));
    app.shared.setStatus(text);
    return true;
}

// Draws the sample circle round the cloud point that a click would take, a dot at the mouse itself
// and the prompt in the image's corner. With no point in reach, only the dot and the prompt
// appear.
void ViewObjectTools::drawAutoPlaneCursor(ImDrawList* list, const ImVec2& imageMin)
{
    if (!autoPlaneArmed) return;
    const ImVec2 mouse = ImGui::GetMousePos();
    const ImU32 colour = IM_COL32(110, 165, 255, 235);
    const LoadedOctree* cloud = app.cloudList.current.get();
    glm::vec3 p;
    if (cloud && !cloud->points.empty() &&
        app.view.nearestVisibleCloudPointRel(app.shared, *cloud, mouse.x - imageMin.x, mouse.y - imageMin.y,
                                             uiScaledPx(kPickRadius, ImGui::GetIO().FontGlobalScale), p)) {
        // The sphere's widest outline on screen: its radius along each axis, projected.
        const float r = std::max(app.shared.planeSampleRadius.load(), 0.02f);
        // pixels stays 0 when the centre does not project, and the size test below then drops the
        // circle.
        float cx = 0, cy = 0, pixels = 0;
        if (app.view.relativeToScreen(p, cx, cy))
            for (const glm::vec3& axis : {glm::vec3(r, 0, 0), glm::vec3(0, r, 0), glm::vec3(0, 0, r)}) {
                float x = 0, y = 0;
                // An axis pointing at the camera projects to almost nothing, so the longest of the
                // three counts: ends 3, 30 and 25 pixels from the centre give a radius of 30. An
                // end that does not project is left out.
                if (app.view.relativeToScreen(p + axis, x, y)) pixels = std::max(pixels, std::hypot(x - cx, y - cy));
            }
        if (pixels >= 2.0f) {
            const ImVec2 at(imageMin.x + cx, imageMin.y + cy);
            // The dark ring goes first and is wider, 4 pixels against 1.75, so a rim of about one
            // pixel shows on both sides and the circle stands out on bright points.
            list->AddCircle(at, pixels, IM_COL32(10, 12, 16, 200), 48, 4.0f);
            list->AddCircle(at, pixels, colour, 48, 1.75f);
        }
    }
    list->AddCircleFilled(mouse, 2.0f, colour);
    const char* prompt = "AUTO PLANE  click a surface   Shift+wheel: sample size   Esc";
    const ImVec2 size = ImGui::CalcTextSize(prompt);
    const ImVec2 at(imageMin.x + 8.0f, imageMin.y + 34.0f);
    list->AddRectFilled(at, ImVec2(at.x + size.x + 18.0f, at.y + size.y + 6.0f), IM_COL32(8, 10, 16, 195),
                        (size.y + 6.0f) * 0.5f);
    // The box is 18 by 6 pixels larger than the text, so an offset of 9 by 3 centres it. Rounding
    // by half the box height gives it round ends.
    list->AddText(ImVec2(at.x + 9.0f, at.y + 3.0f), colour, prompt);
}

// Sets the orbit pivot to a cloud point near the given image pixel. It gathers one set of
// candidates over all shown clouds, lets nearestSurfaceCandidate choose, and changes the camera
// only after that choice succeeds; each false return leaves the old pivot in place.
bool ViewObjectTools::pivotAtCloudPoint(const ImVec2& at)
{
    const int width = app.view.targets().width, height = app.view.targets().height;
    if (width <= 0 || height <= 0) return false;
    // The current cloud when the view shows it, then every other shown cloud: all share the view's float frame.
    std::vector<const LoadedOctree*> clouds;
    const LoadedOctree* current = app.cloudList.current.get();
    // The current cloud's visibility is kept in cloudDisplay, the others' in their own draw
    // entries. The list borrows plain pointers and is used only within this call.
    if (current && !current->points.empty() && app.view.cloudDisplay.shown) clouds.push_back(current);
    for (const CloudDrawEntry& e : app.view.otherClouds)
        if (e.cloud && e.shown && !e.cloud->points.empty()) clouds.push_back(e.cloud.get());
    if (clouds.empty()) return false;
    // Wider and wider apertures until something is found: a double-click beside the cloud still finds it.
    const std::vector<float> apertures = {12.0f, 48.0f, 192.0f,
                                          std::sqrt(float(width) * float(width) + float(height) * float(height))};
    // The widest aperture is the image's diagonal, about 2203 pixels for 1920 by 1080, so it
    // reaches any point on the image from any position in it.
    const std::vector<PivotCandidate> found =
        pivotCandidates(clouds.size(), apertures, [&](std::size_t c, float aperture, PivotCandidate& out) {
            glm::vec3 relative;
            if (!app.view.nearestVisibleCloudPointRel(app.shared, *clouds[c], at.x, at.y, aperture, relative))
                return false;
            const glm::vec4 clip = app.view.frame.mvp * glm::vec4(relative, 1.0f);
            float x = 0, y = 0;
            // A w at or below zero means a point level with the eye or behind it, whose screen
            // position would be meaningless. Written as a negated comparison, the test rejects a
            // NaN as well.
            if (!(clip.w > 1e-5f) || !app.view.relativeToScreen(relative, x, y)) return false;
            const glm::vec3 render(app.view.frame.base * glm::vec4(relative, 1.0f));
            // The candidate carries its distance from the eye in render space and its squared
            // pixel offset from the cursor: 3 pixels across and 4 down are stored as 25.
            out = {relative, glm::length(render - app.view.frame.eye), (x - at.x) * (x - at.x) + (y - at.y) * (y - at.y)};
            return true;
        });
    const int best = nearestSurfaceCandidate(found);
    if (best < 0) return false;
    const glm::vec3 p = found[std::size_t(best)].relative;
    // The camera takes the pivot in render space, so the point goes through the base matrix first,
    // while lastPivotPick keeps it in the cloud's relative frame.
    setOrbitPivot(app.view.camera, app.view.frame.eye, glm::vec3(app.view.frame.base * glm::vec4(p, 1.0f)));
    lastPivotPick = p;
    // Counts successful picks, so picking the same point twice can still be told apart from
    // picking it once.
    ++pivotPickCounter;
    app.viewTools.lastZoomTime = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;  // marks the new pivot
    return true;
}

bool ViewObjectTools::lookAtWorkPlane()
{
    return zelt::lookAtWorkPlane(app.view.camera, app.view.frame.base, app.shared);
}

// Adds a guide segment through the pixel under the cursor, kept in world coordinates. When
// castGuideSegment finds no segment, no guide is added.
void ViewObjectTools::castGuide(const ImVec2& at)
{
    const LoadedOctree* cloud = app.cloudList.current.get();
    // Across the cloud's bounding sphere; with no points to bound, as far as the orbit reaches.
    float radius = 0.0f;
    if (cloud && !cloud->points.empty()) {
        const glm::vec3 lo(cloud->boundsMin[0], cloud->boundsMin[1], cloud->boundsMin[2]);
        const glm::vec3 hi(cloud->boundsMax[0], cloud->boundsMax[1], cloud->boundsMax[2]);
        // Half the diagonal of the bounding box: a box of 6 by 8 by 0 gives a radius of 5.
        radius = 0.5f * glm::length(hi - lo);
    }
    // Covers no cloud, an empty one, a single point with zero extent, and a NaN, which fails the
    // comparison. The floor of 1 keeps the segment from collapsing when the orbit distance is
    // tiny.
    if (!(radius > 1e-3f)) radius = std::max(app.view.camera.orbitDistance, 1.0f);
    glm::vec3 from, to;
    if (!castGuideSegment(app.view.frame.viewProjection, at.x, at.y, float(app.view.targets().width),
                          float(app.view.targets().height), radius, from, to))
        return;
    // Render space back to world: through the inverse of the cloud's base, then from the cloud's origin.
    const glm::dmat4 toRelative = glm::inverse(glm::dmat4(app.view.frame.base));
    const glm::dvec3 origin = cloud ? glm::dvec3(cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]) : glm::dvec3(0.0);
    // Worked out in doubles because the origin can be large: near 500000 neighbouring floats are
    // 0.03125 apart, which would visibly shift the guide.
    auto world = [&](const glm::vec3& p) { return glm::dvec3(toRelative * glm::dvec4(glm::dvec3(p), 1.0)) + origin; };
    app.view.guides.push_back({world(from), world(to)});
}

// Draws the rows and acts on them in the same frame. Buttons that need points are disabled without
// a loaded cloud, while the settings stay editable, and each BeginDisabled must keep its
// EndDisabled.
void ViewObjectTools::drawPointToolRows()
{
    const LengthText lengths = app.shared.lengthText();
    const bool loaded = app.cloudList.current && !app.cloudList.current->points.empty();
    ImGui::Separator();
    ImGui::BeginDisabled(!loaded);
    const ImGuiIO& io = ImGui::GetIO();
    // The width of -FLT_MIN stretches the button to the right edge of the row. Shift and Ctrl are
    // read in the frame of the click.
    if (ImGui::Button("Select object above ground (O)##objsel", ImVec2(-FLT_MIN, 0))) objectSelectKey(io.KeyShift, io.KeyCtrl);
    ImGui::EndDisabled();
    bool changed = ui::propDragFloat("Ground band", &objectSettings.groundBand, 0.005f, 0.0f, 1.0f, lengths("%.3f m").c_str());
    // The |= matters: with || a change in the first field would skip this call, and the row would
    // vanish for that frame.
    changed |= ui::propDragFloat("Min height", &objectSettings.minHeight, 0.005f, 0.0f, 3.0f, lengths("%.3f m").c_str());
    if (changed) objectLive.redetectRequest = true;
    if (objectLive.live) ImGui::TextDisabled("Live: dragging these re-detects the object.");

    ImGui::BeginDisabled(!loaded);
    if (ImGui::Button(autoPlaneArmed ? "Cancel auto plane (Esc)##autoplane" : "Select auto plane##autoplane",
                      ImVec2(-FLT_MIN, 0))) {
        if (!autoPlaneArmed) {
            // Only arming asks whether point edits may run. Cancelling does not, so the tool can
            // be put away after the layer was locked.
            if (const std::string why = pointEditRefusal(app); !why.empty()) app.shared.setStatus(why);
            else autoPlaneArmed = true;
        } else {
            autoPlaneArmed = false;
        }
    }
    ImGui::EndDisabled();
    // Must directly follow the button, since it asks about the last item drawn. The flag keeps the
    // help readable while the button is disabled.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Click a surface point in the 2D view. It samples a sphere of the plane sample radius there "
                          "(Shift+wheel sizes it while this is armed -- the circle at the cursor), fits and refines the "
                          "work plane (Edge Finder step 1), then selects every point within the slab (thickness below) "
                          "that lies in the island connected to the plane centre. Shift adds, Ctrl subtracts; Esc or "
                          "right-click exits. Keep clicking to sweep more surfaces.");
    float thickness = app.shared.sectionThickness.load();
    // The field edits a local copy and stores it only on a change, so a value set elsewhere is not
    // overwritten by this row on every frame.
    if (ui::propDragFloat("Slab thickness", &thickness, 0.005f, 0.0f, 10.0f, lengths("%.3f m").c_str()))
        app.shared.sectionThickness.store(thickness);
    ui::propDragFloat("Island cell", &autoPlane.islandCell, 0.005f, 0.0f, 2.0f, lengths("%.3f m").c_str());
    if (lengths.feet()) {
        // Kept in hundredths of the file's unit as the metric field's centimetres; shown and typed in inches.
        float inches = float(lengths.centimetres(autoPlane.ignoreEdgeCm * 0.01));
        if (ui::propDragFloat("Ignore edge", &inches, 0.1f, 0.0f, 12.0f, "%.1f in"))
            autoPlane.ignoreEdgeCm = inches / 12.0f * 100.0f;
    } else {
        ui::propDragFloat("Ignore edge", &autoPlane.ignoreEdgeCm, 0.5f, 0.0f, 100.0f, "%.1f cm");
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Drop selected points within this distance of the projection edge (the outer boundary of the "
                          "connected island), eroding the border. 0 keeps the full island.");

    std::size_t lines = 0;
    {
        // Held just long enough to copy the count, so the widgets and pointsFromLines below run
        // with the lock released.
        std::lock_guard lock(app.shared.editMutex);
        lines = app.shared.selectedLines.size();
    }
    char label[96];
    std::snprintf(label, sizeof label, "Points inside selected lines (%zu)##pselfromlines", lines);
    ImGui::BeginDisabled(!loaded || lines < 2);
    if (ImGui::Button(label, ImVec2(-FLT_MIN, 0))) pointsFromLines(io.KeyShift, io.KeyCtrl);
    ImGui::EndDisabled();

    // The shared copy is the one the project keeps; the tools take it back every frame.
    int shapeMode = std::clamp(int(app.shared.spec2dPselCombine.load()), 0, 3);
    // The order of the entries is the mode number that shapeCombineMode returns: 0 replace, 1 add,
    // 2 subtract, 3 intersect. Reordering them would change what each choice does.
    if (ui::propCombo("Shape mode", &shapeMode, "Replace\0Add\0Subtract\0Intersect\0")) {
        // Both copies are written: gestureCombine makes the choice count at once, and without the
        // shared one the old mode would come back on the next frame.
        app.shared.spec2dPselCombine.store(shapeMode);
        app.viewTools.shapes.gestureCombine = shapeMode;
    }
    ui::helpMarker("How a point shape combines with the points already selected.\n\nReplace -- select what is inside "
                   "the shape, drop everything else.\nAdd -- keep the selection and add what is inside.\nSubtract -- "
                   "remove what is inside from the selection.\nIntersect -- keep ONLY points that are both already "
                   "selected AND inside the shape. Use it to narrow a rough selection down: lasso the area, then "
                   "intersect with a tighter shape.\n\nShift always ADDS and Ctrl always SUBTRACTS, whatever is set "
                   "here, so Intersect is reached by setting it as the mode.\n\nIntersect necessarily drops "
                   "selected points that are NOT inside the shape for any reason -- including off-screen, behind the "
                   "camera, or hidden by a section slab or a crop. Add and Subtract leave points you cannot see alone; "
                   "Intersect cannot, because \"also inside the shape\" is false for them. Frame everything you want "
                   "to keep before intersecting.");
}

}  // namespace zelt
