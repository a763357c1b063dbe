// The Beta tools panel's frame, its Point size card and the three cards of the height grid, the contours and
// the water level.
#include "app/analysis/beta_panel.h"

#include "app/analysis/beta_rows.h"
#include "app/app.h"
#include "app/analysis/part.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/terrain_job_records.h"
#include "app/clouds/list.h"
#include "app/common/panel_service.h"
#include "app/document/document.h"
#include "app/surfaces/view_surfaces.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "analysis/output_layers.h"
#include "scene/layer_table.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace zelt {

namespace {

// Registers one draw callback with the panel service and builds the terrain cards inside it. The
// height grid, contour and water level cards follow the same path: fields write into the analysis
// settings, a start button calls the terrain tools, and the job record those tools hold is read
// back through atomic fields to show progress or to ask for a stop. Those three cards share one
// gate, anyJob(), so none of them starts a run while the tools report one. Data shared with the
// rest of the program is read under its mutex, in short scopes that end before the result is
// drawn.
const ImVec4 kPointSizeAccent{0.13f, 0.66f, 0.60f, 1};
const ImVec4 kTerrainAccent{0.58f, 0.44f, 0.86f, 1};
const ImVec4 kWaterAccent{0.30f, 0.52f, 0.90f, 1};

// Indexed by the Resample's placeAt, so the order must follow its values: 0 reads "Calculated
// position" and 4 reads "Adaptive". The reader clamps the index to 0..5; a seventh name needs that
// bound raised too.
const char* const kPlaceAtNames[] = {"Calculated position", "Cell centre", "Eigenvalue", "Edges", "Adaptive",
                                     "Edges (robust)"};

using beta::startButton;

// Converts to double before dividing, so the fraction survives for the "%.1f M" texts: 2,460,000
// points show as 2.5 M.
double millions(std::uint64_t n) { return double(n) / 1e6; }

}  // namespace

BetaToolsPanel::BetaToolsPanel(App& app) : app_(app)
{
    // The callback captures this, so the panel has to stay alive, at the same address, for as long
    // as the service may call it.
    app_.panelService->setPanelContents("Beta tools", [this] { draw(); });
}

// The order of the calls is the order of the cards on screen. The height grid comes before the
// contours and the water level because both of those work from the grid it makes.
void BetaToolsPanel::draw()
{
    ImGui::TextDisabled("Experimental tools -- behaviour may change.");
    drawPointSize();
    drawDetectWater();
    drawWaterSurface();
    drawDetectRoads();
    drawRoadPoints();
    drawVegetation();
    drawHeightGrid();
    drawContours();
    drawWaterLevel();
    drawBuildings();
    drawEdgeFinder();
}

// Lets the cards ask for counts on every frame without a recount each time: the counts live in the
// document together with the serial of the cloud they belong to, and they are made again when that
// serial no longer matches or the counts are marked invalid.
bool BetaToolsPanel::classCounts()
{
    const auto& cloud = app_.cloudList.current;
    // The class array has to run parallel to the points. A cloud of 1,000 points with no classes,
    // or with any other number than 1,000, gives false, and so does an empty or missing cloud.
    if (!cloud || cloud->points.empty() || cloud->classes.size() != cloud->points.size()) return false;
    // The serial catches a change of cloud; the flag lets the counts be dropped while the same
    // cloud stays loaded. The counts are read by callers after this returns true.
    if (!app_.document.classCountsValid || app_.document.classCountsSerial != cloud->serial.value())
        app_.document.countClassPoints(*cloud);
    return true;
}

