/*
 * Draws the cards of the 3D view's settings and produces pictures of the scene: a capture of the
 * current view, an orthophoto PNG and an orthophoto BigTIFF. The cards edit settings held by the
 * view, the app and the shared state. File dialog callbacks only note which output is wanted and
 * its path; runOutputWork() later starts it and advances running exports a step per call. An
 * export keeps its own extent, resolution and cloud pointer, so editing the fields does not alter
 * an image under way. Both exports draw through the view's tile steps, which are abandoned
 * whenever an export ends or is cancelled.
 */
#include "app/panels/docked/view3d_panel.h"

#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/host.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "app/view/windows.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/common/camera_ops.h"
#include "app/view/input/toolbar.h"
#include "app/view/view_capture.h"
#include "render/image_codecs.h"
#include "render/world_file.h"
#include "ui/imgui_glue/screen_point.h"
#include "ui/shared_setting_rows.h"
#include "ui/file_dialog_kinds.h"
#include "ui/property_rows.h"
#include "ui/reported_text.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace zelt {
namespace {

// The position of an entry is the value stored in mixingMode. drawPoints() tests for 1, Glow, to
// show the glow amount, so entries cannot be reordered on their own.
const char* const kMixingItems = "Normal\0Glow\0Screen\0Lighten\0Darken\0Multiply\0";

ImVec4 accent(float r, float g, float b) { return ImVec4(r, g, b, 1.0f); }

// Ground to pixels of a north-up orthophoto; for a row band, less the band's top row.
PixelProjection orthoProjection(const OrthoExtent& extent, double metresPerPixel, int bandTop)
{
    // The extent is captured by value, so the projection does not depend on the caller's copy. The
    // subtraction is done in double before narrowing to float, which keeps large map coordinates
    // precise. With west 100, north 200 and 0.5 m per pixel, the point (110, 190) lands on (20,
    // 20), or on row 4 of a band that starts at row 16. Points outside the extent are accepted too
    // and get coordinates off the image.
    return [extent, metresPerPixel, bandTop](const glm::dvec3& p, float& x, float& y) {
        x = float((p.x - extent.west) / metresPerPixel);
        y = float((extent.north - p.y) / metresPerPixel - double(bandTop));
        return true;
    };
}

std::string sizeText(int width, int height, const std::string& path, const char* worldFileNote)
{
    return std::to_string(width) + " x " + std::to_string(height) + " px -> " + path + worldFileNote;
}

}  // namespace

View3dPanel::View3dPanel(App& app) : app_(app) { app_.view3dPanelService.bind(*this); }
// Unbinding keeps the service from holding a destroyed panel. It reaches through app_, so the
// service has to be alive still when the panel is destroyed.
View3dPanel::~View3dPanel() { app_.view3dPanelService.unbind(*this); }

void View3dPanel::registerPanel()
{
    // The stored callback holds a bare this, so the panel has to live for as long as the host may
    // draw it.
    app_.panelHost.panelContents["View 3D"] = [this] { draw(); };
}

void View3dPanel::draw()
{
    drawCamera();
    drawLevelOfDetail();
    drawPoints();
    drawPointCloudMarkers();
    drawLines();
    drawDisplay();
    drawShading();
    drawFaces();
    drawSurfaces();
    drawWorkPlane();
    drawRenders();
}

