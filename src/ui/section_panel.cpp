/*
 * Draws the section slab controls and turns widget edits and step commands into new slab settings
 * in the shared state. A slab is stored as a centre and a thickness but shown as a start and an
 * end: slabRangeRow converts for display and applySlabRange converts back. The axis slab lives in
 * atomics, while per-plane slabs live in the saved work planes, which are touched only under
 * workPlanesMutex. armActivePlane gives the active plane a slab from the shared offset and
 * thickness, and stepSectionSlab moves the slab that the current mode selects and returns the text
 * for the status line.
 */
#include "ui/section_panel.h"

#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace zelt::ui {
namespace {

// Floor for a slab's thickness and for the gap between its two ends, so dragging cannot collapse a
// slab or turn it inside out.
constexpr float kMinThickness = 0.02f;
// Without this floor a stored step of 0 would make the step commands do nothing.
constexpr float kMinStep = 0.001f;
// Bounds a slab centre's distance from its plane, in either direction along the normal. Stepping
// the axis slab is bounded by the cloud's extent instead.
constexpr float kPlaneSlabLimit = 50.0f;
constexpr const char* kAxisLetters = "XYZ";
const ImVec4 kOrange(0.95f, 0.50f, 0.15f, 1.0f);

// The result indexes kAxisLetters and the three-element base and extent arrays, so an out-of-range
// stored axis is pulled into 0..2 first.
int clampedAxis(const VrShared& shared) { return std::clamp(int(shared.sectionAxis.load()), 0, 2); }

// The plane whose slab moves: the active one when its slab is on, else the first saved plane casting one.
int movingPlane(const VrShared& shared)
{
    // The caller must hold workPlanesMutex, since activePlane and the list are both read here. The
    // index is checked at both ends, so -1 or an index past the list falls through to the search.
    const int active = shared.activePlane;
    if (active >= 0 && std::size_t(active) < shared.workPlanes.size() && shared.workPlanes[std::size_t(active)].slabOn)
        return active;
    // The lowest index wins: with slabs on planes 2 and 4 and none on the active plane 3, plane 2
    // moves. A result of -1 tells the caller that no plane casts a slab.
    for (std::size_t i = 0; i < shared.workPlanes.size(); ++i)
        if (shared.workPlanes[i].slabOn) return int(i);
    return -1;
}

// Property gives each end its own labelled row. TableCell fills the next two columns of a table
// that the caller has already begun, and the labels then go straight to the drag fields.
enum class RowMode { Property, TableCell };

// The two ends of a slab as draggable values; true when the user changed the slab.
bool slabRangeRow(const char* startLabel, const char* endLabel, float& centre, float& thickness, double offset,
                  double scale, RowMode mode, const char* description, const LengthText& lengths)
{
    const std::string valueFormat = lengths("%.3f m");
    // Doubles matter here: near 500000 a float can only step by about 0.03, coarser than the three
    // decimals shown. A scale of -1 swaps the ends, so they are sorted: centre 0.5, thickness 1,
    // offset 123 and scale -1 give a = 122 and b = 123.
    const double a = (double(centre) + thickness * 0.5) * scale + offset;
    const double b = (double(centre) - thickness * 0.5) * scale + offset;
    double start = std::min(a, b), end = std::max(a, b);
    bool startChanged = false, endChanged = false;
    if (mode == RowMode::Property) {
        propLabel(startLabel);
        ImGui::SetNextItemWidth(-1);
        // The drag edits a local copy and has no limits of its own; applySlabRange enforces the
        // minimum gap afterwards.
        startChanged = ImGui::DragScalar(("##s_" + std::string(startLabel)).c_str(), ImGuiDataType_Double, &start, 0.01f,
                                         nullptr, nullptr, valueFormat.c_str());
        itemTooltip("Where the slab starts: %s. Drag, or Ctrl+click to type.", description);
        propLabel(endLabel);
        ImGui::SetNextItemWidth(-1);
        endChanged = ImGui::DragScalar(("##e_" + std::string(endLabel)).c_str(), ImGuiDataType_Double, &end, 0.01f,
                                       nullptr, nullptr, valueFormat.c_str());
        itemTooltip("Where the slab ends: %s. Drag, or Ctrl+click to type.", description);
    } else {
        ImGui::TableNextColumn();
        ImGui::SetNextItemWidth(-1);
        startChanged = ImGui::DragScalar(startLabel, ImGuiDataType_Double, &start, 0.01f, nullptr, nullptr, valueFormat.c_str());
        itemTooltip("Where the slab starts: %s.", description);
        ImGui::TableNextColumn();
        ImGui::SetNextItemWidth(-1);
        endChanged = ImGui::DragScalar(endLabel, ImGuiDataType_Double, &end, 0.01f, nullptr, nullptr, valueFormat.c_str());
        itemTooltip("Where the slab ends: %s.", description);
    }
    // Both fields are drawn before either edit is applied, so the two ends are judged together as
    // the user left them in this frame.
    return applySlabRange(centre, thickness, offset, scale, start, end, startChanged, endChanged);
}

}  // namespace