// Walks all 256 class numbers, so set must point to at least 256 bools. The boxes edit that array
// in place, and idPrefix keeps two lists with the same classes apart in ImGui.
void BetaToolsPanel::drawClassBoxes(bool* set, const char* idPrefix, const char* missingSuffix, bool vegetationDefaults)
{
    // Has to run before the loop, which reads the document's counts directly.
    const bool counted = classCounts();
    for (int c = 0; c < 256; ++c) {
        // When there are no usable counts the array is not looked at, so numbers left from an
        // earlier cloud cannot make a class appear present.
        const bool present = counted && app_.document.classCounts[std::size_t(c)] > 0;
        // Low, medium and high vegetation stay on offer for a caller that asks for them, even when
        // the cloud has no such points.
        const bool always = vegetationDefaults && (c == 3 || c == 4 || c == 5);
        // A ticked class stays listed without points; otherwise the user could not see it or
        // untick it after changing clouds.
        if (!present && !set[c] && !always) continue;
        char label[160];
        // ImGui shows the text before ## and uses the whole string for the identity. Class 2 with
        // the prefix hgcls ends in "##hgcls2".
        std::snprintf(label, sizeof label, "%d %s%s##%s%d", c, app_.cloudList.className(c).c_str(),
                      present ? "" : missingSuffix, idPrefix, c);
        ImGui::Checkbox(label, &set[c]);
    }
}

void BetaToolsPanel::drawPointSize()
{
    // A false return ends the card here without endCard; the two calls are paired on the true path
    // alone, as in the other cards below.
    if (!ui::beginCard("Point size", kPointSizeAccent, true)) return;
    VrShared& shared = app_.shared;
    bool on = shared.splatDensity.load() != 0;
    // The shared flag is a number, where anything but 0 counts as on. It is written back just when
    // the box is clicked, so drawing the card does not disturb it.
    if (ImGui::Checkbox("Density-aware point size", &on)) shared.splatDensity.store(on ? 1 : 0);
    ui::helpMarker("Each point is sized to cover the spacing of the points round it, taken from the octree node it "
                   "came from. It applies to the 3D view and the headset and replaces Point size, Bigger when close "
                   "and Base distance of View 3D > Points, which grey out while it is on. Nothing is stored per "
                   "point.");
    // Tests the local value, which already holds this frame's click, so the scale row appears or
    // goes at once.
    if (on) {
        // ImGui needs a plain float to edit, so the shared value is copied out and stored again
        // after a change.
        float scale = shared.splatScale.load();
        // The track runs from 0.25 to 4, but ImGui sliders can return typed values beyond their
        // ends. The store therefore has its own wider limits: 20 would be kept as 8 and 0.01 as
        // 0.1.
        if (ui::propSliderFloat("Splat scale", &scale, 0.25f, 4.0f, "%.2fx"))
            shared.splatScale.store(std::clamp(scale, 0.1f, 8.0f));
        ui::helpMarker("Multiplies the derived size. 1.00x draws each point just covering its neighbours' spacing; "
                       "raise it to close remaining gaps, lower it if surfaces look waxy.");
    }
    ui::endCard();
}