void View3dPanel::drawCamera()
{
    if (!ui::beginCard("Camera", accent(0.35f, 0.62f, 0.95f), true)) return;
    CameraSettings& cam = app_.view.camera;
    CloudDisplay& display = app_.view.cloudDisplay;
    drawFlightAndTurntable();
    // The checkbox edits a copy, and setOrtho() makes the change, because it takes the point size
    // settings along with the camera. Binding the box to cam.orthographic would bypass it.
    bool ortho = cam.orthographic;
    if (ImGui::Checkbox("Orthographic projection", &ortho))
        setOrtho(cam, display.biggerWhenClose, display.referenceDistance, ortho);

    ImGui::TextUnformatted("Near clip");
    ImGui::SameLine();
    // The positions are the values of depthCutMode: 0 cuts by percent and 1 by a length. Each mode
    // has its own stored amount, so switching back finds the earlier number.
    const char* const modes[] = {"%", app_.shared.lengthText().symbol()};
    ui::choiceButtons("nearclip", &cam.depthCutMode, modes, 2, 0, 0);
    ImGui::SameLine();
    // Takes the rest of the line less the help marker's room, held between 90 and 230 pixels. With
    // 400 left and 30 for the marker, 370 becomes 230.
    ImGui::SetNextItemWidth(std::clamp(ImGui::GetContentRegionAvail().x - ui::helpMarkerRoom(), 90.0f, 230.0f));
    if (cam.depthCutMode == 0)
        ImGui::SliderFloat("##nearclip_p", &cam.depthCutPercent, 0, 95, "%.0f %%", ImGuiSliderFlags_AlwaysClamp);
    else
        ImGui::DragFloat("##nearclip_m", &cam.depthCutMetres, 0.02f, 0, 10000, app_.shared.lengthText()("%.2f m").c_str(),
                         ImGuiSliderFlags_AlwaysClamp);
    const float amount = cam.depthCutMode == 0 ? cam.depthCutPercent : cam.depthCutMetres;
    const DepthCut& cut = app_.view.frame.cut;
    // The text needs both a cut above zero and a measured frame. The differences assume that
    // nearer depths are the larger numbers: nearest -2, furthest -52 and cutZ -7 give 50 in view
    // and 5 cut off.
    if (amount > 0 && app_.view.frame.cutMeasured)
        ImGui::Text(app_.shared.lengthText()("  depth in view %.2f m -> cutting %.2f m off the front").c_str(),
                    double(cut.nearest - cut.furthest),
                    double(cut.nearest - cut.cutZ));

    // The orbit directions in the view's render space (Y up, north along -Z): from above, the south and the east.
    const glm::vec3 up(0, 1, 0), south(0, 0, 1), east(1, 0, 0);
    ImGui::TextUnformatted("View:");
    // Six buttons share the line with five gaps between them: 350 pixels and a spacing of 8 give
    // (350 - 40) / 6, about 51 each. The lambda below keeps them at 30 or more in a narrow panel.
    const float width = (ImGui::GetContentRegionAvail().x - 5 * ImGui::GetStyle().ItemSpacing.x) / 6;
    auto button = [&](const char* label) {
        ImGui::SameLine();
        return ImGui::Button(label, ImVec2(std::max(width, 30.0f), 0));
    };
    if (button("Frame")) cam.framed = false;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Re-frame the visible cloud (F). After a crop or a delete this frames what is left, not the original extent.");
    // Looking straight down, the sight line is parallel to the up axis, which then cannot settle
    // which way the picture is turned. East is passed as a second direction for this view alone.
    if (button("Top")) lookAlong(cam, up, &east);
    if (button("Front")) lookAlong(cam, south, nullptr);
    if (button("Right")) lookAlong(cam, east, nullptr);
    // The sum is (1, 1, 1), a diagonal from above, south and east; it is passed without being
    // normalised.
    if (button("Iso")) lookAlong(cam, up + south + east, nullptr);
    ImGui::BeginDisabled(!app_.shared.workPlaneOn.load());
    if (button("Plane")) app_.viewObjects.lookAtWorkPlane();
    ImGui::EndDisabled();
    drawFollowHeadset();
    ui::endCard();
}

void View3dPanel::drawLevelOfDetail()
{
    if (!ui::beginCard("Performance (LOD)", accent(0.55f, 0.75f, 0.35f), true)) return;
    VrShared& s = app_.shared;
    ui::sharedFlagBox("LOD culling", s.lodCulling);
    if (s.lodCulling.load()) {
        // The slider works on a copy because the value is shared and read with load(). ImGui lets
        // a number typed into a slider leave its range, hence the clamp before storing: 10 is
        // stored as 4.
        float detail = s.lodDetail.load();
        if (ui::propSliderFloat("LOD detail", &detail, 0.2f, 4.0f, "%.2fx", ImGuiSliderFlags_Logarithmic))
            s.lodDetail.exchange(std::clamp(detail, 0.2f, 4.0f));
    }
    ui::endCard();
}