// The normal is taken from elements 8 to 10 of the frame and normalised here, so its length does
// not affect the answer.
int levelPlaneSign(const WorkPlane& plane)
{
    const double x = plane.frame[8], y = plane.frame[9], z = plane.frame[10];
    const double length = std::sqrt(x * x + y * y + z * z);
    // A normal too short to normalise counts as not level, which also avoids a division by zero.
    const double unitZ = length < 1e-9 ? 0.0 : z / length;
    // The threshold allows a tilt of about 0.8 degrees. The comparison is negated so that a NaN
    // also returns 0.
    if (!(std::abs(unitZ) > 0.9999)) return 0;
    return unitZ > 0 ? 1 : -1;
}

bool applySlabRange(float& centre, float& thickness, double offset, double scale, double start, double end,
                    bool startChanged, bool endChanged)
{
    if (!startChanged && !endChanged) return false;
    // A typed value that is not a number leaves the slab as it was.
    if (!std::isfinite(start) || !std::isfinite(end) || !(scale != 0.0)) return false;
    // The edited end gives way and the other stays put. With start 100 and end 102, dragging start
    // to 103 stores it as 101.98, which at offset 100 and scale 1 becomes centre 1.99 and
    // thickness 0.02. If both changed, start yields to end.
    if (startChanged) {
        start = std::min(start, end - kMinThickness);
        if (endChanged) end = std::max(end, start + kMinThickness);
    } else {
        end = std::max(end, start + kMinThickness);
    }
    // Inverse of the conversion in slabRangeRow. A negative scale makes u1 the smaller value,
    // hence the absolute value for the thickness: start 8, end 9, offset 10 and scale -1 give u0 =
    // 2 and u1 = 1, so centre 1.5 and thickness 1.
    const double u1 = (end - offset) / scale, u0 = (start - offset) / scale;
    centre = float((u1 + u0) * 0.5);
    thickness = float(std::abs(u1 - u0));
    return true;
}

