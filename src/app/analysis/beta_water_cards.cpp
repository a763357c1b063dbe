// The Beta tools panel's two water cards: Detect Water (its settings, the start button, the whole-cloud run's
// progress and the confidence legend) and Water surface and points.
#include "app/analysis/beta_panel.h"
#include "core/plural.h"

#include "app/analysis/beta_rows.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/analysis/part.h"
#include "cloud/loaded_octree.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/water_tools.h"
#include "app/analysis/water_job_records.h"
#include "scene/vr_shared.h"
#include "analysis/water_colours.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace zelt {

namespace {

const ImVec4 kWaterAccent{0.30f, 0.52f, 0.90f, 1};
// The start button's disabled tooltip spells this number out in its text, so the two have to be
// changed together.
constexpr int kLeastSample = 10;

// " Last run: 0.15 m." from the value a run used (the first four characters of it with six decimals); empty
// before the first run.
std::string lastRunNote(const LengthText& lengths, double used)
{
    // A negative value stands for "no run yet"; the empty note then leaves nothing behind where
    // the tooltip's %s was.
    if (used < 0) return {};
    char text[64];
    // Six decimals make the text at least eight characters long, so the first four always exist.
    // They are cut, not rounded: 0.159 becomes "0.159000" and shows as 0.15. The unit's symbol is
    // only appended; the number is not converted here.
    std::snprintf(text, sizeof text, "%.6f", used);
    return std::string(" Last run: ") + std::string(text).substr(0, 4) + " " + lengths.symbol() + ".";
}

ImVec4 colourOf(float confidence)
{
    // The colour comes as 0 to 255 channels and ImGui wants 0 to 1, so 255 becomes 1.0; the alpha
    // is fixed at opaque.
    const auto c = water::confidenceColour(confidence);
    return ImVec4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1);
}

}  // namespace

