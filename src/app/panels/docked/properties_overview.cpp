// The Properties panel with nothing of the drawing selected, in the studio skin: what the user works on instead
// -- the cloud points selected in the 3D view by class, the current cloud, and the project.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/panels/host.h"
#include "app/panels/studio/studio_shell.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "ui/property_fields.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace zelt {
namespace {

const ImVec4 kSelectedPointsAccent(0.16f, 0.62f, 0.78f, 1.0f);
const ImVec4 kCloudAccent(0.13f, 0.66f, 0.60f, 1.0f);
const ImVec4 kProjectAccent(0.30f, 0.52f, 0.90f, 1.0f);
const ImVec4 kSaveAccent(0.27f, 0.66f, 0.35f, 1.0f);

// The values are the positions of the entries in the card's "Colour by" combo, so this order and
// the string "RGB, Intensity, Height, Class" given to propCombo have to change together.
enum ColourBy { kRgb = 0, kIntensity = 1, kHeight = 2, kClass = 3 };

// What the open said of the source's records, without the file's name it starts with.
void coordinateNoteText(const std::string& note)
{
    // Cuts at the first colon followed by a space and skips both characters: "site.laz: bad
    // record" is shown as "bad record". A note without that pair is shown whole.
    const std::size_t named = note.find(": ");
    const std::string why = named == std::string::npos ? note : note.substr(named + 2);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("%s", why.c_str());
    ImGui::PopTextWrapPos();
    ui::reportLastText(why.c_str());
}

// The system the cloud states: its name, EPSG code, and the units of its axes; a file whose records could not
// be read says so and why, apart from a file that states none.
void coordinateSystemRows(const CoordinateSystem& system, const std::string& note)
{
    if (system.empty()) {
        ui::readOnlyItemRow("Coordinate system", note.empty() ? "no coordinate system" : "could not be read");
        // A system can count as empty and still carry a horizontal unit, so the unit is tested on
        // its own before the early return.
        if (!system.horizontalUnit.empty()) ui::readOnlyItemRow("Horizontal unit", system.horizontalUnit);
        if (!note.empty()) coordinateNoteText(note);
        return;
    }
    ui::readOnlyItemRow("Coordinate system", system.name);
    // A code of 0 means there is no code to show, and the row is left out rather than printed as
    // "EPSG 0".
    if (system.epsg != 0) ui::readOnlyItemRow("EPSG code", "EPSG " + std::to_string(system.epsg));
    ui::readOnlyItemRow("Horizontal unit", system.horizontalUnit);
    ui::readOnlyItemRow("Vertical unit", system.verticalUnit.empty() ? "not stated" : system.verticalUnit);
    // A note can come with a system that was read, so it is shown below the rows here too.
    if (!note.empty()) coordinateNoteText(note);
}

}  // namespace

// Each card decides for itself whether it has anything to show. The first two return without
// drawing when there is no usable selection or cloud, while the project card needs neither.
void DrawingPanels::drawPropertiesOverview()
{
    ImGui::TextDisabled("No drawing object selected.");
    drawSelectedPointsCard();
    drawCloudCard();
    drawProjectCard();
}

void DrawingPanels::drawSelectedPointsCard()
{
    // The count is copied and the mutex released before anything is drawn and before app.shared is
    // handed to refresh(), so the lock covers one read only.
    std::int32_t selected = 0;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        selected = app.shared.selectedPointCount;
    }
    // A current cloud without points is treated like no cloud, so past the next check the pointer
    // is set and the cloud has points.
    const LoadedOctree* cloud = app.cloudList.current && !app.cloudList.current->points.empty() ? app.cloudList.current.get() : nullptr;
    if (selected <= 0 || !cloud) return;
    if (!ui::beginCard("Selected points", kSelectedPointsAccent, true, "propSelPts")) return;
    // The counters are brought up to date before the loop below reads them; reading them first
    // would show the classes of an earlier selection.
    classHistogram.refresh(app.shared, cloud);
    ui::readOnlyRow("Points", ui::fmtThousands(std::uint64_t(selected)));
    // Goes through all 256 class counters and leaves out the empty ones. With 1500 points in class
    // 2 and 40 in class 6, two rows appear, labelled with the number and the class name.
    for (int cls = 0; cls < 256; ++cls) {
        const std::uint64_t n = classHistogram.counts[std::size_t(cls)];
        if (n == 0) continue;
        const std::string label = std::to_string(cls) + "  " + app.cloudList.className(cls);
        ui::readOnlyRow(label.c_str(), ui::fmtThousands(n));
    }
    app.studio.drawPointSelectionBar(true);
    ui::endCard();
}