// Tries the targets in order: in relative mode a plane's own slab, then the shared plane offset
// when no plane casts one; otherwise the axis slab. While the section is off nothing moves and the
// returned text says so.
std::string stepSectionSlab(VrShared& shared, const SectionCloud& cloud, int direction)
{
    if (!shared.sectionEnabled.load()) return "Section slab is off (Section panel > Section slab).";
    const LengthText lengths = shared.lengthText();
    const float s = float(direction) * std::max(shared.sectionStep.load(), kMinStep);
    const float thickness = std::max(shared.sectionThickness.load(), kMinThickness);
    if (shared.sectionRelPlane.load()) {
        // The lock covers choosing the plane as well as changing it, so the index stays valid, and
        // it lasts until the text with the plane's name has been built.
        std::lock_guard lock(shared.workPlanesMutex);
        const int index = movingPlane(shared);
        if (index >= 0) {
            WorkPlane& p = shared.workPlanes[std::size_t(index)];
            // Only the centre moves; the thickness is kept. At the limit the slab simply stops:
            // offset 49.9 with a step of 0.5 ends at 50.
            p.slabOffset = std::clamp(p.slabOffset + s, -kPlaneSlabLimit, kPlaneSlabLimit);
            const float lo = p.slabOffset - p.slabThick * 0.5f, hi = p.slabOffset + p.slabThick * 0.5f;
            const int z = levelPlaneSign(p);
            if (cloud.present && z != 0) {
                // The frame is cloud-relative: its elevation is the cloud origin's plus the frame's height.
                const double z0 = p.frame[14] + cloud.origin[2];
                // The sign turns a distance along the normal into a height. For a normal pointing
                // down, lo 0.8, hi 1.2 and z0 100 give 99.2 and 98.8, so the two are ordered again
                // for the text.
                const double a = lo * z + z0, b = hi * z + z0;
                return lengths.format("Section slab on %s: Z from %.3f to %.3f m", p.name.c_str(), std::min(a, b),
                                 std::max(a, b));
            }
            return lengths.format("Section slab on %s: from %+.3f to %+.3f m along its normal", p.name.c_str(), double(lo),
                             double(hi));
        }
        // No plane casts a slab, so the shared offset moves instead. armActivePlane copies that
        // offset to the plane it arms next.
        const float offset = std::clamp(shared.sectionPlaneOffset.load() + s, -kPlaneSlabLimit, kPlaneSlabLimit);
        shared.sectionPlaneOffset.store(offset);
        return lengths.format("Section slab: from %+.3f to %+.3f m along the work plane's normal",
                         double(offset - thickness * 0.5f), double(offset + thickness * 0.5f));
    }
    const int a = clampedAxis(shared);
    // The position is the slab's centre measured from the cloud's bottom, so half the slab may
    // reach past the cloud. With base 100, thickness 1 and position 0.2, a step of -0.5 stops at 0
    // and is reported as 99.5 to 100.5.
    const float position = std::clamp(shared.sectionPosM.load() + s, 0.0f, float(cloud.extent[a]));
    shared.sectionPosM.store(position);
    return lengths.format("Section slab: %c from %.3f to %.3f m", kAxisLetters[a],
                     double(position - thickness * 0.5f) + cloud.base[a], double(position + thickness * 0.5f) + cloud.base[a]);
}

// The shared state is held by reference and must outlive the panel; the host callbacks are moved
// in and owned.
SectionPanel::SectionPanel(VrShared& shared, SectionPanelHost host) : shared_(shared), host_(std::move(host)) {}

void SectionPanel::step(int direction)
{
    // Either callback in the host may be empty. Without a cloud callback the default SectionCloud
    // applies, so the axis slab can travel from 0 to 100.
    const SectionCloud cloud = host_.cloud ? host_.cloud() : SectionCloud{};
    shared_.setStatus(stepSectionSlab(shared_, cloud, direction));
}

// Takes workPlanesMutex itself, so the caller must have released it. It replaces the plane's
// earlier offset and thickness, which is why draw calls it only when the active plane's slab is
// off. Without a valid active plane it does nothing.
void SectionPanel::armActivePlane()
{
    std::lock_guard lock(shared_.workPlanesMutex);
    const int active = shared_.activePlane;
    if (active < 0 || std::size_t(active) >= shared_.workPlanes.size()) return;
    WorkPlane& p = shared_.workPlanes[std::size_t(active)];
    p.slabOn = 1;
    p.slabOffset = shared_.sectionPlaneOffset.load();
    p.slabThick = std::max(shared_.sectionThickness.load(), kMinThickness);
}