// Runs once a frame while the panel is drawn. The controls edit the analysis settings in place, so
// there is no apply step, and the start button hands over to the water tools, whose job is then
// polled here for its progress.
void BetaToolsPanel::drawDetectWater()
{
    const LengthText lengths = app_.shared.lengthText();
    // A card that does not open returns without endCard. Past this line the function must reach
    // endCard at the bottom, so a new early return in between would leave the card unfinished.
    if (!ui::beginCard("Detect Water", kWaterAccent, true)) return;
    AnalysisSettings& s = app_.analysis.settings;
    ImGui::TextDisabled("The water's limits from a sample of its points.");
    ui::helpMarker("The sample of points on the water gives its level and colour. The water grows through points like "
                   "it, through empty space and through anything at or below its level, and stops where the ground "
                   "rises; empty space beyond the scan's outer edge is never taken. The shore and the islands land "
                   "on WATER at the water's level in one undo step, coloured by confidence: green sure, red not. "
                   "With a full-detail region only its points are searched unless Whole point cloud is ticked. Each "
                   "run merges with the WATER lines already drawn.");
    std::int32_t selected = 0;
    {
        // The lock covers just the copy of the count, so the selection is not held while the card
        // is drawn. The rest of the frame works with this copy, which keeps the sample text and
        // the button in agreement.
        std::lock_guard lock(app_.shared.pointSelectionMutex);
        selected = app_.shared.selectedPointCount;
    }
    ImGui::TextDisabled("Sample: %d selected point%s", selected, plural(selected));
    // The start and the run's progress under the sample, above the many settings: in sight as the card opens.
    const bool loaded = app_.cloudList.current && !app_.cloudList.current->points.empty();
    const bool running = app_.analysis.water.waterJobExists();
    // All three must hold: 9 selected points keep the button off, 10 turn it on if the current
    // cloud has points and no water job exists.
    const bool canRun = selected >= kLeastSample && loaded && !running;
    ImGui::BeginDisabled(!canRun);
    const bool pressed = ui::accentButton(
        running ? "Looking for the water...##waterrun" : "Detect water and draw its limits##waterrun", kWaterAccent);
    ui::disabledTooltip(running ? "A search is running." : "Select at least 10 points of the water first.");
    ImGui::EndDisabled();
    // canRun is tested again, so the start does not rest on the button's disabled state alone.
    if (pressed && canRun) app_.analysis.water.detectWater();
    // Looked up after the start above, so a job made by this frame's click can show its progress
    // at once. A job that carries no progress record draws nothing here.
    if (const std::shared_ptr<WaterJob>& job = app_.analysis.water.water; job && job->progress) {
        water::WholeProgress& progress = *job->progress;
        ImGui::TextWrapped("%s", progress.currentText().c_str());
        // The counters are loaded one by one while the run goes on, so the three numbers may
        // belong to slightly different moments. 12 500 000 points read show as 12.5 M.
        ImGui::TextDisabled("%d pieces done, %d waiting; %.1f M points read", progress.piecesDone.load(),
                            progress.waiting.load(), double(progress.pointsRead.load()) / 1e6);
        // Pressing only raises the flag; the job is not removed here. The button reads
        // "Cancelling..." from the next frame on, for as long as the job is still there.
        beta::cancelButton("watercancel", progress.cancel.load(), "Stop the run after the piece it is on -- nothing is drawn.",
                           [&] { progress.cancel.store(true); });
    }
    // Both notes are kept in named strings because the rows below receive bare pointers into them.
    const std::string tolNote = lastRunNote(lengths, app_.analysis.water.lastHeightTol);
    const std::string cellNote = lastRunNote(lengths, app_.analysis.water.lastCell);
    // The text for feet is a separate sentence because its limits are 0.1 and 0.5 ft, not the
    // metre limits converted: 10 cm would come out as about 0.33 ft. Both end in %s, which takes
    // the note of the last run.
    beta::settingRow(lengths, "Height tolerance", "##watertol", &s.waterHeightTol, 0, 1, "%.2f m", "auto", 0,
                     // Auto is held to 0.1-0.5 of the file's unit.
                     lengths.feet() ? "How far above or below the water's level a point may lie and still be water. "
                                      "Auto (0): three times the sample's own spread, between 0.1 ft and 0.5 ft.%s"
                                    : "How far above or below the water's level a point may lie and still be water. "
                                      "Auto (0): three times the sample's own spread, between 10 cm and 50 cm.%s",
                     tolNote.c_str());
    // The logarithmic scale gives the small cells most of the slider's travel. By the automatic
    // rule, points 0.04 m apart give a cell of 0.10 m.
    beta::settingRow(lengths, "Cell size", "##watercell", &s.waterCell, 0, 5, "%.2f m", "auto", beta::kLogSlider,
                     "The grid the water is found on -- the shore is drawn to about this. Auto (0): two and a half "
                     "times the spacing of the points round the sample.%s",
                     cellNote.c_str());
    ImGui::Checkbox("Match colour##watercol", &s.waterUseColour);
    ui::itemTooltip("A point must also look like the sample (its colour) to be the water's own -- those guide the "
                    "water's level along a river. Off: every point at the level does. Ground at the water's level "
                    "counts as water either way.");
    // The intensity and tolerance rows depend on colour matching and are hidden without it. Hiding
    // them leaves their settings as they were, so they come back unchanged.
    if (s.waterUseColour) {
        ImGui::Checkbox("Match intensity too##waterint", &s.waterUseIntensity);
        ui::itemTooltip("The intensity as well as the colour. Off by default: intensity changes from scan to scan "
                        "(range, angle), so it splits one water into patches where the scans meet.");
        // The range starts at 1, so there is no zero to give a word to. With a spread of 5 in the
        // sample, a tolerance of 3 lets a colour lie 15 away.
        beta::settingRow(lengths, "Colour tolerance", "##watercoltol", &s.waterColourTol, 1, 8, "%.1f x spread",
                         nullptr, 0,
                         "How far a point's colour may be from the sample's, in multiples of the sample's own spread. "
                         "3 is the default; raise it where the water's colour changes (reflections, shade).");
    }
    // The rows appear in the order of this table, each bound to its setting by a member pointer.
    // "never" is given where 0 switches the rule off; a null word shows the number even at 0, as
    // for the level change and the smallest island. Rows from a table have no tooltip argument, so
    // a %s in these texts would be shown as it is written. The wheel step follows from the range:
    // 0 to 30 m moves 0.075 m a notch, which one decimal does not always show.
    beta::settingRows(lengths, s, {
        {"Empty space up to", "##waterreach",
         &AnalysisSettings::waterEmptyReach, 5, 500, "%.0f m", nullptr, beta::kLogSlider,
         "Holes in the scan up to this wide are searched for water. Wider empty space is never water unless the "
         "scan surrounds it (points within 400 m in 6 of the 8 directions)."},
        {"Other scans' water up to", "##waterstep",
         &AnalysisSettings::waterLevelStep, 0, 1.5f, "%.2f m higher", "never", 0,
         "A flat patch of the same hue, at least 100 m2 and within the height tolerance of one level, up to this "
         "much higher than the water is the same water (another scan's). Lower water is always followed. 0: only "
         "the slow drift of a river's fall."},
        {"Cross low ground up to", "##waterbridge", &AnalysisSettings::waterBridge, 0, 30, "%.1f m", "never", 0,
         "A strip of low ground (up to 2 m above the water: bushes across a channel, a low bar) this wide is "
         "crossed when there is more water beyond it; the strip becomes water too. 0: never."},
        {"Pass under up to", "##waterunder", &AnalysisSettings::waterUnder, 0, 60, "%.0f m", "never", 0,
         "Something over the water (a bridge, branches -- more than 2 m above it) this wide is passed under when "
         "there is more water beyond it. 0: never."},
        {"Level change allowed", "##watermaxchg", &AnalysisSettings::waterMaxChange, 0, 20, "%.1f m", nullptr, 0,
         "How far the water's level may rise or fall from the sample's. Anything below the level is water too, down "
         "to this far under the sample's level. 2 m is the default."},
        {"Smallest island", "##waterisle",
         &AnalysisSettings::waterMinIsland, 0, 500, "%.0f m2", nullptr, beta::kLogSlider,
         "Land patches inside the water smaller than this are taken as water -- a boat, a bush or a tree standing "
         "in the water -- and get no line."},
        {"Under trees up to", "##watertrees", &AnalysisSettings::waterTrees, 0, 30, "%.0f m", "never", 0,
         "Where all that is seen next to the water is more than 2 m above it, the water goes in under it, half way "
         "to the ground seen beyond the canopy, never further than this. That shore is a guess, drawn yellow."},
        {"Straight across crowns", "##waterchord",
         &AnalysisSettings::waterChordDepth, 0, 30, "up to %.0f m in", "never", 0,
         "A stretch of shore is replaced by the straight line between two of its points when the whole stretch lies "
         "on the line's water side, the line is at most 60 m long and at most this far from the stretch, and what "
         "it takes in is canopy, standing vegetation or a hole. Drawn purple."},
    });
    ImGui::Checkbox("Use the classification##watercls", &s.waterUseClasses);
    // Standing vegetation spreads more than half of the file's unit: half a metre, half a foot.
    ui::itemTooltip("%s", lengths("Points of the vegetation classes are never ground (a cell's ground is its lowest "
                                  "point of any other class). Where the water meets vegetation that stands (points "
                                  "spread more than half a metre up and down), the shore is drawn straight under it "
                                  "(purple). The water's own points are found whatever their class. Needs a cloud "
                                  "with classes.")
                              .c_str());
    // The class boxes and the straightening length matter only with classes in use, so they are
    // drawn only then; their values stay stored while hidden.
    if (s.waterUseClasses) {
        ImGui::TextDisabled("Vegetation classes:");
        drawClassBoxes(s.waterVegCls.data(), "watervc", " (none here)", true);
        beta::settingRow(lengths, "Straighten under vegetation up to", "##watervegstr", &s.waterVegStraight, 0, 200,
                         "%.0f m",
                         "never", beta::kLogSlider,
                         "A stretch of shore along standing vegetation longer than this keeps its shape (red: not "
                         "seen). 0: never straightened.");
    }
    ImGui::Checkbox("Interpolate low-confidence shore##waterinterp", &s.waterInterp);
    ui::itemTooltip("Each red stretch with sure shore on either side is replaced by a smooth curve, drawn purple.");
    // The length limit belongs to the interpolation and is offered only while that is on. It
    // starts at 5 m, so the tick box, not a zero here, turns the interpolation off.
    if (s.waterInterp)
        beta::settingRow(lengths, "Interpolate up to", "##waterinterplen", &s.waterInterpLen, 5, 500, "%.0f m", nullptr,
                         beta::kLogSlider, "A low-confidence stretch longer than this stays as it was found.");
    ImGui::Checkbox("Whole point cloud (read from disk)##waterwhole", &s.waterWhole);
    ui::itemTooltip("The cloud is read from disk piece by piece round the water as it goes; each piece's shore merges "
                    "with the last and with the WATER lines drawn before. A cloud loaded whole is looked at in memory.");
    // The setting counts millions of points: 40 means 40 million, and a wheel notch moves it by
    // 0.75 million.
    if (s.waterWhole)
        beta::settingRow(lengths, "Points per piece", "##waterpiece", &s.waterPieceM, 0, 300, "%.0f M", "auto", 0,
                         "How many points a piece may hold -- read into memory at once. Auto: from the free memory (20 "
                         "to 120 M). Fewer is lighter on memory and makes more, smaller pieces.");
    ImGui::TextDisabled("The shore is drawn in its confidence:");
    struct LegendLine {
        float confidence;
        const char* text;
    };
    // The swatches are asked from water::confidenceColour at these sample values, so the legend
    // follows a change to that scale. -1 lies outside the 0 to 1 confidences and stands for shore
    // that was interpolated or drawn straight.
    constexpr LegendLine kLegend[] = {{1.0f, "  sure -- ground seen rising out of the water"},
                                      {0.6f, "  a guess under trees, up to ground seen"},
                                      {0.3f, "  a canopy's edge, a guess under trees"},
                                      {0.15f, "  the scan's edge (nothing seen beyond)"},
                                      {-1.0f, "  interpolated, or straight under vegetation / across a crown"}};
    for (const LegendLine& line : kLegend) ImGui::TextColored(colourOf(line.confidence), "%s", line.text);
    ui::endCard();
}

