// The View 3D panel's cards for the markers over the clouds, the work-plane grid, the sky gradient, the rows of
// the normal colouring and the camera's follow-headset switch.
#include "app/panels/docked/view3d_panel.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/geofeat/part.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zelt {
namespace {

// The checkbox edits a local copy, as ImGui cannot point at an atomic. The flag is written only on
// the frame of a click, so drawing the box never overwrites a value stored elsewhere in the
// meantime. Returns true on that frame only.
bool sharedFlag(const char* label, std::atomic<std::uint8_t>& flag)
{
    bool on = flag.load() != 0;
    if (!ImGui::Checkbox(label, &on)) return false;
    flag.exchange(on ? 1 : 0);
    return true;
}

// One helper for both kinds of row: with drag true the row is a drag field moving by speed,
// otherwise a slider, which has no use for speed, so callers pass 0 for it.
void sharedFloat(bool drag, const char* label, std::atomic<float>& value, float speed, float lo, float hi,
                 const char* format)
{
    float v = value.load();
    const bool changed = drag ? ui::propDragFloat(label, &v, speed, lo, hi, format)
                              : ui::propSliderFloat(label, &v, lo, hi, format);
    // Whatever the row hands back, an edit stores a value within lo..hi. A value already outside
    // the range stays as it is until the user edits it.
    if (changed) value.exchange(std::clamp(v, lo, hi));
}

}  // namespace

const std::vector<ColourStop>& defaultSkyStops()
{
    static const std::vector<ColourStop> stops = {
        {0.0f, 0.10f, 0.09f, 0.09f}, {0.5f, 0.52f, 0.60f, 0.70f}, {1.0f, 0.16f, 0.30f, 0.52f}};
    return stops;
}

// Walks the neighbouring pairs of a sorted copy; the last pair that starts below t decides the
// colour. With the default stops and t = 0.75 the first pair gives the horizon colour (f clamped
// to 1), then the second overrides it with f = 0.5: (0.34, 0.45, 0.61).
glm::vec3 skyGradientColour(const std::vector<ColourStop>& stops, float t)
{
    if (stops.empty()) return glm::vec3(0.0f);
    std::vector<ColourStop> sorted = stops;
    // The editor leaves the stops in list order, so they have to be sorted here. The stable sort
    // keeps stops at the same position in list order, which fixes which one ends the blend below
    // and which starts the one above.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ColourStop& a, const ColourStop& b) { return a.pos < b.pos; });
    // The lowest stop's colour is the answer when no pair applies: a single stop, or a t at or
    // below the first position.
    glm::vec3 c(sorted[0].r, sorted[0].g, sorted[0].b);
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        const ColourStop& a = sorted[i];
        const ColourStop& b = sorted[i + 1];
        // Pairs at the same position are skipped, which avoids a division by zero and leaves a
        // hard edge there. The negated tests also skip every pair when t is NaN.
        if (!(a.pos < b.pos) || !(t > a.pos)) continue;
        // The clamp gives a t past b the colour of b, so everything above the last stop keeps that
        // stop's colour.
        const float f = std::clamp((t - a.pos) / (b.pos - a.pos), 0.0f, 1.0f);
        c = glm::mix(glm::vec3(a.r, a.g, a.b), glm::vec3(b.r, b.g, b.b), f);
    }
    return c;
}

void View3dPanel::drawPointCloudMarkers()
{
    if (!ui::beginCard("Point Cloud", ImVec4(0.30f, 0.70f, 0.75f, 1.0f), true)) return;
    VrShared& s = app_.shared;
    ImGui::TextUnformatted("Markers drawn over the clouds.");
    sharedFlag("Show cloud connections", s.specShowLinks);
    // The flag is read again after the checkbox, so the two rows below grey out or come back in
    // the same frame as the click.
    ImGui::BeginDisabled(s.specShowLinks.load() == 0);
    sharedFloat(false, "Connection opacity##lnkA", s.specLinkAlpha, 0, 0.05f, 1.0f, "%.2f");
    sharedFloat(true, "Connection thickness##lnkW", s.specLinkWidth, 0.1f, 0.5f, 12.0f, "%.1f px");
    ImGui::EndDisabled();
    sharedFlag("Show cloud pivot points", s.specShowCloudPivots);
    // ImGui builds the identity from the part from ### on, so the visible words can change without
    // the checkbox becoming a different item.
    sharedFlag("Show bounding box of the selected cloud###Show bounding box", s.specShowCloudBox);
    ui::endCard();
}

