// The Beta tools cards of the building extraction and of the Edge Finder (the VR session's slice, flatten and
// trace tool, driven from here through the shared state's settings and request counters).
#include "app/analysis/beta_panel.h"

#include "app/analysis/beta_rows.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/analysis/part.h"
#include "cloud/loaded_octree.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/building_tools.h"
#include "analysis/buildings/job_record.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <algorithm>
#include <initializer_list>

namespace zelt {

namespace {

const ImVec4 kBuildingAccent{0.88f, 0.53f, 0.18f, 1};
const ImVec4 kEdgeAccent{0.80f, 0.66f, 0.22f, 1};
const ImVec4 kGreen{0.27f, 0.66f, 0.35f, 1};
const ImVec4 kBlue{0.30f, 0.52f, 0.90f, 1};
const ImVec4 kRed{0.78f, 0.30f, 0.30f, 1};
const ImVec4 kWarning{1, 0.72f, 0.30f, 1};

// One drag field of the Buildings card's settings.
struct DragRowSpec {
    const char* label;
    // A pointer to member lets a row name its setting without an AnalysisSettings at hand;
    // dragRows binds it to the one it is given.
    float AnalysisSettings::*value;
    float step, min, max;
    const char* format;
    const char* tip;  // none: no tooltip
};

// The rows one under the other, their lengths in the project's unit.
void dragRows(const LengthText& lengths, AnalysisSettings& s, std::initializer_list<DragRowSpec> rows)
{
    for (const DragRowSpec& r : rows) {
        // The converted format is a temporary string that lives until the end of this statement,
        // so its c_str() is valid for the whole call but must not be kept.
        ui::propDragFloat(r.label, &(s.*r.value), r.step, r.min, r.max, lengths(r.format).c_str());
        // The tip goes in as an argument to "%s", so a percent sign in its text is not taken for a
        // format code.
        if (r.tip) ui::itemTooltip("%s", lengths(r.tip).c_str());
    }
}

void checkRow(const char* label, bool* value, const char* tip)
{
    ImGui::Checkbox(label, value);
    ui::itemTooltip("%s", tip);
}

// A button that is pressed only while it is on.
bool onButton(const char* label, ImVec4 colour, bool on)
{
    // BeginDisabled and EndDisabled must stay paired round the button, also when it is off, or the
    // disabled state would spread to the widgets after it.
    ImGui::BeginDisabled(!on);
    const bool pressed = ui::accentButton(label, colour);
    ImGui::EndDisabled();
    return pressed && on;
}

// An Edge Finder value written back to the shared state only when its widget reports a change.
template <class T, class Widget>
void sharedValue(std::atomic<T>& field, Widget&& widget)
{
    // The widget needs a plain pointer, so it edits a copy of the atomic. Storing only on a
    // reported change keeps the card from writing the field in every frame, which could undo a
    // value set elsewhere.
    T value = field.load();
    if (widget(&value)) field.store(value);
}

}  // namespace

// Draws the settings, the start button and, while a job exists, its progress and a cancel button.
// The widgets edit the app's analysis settings in place, so a changed value is there at once for
// whatever reads them next. Rows that matter only to a ticked option are left out while it is off,
// but their values are kept.
void BetaToolsPanel::drawBuildings()
{
    const LengthText lengths = app_.shared.lengthText();
    // A card that does not open returns here without endCard; once it has opened, the path down
    // must reach the endCard at the bottom.
    if (!ui::beginCard("Buildings", kBuildingAccent, true)) return;
    AnalysisSettings& s = app_.analysis.settings;
    BuildingTools& tools = app_.analysis.buildings;
    ImGui::TextDisabled("The footprints of the class-6 (building) points.");
    ui::helpMarker("The class-6 points' projection is marked on a fine grid, gaps between roof points filled, what is "
                   "too narrow taken away. Each outline is traced, simplified and, with Straight walls ticked, squared "
                   "to its main direction; inner courtyards become closed polylines of their own. Every polyline lies "
                   "at the ground round its building (the class-2 points within Ground within of its walls). They land "
                   "as closed polylines on BUILDINGS; a run replaces what is there and Ctrl+Z undoes it. Touching "
                   "houses are one outline unless Split touching houses is ticked. A cloud loaded in part is read from "
                   "disk, all of it. 3D models: each building also as a closed mesh (roof faces, walls down to the "
                   "ground, a floor), all of them the object Buildings on BUILDINGS_3D.");
    // ImGui hides what follows ## but counts it in the widget's ID, so the suffix keeps short
    // labels such as Grid apart from equal ones elsewhere in the window.
    dragRows(lengths, s, {
        {"Grid##bld", &AnalysisSettings::bldCell, 0.01f, 0.05f, 2, "%.2f m",
         "The footprint grid: finer follows the roofs more closely and needs denser points."},
        {"Fill gaps narrower than##bld", &AnalysisSettings::bldFillGap, 0.05f, 0, 10, "%.2f m",
         "Gaps between the building points narrower than this are filled (sparse roofs, small holes)."},
        {"Take away narrower than##bld", &AnalysisSettings::bldMinWidth, 0.05f, 0, 10, "%.2f m",
         "Anything narrower than this is taken away: wires, the tops of walls, a stray line of points."},
        {"Smallest building##bld", &AnalysisSettings::bldMinArea, 0.5f, 0, 100000, "%.1f m2", nullptr},
        {"Smallest courtyard##bld", &AnalysisSettings::bldMinCourt, 0.5f, 0, 100000, "%.1f m2",
         "A courtyard (an open space inside a building) smaller than this is filled in."},
        {"Simplify to##bld", &AnalysisSettings::bldSimplify, 0.01f, 0.01f, 5, "%.2f m",
         "How far the outline may move from the traced cells when its points are reduced."},
    });
    checkRow("Straight walls, right angles##bld", &s.bldSquare,
             "Walls near the building's main direction (or square to it) are turned onto it and meet at right angles; "
             "a wall at another angle keeps it when it is long enough.");
    // Tested after the checkbox above, so ticking it brings up these three rows in the same frame.
    if (s.bldSquare) {
        dragRows(lengths, s, {
            {"Turn walls within##bld", &AnalysisSettings::bldSnapDeg, 0.5f, 0, 45, "%.0f deg",
             "A wall within this of the main directions is turned onto them."},
            {"Shortest wall##bld", &AnalysisSettings::bldMinEdge, 0.05f, 0, 10, "%.2f m",
             "Shorter walls, and steps across a wall smaller than this, are merged into their neighbours."},
            {"Keep a wall's angle beyond##bld", &AnalysisSettings::bldSnapDev, 0.05f, 0, 100, "%.2f m",
             "A long wall a few degrees off the main direction keeps its own angle when turning it would move its "
             "ends further than this (it would otherwise leave a wedge of roof out, and one of ground in). Larger: "
             "more right angles, a looser fit."},
        });
    }
    dragRows(lengths, s, {
        {"Ground within##bld", &AnalysisSettings::bldGroundBand, 0.1f, 0.1f, 50, "%.1f m",
         "Each footprint's height: the median of the ground points (class 2) this close outside its walls."},
    });
    ImGui::Separator();  // the separator text of the roof settings
    ImGui::TextUnformatted("Roofs");
    checkRow("Split touching houses##bld", &s.bldRoofSplit,
             "The roof is read as planar faces; where two faces meet at a step they are different houses, so a row of "
             "touching houses comes apart into one footprint each, cut out of the block's outline by their dividing "
             "walls and sharing every dividing wall.");
    checkRow("Draw the roof lines (BUILDINGS_ROOF)##bld", &s.bldRoofLines,
             "Ridges, hips and valleys (where two roof faces meet) and the steps between roof heights, as 3D lines on "
             "BUILDINGS_ROOF.");
    checkRow("3D models (BUILDINGS_3D)##bld", &s.bld3D,
             "Each building as a closed mesh: its roof faces, walls from the roof's edge down to the ground round the "
             "building, and a floor; a flat roof when no face is found. One object, Buildings, on BUILDINGS_3D with "
             "the roof faces on BUILDINGS_3D_ROOF; a run replaces it.");
    if (s.bld3D) {
        ImGui::SetNextItemWidth(7 * ImGui::GetFontSize());
        ImGui::InputInt("At most faces##bld", &s.bld3DMax, 10000, 50000);
        // InputInt has no limits of its own, so a typed number is brought into range here: 500
        // becomes 1000 and 5000000 becomes 2000000. At some 18 faces a building, the lower limit
        // is about 55 buildings. The clamp runs only while 3D models is ticked.
        s.bld3DMax = std::clamp(s.bld3DMax, 1000, 2000000);
        ui::itemTooltip("A run whose models are more faces than this leaves them out (the footprints and roof lines "
                        "are still drawn): every face of the drawing is in every edit and every undo step. A building "
                        "is some 18 faces.");
    }
    // The split, the roof lines and the models all work from the roof faces, so one of them being
    // ticked is enough to show the settings for finding those faces.
    if (s.bldRoofSplit || s.bldRoofLines || s.bld3D) {
        dragRows(lengths, s, {
            {"Split where the roof steps by##bld", &AnalysisSettings::bldStepHeight, 0.05f, 0, 20, "%.2f m",
             "Two faces meeting at a step higher than this are two houses (and the step is a roof line)."},
            {"Roof grid##bld", &AnalysisSettings::bldRoofCell, 0.01f, 0.1f, 5, "%.2f m",
             "The grid the roof heights are read on: each cell's top points."},
            {"Face tolerance##bld", &AnalysisSettings::bldPlaneTol, 0.005f, 0.01f, 2, "%.2f m",
             "A cell belongs to a roof face when its height is within this of the face's plane."},
            {"Smallest face##bld", &AnalysisSettings::bldMinFace, 0.1f, 0, 1000, "%.1f m2",
             "Smaller faces (dormers, chimneys) join the faces round them."},
        });
    }
    const bool loaded = app_.cloudList.current && !app_.cloudList.current->points.empty();
    // A copy of the shared pointer keeps the record alive to the end of this draw, even if
    // tools.job is replaced meanwhile. It is taken before the button, so a job made by this click
    // shows its progress from the next frame on.
    const std::shared_ptr<BuildingJob> job = tools.job;
    const char* label = job       ? "Tracing the buildings...##bldrun"
                        : s.bld3D ? "Trace the buildings (BUILDINGS, BUILDINGS_3D)##bldrun"
                                  : "Trace the buildings (BUILDINGS layer)##bldrun";
    // Starting needs a cloud with at least one loaded point and no job in the slot. The hint
    // passed along names the running job first, since that also blocks a loaded cloud.
    if (beta::startButton(label, kBuildingAccent, loaded && !job, job ? "A run is going on." : "Load a point cloud first."))
        tools.makeBuildings();
    if (job) {
        // The stage is loaded once, so the whole switch works on one value even if the worker
        // moves on. doneCount and total are shared between stages: they count blocks in stage 0
        // and tiles in stage 2. Each stage number without a case of its own shows the text of the
        // 3D models.
        switch (job->stage.load()) {
        case 0:
            ImGui::TextDisabled("Building points: blocks %d / %d; %.1f M points read", job->doneCount.load(),
                                job->total.load(), double(job->pointsRead.load()) / 1e6);
            break;
        case 1: ImGui::TextDisabled("Tracing the outlines..."); break;
        case 2: ImGui::TextDisabled("Roofs: tiles %d / %d", job->doneCount.load(), job->total.load()); break;
        case 3: ImGui::TextDisabled("The ground round each building..."); break;
        default: ImGui::TextDisabled("The 3D models..."); break;
        }
        // The click only raises the job's cancel flag and does not drop the job, so the card goes
        // on showing it, and the start button stays off, until tools.job is emptied.
        beta::cancelButton("bldcancel", job->cancel.load(), "Stop -- nothing is drawn.", [&] { job->cancel.exchange(true); });
    }
    ui::endCard();
}

// Runs no step itself: it stores settings in the shared state and adds one to a request counter
// for each press, which the VR session answers. What the session has done comes back as two
// counts, and these decide which buttons are on. The usual order is project, keep the island,
// trace, simplify, commit.
void BetaToolsPanel::drawEdgeFinder()
{
    const LengthText lengths = app_.shared.lengthText();
    if (!ui::beginCard("Edge Finder v1", kEdgeAccent, true)) return;
    VrShared& shared = app_.shared;
    bool use = shared.betaEdgeFinder.load() != 0;
    if (ImGui::Checkbox("Use Edge Finder v1", &use)) {
        shared.betaEdgeFinder.store(use ? 1 : 0);
        // Switching the tool off hides the rest of the card, the Clear button included, so the
        // clear request is raised here as well; otherwise projected points could be left with no
        // button to remove them.
        if (!use) shared.edgeClearRequests.fetch_add(1);
    }
    ui::helpMarker("Slice -> flatten -> trace: projects a slab of the cloud onto the locked work plane, keeps the "
                   "island under the plane centre, then traces its edges into CAD lines. In VR the B button opens the "
                   "EXTRAS radial, whose AUTO-EDGE option runs every step and commits the result in one shot.");
    // The card is already open here, so even this early way out has to close it.
    if (!use) return ui::endCard();

    const bool vr = shared.vrRunning.load() != 0;
    // Either source of a plane will do: a locked work plane or one taken from the view in VR.
    const bool plane = shared.workPlaneOn.load() != 0 || shared.vrPlaneFromView.load() != 0;
    // Only one warning is shown at a time, the missing session first, since without it a plane
    // would not help.
    if (!vr) ImGui::TextColored(kWarning, "Needs a running VR session.");
    else if (!plane) ImGui::TextColored(kWarning, "Lock a work plane first (PLAN / Define plane).");
    ImGui::TextDisabled("VR: B opens the EXTRAS radial (AUTO-EDGE / CLEAR).");
    const bool ready = vr && plane;
    if (onButton("Auto-run all steps + commit", kGreen, ready)) shared.autoEdgeRequests.fetch_add(1);
    ui::helpMarker("Runs refine -> project -> island -> trace -> simplify with the settings below, commits the result as "
                   "CAD lines and clears the previews, so the view returns to what it was before the run. Same as the "
                   "AUTO-EDGE option in the VR EXTRAS radial (B button).");
    ImGui::TextDisabled("Step 1 (Refine work plane) moved to the Work plane panel.");

    // Both counts are read once, so the buttons and the count line below agree within a frame. A
    // negative projected count means there is nothing to clear or report, while 0 still enables
    // Clear and shows the line.
    const int projected = shared.edgeProjectedCount.load(), preview = shared.edgePreviewCount.load();
    const auto step = [&](const char* label, int number, bool on, const char* help) {
        if (onButton(label, kBlue, ready && on)) {
            // The step number is stored before the counter goes up, so a reader that sees the new
            // count also finds the step that belongs to it. Swapped, it could run the previous
            // step again.
            shared.betaStep.store(number);
            shared.edgeStepRequests.fetch_add(1);
        }
        ui::helpMarker(help);
    };
    // This is the first step, so it asks for no earlier result, only for the session and the
    // plane.
    step("2  Project slab onto work plane", 2, true,
         "Copies every cloud point within plus or minus half the slab thickness of the work plane, flattens the copies "
         "onto it and colours them white (on the plane) to red (at the slab face). The cloud is untouched; the slab "
         "thickness is the Section panel's.");
    step("3  Keep the island at the plane centre", 3, projected >= 1,
         "Rasterizes the projected points into a grid and keeps only the cells connected to the work-plane centre, "
         "deleting every other island of the projection.");
    sharedValue(shared.betaCellM, [&lengths](float* v) {
        return ui::propSliderFloat("Island cell", v, 0.02f, 1, lengths("%.2f m").c_str(), beta::kLogSlider);
    });
    sharedValue(shared.betaEdgeAlgo, [](std::int32_t* v) {
        int choice = *v;
        // The place in this list is the stored value: 0 precise alpha, 1 grid alpha, 2 concave
        // hull. Moving an entry would change what a stored number means. ImGui ends the list at an
        // empty entry, which the last \0 and the literal's own terminator make together.
        const bool changed = ui::propCombo("Edge algorithm", &choice, "Alpha shape (precise)\0Alpha shape (grid)\0Concave hull\0");
        *v = choice;
        return changed;
    });
    // 2 is the concave hull, which has no probe size, so the slider is left out. The value is
    // loaded anew after the combo, so a new choice counts in the same frame.
    if (shared.betaEdgeAlgo.load() != 2)
        sharedValue(shared.betaAlphaM, [&lengths](float* v) {
            return ui::propSliderFloat("Shape size", v, 0.02f, 2, lengths("%.2f m").c_str(), beta::kLogSlider);
        });
    step("4  Trace edges (preview)", 4, projected >= 1,
         "Traces the outline of the projected points as orange preview lines: precise alpha anchors the edges on the "
         "points (an exact alpha shape, holes included; the shape size is the probe diameter, smaller gaps bridged), "
         "grid alpha traces raster contours, concave hull wraps one outer boundary.");
    // Simplifying needs traced edges, not just projected points, so it waits for a preview count
    // of at least 1.
    step("5  Simplify edges (preview)", 5, preview >= 1,
         "Straightens the traced edges within the tolerance (Douglas-Peucker), squares near-axis segments onto the "
         "dominant right-angle grid when asked and drops chains shorter than the minimum length; step 4 again "
         "restores the raw trace.");
    sharedValue(shared.betaSimpTol, [&lengths](float* v) {
        // Three decimals, unlike the other lengths here: the range starts at 0.005 m, which two
        // decimals could not show.
        return ui::propSliderFloat("Tolerance", v, 0.005f, 0.5f, lengths("%.3f m").c_str(), beta::kLogSlider);
    });
    sharedValue(shared.betaSimpMinLen, [&lengths](float* v) {
        return ui::propDragFloat("Min chain length", v, 0.01f, 0, 3, lengths("%.2f m").c_str());
    });
    sharedValue(shared.betaSimpOrtho, [](std::uint8_t* v) {
        // The shared field is a byte and Checkbox wants a bool, so it is unpacked here and written
        // back as exactly 0 or 1.
        bool on = *v != 0;
        const bool changed = ImGui::Checkbox("Right-angle snap", &on);
        *v = on ? 1 : 0;
        return changed;
    });
    ui::helpMarker("Finds the dominant wall direction and snaps every segment within the angle tolerance of it or its "
                   "perpendicular onto a 90-degree grid; short chamfer stubs between two walls collapse into sharp "
                   "corners; long diagonal segments are left.");
    if (shared.betaSimpOrtho.load())
        sharedValue(shared.betaSimpOrthoDeg, [](float* v) { return ui::propDragFloat("Angle tolerance", v, 0.1f, 2, 40, "%.0f deg"); });
    // Committing and clearing ask for the session but not for a plane, so edges already traced can
    // still be committed or cleared after the plane is unlocked.
    if (onButton("Commit edges as CAD lines", kGreen, vr && preview != 0)) shared.edgeCommitRequests.fetch_add(1);
    if (onButton("Clear projected points", kRed, vr && projected >= 0)) shared.edgeClearRequests.fetch_add(1);
    // An item of its own: the counts are what the window shows of the session's steps.
    if (projected >= 0) ui::dimTextItem("Projected: %d pts   -   Preview: %d edges", projected, preview);
    ui::endCard();
}

}  // namespace zelt