void View3dPanel::drawPoints()
{
    CloudList& list = app_.cloudList;
    const int selected = list.selectedCloud;
    // True only for an index inside the list whose slot has an octree. The title and the height
    // rows index the list with it, so they depend on this test.
    const bool hasCloud = selected >= 0 && std::size_t(selected) < list.clouds.size() && list.clouds[std::size_t(selected)].octree;
    std::string title = "Points";
    if (hasCloud) title += " - " + list.clouds[std::size_t(selected)].name;
    if (!ui::beginCard(title.c_str(), accent(0.90f, 0.62f, 0.25f), true, "##ptsSec")) return;
    if (list.clouds.size() > 1) ImGui::TextUnformatted("These apply to the SELECTED cloud only.");
    ImGui::Checkbox("Point names##ptnames", &app_.viewTools.pointNamesShown);
    CloudDisplay& d = app_.view.cloudDisplay;
    ui::propSliderFloat("Point size##2d", &d.pointSize, 1, 8, "%.1f px");
    ImGui::BeginDisabled(app_.view.camera.orthographic);
    ImGui::Checkbox("Bigger when close", &d.biggerWhenClose);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Asks with true instead of the box's own value whether round points apply at this size.
    // Passing d.roundPoints would tie the box's availability to its own state.
    ImGui::BeginDisabled(!app_.view.roundPointsOn(true, d.pointSize));
    ImGui::Checkbox("Round points##2d", &d.roundPoints);
    ImGui::EndDisabled();
    if (d.biggerWhenClose)
        ui::propDragFloat("Base distance##2d", &d.referenceDistance, 0.05f, 0.5f, 40,
                          app_.shared.lengthText()("%.1f m").c_str());
    ui::propSliderFloat("Point opacity", &d.opacity, 0.05f, 1, "%.2f");
    // Near full opacity the mixing rows are hidden, but the chosen mode is kept and shows again
    // once opacity drops below 0.99.
    if (d.opacity < 0.99f) {
        ui::propCombo("Mixing mode", &d.mixingMode, kMixingItems);
        if (d.mixingMode == 1) ui::propSliderFloat("Glow amount", &d.glowAmount, 0, 1, "%.2f");
    }
    if (hasCloud) {
        drawNormalColourRows(selected);
        // Read from the cloud list each frame and not stored in the panel, so a change made in
        // another panel shows here as well.
        bool byHeight = list.cloudColouredByHeight(selected);
        if (ImGui::Checkbox("Colour by height", &byHeight)) {
            if (byHeight) {
                // The intensity ramp is cleared before height colouring is applied, so switching
                // height on does not leave both marked as active.
                d.intensityRamp = false;
                list.colourCloudByHeight(selected);
            } else {
                list.restoreCloudColours(selected);
                app_.shared.setStatus("Colour by height: off");
            }
        }
    }
    ImGui::Checkbox("Colour by intensity", &d.intensityRamp);
    if (d.intensityRamp) {
        // The built-in scales, the user's own, and "Custom..." which opens the colour scales window.
        std::string items;
        // ImGui expects entries separated by zero bytes with an empty one at the end. Each zero is
        // appended as a character because appending a C string stops at its zero; c_str() adds the
        // closing one.
        for (const char* name : {"Jet", "Turbo", "Viridis", "Grayscale", "Hot"}) {
            items += name;
            items += '\0';
        }
        int presets = 0;
        {
            // Preset names are copied while the mutex is held, so the combo is drawn without it.
            // The count locates the last entry.
            std::lock_guard<std::mutex> lock(app_.shared.rampMutex);
            for (const GradientPreset& g : app_.shared.gradientPresets) {
                items += g.name;
                items += '\0';
                ++presets;
            }
        }
        items += "Custom...";
        items += '\0';
        int choice = d.rampType;
        if (ui::propCombo("Intensity scale", &choice, items.c_str())) {
            // Entries run built-in scales, presets, then "Custom...", so kBuiltInScales has to
            // match the five names listed above. With two presets, entry 7 opens the window. In
            // that case rampType is left alone, and the combo shows the previous scale again on
            // the next frame.
            if (choice == kBuiltInScales + presets) app_.cloudFiles.openColourScales(0, d.rampType);
            else d.rampType = choice;
        }
    }
    ui::endCard();
}

void View3dPanel::drawLines()
{
    if (!ui::beginCard("Lines", accent(0.85f, 0.85f, 0.40f), true)) return;
    ViewLineSettings& l = app_.view.lines;
    ViewPostSettings& p = app_.view.post;
    ImGui::Checkbox("Show lines", &l.drawingShown);
    ImGui::Separator();
    ui::propDragFloat("Line thickness##2d", &l.lineWidth, 0.02f, 1, 8, "%.1f px");
    ImGui::Checkbox("Line depth colours", &l.depthColours);
    if (l.depthColours) ui::propCombo("Depth scale", &l.depthRampType, "Jet\0Turbo\0Viridis\0Grayscale\0Hot\0Custom\0");
    ImGui::Separator();
    ImGui::Checkbox("Line Eye-Dome Lighting", &p.lineEdl);
    // The rows below are only hidden while the effect is off; their values are kept.
    if (p.lineEdl) {
        ui::propDragFloat("Line EDL strength", &p.lineEdlStrength, 0.01f, 0, 3, "%.2f");
        ui::propDragFloat("Line EDL radius", &p.lineEdlRadius, 0.01f, 0.5f, 4, "%.2f px");
        ImGui::Checkbox("Shade surface contours & points", &p.shadeSurfaceContours);
    }
    ui::endCard();
}

void View3dPanel::drawDisplay()
{
    if (!ui::beginCard("Display & background", accent(0.45f, 0.55f, 0.85f), true)) return;
    // The stored value is the sample count; the list shows Off, 2x, 4x, 8x.
    int item = app_.view.antiAliasing < 2 ? 0 : app_.view.antiAliasing < 4 ? 1 : app_.view.antiAliasing < 8 ? 2 : 3;
    // The shift turns the position into a sample count: Off stores 1 and 8x stores 8. An
    // in-between value such as 6 shows as 4x and changes only when the user picks an entry. The
    // literal is split because a zero escape directly followed by 2 or 4 would be read as one
    // octal escape.
    if (ui::propCombo("MSAA##2d", &item, "Off\0" "2x\0" "4x\0" "8x\0")) app_.view.antiAliasing = 1 << item;
    ui::propColour("Background##2d", app_.view.background);
    ui::sharedFlagBox("Sphere skybox (gradient)", app_.shared.spec2dSkyOn);
    if (app_.shared.spec2dSkyOn.load()) drawSkyEditor();
    ImGui::Checkbox("Show VR avatar (headset + controllers)", &app_.view.showVrAvatar);
    ui::helpMarker("While a VR session runs, draw the headset, its view frustum and the controllers.");
    ui::endCard();
}