// Combines this card's own settings (classes, boundary, selection) with the Resample settings,
// which it shows but does not edit, then offers the start button and the progress of the run.
void BetaToolsPanel::drawHeightGrid()
{
    if (!ui::beginCard("Height grid", kTerrainAccent, true)) return;
    AnalysisSettings& s = app_.analysis.settings;
    TerrainTools& tools = app_.analysis.terrain;
    ImGui::TextDisabled("Contours, step 1: the ground resampled into a cloud.");
    ui::helpMarker(app_.shared.lengthText()(
                       "The ticked classes are resampled with the settings of Surfaces > Resample into a new cloud on "
                       "HEIGHT. Its points are coloured by what made them: red measured, orange interpolated, blue "
                       "filled flat as water, magenta an edge; water points are class 9, the others class 2. The grid "
                       "is always level. The cloud is resampled in blocks, each read with a margin of 2.5 times the Max "
                       "fill distance (at least 20 m), a block at least three margins wide; a cloud loaded in part is "
                       "read from disk, all of it. With a boundary on HEIGHT only what is inside it is made, the "
                       "boundary's own points added along it in white.").c_str());
    ImGui::TextDisabled("Classes:");
    // The last argument is false, so no class is forced into the list: a class appears if it has
    // points or is already ticked.
    drawClassBoxes(s.hgCls.data(), "hgcls", " (none loaded)", false);
    const ResParams& rp = app_.viewSurfaces.settings;
    // The length text changes the format string before the numbers go in; the spacing itself is
    // printed as stored. Any keep value but 1 reads "Average", and the clamp keeps an out-of-range
    // placeAt inside the name table: 7 would show "Edges (robust)".
    ImGui::TextDisabled(app_.shared.lengthText()("Resample: %.3g m, keep %s, place at %s").c_str(), double(rp.spacing), rp.keep == 1 ? "Lowest" : "Average",
                        kPlaceAtNames[std::clamp(rp.placeAt, 0, 5)]);
    ui::itemTooltip("The settings of Surfaces > Resample, used as they are now. Change them there; the Resample's "
                    "Live preview on a selection is the place to try them.");
    ImGui::Checkbox("Use the boundary on HEIGHT##hgbnd", &s.hgUseBoundary);
    ui::itemTooltip("The closed lines on HEIGHT (the selected ones when any is selected) limit the grid: the lines "
                    "must close; only cells inside are made, and empty ones are filled out to it when Interpolate "
                    "empty cells and Interpolate out to the limit lines are on.");
    // The count is made again on each frame while the box is ticked, so lines drawn or deleted
    // meanwhile show up without any notification.
    if (s.hgUseBoundary) {
        std::size_t lines = 0;
        {
            // The edit mutex is taken before the state mutex. Code that needs both must keep this
            // order, or two threads can each wait for the other. The braces release both before
            // the text is drawn.
            std::lock_guard edit(app_.shared.editMutex);
            std::lock_guard state(app_.shared.stateMutex);
            // The comparison is bounded by the size of the layer field, so a name that fills it
            // without a terminator is not read past its end. A longer name that merely begins with
            // the height layer's name does not match.
            for (const LineRecord& l : app_.shared.lines)
                lines += std::strncmp(l.layer, kHeightLayer, sizeof l.layer) == 0 ? 1 : 0;
        }
        // Counts all lines on the layer, open or closed, selected or not; which of them limit the
        // grid is left to the run.
        if (lines > 0)
            ImGui::TextDisabled("  %zu line%s on HEIGHT%s", lines, plural(lines),
                                rp.fillToLimitLines ? "" : " (Interpolate out to the limit lines is off)");
        else
            ImGui::TextDisabled("  no lines on HEIGHT -- the whole cloud is used");
    }
    ImGui::Checkbox("Only the selected points##hgsel", &s.hgSelOnly);
    ui::itemTooltip("Resample only the selected points (of the classes ticked), to try the settings on a small area. "
                    "Off: the whole cloud.");
    const bool loaded = app_.cloudList.current && !app_.cloudList.current->points.empty();
    // A copy of the shared pointer keeps the record alive for the rest of this method even if the
    // tools let go of it. It is taken before the button, so a run started by this click shows its
    // progress from the next frame on.
    const std::shared_ptr<HeightGridJob> job = tools.heightGrid;
    // The button needs a cloud with points and no terrain run. The tooltip picks the run first, so
    // without one the remaining reason for a grey button is the missing cloud.
    if (startButton(job ? "Making the height grid...##hgrun" : "Make the height grid (HEIGHT layer)##hgrun",
                    kTerrainAccent, loaded && !tools.anyJob(),
                    tools.anyJob() ? "A run is going on." : "Load a point cloud first."))
        tools.makeHeightGrid();
    if (job) {
        // Phase 1 is the octree build. Its progress is a fraction, so 0.42 shows as 42 %, and no
        // cancel button is offered during it.
        if (job->phase.load() == 1) {
            ImGui::TextDisabled("Building the new cloud's octree: %.0f %%", double(job->octreeProgress.load()) * 100);
        } else {
            ImGui::TextDisabled("Blocks: %d / %d; %.1f M points read, %.1f M made", job->blocksDone.load(),
                                job->totalBlocks.load(), millions(job->pointsRead.load()),
                                millions(job->pointsWritten.load()));
            // Cancelling just raises a flag that the job reads for itself; nothing is stopped or
            // waited for here. The lambda holds the local job by reference, so it must run before
            // this method returns.
            beta::cancelButton("hgcancel", job->cancel.load(), "Stop after the block it is on -- no cloud is made.",
                               [&] { job->cancel.store(true); });
        }
    }
    ui::endCard();
}

