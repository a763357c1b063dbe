// The Beta tools cards of Detect roads, the road's points (class 11) and the Vegetation Classifier: their
// settings, start buttons and the progress of a run going on.
#include "app/analysis/beta_panel.h"

#include "app/analysis/beta_rows.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/analysis/part.h"
#include "cloud/loaded_octree.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"

#include <imgui.h>

#include <algorithm>

namespace zelt {

namespace {

// Draws the cards that set up, start and follow the road and vegetation runs. Settings are edited
// in place, a start button calls the analysis jobs, and the record kept there is then polled on
// each frame for its counters and its cancel flag. Each run is gated by its own record, not by one
// common gate: detecting roads and classifying vegetation look at themselves alone, while
// classifying road points also waits for road detection. A card whose record is empty shows no
// progress.
const ImVec4 kRoadAccent{0.88f, 0.53f, 0.18f, 1};
const ImVec4 kVegetationAccent{0.27f, 0.66f, 0.35f, 1};
const ImVec4 kStartColour{0.30f, 0.52f, 0.90f, 1};

// Lies in an unnamed namespace, so it does not clash with the function of the same name in the
// panel's other source.
double millions(std::uint64_t n) { return double(n) / 1e6; }

// A run takes precedence over a missing cloud. Callers pass the same condition that greys their
// button, so the text fits the cause.
const char* offReason(bool running) { return running ? "A run is going on." : "Load a point cloud first."; }

}  // namespace

// Offers the detection settings as a table, then starts the run or follows it. The result comes
// from the job; this card draws no line itself.
void BetaToolsPanel::drawDetectRoads()
{
    const LengthText lengths = app_.shared.lengthText();
    if (!ui::beginCard("Detect Roads", kRoadAccent, true)) return;
    AnalysisSettings& s = app_.analysis.settings;
    AnalysisJobs& jobs = app_.analysis.jobs;
    ImGui::TextDisabled("Road edges from centre lines on ROADS_INPUT.");
    // The stations stand one of the file's units apart: every metre, every foot.
    ui::helpMarker(lengths("Draw lines along the middle of the roads on ROADS_INPUT (joined at junctions; a line "
                           "ending on another counts as joined). Every metre along each road the ground is looked at "
                           "across it: the road is the flat band round the line and its edge is where that ends (the "
                           "ground rising, well above or below, something standing on it, rough ground; a gutter or "
                           "shallow ditch beside the road is still road). Edges are kept smooth and carried across "
                           "where not seen for a while. Roads are joined into one area, junction corners rounded, "
                           "small or thin islands filled, median strips and raised islands with road all round kept. "
                           "The outline lands on ROADS on the ground in one undo step, left open across the ends of "
                           "centre lines that meet nothing. The selected lines on ROADS_INPUT are used when any is "
                           "selected; a run replaces the ROADS lines along the roads it looked at; a cloud loaded in "
                           "part is read from disk round the lines.")
                       .c_str());
    // Each row names its setting by a pointer to member, so the table can edit fields of s without
    // a widget call for each. The first is a half width: at 12 m, a road up to 24 m wide can be
    // found in full. The two rows with the widest ranges use the logarithmic slider flag.
    beta::settingRows(lengths, s, {
        {"Search out to", "##roadhalf", &AnalysisSettings::roadMaxHalf, 3, 40, "%.0f m each side", nullptr, 0,
         "How far out from the centre line an edge is looked for, each side. A road wider than twice this is drawn "
         "this wide."},
        {"Edge rise", "##roadrise", &AnalysisSettings::roadRise, 0.03f, 0.5f, "%.2f m", nullptr, 0,
         "The ground rising this much above its lowest point (within 2 m inward) ends the road: a kerb, the foot of a "
         "bank or a wall. Raise it to take raised pavements and low verges into the road."},
        {"Junction corners", "##roadcorner", &AnalysisSettings::roadCorner, 0, 15, "%.1f m radius", "sharp", 0,
         "The corners where roads meet are rounded to about this radius. Gaps between roads narrower than twice this "
         "are closed too."},
        {"Fill islands up to", "##roadisland", &AnalysisSettings::roadIsland, 0, 2000, "%.0f m2", nullptr,
         beta::kLogSlider,
         "Islands smaller than this become road and get no line (a parked car, a tree), and so do islands nowhere "
         "thicker than 3 m however long. Bigger ones keep their outline, and so does ground standing out of the road "
         "with road all round it, however small."},
        {"Straightness", "##roadstiff", &AnalysisSettings::roadStiff, 10, 5000, "%.0f", nullptr, beta::kLogSlider,
         "How hard the edges resist bending. Higher: long smooth edges that ride over gateways and parked cars; "
         "lower: edges that follow every notch."},
    });
    const bool loaded = app_.cloudList.current && !app_.cloudList.current->points.empty();
    // Holds the record for the whole method, so it cannot vanish between the test and the reads
    // below if the run ends meanwhile.
    const std::shared_ptr<RoadJob> job = jobs.roads;
    if (beta::startButton(job ? "Looking for the roads...##roadrun" : "Detect roads and draw their edges##roadrun",
                          kStartColour, loaded && !job, offReason(job != nullptr)))
        jobs.detectRoads();
    // The record and its progress block are tested separately, since the progress is a pointer of
    // its own and is dereferenced next.
    if (job && job->progress) {
        const roads::Progress& p = *job->progress;
        // Read once, so the choice of word rests on a single value while the worker may already be
        // changing it.
        const int stage = p.stage.load();
        // Stages 0 and 1 both read as reading the points, 2 as roads, and anything from 3 up as
        // the outline.
        const char* word = stage <= 1 ? "Reading the points:" : stage == 2 ? "Roads:" : "The outline:";
        ImGui::TextDisabled("%s %d / %d; %.1f M points", word, p.done.load(), p.total.load(), millions(p.pointsRead.load()));
        // The flag is raised through job->progress because p is a const reference. The old value
        // is ignored, so a second click changes nothing.
        beta::cancelButton("roadcancel", p.cancel.load(), "Stop the run -- nothing is drawn.",
                           [&] { job->progress->cancel.exchange(true); });
    }
    ui::endCard();
}

// Works from lines already drawn on ROADS, so detection normally comes first. The button is built
// by hand here because its gate covers two jobs.
void BetaToolsPanel::drawRoadPoints()
{
    const LengthText lengths = app_.shared.lengthText();
    if (!ui::beginCard("Road points (class 11)", kRoadAccent, true)) return;
    AnalysisSettings& s = app_.analysis.settings;
    AnalysisJobs& jobs = app_.analysis.jobs;
    ImGui::TextDisabled("The road's Ground points into Road surface.");
    ui::helpMarker("The Ground points (class 2) of the selected cloud that lie on the road go into class 11 (Road "
                   "surface); every other class is left. The road is what the ROADS lines close round the centre "
                   "lines on ROADS_INPUT (the selected ones when any), cut across the ends of centre lines that meet "
                   "nothing; only the road's ground goes in (not a car, a raised island or a bush). A cloud loaded in "
                   "part is read from disk along the roads and the points not loaded are written in when the project "
                   "is saved. There is no Ctrl+Z for classes. Where the ROADS lines leave a hole the area runs out "
                   "to the search width and the status line says where.");
    beta::settingRow(lengths, "On the road up to", "##roadclsabove", &s.roadClsAbove, 0.05f, 1, "%.2f m above it",
                     nullptr, 0,
                     "How far above the road's ground a point may lie and still be road (its texture, the scan's "
                     "noise). Raise it for a noisy scan; lower it to leave out low things on the road.");
    const bool loaded = app_.cloudList.current && !app_.cloudList.current->points.empty();
    const std::shared_ptr<RoadClsJob> job = jobs.roadPoints;
    // Road detection counts as running too: it replaces the ROADS lines that this step takes as
    // the road's outline, so the two must not overlap.
    const bool running = job || jobs.roads;
    ImGui::BeginDisabled(!loaded || running);
    // The label follows this card's own job, so during road detection it keeps the idle text while
    // greyed. The condition is tested again after the click, so the start does not hang on the
    // greying alone.
    if (ImGui::Button(job ? "Classifying the road's points...##roadcls"
                          : "Classify the road's ground (2) as 11 (Road surface)##roadcls") &&
        loaded && !running)
        jobs.classifyRoadPoints();
    // Refers to the button just drawn, so no other widget may come between them.
    ui::disabledTooltip(offReason(running));
    // Closed before the progress part: a cancel button inside the greyed scope could not be
    // clicked during the very run it should stop.
    ImGui::EndDisabled();
    if (job) {
        // Until the job has set its block total there is nothing to count, and the line is left
        // out, though the cancel button is already there.
        if (job->blocksTotal.load() > 0)
            ImGui::TextDisabled("%s", lengths.format("Reading along the roads: %d / %d blocks of 64 m",
                                                     job->blocksDone.load(), job->blocksTotal.load()).c_str());
        beta::cancelButton("roadclscancel", job->cancel.load(), "Stop -- no point is classified.",
                           [&] { job->cancel.exchange(true); });
    }
    ui::endCard();
}

// Edits two height limits that must stay in order, low not above medium, and then starts or
// follows the sorting. Each row repairs the other one's limit right after a change.
void BetaToolsPanel::drawVegetation()
{
    const LengthText lengths = app_.shared.lengthText();
    if (!ui::beginCard("Vegetation Classifier", kVegetationAccent, true)) return;
    AnalysisSettings& s = app_.analysis.settings;
    AnalysisJobs& jobs = app_.analysis.jobs;
    ImGui::TextDisabled("Classes 3 / 4 / 5 by the plant's height.");
    ui::helpMarker("Sorts the vegetation points (classes 3, 4, 5) of the selected cloud into low, medium and high by "
                   "the height of the plant each belongs to (its top above the ground), not the point's own. The "
                   "ground is the class-2 points carried in under the plants. Plants are found on the vegetation's "
                   "top surface, each spot climbing to the top it leads to; grass or a bush under a tree with a gap "
                   "below the crown is a plant of its own. Other classes are left. A cloud loaded in part is read "
                   "from disk block by block and the points not loaded are written in at the next save. No Ctrl+Z "
                   "for classes.");
    // Raising the low limit pushes the medium one up with it: low 4 with medium 2 makes both 4.
    // The medium band is then empty, and a plant is either low or high.
    if (beta::settingRow(lengths, "Low vegetation below", "##veglow", &s.vegLowMax, 0.1f, 5, "%.1f m", nullptr, 0,
                         "A plant whose top is lower than this above the ground is low vegetation (3): grass, crops."))
        s.vegMedMax = std::max(s.vegLowMax, s.vegMedMax);
    // The opposite case: medium lowered to 1 with low at 3 pulls low down to 1. The pushed values
    // stay inside both rows' ranges, because the medium range starts above the low one's start and
    // ends above its end.
    if (beta::settingRow(lengths, "Medium vegetation below", "##vegmed", &s.vegMedMax, 0.5f, 15, "%.1f m", nullptr, 0,
                         "A plant whose top is lower than this (and not low) is medium vegetation (4): shrubs, hedges. "
                         "Taller ones are high vegetation (5): trees."))
        s.vegLowMax = std::min(s.vegLowMax, s.vegMedMax);
    const bool loaded = app_.cloudList.current && !app_.cloudList.current->points.empty();
    const std::shared_ptr<VegJob> job = jobs.vegetation;
    // The gate looks at the vegetation job alone, so a road run does not keep this one from
    // starting.
    if (beta::startButton(job ? "Classifying the vegetation...##vegrun" : "Classify the vegetation (3 / 4 / 5)##vegrun",
                          kStartColour, loaded && !job, offReason(job != nullptr)))
        jobs.classifyVegetation();
    // Nothing is shown until the job has its progress block, not even the cancel button.
    if (job && job->progress) {
        const veg::Progress& p = *job->progress;
        ImGui::TextDisabled("Blocks of 100 m: %d / %d; %.1f M points read", p.done.load(), p.total.load(),
                            millions(p.pointsRead.load()));
        beta::cancelButton("vegcancel", p.cancel.load(), "Stop -- no point is classified.",
                           [&] { job->progress->cancel.exchange(true); });
    }
    ui::endCard();
}

}  // namespace zelt