// Derives the mode from three separate settings, as no single field stores it. The order of the
// tests is the precedence: class colouring wins over height, height over the intensity ramp, and
// kRgb is what remains. With class colouring and the ramp both on, the combo shows Class.
int DrawingPanels::cloudColourMode(int index)
{
    if (app.view.colourByClass) return kClass;
    if (app.cloudList.cloudColouredByHeight(index)) return kHeight;
    if (app.view.cloudDisplay.intensityRamp) return kIntensity;
    return kRgb;
}

// Undoes the colouring in force and then applies the new one, so two modes chosen here do not pile
// up. kRgb has no branch at the end because the undoing is all it needs. The index is used
// unchecked; drawCloudCard() has tested its range before calling.
void DrawingPanels::setCloudColourMode(int index, int mode)
{
    CloudList& list = app.cloudList;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    // Saved colours go back before any new mode is applied, so colouring by height starts from the
    // restored colours and not from an earlier colouring.
    if (slot.octree && !slot.octree->savedColours.empty()) list.restoreCloudColours(index);
    app.view.cloudDisplay.intensityRamp = false;
    if (app.view.colourByClass) list.setClassColouring(false);
    if (mode == kIntensity) app.view.cloudDisplay.intensityRamp = true;
    else if (mode == kHeight) list.colourCloudByHeight(index);
    else if (mode == kClass) list.setClassColouring(true);
}

void DrawingPanels::drawCloudCard()
{
    CloudList& list = app.cloudList;
    const int index = list.selectedCloud;
    // Past this line the index is valid for list.clouds, which the slot reference, the colour mode
    // calls and soloCloud() below rely on.
    if (!app.cloudList.current || app.cloudList.current->points.empty() || index < 0 || std::size_t(index) >= list.clouds.size()) return;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    const std::string title = "Cloud - " + slot.name + "##propCloud";
    if (!ui::beginCard(title.c_str(), kCloudAccent, true, "propCloud")) return;
    // A slot without an octree counts as 0 of 0 and shows a single 0. With 2 million points in
    // memory out of 10 million in the file, the row shows both numbers.
    const std::uint64_t inMemory = slot.octree ? slot.octree->points.size() : 0;
    const std::uint64_t inAll = slot.octree ? slot.octree->filePoints : 0;
    ui::readOnlyRow("Points", inMemory < inAll ? ui::fmtThousands(inMemory) + " of " + ui::fmtThousands(inAll)
                                               : ui::fmtThousands(inMemory));
    // The dashes stay when the layer index is negative or past the end of the list. The name is
    // copied under the lock, so the row can be drawn after its release.
    std::string layer = "--";
    {
        std::lock_guard lock(app.shared.layersMutex);
        if (slot.layer >= 0 && std::size_t(slot.layer) < app.shared.layers.size())
            layer = app.shared.layers[std::size_t(slot.layer)].name;
    }
    ui::readOnlyRow("Layer", layer);
    if (slot.octree) coordinateSystemRows(slot.octree->coordinateSystem, slot.octree->coordinateNote);
    else coordinateSystemRows({}, {});
    if (slot.position[0] != 0 || slot.position[1] != 0 || slot.position[2] != 0) {
        char moved[128];
        // lengthText() is applied to the format string and not to the values, which are printed as
        // stored. The temporary string lives until the snprintf call ends, so its c_str() stays
        // valid.
        std::snprintf(moved, sizeof moved, app.shared.lengthText()("%.3f   %.3f   %.3f m").c_str(), slot.position[0],
                      slot.position[1], slot.position[2]);
        ui::readOnlyRow("Moved by", moved);
    }
    // The density-based splat size sets the point size itself while it is on.
    ImGui::BeginDisabled(app.shared.splatDensity.load() != 0);
    ui::propSliderFloat("Point size##propps", &app.view.cloudDisplay.pointSize, 1.0f, 8.0f, "%.1f px");
    ImGui::EndDisabled();
    int mode = cloudColourMode(index);
    // The setter runs only when the user picks an entry. Calling it each frame would restore and
    // recolour the cloud each time.
    if (ui::propCombo("Colour by", &mode, "RGB\0Intensity\0Height\0Class\0")) setCloudColourMode(index, mode);
    if (ImGui::Button("Frame it")) app.view.camera.framed = false;
    ImGui::SameLine();
    if (app.viewTools.menu.soloActive) {
        if (ImGui::Button("Show the others")) app.viewTools.restoreCloudsView();
    } else if (ImGui::Button("Hide the others")) {
        app.viewTools.soloCloud(index);
    }
    ImGui::SameLine();
    if (ImGui::Button("Transform...")) {
        // The panel is made visible before it is focused. ImGui ignores SetWindowFocus for a
        // window name it does not know yet.
        app.panelHost.setPanelShown("Point cloud edit", true);
        app.panelHost.dock.focusPanel("Point cloud edit");
        ImGui::SetWindowFocus("Point cloud edit");
    }
    ui::itemTooltip("Point cloud edit > Transform: move, turn and scale the cloud");
    ui::endCard();
}