void SectionPanel::draw()
{
    if (!beginCard("Section slab", kOrange, true)) return;
    const LengthText lengths = shared_.lengthText();
    const SectionCloud cloud = host_.cloud ? host_.cloud() : SectionCloud{};

    ImGui::BeginDisabled(!cloud.present);
    // The button comes first in the condition so that it is drawn even when the host gave no
    // callback; a click then has no effect.
    if (accentButton("Instant section (draw a line)##instsec", kOrange, ImVec2(-1, 0)) && host_.startInstantSection)
        host_.startInstantSection();
    ImGui::EndDisabled();
    itemTooltip("The main window turns to a top orthographic view; click the two ends of the section line on the "
                "cloud. A vertical work plane is made through the line (listed in the Work plane panel), its slab "
                "is armed centred on the line and as thick as 'New slabs', and a new 3D view opens facing the "
                "section, orthographic, relative to the work plane; the slab clips only that new view. Esc cancels "
                "while the line is drawn.");

    bool on = shared_.sectionEnabled.load() != 0;
    if (ImGui::Checkbox("Section slab (hide points outside)", &on)) {
        shared_.sectionEnabled.store(on ? 1 : 0);
        // Runs only on the click that turns the section on. An active plane whose slab is already
        // on keeps its own offset and thickness.
        if (on && shared_.sectionRelPlane.load()) {
            bool activeOff = false;
            {
                // This scope ends before armActivePlane is called, because that method locks the
                // same mutex.
                std::lock_guard lock(shared_.workPlanesMutex);
                const int a = shared_.activePlane;
                activeOff = a >= 0 && std::size_t(a) < shared_.workPlanes.size() && !shared_.workPlanes[std::size_t(a)].slabOn;
            }
            if (activeOff) armActivePlane();
        }
    }
    ImGui::SameLine();
    helpMarker("Show only a slab of the cloud along an axis - great for isolating a floor or wall (elevation filter "
               "= Z axis). With 'Relative to work plane' on, enabling this also ticks the ACTIVE work plane's slab row "
               "below, so the slab you get is the one on the plane you are working on.");

    if (on) {
        bool clip = shared_.sectionGeom.load() != 0;
        if (ImGui::Checkbox("Also clip lines and faces", &clip)) shared_.sectionGeom.store(clip ? 1 : 0);
        ImGui::SameLine();
        helpMarker("Apply the slab to the drawn LINES and FACES too, not just the point cloud. They are CUT at the "
                   "section, not hidden whole: a line shows only the stretch inside the slab and a face only the "
                   "polygon inside it, so you get a true cross-section. The geometry itself is untouched -- "
                   "selection, snapping and editing still see the whole line or face.");

        bool relative = shared_.sectionRelPlane.load() != 0;
        if (ImGui::Checkbox("Relative to work plane", &relative)) {
            shared_.sectionRelPlane.store(relative ? 1 : 0);
            if (relative) {
                // Unlike the section checkbox above, this looks at all planes: if one already
                // casts a slab, switching to relative mode leaves the planes as they are.
                bool anyCasting = false;
                {
                    std::lock_guard lock(shared_.workPlanesMutex);
                    for (const WorkPlane& p : shared_.workPlanes) anyCasting = anyCasting || p.slabOn;
                }
                if (!anyCasting) armActivePlane();
            }
        }
        if (relative && !shared_.workPlaneOn.load()) {
            ImGui::SameLine();
            ImGui::TextColored(ImVec4(1.0f, 0.7f, 0.3f, 1.0f), "(no plane)");
        }
        ImGui::SameLine();
        helpMarker(lengths("Every saved work plane can cast its own slab, from Start to End in metres along its normal "
                           "from the plane (negative behind it); all of them show together and points inside any slab "
                           "stay visible. By default only the active plane's slab is on.").c_str());

        if (relative) drawPlaneMode(cloud);
        else drawAxisMode(cloud);

        ImGui::Separator();
        float moveStep = shared_.sectionStep.load();
        if (propDragFloat("Move step", &moveStep, 0.005f, 0.001f, 50.0f, lengths("%.3f m").c_str()))
            shared_.sectionStep.store(std::max(moveStep, kMinStep));
        ImGui::SameLine();
        helpMarker("How far one step moves the slab along its normal. Ctrl+Up and Ctrl+Down walk the section through "
                   "the building from anywhere, and holding them repeats. The step is saved with the project. What "
                   "moves is the slab that can be seen: the active work plane's when it has one on, otherwise the "
                   "first plane that does, or with 'Relative to work plane' off the axis slab.");
        // Two buttons share the row with one gap between them: 300 available and a spacing of 8
        // give 146 each.
        const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
        // step locks the work planes itself, which works here because drawPlaneMode has released
        // them by the time it returns.
        if (accentButton("Down (Ctrl+Down)##secdn", kOrange, ImVec2(half, 0))) step(-1);
        ImGui::SameLine();
        if (accentButton("Up (Ctrl+Up)##secup", kOrange, ImVec2(half, 0))) step(+1);
    }
    endCard();
}