void View3dPanel::drawShading()
{
    if (!ui::beginCard("Shading (EDL / SSAO)", accent(0.65f, 0.45f, 0.85f), false)) return;
    ViewPostSettings& p = app_.view.post;
    VrShared& s = app_.shared;
    ImGui::Checkbox("Eye-Dome Lighting", &p.edl);
    if (p.edl) {
        ui::propDragFloat("EDL strength##2d", &p.edlStrength, 0.01f, 0, 3, "%.2f");
        ui::propDragFloat("EDL radius##2d", &p.edlRadius, 0.01f, 0.5f, 4, "%.2f px");
    }
    ImGui::Separator();
    ImGui::Checkbox("Ambient occlusion (SSAO)", &p.ssao);
    if (p.ssao) {
        ui::propDragFloat("SSAO strength##2d", &p.ssaoStrength, 0.01f, 0, 4, "%.2f");
        ui::propDragFloat("SSAO radius##2d", &p.ssaoRadius, 0.05f, 0.5f, 12, "%.2f px");
    }
    ImGui::Separator();
    ImGui::Checkbox("Normal shading (SSNE)", &p.ssne);
    ImGui::SameLine();
    ImGui::Checkbox("Depth-edge outline (Sobel)", &p.sobel);
    ImGui::Separator();
    // From here on the settings live in the shared state and are read with load(), so they go
    // through the shared helpers instead of plain pointers as above.
    ui::sharedFlagBox("Fill gaps (nearest-point colour)", s.gapFill);
    if (s.gapFill.load()) {
        ui::sharedDrag("Gap fill radius", s.gapFillRadius, 0.25f, 1, 64, "%.0f px");
        ui::sharedFlagBox("Interpolated fill", s.gapFillInterp);
        ImGui::SameLine();
        ui::sharedFlagBox("Shade fill locally", s.gapFillLocalShade);
        ui::sharedFlagBox("Pull-push fill (pyramid)", s.gapFillPullPush);
    }
    ui::sharedFlagBox("Curvature shading (relief)", s.curvEnabled);
    if (s.curvEnabled.load()) {
        ui::sharedDrag("Curvature strength", s.curvStrength, 0.01f, 0, 3, "%.2f");
        ui::sharedDrag("Curvature radius", s.curvRadius, 0.1f, 1, 16, "%.0f px");
    }
    ui::endCard();
}

void View3dPanel::drawFaces()
{
    if (!ui::beginCard("Faces", accent(0.35f, 0.75f, 0.70f), false)) return;
    ViewLineSettings& l = app_.view.lines;
    ImGui::Checkbox("Show faces", &l.facesShown);
    // Faces and surfaces both count here: the two options are greyed out only when neither is
    // shown, so with faces off and surfaces on they stay usable.
    ImGui::BeginDisabled(!l.facesShown && !l.surfacesShown);
    ImGui::Checkbox("Faces hide lines behind them", &l.facesHideLines);
    ImGui::Checkbox("Depth-test faces against the cloud", &l.facesAfterPost);
    ImGui::EndDisabled();
    ui::endCard();
}

void View3dPanel::drawSurfaces()
{
    if (!ui::beginCard("Surfaces", accent(0.55f, 0.70f, 0.45f), false)) return;
    ViewLineSettings& l = app_.view.lines;
    ImGui::Checkbox("Show surfaces", &l.surfacesShown);
    // Three vertices make one triangle, so 3000 vertices are reported as 1000. The row is left out
    // at zero.
    const std::uint32_t triangles = app_.view.geometry().surfaceTriangleVertices / 3;
    if (triangles) ImGui::Text("Mesh drawn: %u triangles", triangles);
    ui::propDragFloat("Point size", &l.surfaceVertexPointSize, 0.05f, 1, 20, "%.1f px");
    ImGui::TextUnformatted("Opacity is shared with Faces (above).");
    ui::endCard();
}

// Returns the published shift, or zero for both axes when none is set. One non-finite value clears
// both, so a picture is not placed with a shift on one axis only.
void View3dPanel::globalShiftXY(double& x, double& y) const
{
    x = y = 0;
    if (!app_.shared.publishedShiftSet.load()) return;
    x = app_.shared.publishedShift[0].load();
    y = app_.shared.publishedShift[1].load();
    if (!std::isfinite(x) || !std::isfinite(y)) x = y = 0;  // a damaged shift is no shift
}

// Finds the ground rectangle around the selected surfaces. Indices outside the list and vertices
// with a non-finite x or y are skipped. When nothing is left it returns false and does not touch
// extent. It takes no lock itself, so a caller passing shared surfaces has to hold their mutex.
bool selectedSurfacesExtent(const std::vector<Surface3d>& surfaces, const std::vector<int>& selected, OrthoExtent& extent)
{
    double west = 0, south = 0, east = 0, north = 0;
    bool found = false;
    for (int index : selected) {
        if (index < 0 || std::size_t(index) >= surfaces.size()) continue;
        for (const glm::dvec3& v : surfaces[std::size_t(index)].vertices) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y)) continue;
            // The first usable vertex sets all four sides; otherwise the initial zeros would
            // stretch the rectangle to the origin. The comma makes both assignments part of the
            // if.
            if (!found) west = east = v.x, south = north = v.y;
            west = std::min(west, v.x), east = std::max(east, v.x);
            south = std::min(south, v.y), north = std::max(north, v.y);
            found = true;
        }
    }
    if (!found) return false;
    // The margin is 3 percent of the east-west width but at least 1, and it is used on all four
    // sides. A width of 200 gives 6 and a width of 10 gives 1. A single vertex thus still yields a
    // 2 by 2 rectangle that passes the caller's size test.
    const double margin = std::max(0.03 * (east - west), 1.0);
    extent = {west - margin, south - margin, east + margin, north + margin};
    return true;
}