void View3dPanel::drawWorkPlane()
{
    const LengthText lengths = app_.shared.lengthText();
    if (!ui::beginCard("Work plane", ImVec4(0.40f, 0.80f, 0.85f, 1.0f), false, "Work plane##v3d")) return;
    VrShared& s = app_.shared;
    sharedFloat(true, "Gizmo thickness", s.spec2dPlaneGizmoThick, 0.05f, 1.0f, 8.0f, "%.1f px");
    sharedFlag("Show work plane grid", s.showPlaneGrid2D);
    sharedFlag("Fade with distance", s.planeGridFade);
    // The text returned by lengths() lives until the end of the statement, so its c_str() stays
    // valid for the whole call.
    sharedFloat(true, "Grid spacing", s.planeGridSpacing, 0.01f, 0.02f, 20.0f, lengths("%.2f m").c_str());
    sharedFloat(true, "Line thickness", s.planeGridThick, 0.05f, 0.5f, 8.0f, "%.1f px");
    sharedFloat(true, "Total size", s.planeGridSize, 0.25f, 0.5f, 200.0f, lengths("%.1f m").c_str());
    ImGui::TextUnformatted("The headset's copy of the grid: 'View VR'.");
    ui::endCard();
}

void View3dPanel::drawSkyEditor()
{
    VrShared& s = app_.shared;
    // Held to the end of the function: the stops are read and edited in place through a reference,
    // and adding or erasing one can move the others in memory.
    std::lock_guard lock(s.rampMutex);
    std::vector<ColourStop>& stops = s.skyStops;
    // The preview: 96 cells from straight down to straight up.
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int j = 0; j < 96; ++j) {
        // Each cell takes the colour at its middle, so t runs from about 0.005 in the first cell
        // to about 0.995 in the last.
        const glm::vec3 c = skyGradientColour(stops, (float(j) + 0.5f) / 96.0f);
        const float x0 = at.x + width * float(j) / 96.0f, x1 = at.x + width * float(j + 1) / 96.0f;
        list->AddRectFilled(ImVec2(x0, at.y), ImVec2(x1, at.y + 18.0f),
                            ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, 1.0f)));
    }
    list->AddRect(at, ImVec2(at.x + width, at.y + 18.0f), IM_COL32(120, 130, 150, 200));
    // Drawing into the window's draw list does not move the layout cursor; this item reserves the
    // strip's 18 pixels and 2 more, so the text below does not land on it.
    ImGui::Dummy(ImVec2(width, 20.0f));
    ImGui::TextUnformatted("bottom (0)  ->  horizon (0.5)  ->  top (1)");
    // The row to delete is only noted in the loop and erased after it, as erasing at once would
    // shift the stops while the loop still indexes them.
    int remove = -1;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        // The rows share the same labels, so the pushed index is what tells their widgets apart.
        ImGui::PushID(900 + int(i));
        ColourStop& stop = stops[i];
        float rgb[3] = {stop.r, stop.g, stop.b};
        if (ImGui::ColorEdit3("##skyc", rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
            stop.r = rgb[0];
            stop.g = rgb[1];
            stop.b = rgb[2];
        }
        ImGui::SameLine();
        ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - 64.0f));
        // Dragging a stop past another does not reorder the list, so the row stays under the
        // mouse. The flag keeps typed positions within 0..1 as well.
        ImGui::SliderFloat("##skyp", &stop.pos, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
        ImGui::SameLine();
        // With two stops left the button is greyed, so deleting here never goes below two.
        ImGui::BeginDisabled(stops.size() < 3);
        if (ImGui::SmallButton("Del")) remove = int(i);
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    if (remove >= 0) stops.erase(stops.begin() + remove);
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    ImGui::BeginDisabled(stops.size() >= 5);
    // The white stop goes to the end of the list. Beside the default stop at 0.5 it sorts second,
    // so the lower half still blends to the old horizon colour and the upper half starts from
    // white.
    if (ImGui::Button("Add stop##sky", ImVec2(half, 0))) stops.push_back({0.5f, 1.0f, 1.0f, 1.0f});
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Reset sky##sky", ImVec2(half, 0))) stops = defaultSkyStops();
}