// Resolves the selected cloud to its layer and the layer to its name, and prints the hint if any
// link is missing. It changes no state, and the start buttons do not consult it.
void BetaToolsPanel::drawHeightGridHint()
{
    const CloudList& list = app_.cloudList;
    const int index = list.selectedCloud;
    bool onHeight = false;
    // The test for a negative index comes before the cast, because -1 as size_t would turn into a
    // huge number.
    if (app_.cloudList.current && index >= 0 && std::size_t(index) < list.clouds.size()) {
        const std::int32_t layer = list.clouds[std::size_t(index)].layer;
        // The layer table is shared, so the lock covers the size check as well as the name lookup;
        // the table must not change between the two.
        std::lock_guard lock(app_.shared.layersMutex);
        // A layer index below 0 or past the table counts as not being the height grid.
        onHeight = layer >= 0 && std::size_t(layer) < app_.shared.layers.size() &&
                   isHeightGridLayer(layerName(app_.shared.layers[std::size_t(layer)]));
    }
    if (!onHeight) ImGui::TextDisabled("  Select the height grid (the cloud on HEIGHT).");
}

namespace {

// The drag-field row of the contour and water-level cards, with its tooltip; their lengths in the project's unit.
void dragRow(const LengthText& lengths, const char* label, float* value, float step, float min, float max,
             const char* format, const char* tip)
{
    // The texts alone are adapted. The value, step and limits go through unchanged, so a maximum
    // of 500 means 500 of whichever unit the project uses.
    ui::propDragFloat(label, value, step, min, max, lengths(format).c_str());
    // The tip is passed as an argument, not as the format, so a percent sign in it is printed and
    // not taken for a conversion.
    ui::itemTooltip("%s", lengths(tip).c_str());
}

// The label is drawn on its own and the slider carries a separate id, which is why callers pass
// both. The 0 to 8 passes are the same for contours and water level.
void smoothingRow(const char* label, const char* id, std::int32_t* value, const char* tip)
{
    ui::propLabel(label);
    // Applies to the next widget alone, so it has to stand directly before the slider.
    ImGui::SetNextItemWidth(ui::helpMarkerReserve());
    beta::sliderIntWheel(id, value, 0, 8, "%d");
    ui::itemTooltip("%s", tip);
}

// The blocks line and the cancel button of a running contour or water-level job.
void contourProgress(ContourJob& job, const char* closing, const char* cancelId)
{
    // Each counter is read once, so the test and the printed line agree even while the worker
    // moves on.
    const int blocks = job.totalBlocks.load(), done = job.blocksDone.load();
    // A total of 0 means the blocks are not known yet, and the line shows "0 / 0" instead of the
    // closing text. With 12 of 12 done the closing text takes over until the job record goes away.
    if (blocks < 1 || done < blocks)
        ImGui::TextDisabled("Blocks: %d / %d; %.1f M points read", done, blocks, millions(job.pointsRead.load()));
    else
        ImGui::TextDisabled("%s", closing);
    beta::cancelButton(cancelId, job.cancel.load(), "Stop -- nothing is drawn.", [&] { job.cancel.store(true); });
}

}  // namespace