// Fills the extent from the chosen source and returns true only if it has width and height. In
// manual mode it can also write the panel's own fields, so it is more than a query.
bool View3dPanel::orthoExtent(OrthoExtent& extent)
{
    const std::shared_ptr<LoadedOctree>& cloud = app_.cloudList.current;
    auto fromCloud = [&](OrthoExtent& e) {
        if (!cloud) return false;
        // The bounds are relative to the cloud's origin, so the two are added to get the position:
        // an origin of 500000 and a lower bound of 12.5 give a west side of 500012.5.
        e = {cloud->cloudMin[0] + cloud->boundsMin[0], cloud->cloudMin[1] + cloud->boundsMin[1],
             cloud->cloudMin[0] + cloud->boundsMax[0], cloud->cloudMin[1] + cloud->boundsMax[1]};
        return true;
    };
    if (extentSource == FromCloud) {
        if (!fromCloud(extent)) return false;
    } else if (extentSource == Manual) {
        // Fields without a valid width, as when both are equal, are filled from the cloud. All
        // four are replaced together, north and south included. Without a cloud they stay as they
        // are and the final test refuses them.
        if (!(manualWest < manualEast)) {
            OrthoExtent e;
            if (fromCloud(e)) manualWest = e.west, manualEast = e.east, manualSouth = e.south, manualNorth = e.north;
        }
        extent = {manualWest, manualSouth, manualEast, manualNorth};
    } else {
        // The lock is held through the whole search because the surfaces are read in place and not
        // copied.
        std::lock_guard lock(app_.shared.surfacesMutex);
        if (!selectedSurfacesExtent(app_.shared.surfaces, app_.view.surfaceSelection, extent))
            return false;
    }
    // Comparisons with NaN are false, so an extent holding one is refused along with empty and
    // reversed ones.
    return extent.west < extent.east && extent.south < extent.north;
}

OrthoTileStep View3dPanel::tileSteps(const OrthoExtent& extent, double mpp, int width, int height)
{
    // Extent, resolution and size are captured by value, but the cloud is looked up at each call.
    // That is why the pump functions compare the current cloud with the one the export began with.
    return [this, extent, mpp, width, height](int column, int row, std::uint8_t* target, int targetWidth, int targetTop,
                                               std::string& error, bool& done) {
        return app_.view.renderOrthoTileStep(app_.shared, app_.cloudList.current, mpp, extent.west, extent.north, width, height,
                                             column, row, target, targetWidth, targetTop, error, done);
    };
}

std::string View3dPanel::legendText(double mpp) const
{
    // The project name typed into the project info comes first; the flow's own project name stands
    // in when that field is empty.
    const std::string field = app_.project.projectInfo.project;
    return orthoLegendText(field.empty() ? app_.project.projectName : field, todayText(), mpp, app_.shared.lengthText());
}

// Gathers what burnVectors() needs to draw contours. The result holds pointers into the view and
// into burnSlabs_ and burnHidden_, so it is valid only while the panel lives, and a later call
// changes the data behind an earlier result.
BurnContours View3dPanel::contourSource()
{
    SpectatorView& view = app_.view;
    // Brings the contour lines up to date before their address is handed out.
    refreshContours(view.surfaceContours, app_.shared);
    burnSlabs_ = view.clipPlanes(app_.shared, app_.cloudList.current.get());
    {
        std::lock_guard lock(app_.shared.stateMutex);
        // The hidden ids are copied under the lock, so the burning itself can run without holding
        // stateMutex.
        burnHidden_ = app_.shared.hiddenIds;
    }
    BurnContours c;
    c.lines = &view.surfaceContours.lines;
    c.slabs = &burnSlabs_;
    c.cloudOrigin = app_.cloudList.current ? app_.cloudList.current->cloudMin : nullptr;
    c.visibility = ObjectVisibility{0, &burnHidden_};
    return c;
}

// Draws vectors first and the corner chips over them. It suits whole images only, since the chips
// are laid out from the raster's size and drawn with a band top of 0. The BigTIFF export burns
// band by band and lays its chips out once for the full image.
void View3dPanel::burnOrthoAnnotations(RgbaRaster& raster, const PixelProjection& project, double mpp)
{
    burnVectors(app_.shared, raster, project, burn, contourSource());
    const OrthoChips chips = orthoCornerChips(raster.width, raster.height, burn.labelSize, mpp,
                                              burn.title ? legendText(mpp) : std::string(), burn.scaleBar, burn.northArrow,
                                              app_.shared.lengthText());
    drawOrthoChips(raster, chips, 0);
}