void SectionPanel::drawPlaneMode(const SectionCloud& cloud)
{
    const LengthText lengths = shared_.lengthText();
    {
        // Held for the whole table, since the checkboxes and drag fields edit the planes in place.
        std::lock_guard lock(shared_.workPlanesMutex);
        if (shared_.workPlanes.empty()) {
            ImGui::TextDisabled("No saved work planes yet (lock one first).");
        } else if (ImGui::BeginTable("##slabTbl", 3, ImGuiTableFlags_SizingStretchProp)) {
            ImGui::TableSetupColumn("Plane", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("Start");
            ImGui::TableSetupColumn("End");
            ImGui::TableHeadersRow();
            for (std::size_t i = 0; i < shared_.workPlanes.size(); ++i) {
                WorkPlane& p = shared_.workPlanes[i];
                // The start and end fields have the same ids in each row, so the row index is what
                // keeps their widgets apart.
                ImGui::PushID(int(i));
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                bool slab = p.slabOn != 0;
                const std::string label = p.name + (int(i) == shared_.activePlane ? " (active)" : "");
                if (ImGui::Checkbox(label.c_str(), &slab)) p.slabOn = slab ? 1 : 0;
                // Elevations need both a level plane and a cloud origin to add. Otherwise z is 0
                // and the row shows plain distances along the normal, with offset 0 and scale 1.
                const int z = cloud.present ? levelPlaneSign(p) : 0;
                if (z != 0)
                    slabRangeRow("##start", "##end", p.slabOffset, p.slabThick, p.frame[14] + cloud.origin[2], double(z), RowMode::TableCell,
                                 "an elevation (Z, real coordinates)", lengths);
                else
                    slabRangeRow("##start", "##end", p.slabOffset, p.slabThick, 0.0, 1.0, RowMode::TableCell,
                                 lengths("metres along this plane's normal from the plane (it is not level)").c_str(),
                                 lengths);
                // Applied on each frame, edited or not, because the fields accept any finite
                // value. Ends typed as 60 and 62 along the normal give centre 61, which is pulled
                // back to 50 and next shown as 49 to 51.
                p.slabOffset = std::clamp(p.slabOffset, -kPlaneSlabLimit, kPlaneSlabLimit);
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    float thickness = shared_.sectionThickness.load();
    // Planes already armed keep their own thickness. Axis mode uses this same setting as its live
    // thickness, so a change here shows there too.
    if (propDragFloat("New slabs", &thickness, 0.01f, 0.02f, 20.0f, lengths("%.2f m thick").c_str()))
        shared_.sectionThickness.store(std::max(thickness, kMinThickness));
    ImGui::SameLine();
    helpMarker("How thick a new work plane's slab is when it is first armed, and the slab an Instant section makes "
               "(centred on its plane: Start = -half, End = +half).");
}

void SectionPanel::drawAxisMode(const SectionCloud& cloud)
{
    const LengthText lengths = shared_.lengthText();
    int axis = clampedAxis(shared_);
    // Each item ends in a NUL and the literal's own closing NUL ends the list. A new axis is used
    // at once by the rows below.
    if (propCombo("Section axis", &axis, "X\0Y\0Z\0")) shared_.sectionAxis.store(axis);
    const char* descriptions[] = {"an X coordinate (real coordinates)", "a Y coordinate (real coordinates)",
                                  "an elevation (Z, real coordinates)"};
    // Edited as local copies and stored only on a change. The cloud's base is the offset, so
    // position 2 and thickness 1 over base 100 read as 101.5 to 102.5.
    float centre = shared_.sectionPosM.load(), thickness = shared_.sectionThickness.load();
    if (slabRangeRow("Start", "End", centre, thickness, cloud.base[axis], 1.0, RowMode::Property, descriptions[axis],
                     lengths)) {
        shared_.sectionPosM.store(centre);
        shared_.sectionThickness.store(std::max(thickness, kMinThickness));
    }
    if (cloud.present)
        dimText(lengths("Slab %.2f m thick; the cloud runs from %.3f to %.3f m on %c").c_str(),
                double(shared_.sectionThickness.load()), cloud.base[axis], cloud.base[axis] + cloud.extent[axis],
                kAxisLetters[axis]);
    ImGui::SameLine();
    helpMarker("The slab shows the points between Start and End, in real coordinates along the axis (elevations on "
               "Z). Either end can be dragged, or typed after Ctrl+click; one never passes the other. Ctrl+Up and "
               "Ctrl+Down move both by the step. The slab sits relative to the selected cloud, keeping its place "
               "above that cloud's bottom when another cloud is selected, so the values shown change with it.");
}

}  // namespace zelt::ui