void BetaToolsPanel::drawContours()
{
    const LengthText lengths = app_.shared.lengthText();
    if (!ui::beginCard("Contours", kTerrainAccent, true)) return;
    AnalysisSettings& s = app_.analysis.settings;
    TerrainTools& tools = app_.analysis.terrain;
    ImGui::TextDisabled("Contours, step 2: the height grid cut at each level.");
    ui::helpMarker("The selected height grid is meshed block by block (about 500 cells each, read with a margin) and "
                   "cut at every level counted from Start at Z, a major one every Major interval. The pieces are "
                   "joined across blocks, dropped when short, smoothed and thinned; majors land on CONTOURS_MAJOR, "
                   "the others on CONTOURS. A run replaces the contours made before and Ctrl+Z undoes it. The "
                   "contours are kept as one block: drawn fast, saved with the project and written by Export DXF, "
                   "not picked or edited one by one.");
    dragRow(lengths, "Minor interval##hc", &s.hcMinor, 0.01f, 0, 500, "%.2f m",
            "A contour every this many metres (0: majors only).");
    dragRow(lengths, "Major interval##hc", &s.hcMajor, 0.05f, 0, 500, "%.2f m",
            "Every level that is a whole number of these from Start at Z is a major one (on CONTOURS_MAJOR); 0: none.");
    dragRow(lengths, "Start at Z##hc", &s.hcDatum, 0.05f, -100000, 100000, "%.2f m",
            "The elevation the levels are counted from (real Z, as Surfaces > Contours): this height always carries a "
            "contour.");
    smoothingRow("Smoothing##hc", "##hcsmooth", &s.hcSmooth,
                 "Chaikin corner-cutting passes, as Surfaces > Contours; 0 keeps the mesh's own crossings.");
    // The strength has no effect without passes, so its row is hidden at 0 while the stored value
    // is kept. Chaikin puts new points at the ratio from both ends of a side: at the upper limit
    // 0.45 they fall at 45 % and 55 %, still in order.
    if (s.hcSmooth > 0)
        dragRow(lengths, "Smooth strength##hc", &s.hcSmoothRatio, 0.005f, 0.05f, 0.45f, "%.2f",
                "How far into each corner a pass cuts: 0.25 is the classic Chaikin curve.");
    dragRow(lengths, "Drop shorter than##hc", &s.hcMinLen, 0.05f, 0, 500, "%.2f m",
            "Contours shorter than this are left out (the specks round a bump); 0 keeps all.");
    dragRow(lengths, "Thin to##hc", &s.hcThin, 0.002f, 0, 1, "%.3f m",
            "Points that lie within this of the line through their neighbours are left out, so a contour keeps its "
            "shape with far fewer points; 0 keeps every point.");
    dragRow(lengths, "Leave gaps wider than##hc", &s.hcMaxEdge, 0.1f, 0, 200, "%.1f m",
            "A mesh triangle with a side longer than this is left out, so a gap in the height grid stays a gap; 0: "
            "every triangle is kept. A few cells is right for a grid with its holes filled.");
    ImGui::Checkbox("Clip to the boundary on HEIGHT##hcbnd", &s.hcUseBoundary);
    ui::itemTooltip("The closed lines on HEIGHT (the selected ones when any is selected), as for Height grid: no "
                    "contour is drawn outside them.");
    drawHeightGridHint();
    // Worked out from the Resample spacing as it is now, not as it was when the grid was made: a
    // spacing of 0.5 shows 0.025.
    ImGui::TextDisabled("%s", lengths.format("  Same place: within %.3g m (5 %% of the Resample spacing).",
                                             0.05 * double(app_.viewSurfaces.settings.spacing)).c_str());
    const bool loaded = app_.cloudList.current && !app_.cloudList.current->points.empty();
    const std::shared_ptr<ContourJob> job = tools.contours;
    if (startButton(job ? "Making the contours...##hcrun" : "Make the contours (CONTOURS layers)##hcrun", kTerrainAccent,
                    loaded && !tools.anyJob(), tools.anyJob() ? "A run is going on." : "Select the height grid first."))
        tools.makeContours();
    if (job) contourProgress(*job, "Joining, smoothing and thinning the contours...", "hccancel");
    std::shared_ptr<const ContourLines> set;
    {
        // The lock covers the copying of the pointer and no more. The set is then read without it,
        // and stays alive here even if a finished run or a delete swaps in another one meanwhile.
        std::lock_guard lock(app_.shared.contoursMutex);
        set = app_.shared.contours;
    }
    if (set) {
        std::size_t majors = 0;
        // Majors are part of the total, so 1,200 lines (200 major) means 1,000 minor ones.
        for (const ContourLine& l : set->lines) majors += l.major ? 1 : 0;
        ImGui::TextDisabled("  %s lines (%s major), %s points.", ui::fmtThousands(set->lines.size()).c_str(),
                            ui::fmtThousands(majors).c_str(), ui::fmtThousands(set->points.size()).c_str());
        // Export and delete are greyed while a contour run is going on, since its result replaces
        // this set. Other terrain runs do not grey them.
        ImGui::BeginDisabled(job != nullptr);
        // Two equal buttons with one gap between them: 408 pixels with a spacing of 8 gives 200
        // each.
        const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
        if (ImGui::Button("Contours to DXF...##hcdxf", ImVec2(half, 0))) tools.askContoursToDxf();
        ui::itemTooltip("The contours alone as 3D POLYLINEs on CONTOURS / CONTOURS_MAJOR, in survey coordinates (Export "
                        "DXF writes them too, with the rest of the drawing).");
        ImGui::SameLine();
        if (ImGui::Button("Delete the contours##hcdel", ImVec2(half, 0))) tools.deleteContours();
        ui::itemTooltip("Takes them out of the project; Ctrl+Z puts them back.");
        ImGui::EndDisabled();
    }
    ui::endCard();
}