void View3dPanel::capturePng(const std::string& path)
{
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    std::string error;
    const bool ok = captureShownView(app_, captureScale, pixels, width, height, error);
    app_.viewWindows.lastViewFrameKey[0] = 0;  // the next turn draws the panel's own size again
    // The frame key is reset before this test, so a failed capture also makes the view draw again.
    if (!ok) {
        result = "Capture: " + error;
        return;
    }
    // The drafting view's projection is of the view's own size; the capture is captureScale times larger.
    const float scale = float(captureScale), wide = float(width);
    // Scales the view's pixel position to the capture: (300, 200) at x2 becomes (600, 400). With a
    // capture 1920 wide, x is accepted between -2000 and 3920.
    const PixelProjection project = [this, scale, wide](const glm::dvec3& world, float& x, float& y) {
        ImVec2 at;
        if (!worldToImVec2(app_.commands.cadView, world, at)) return false;
        x = at.x * scale;
        y = at.y * scale;
        return x > -2000.0f && x < wide + 2000.0f;  // far off-screen parts are dropped, not drawn huge
    };
    // The raster points at the pixel vector and owns nothing. What is burnt in lands in the same
    // buffer that is written to the file below.
    RgbaRaster raster{pixels.data(), width, height};
    burnOrthoAnnotations(raster, project, 0.0);
    if (!writePngFile(path, width, height, pixels.data(), error)) {
        result = "PNG: " + error;
        return;
    }
    result = sizeText(width, height, path, "");
}

// Only checks and starts the export; the tiles are rendered by later calls of pumpOrthoPng().
void View3dPanel::exportOrthoPng(const std::string& path)
{
    OrthoExtent extent;
    int width = 0, height = 0;
    std::string error;
    const double mpp = double(metresPerPixel);
    // The order matters: the size needs the extent, and the limit check needs the size.
    // orthoExtent() gives no message, so an error still empty below means that the extent was the
    // problem.
    const bool sized = orthoExtent(extent) && orthoImageSize(extent, mpp, width, height, error) &&
                       orthoPngSizeAllowed(width, height, error);
    if (!sized) {
        // A size refusal names the resolution field as the field names itself.
        error = app_.shared.lengthText()(error);
        result = "Orthophoto: " + (error.empty() ? std::string("empty ortho extent") : error);
        return;
    }
    double sx = 0, sy = 0;
    globalShiftXY(sx, sy);
    std::optional<WorldFilePlace> place;
    if (worldFile) {
        const ResultSystem shown = app_.cloudList.systemOfShownClouds();
        // The world file gets survey coordinates, reached by subtracting the published shift. A
        // west side of 120 with a shift of -500000 is written as 500120.
        place = WorldFilePlace{mpp, extent.west - sx, extent.north - sy, prjTextOf(shown.system), shown.noSystemNote()};
    }
    if (!png_.start(width, height, path, place, error)) {
        result = "Orthophoto: " + error;
        return;
    }
    // These are the values the image was sized with. The pump reads them instead of the panel's
    // fields, which the user may edit while the export runs.
    pngExtent_ = extent;
    pngMetresPerPixel_ = mpp;
    // Kept only to tell whether the cloud is still the same one. It does not keep the cloud alive
    // and must not be dereferenced.
    pngCloud_ = app_.cloudList.current.get();
    result.clear();
}

// Advances the PNG export by one pump and does nothing while none is running. The view's frame key
// is reset after each pump because the view was used for tiles.
void View3dPanel::pumpOrthoPng()
{
    if (!png_.running()) return;
    // False when the cloud was replaced and also when there is none any more; the export is told
    // through this flag.
    const bool sameCloud = app_.cloudList.current && app_.cloudList.current.get() == pngCloud_;
    const OrthoExtent extent = pngExtent_;
    const double mpp = pngMetresPerPixel_;
    png_.pump(
        tileSteps(extent, mpp, png_.width(), png_.height()),
        [&](RgbaRaster& image) { burnOrthoAnnotations(image, orthoProjection(extent, mpp, 0), mpp); }, sameCloud);
    app_.viewWindows.lastViewFrameKey[0] = 0;
    // The pump may have ended the export, so its state is asked again. Only then are the tile
    // steps dropped and the final message taken over.
    if (png_.running()) return;
    app_.view.abandonOrthoTileSteps();
    result = png_.message();
}