void DrawingPanels::drawProjectCard()
{
    if (!ui::beginCard("Project", kProjectAccent, true, "propProject")) return;
    ProjectFlow& project = app.project;
    ui::readOnlyRow("Project", project.projectName.empty() ? "(not saved yet)" : project.projectName);
    // IsItemHovered() asks about the last item submitted, so this has to follow the project row
    // directly.
    if (!project.projectPath.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", project.projectPath.c_str());
    ui::readOnlyRow("Clouds", std::to_string(app.cloudList.clouds.size()));
    VrShared& s = app.shared;
    // Each list is counted under its own mutex in its own scope, so this function holds no two of
    // these locks together and cannot cause a lock order problem. The numbers may therefore come
    // from slightly different moments.
    std::size_t entities = 0, points = 0, faces = 0, surfaces = 0, layers = 0, dimensions = 0;
    {
        std::lock_guard lock(s.stateMutex);
        entities = s.drawing.entities.size();
        points = s.drawing.points.size();
    }
    {
        std::lock_guard lock(s.facesMutex);
        faces = s.faces.size();
    }
    {
        std::lock_guard lock(s.surfacesMutex);
        surfaces = s.surfaces.size();
    }
    {
        std::lock_guard lock(s.layersMutex);
        layers = s.layers.size();
    }
    {
        std::lock_guard lock(s.dimensionsMutex);
        dimensions = s.dimensions.size();
    }
    char buf[128];
    std::snprintf(buf, sizeof buf, "%zu objects, %zu Points", entities, points);
    ui::readOnlyRow("Drawing", buf);
    if (faces || surfaces || dimensions) {
        std::snprintf(buf, sizeof buf, "%zu / %zu / %zu", faces, surfaces, dimensions);
        ui::readOnlyRow("Faces / surfaces / dims", buf);
    }
    ui::readOnlyRow("Layers", std::to_string(layers));
    const LengthText lengths = s.lengthText();
    ui::readOnlyItemRow("Units", lengths.feet() ? lengthUnitWords(lengths.unit) : "metres");
    if (s.globalShiftSet.load()) {
        // Shown as the survey coordinates of the project's origin: the stored shift negated.
        std::snprintf(buf, sizeof buf, "%.3f   %.3f   %.3f", -s.globalShift[0].load(), -s.globalShift[1].load(),
                      -s.globalShift[2].load());
        ui::readOnlyRow("Global shift", buf);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Taken off the survey coordinates when the clouds were read, so the numbers stay small; "
                              "exports put it back. These are the survey coordinates of the project's 0, 0, 0.");
    } else {
        ui::readOnlyRow("Global shift", "none");
    }
    // This button and Save only raise flags on the project flow; neither the window nor the file
    // is handled during drawing here.
    if (ImGui::Button("Project info...")) project.projectInfoOpen = true;
    ImGui::SameLine();
    if (ImGui::Button("Frame everything")) app.cloudList.frameAllClouds();
    ImGui::SameLine();
    if (ui::accentButton("Save", kSaveAccent)) project.saveRequested = true;
    ui::itemTooltip("Ctrl+S");
    ui::endCard();
}

}  // namespace zelt