// Works like the contour card and uses the same kind of job record, but cuts the grid at a single
// level and has its own settings, so changing the smoothing here leaves the contours' alone.
void BetaToolsPanel::drawWaterLevel()
{
    const LengthText lengths = app_.shared.lengthText();
    if (!ui::beginCard("Water level", kWaterAccent, true)) return;
    AnalysisSettings& s = app_.analysis.settings;
    TerrainTools& tools = app_.analysis.terrain;
    ImGui::TextDisabled("The shore at a height, from the height grid.");
    ui::helpMarker(lengths("Every part of the selected height grid lower than the level is water. The outline of "
                           "what is below (the shore, and the grid's edge where the water reaches it) lands as closed "
                           "polylines at that elevation on a layer named by it, WATER_712.50 for 712.50 m, so that "
                           "several levels can be compared; islands and hollows below the level are closed polylines "
                           "of their own. A run at a level already drawn replaces that layer's polylines; Ctrl+Z "
                           "undoes it.")
                       .c_str());
    // The level is rounded to hundredths of the file's unit.
    dragRow(lengths, "Water level##wl", &s.wlLevel, 0.01f, -1000, 10000, "%.2f m",
            lengths.feet() ? "The water's elevation (real Z), to the hundredth of a foot: everything in the height grid "
                             "lower than it is water."
                           : "The water's elevation (real Z), to the centimetre: everything in the height grid lower "
                             "than it is water.");
    dragRow(lengths, "Leave out smaller than##wl", &s.wlMinArea, 0.1f, 0, 1000000, "%.1f m2",
            "A water area or an island enclosing less than this is left out (the puddles and the specks); 0 keeps all.");
    smoothingRow("Smoothing##wl", "##wlsmooth", &s.wlSmooth,
                 "Chaikin corner-cutting passes, as Contours; 0 keeps the mesh's own crossings.");
    if (s.wlSmooth > 0)
        dragRow(lengths, "Smooth strength##wl", &s.wlSmoothRatio, 0.005f, 0.05f, 0.45f, "%.2f",
                "How far into each corner a pass cuts: 0.25 is the classic Chaikin curve.");
    dragRow(lengths, "Thin to##wl", &s.wlThin, 0.002f, 0, 1, "%.3f m",
            "Points that lie within this of the line through their neighbours are left out; 0 keeps every point.");
    dragRow(lengths, "Leave gaps wider than##wl", &s.wlMaxEdge, 0.1f, 0, 200, "%.1f m",
            "A mesh triangle with a side longer than this is left out, as for Contours: a gap in the height grid "
            "inside the water becomes an island.");
    ImGui::Checkbox("Clip to the boundary on HEIGHT##wlbnd", &s.wlUseBoundary);
    ui::itemTooltip("The closed lines on HEIGHT (the selected ones when any is selected): the water stops at them.");
    drawHeightGridHint();
    const bool loaded = app_.cloudList.current && !app_.cloudList.current->points.empty();
    const std::shared_ptr<ContourJob> job = tools.waterLevel;
    char label[96];
    // Shows the level rounded as the layer name has it. Adding 0.0 turns a negative zero into a
    // plain one: -0.004 rounds to -0.0, which would otherwise print as WATER_-0.00 instead of
    // WATER_0.00.
    std::snprintf(label, sizeof label, "Draw the shore (WATER_%.2f)##wlrun", std::round(double(s.wlLevel) * 100) / 100 + 0.0);
    if (startButton(job ? "Drawing the shore...##wlrun" : label, kWaterAccent, loaded && !tools.anyJob(),
                    tools.anyJob() ? "A run is going on." : "Select the height grid first."))
        tools.makeWaterLevel();
    if (job) contourProgress(*job, "Joining the shore...", "wlcancel");
    ui::endCard();
}

}  // namespace zelt