void View3dPanel::startBigTiff(const std::string& path)
{
    OrthoExtent extent;
    std::string error;
    // Tested before anything is stored, so a second request leaves the running export's extent,
    // chips and cloud untouched.
    if (tiff_.running()) {
        result = "BigTIFF: an export is already running";
        return;
    }
    if (!orthoExtent(extent)) {
        result = "BigTIFF: empty ortho extent";
        return;
    }
    OrthoTiffOptions options;
    options.path = path;
    options.worldFile = worldFile;
    globalShiftXY(options.shiftX, options.shiftY);
    const ResultSystem shown = app_.cloudList.systemOfShownClouds();
    options.wkt = prjTextOf(shown.system);
    options.systemNote = shown.noSystemNote();
    // The free memory query is a callable that may be unset. Calling an empty one would fail, so
    // the option then keeps its default.
    if (app_.loader.freeRamBytes) options.freeRamBytes = app_.loader.freeRamBytes();
    if (!tiff_.start(extent, double(metresPerPixel), options, error)) {
        // A size refusal names the resolution field as the field names itself; other refusals may quote a path.
        if (error.find("-- raise the m/px") != std::string::npos) error = app_.shared.lengthText()(error);
        result = "BigTIFF: " + error;
        return;
    }
    tiffExtent_ = extent;
    tiffMetresPerPixel_ = double(metresPerPixel);
    // Laid out once for the size of the full image. Each band later draws its part of the same
    // chips, so they line up across band borders.
    tiffChips_ = orthoCornerChips(tiff_.width(), tiff_.height(), burn.labelSize, double(metresPerPixel),
                                  burn.title ? legendText(double(metresPerPixel)) : std::string(), burn.scaleBar,
                                  burn.northArrow, app_.shared.lengthText());
    tiffCloud_ = app_.cloudList.current.get();
    result.clear();
}

// Takes the noted request and then moves both exports on, so one started here gets its first step
// in the same call.
void View3dPanel::runOutputWork()
{
    const Output asked = pending_;
    // Cleared before the work starts, so a request runs once even if it is refused or fails.
    pending_ = Output::None;
    if (asked == Output::Capture) capturePng(pendingPath_);
    if (asked == Output::OrthoPng) exportOrthoPng(pendingPath_);
    if (asked == Output::BigTiff) startBigTiff(pendingPath_);
    pumpOrthophoto();
    pumpOrthoPng();
}

// The BigTIFF counterpart of pumpOrthoPng(): the same cloud check, key reset and closing steps,
// but the annotations are burnt into one band at a time.
void View3dPanel::pumpOrthophoto()
{
    if (!tiff_.running()) return;
    const bool sameCloud = app_.cloudList.current && app_.cloudList.current.get() == tiffCloud_;
    const double mpp = tiffMetresPerPixel_;
    tiff_.pump(
        tileSteps(tiffExtent_, mpp, tiff_.width(), tiff_.height()),
        [this, mpp](RgbaRaster& band, int bandTop) {
            // The band's top row is taken off in the projection, so a line crossing two bands
            // continues without a jump. contourSource() is called again for each band and so picks
            // up the contours and hidden objects of that moment.
            burnVectors(app_.shared, band, orthoProjection(tiffExtent_, mpp, bandTop), burn, contourSource());
            drawOrthoChips(band, tiffChips_, bandTop);
        },
        sameCloud);
    app_.viewWindows.lastViewFrameKey[0] = 0;
    if (tiff_.running()) return;
    app_.view.abandonOrthoTileSteps();
    result = tiff_.message();
}

// Cancels whatever runs and drops the tile steps in either case. No message is copied to result,
// unlike in the other ways an export ends.
void View3dPanel::shutdown()
{
    if (tiff_.running()) tiff_.cancel("Orthophoto export cancelled: app closing");
    if (png_.running()) png_.cancel("Orthophoto export cancelled: app closing");
    app_.view.abandonOrthoTileSteps();
}

// Ends the PNG export early with the same closing steps as a finished one, and shows the given
// reason through the export's message.
void View3dPanel::cancelOrthoPng(const std::string& reason)
{
    png_.cancel(reason);
    app_.view.abandonOrthoTileSteps();
    app_.viewWindows.lastViewFrameKey[0] = 0;
    result = png_.message();
}