// Two jobs share this card: making a surface from the limits, and selecting the cloud's points on
// the water. Each has its own running check, so one being busy does not switch off the other's
// button.
void BetaToolsPanel::drawWaterSurface()
{
    const LengthText lengths = app_.shared.lengthText();
    if (!ui::beginCard("Water surface and points", kWaterAccent, true)) return;
    AnalysisSettings& s = app_.analysis.settings;
    ImGui::TextDisabled("From the WATER lines and surfaces.");
    // The minimum of 0.1 keeps the spacing away from zero. The number of points grows with the
    // inverse square of it: a hectare at 0.5 m is 10 000 / 0.25 = 40 000 points, at 0.1 m a
    // million.
    beta::settingRow(lengths, "Surface grid spacing", "##watersurfsp", &s.waterSurfSpacing, 0.1f, 20, "%.2f m", nullptr,
                     beta::kLogSlider,
                     lengths.feet() ? "The spacing of the surface's grid of points inside the water's limits. Smaller "
                                      "is finer and heavier (an acre at 1 ft is some 43 000 points)."
                                    : "The spacing of the surface's grid of points inside the water's limits. Smaller "
                                      "is finer and heavier (a hectare at 0.5 m is some 40 000 points).");
    // Read once before the button, so the label, the disabled state and the test of the click
    // agree within the frame.
    const bool surfacing = app_.analysis.water.waterSurfaceJobExists();
    ImGui::BeginDisabled(surfacing);
    const bool makeSurface = ui::accentButton(
        surfacing ? "Making the surface...##watersurf" : "Make a surface from the water limits##watersurf", kWaterAccent);
    ImGui::EndDisabled();
    ui::itemTooltip("A 3D surface on WATER filling the water, bounded by the selected lines or, with none selected, "
                    "every line on WATER, with a grid of points at the spacing inside, each at the level of the "
                    "limits round it. Islands are holes; where the limits stop, the gap is closed straight across to "
                    "the nearest other loose end.");
    if (makeSurface && !surfacing) app_.analysis.water.makeWaterSurface();
    // The combo works on a plain int copy, which is stored only when a choice is made.
    int use = s.waterSelUse;
    ui::propLabel("Select water points by");
    ImGui::SetNextItemWidth(ui::helpMarkerReserve());
    // The setting holds the entry's position: 0 lines and surfaces, 1 lines, 2 surfaces.
    // Reordering the texts would change what a stored value means. Each entry ends in \0, and the
    // literal's own terminator closes the list.
    if (ui::reportedCombo("##p_Select water points by", &use, "Lines and surfaces\0Lines\0Surfaces\0")) s.waterSelUse = use;
    ui::itemTooltip("The WATER lines, the WATER surfaces or both say where the water is: the selected ones when there "
                    "are any, else every one on WATER.");
    // The two heights make a band round the water's level: with 0.2 above and 1.5 below, water at
    // 100.0 selects points from 98.5 to 100.2. The range below is wider, 20 against 5.
    beta::settingRows(lengths, s, {
        {"Over the water up to", "##waterselup", &AnalysisSettings::waterSelAbove, 0, 5, "%.2f m", nullptr, 0,
         "How far above the water's level a point may be and still be selected: floating plants and waves. Branches "
         "and a bridge over the water are higher and stay out."},
        {"Under the water up to", "##waterseldn", &AnalysisSettings::waterSelBelow, 0, 20, "%.2f m", nullptr, 0,
         "How far below the water's level a point may be and still be selected: noise and reflections "
         "(photogrammetry puts the trees' reflection under the water), the bottom where it is shallow."},
    });
    // Unlike making the surface, which needs only the drawing's limits, selecting needs a current
    // cloud with points in it.
    const bool loaded = app_.cloudList.current && !app_.cloudList.current->points.empty();
    const bool selecting = app_.analysis.water.waterSelectJobExists();
    ImGui::BeginDisabled(selecting || !loaded);
    const bool select =
        ui::accentButton(selecting ? "Selecting...##watersel" : "Select water points##watersel", kWaterAccent);
    ImGui::EndDisabled();
    ui::itemTooltip("Selects the points of the selected cloud that lie on the water, replacing the point selection: "
                    "inside the limits (islands left out) and between the two heights. With a full-detail region "
                    "only its points.");
    if (select && !selecting && loaded) app_.analysis.water.selectWaterPoints();
    ui::endCard();
}

}  // namespace zelt