void View3dPanel::drawNormalColourRows(int selected)
{
    const LengthText lengths = app_.shared.lengthText();
    CloudList& list = app_.cloudList;
    // A copy of the list's own state: when switching on is refused below, the box shows unchecked
    // again in the next frame.
    bool byNormal = list.cloudColouredByNormal(selected);
    if (ImGui::Checkbox("Colour by normal (HSV)", &byNormal)) {
        if (!byNormal) {
            list.restoreCloudColours(selected);
            pointsMessage.clear();
            app_.shared.setStatus("Colour by normal: off");
        } else if (app_.view.colourByClass) {
            app_.shared.setStatus("Colour by normal: turn Colour by classification off first.");
        } else if (!list.colourCloudByNormal(selected)) {
            pointsMessage = "This cloud has no normals yet -- compute them below.";
            app_.shared.setStatus(pointsMessage);
        }
    }
    // Asked again after the checkbox, so the rows appear or vanish in the frame of the click.
    if (list.cloudColouredByNormal(selected)) {
        NormalColourSettings& n = list.normalColours;
        bool finished = false;
        ui::propDragFloat("Hue offset##nrmhue", &n.hueOffset, 1.0f, -180.0f, 180.0f, "%.0f deg");
        // This asks about the item drawn just before it, so it must directly follow its row. It
        // turns true once, when an edit ends, so the clouds are not recoloured on every frame of a
        // drag.
        finished |= ImGui::IsItemDeactivatedAfterEdit();
        ui::propSliderFloat("Colour strength##nrmsat", &n.strength, 0.0f, 2.0f, "%.2f");
        finished |= ImGui::IsItemDeactivatedAfterEdit();
        ui::propSliderFloat("Brightness##nrmval", &n.brightness, 0.1f, 1.0f, "%.2f");
        finished |= ImGui::IsItemDeactivatedAfterEdit();
        finished |= ImGui::Checkbox("Horizontal surfaces white##nrmflatw", &n.flatSurfacesWhite);
        // Every cloud coloured by its normals takes the new wheel once the edit is done.
        if (finished)
            for (std::size_t i = 0; i < list.clouds.size(); ++i)
                if (list.cloudColouredByNormal(int(i))) list.colourCloudByNormal(int(i));
    }
    if (!list.cloudHasNormals(selected)) {
        ImGui::TextUnformatted("This cloud carries no normals.");
        ImGui::BeginDisabled(app_.geoFeatures.running());
        if (ImGui::Button("Compute normals##nrmcalc")) app_.geoFeatures.computeNormals(selected);
        ImGui::EndDisabled();
        // Disabled items do not count as hovered by default; the flag keeps the explanation
        // readable while a computation runs.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("A plane through each point's neighbours within the Search radius gives its normal, facing "
                              "the scanner when the cloud knows where it stood, else upwards. A gridded E57 brings better normals of its own.");
        ui::propDragFloat("Search radius##nrmrad", &normalSearchRadius, 0.005f, 0.0f, 5.0f, lengths("%.3f m").c_str());
    }
    if (!pointsMessage.empty()) ImGui::TextUnformatted(pointsMessage.c_str());
}

void View3dPanel::drawFollowHeadset()
{
    // The orbit pivot can track the headset only while a VR session runs.
    CameraSettings& cam = app_.view.camera;
    const bool vr = app_.vr.vrRunning;
    // Cleared rather than just greyed, so following does not resume by itself when a later session
    // starts.
    if (!vr) cam.followHeadset = false;
    ImGui::BeginDisabled(!vr);
    ImGui::Checkbox("Follow headset", &cam.followHeadset);
    ImGui::EndDisabled();
    // The axis choices are only hidden here, not reset, and come back as they were.
    if (!cam.followHeadset) return;
    ImGui::TextUnformatted("Match headset:");
    ImGui::SameLine();
    ImGui::Checkbox("X##m", &cam.followPitch);
    ImGui::SameLine();
    ImGui::Checkbox("Y##m", &cam.followYaw);
    ImGui::SameLine();
    ImGui::Checkbox("Z##m", &cam.followRoll);
}

void View3dPanel::drawFlightAndTurntable()
{
    ViewShell& view = app_.view;
    bool firstPerson = view.camera.freeFly;
    // The box works on a copy and the switch goes through setFirstPerson instead of writing
    // freeFly directly.
    if (ImGui::Checkbox("First-person (WASD + mouse)", &firstPerson)) view.setFirstPerson(firstPerson);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("First person: WASD move, Q/E down and up, the mouse looks, Shift slows, the wheel sets the "
                          "flying speed by 15 %% a notch; Esc or a right click releases the mouse.\nOtherwise the "
                          "camera orbits its target.");
    ImGui::Checkbox("Invert look X", &view.invertLookX);
    ImGui::SameLine();
    ImGui::Checkbox("Invert look Y", &view.invertLookY);
    ImGui::Checkbox("Auto Orbit", &view.autoOrbit);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("The main 3D view turns about its target by itself. Drag-orbiting pauses it, a negative "
                          "speed turns the other way, first-person and follow-headset take priority, extra 3D views "
                          "never auto-orbit.");
    // The two escaped bytes are the degree sign in UTF-8.
    if (view.autoOrbit) ImGui::SliderFloat("Orbit speed", &view.orbitSpeed, -90.0f, 90.0f, "%.1f\xc2\xb0/s");
}

}  // namespace zelt