void View3dPanel::drawRenders()
{
    if (!ui::beginCard("Renders & orthophotos", accent(0.95f, 0.45f, 0.45f), false)) return;
    const bool cloud = app_.cloudList.current != nullptr;
    ImGui::TextUnformatted("Burn into the image:");
    ImGui::Checkbox("Dimensions##cap", &burn.dimensions);
    ImGui::SameLine();
    ImGui::Checkbox("Contours##cap", &burn.contours);
    ImGui::SameLine();
    ui::helpMarker("Contours are an overlay: a capture has none unless they are burnt in. Each surface's own colours "
                   "and widths, layer visibility and the section slab apply; widths scale with the label size.");
    ImGui::Checkbox("Contour labels##cap", &burn.contourLabels);
    ImGui::SameLine();
    ImGui::Checkbox("Title##cap", &burn.title);
    ui::propDragFloat("Label size", &burn.labelSize, 1.0f, 10.0f, 120.0f, "%.0f px");
    ImGui::Separator();
    ImGui::TextUnformatted("Current view");
    ImGui::RadioButton("x1##cap", &captureScale, 1);
    ImGui::SameLine();
    ImGui::RadioButton("x2##cap", &captureScale, 2);
    ImGui::SameLine();
    ImGui::RadioButton("x4##cap", &captureScale, 4);
    ImGui::BeginDisabled(!cloud);
    if (ImGui::Button("Capture view to PNG...", ImVec2(-ui::helpMarkerRoom(), 0)))
        app_.panelHost.pickFile(ui::savePngRequest("render.png"), [this](const std::string& path) {
            // An empty path means that no file was chosen, and an earlier request is then left as
            // it is. Otherwise the choice is only noted; the capture runs in runOutputWork() and
            // not inside the dialog's callback.
            if (path.empty()) return;
            pending_ = Output::Capture;
            pendingPath_ = path;
        });
    ImGui::EndDisabled();
    ui::helpMarker("The current camera rendered at 1, 2 or 4 times the panel's resolution, with point and line sizes "
                   "scaled and the ticked annotations burnt in with the CAD stroke font.");

    ImGui::Separator();
    ImGui::TextUnformatted("Orthophoto (top-down, north up)");
    ImGui::RadioButton("Point cloud##oext", &extentSource, FromCloud);
    ImGui::SameLine();
    ImGui::RadioButton("Selected surfaces##oext", &extentSource, FromSurfaces);
    ImGui::SameLine();
    ImGui::RadioButton("Manual##oext", &extentSource, Manual);
    OrthoExtent extent;
    // Worked out before the manual fields are drawn, so fields without a valid width already show
    // the values taken from the cloud.
    const bool usable = orthoExtent(extent);
    if (extentSource == Manual) {
        // Edited as doubles: at map coordinates a float keeps only about half a metre.
        ImGui::DragScalar("West E", ImGuiDataType_Double, &manualWest, 1.0f, nullptr, nullptr, "%.1f");
        ImGui::DragScalar("East E", ImGuiDataType_Double, &manualEast, 1.0f, nullptr, nullptr, "%.1f");
        ImGui::DragScalar("South N", ImGuiDataType_Double, &manualSouth, 1.0f, nullptr, nullptr, "%.1f");
        ImGui::DragScalar("North N", ImGuiDataType_Double, &manualNorth, 1.0f, nullptr, nullptr, "%.1f");
        // Bounds typed numbers as well as dragged ones, since the drag fields have no limits of
        // their own. An entry of 5e12 becomes 1e9.
        for (double* v : {&manualWest, &manualEast, &manualSouth, &manualNorth}) *v = std::clamp(*v, -1e9, 1e9);
    }
    ui::propDragFloat("Resolution", &metresPerPixel, 0.001f, 0.005f, 10, app_.shared.lengthText()("%.3f m/px").c_str());
    ImGui::Checkbox("World file (.pgw)##ortho", &worldFile);
    ImGui::SameLine();
    ImGui::Checkbox("Scale bar##ortho", &burn.scaleBar);
    ImGui::SameLine();
    ImGui::Checkbox("North arrow##ortho", &burn.northArrow);
    int width = 0, height = 0;
    std::string sizeError;
    // The size is computed only for a usable extent. The size text and the export buttons both
    // depend on sized, so a refused size shows no numbers and greys out the buttons.
    const bool sized = usable && orthoImageSize(extent, double(metresPerPixel), width, height, sizeError);
    if (sized)
        ImGui::Text(app_.shared.lengthText()("%.1f x %.1f m -> %d x %d px").c_str(), extent.east - extent.west,
                    extent.north - extent.south, width, height);
    // Both buttons share this condition, so while an export runs neither format can be started
    // from here.
    const bool canExport = cloud && sized && !exportRunning();
    ImGui::BeginDisabled(!canExport);
    if (ImGui::Button("Export orthophoto PNG..."))
        app_.panelHost.pickFile(ui::savePngRequest("orthophoto.png"), [this](const std::string& path) {
            if (path.empty()) return;
            pending_ = Output::OrthoPng;
            pendingPath_ = path;
        });
    ImGui::SameLine();
    if (ImGui::Button("Export BigTIFF (any size)..."))
        app_.panelHost.pickFile(ui::saveBigTiffRequest("orthophoto.tif"), [this](const std::string& path) {
            if (path.empty()) return;
            pending_ = Output::BigTiff;
            pendingPath_ = path;
        });
    ImGui::EndDisabled();
    if (tiff_.running()) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.0f%%", double(tiff_.progress() * 100));
        ImGui::ProgressBar(tiff_.progress(), ImVec2(-1, 0), percent);
        ImGui::TextUnformatted(tiff_.status().c_str());
        if (ImGui::Button("Cancel BigTIFF export")) {
            // The order is cancel, drop the tile steps, then read the message, so that result
            // shows the text of the cancellation.
            tiff_.cancel("Orthophoto export cancelled");
            app_.view.abandonOrthoTileSteps();
            result = tiff_.message();
        }
    }
    if (png_.running()) {
        // The share of a tile still being drawn is added to the progress, so the bar moves within
        // a tile too; between tiles the share is 0.
        const float done = png_.progress(app_.view.orthoTileInSteps() ? app_.view.pictureShare() : 0.0);
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.0f%%", double(done * 100));
        ImGui::ProgressBar(done, ImVec2(-1, 0), percent);
        reportedText(png_.status());
        if (ImGui::Button("Cancel PNG export")) cancelOrthoPng("Orthophoto export cancelled");
    }
    // Stays visible until another output replaces it or an export starts and clears it.
    if (!result.empty()) reportedText(result, nullptr, true);
    ui::endCard();
}

}  // namespace zelt
