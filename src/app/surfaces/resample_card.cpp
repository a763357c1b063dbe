// The Surfaces panel's Resample card (the settings, the live preview's results, "Resample selected" with its
// undo, "Transform to 3D surface" with its progress) and its Create card.
#include "app/surfaces/part.h"
#include "core/plural.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/object_tool_service.h"
#include "cloud/loaded_octree.h"
#include "app/surfaces/view_surfaces.h"
#include "scene/vr_shared.h"
#include "app/surfaces/cards.h"
#include "app/surfaces/jobs_pump.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

namespace zelt {
namespace {

// The position in each list is the value stored in the settings: keep 1 means "Lowest", as
// outlierBlock tests. Reordering a list would change the meaning of stored choices.
const char* const kKeep[] = {"Average", "Lowest"};
// The choice row returns a position in this list, which is compared directly with the kPlace
// constants, so the two must stay in the same order.
const char* const kPlace[] = {"Calculated position", "Cell centre", "Eigenvalue", "Edges", "Adaptive", "Edges (robust)"};
const char* const kFillShape[] = {"Membrane", "Natural"};

// An integer setting edited as a float and stored rounded whenever the field reports a change.
bool dragInt(const char* label, std::int32_t* value, float speed, float min, float max, const char* format)
{
    float f = float(*value);
    // Returning here leaves the stored integer untouched when nothing was dragged. On a change,
    // lround takes halves away from zero, so 6.5 is stored as 7.
    if (!ui::propDragFloat(label, &f, speed, min, max, format)) return false;
    *value = std::int32_t(std::lround(f));
    return true;
}

// Passing null for rule draws the box without a help mark.
void checkbox(const char* label, bool* value, const char* rule)
{
    ImGui::Checkbox(label, value);
    if (rule) surfaces_ui::helpAfter(rule);
}

// Shows settings for the placements that fit planes: planarity for Eigenvalue and both Edges
// choices, the crease fields for the two Edges choices, and holes and merging for the robust one.
// Other placements draw nothing.
void fittingParameters(ResParams& s)
{
    const bool edges = s.placeAt == kPlaceEdges || s.placeAt == kPlaceEdgesRobust;
    if (!edges && s.placeAt != kPlaceEigen) return;
    // The section starts closed for Eigenvalue, which has a single field, and open for the Edges
    // choices. The condition applies this when the section appears, so it can still be folded by
    // hand.
    ImGui::SetNextItemOpen(s.placeAt != kPlaceEigen, ImGuiCond_Appearing);
    // A closed node has pushed nothing, so leaving here without TreePop is correct; past this line
    // the TreePop at the end must be reached.
    if (!ImGui::TreeNode("Fitting parameters")) return;
    ui::propDragFloat("Planarity", &s.planarity, 0.002f, 0.001f, 0.5f, "%.3f");
    surfaces_ui::helpAfter("The surface variation (smallest eigenvalue over the sum of all three) below which a "
                           "neighbourhood counts as flat.");
    if (edges) {
        ui::propDragFloat("Crease strength", &s.creaseStrength, 0.01f, 0.01f, 1.0f, "%.2f");
        surfaces_ui::helpAfter("The two-plane to one-plane residual ratio; lower is stricter.");
        ui::propDragFloat("Min crease angle", &s.minCreaseAngleDeg, 0.5f, 1.0f, 89.0f, "%.0f deg");
        surfaces_ui::helpAfter("Planes closer than this are one plane.");
        ui::propDragFloat("Wing flatness", &s.wingFlatness, 0.002f, 0.001f, 0.5f, "%.3f");
        surfaces_ui::helpAfter("Each side of a crease must be this flat.");
        dragInt("Min neighbours", &s.minNeighbours, 0.5f, 6, 200, "%.0f pts");
        surfaces_ui::helpAfter("Points needed before a crease split is tried.");
        ui::propDragFloat("Crease reach", &s.creaseReach, 0.05f, 0.1f, 5.0f, "x%.2f cell");
        surfaces_ui::helpAfter("How far from the cell, in spacings, the crease line may pass and still capture the "
                               "cell's point.");
    }
    if (s.placeAt == kPlaceEdgesRobust) {
        checkbox("Detect holes as edges", &s.detectHoles, nullptr);
        // Hiding the field doesn't change its value, so the old sensitivity is back when the box
        // is ticked again.
        if (s.detectHoles) {
            dragInt("Rim sensitivity", &s.rimSensitivity, 0.25f, 1, 8, "%.0f of 8 empty");
            surfaces_ui::helpAfter("How many of the 8 surrounding cells must be empty for a rim cell; rim cells keep "
                                   "their measured height.");
        }
        checkbox("Merge samples to edges", &s.mergeToEdges, nullptr);
        if (s.mergeToEdges) {
            ui::propDragFloat("Merge radius", &s.mergeRadius, 0.01f, 0.1f, 3.0f, "%.2f x spacing");
            surfaces_ui::helpAfter("Samples within the radius, in plan, of an edge point are projected onto the edge "
                                   "line: moved, never deleted.");
        }
    }
    if (ImGui::SmallButton("Reset to defaults##edgeparams")) {
        // A fresh ResParams supplies the defaults, so they are not repeated here. The whole group
        // is reset, including fields hidden under the present placement, while spacing, placement,
        // outlier and fill settings stay as they are.
        const ResParams d;
        s.planarity = d.planarity;
        s.creaseStrength = d.creaseStrength;
        s.minCreaseAngleDeg = d.minCreaseAngleDeg;
        s.wingFlatness = d.wingFlatness;
        s.minNeighbours = d.minNeighbours;
        s.creaseReach = d.creaseReach;
        s.detectHoles = d.detectHoles;
        s.rimSensitivity = d.rimSensitivity;
        s.mergeToEdges = d.mergeToEdges;
        s.mergeRadius = d.mergeRadius;
    }
    ImGui::TreePop();
}

// Unticking the outer box hides the inner settings without resetting them.
void outlierBlock(ResParams& s)
{
    checkbox("Reject outliers", &s.rejectOutliers,
             "Median plus MAD filters at a 3-sigma equivalent, within the cell and against the 3 x 3 neighbouring "
             "cells' heights; a lone stray point's cell emits nothing.");
    if (!s.rejectOutliers) return;
    ImGui::Indent();
    checkbox("Preserve vertical features", &s.preserveVertical,
             "A cell whose own height span exceeds the threshold is judged by its own statistics.");
    if (s.preserveVertical) ui::propDragFloat("Vertical if taller than", &s.verticalFactor, 0.05f, 1.0f, 20.0f, "x%.1f cell");
    // Here keep 1 is "Lowest". Both conditions are needed, because the crest sample relies on the
    // lowest point as well as on the robust edge fit.
    const bool topEdgeAllowed = s.placeAt == kPlaceEdgesRobust && s.keep == 1;
    // The box is greyed out and not hidden, so the tooltip can say what it requires. It may still
    // be ticked while disabled, which is why the offset below tests topEdgeAllowed too.
    ImGui::BeginDisabled(!topEdgeAllowed);
    ImGui::Checkbox("Also sample the top edge", &s.sampleTopEdge);
    ImGui::EndDisabled();
    if (!topEdgeAllowed)
        ui::disabledTooltip("Requires Place at = 'Edges (robust)' and Keep = 'Lowest'. A crest sample is placed uphill "
                            "of the cell centre, which needs the lowest point and the robust edge fit.");
    if (topEdgeAllowed && s.sampleTopEdge) {
        // An offset of 0.25 at a spacing of 0.5 m puts the second sample 0.125 m uphill of the
        // cell centre.
        ui::propDragFloat("Top edge offset", &s.topEdgeOffset, 0.01f, 0.05f, 0.5f, "x%.2f cell");
        surfaces_ui::helpAfter("How far uphill of the cell centre the second, crest sample sits, as a fraction of the "
                               "spacing.");
    }
    ImGui::Unindent();
}

// The texts with a length in them go through lengths before they are used as formats, while counts
// of cells are passed as they stand.
void fillBlock(const LengthText& lengths, ResParams& s)
{
    checkbox("Interpolate empty cells", &s.interpolateEmpty,
             "Fills empty cells enclosed by occupied ones; exterior cells stay empty.");
    if (!s.interpolateEmpty) return;
    ImGui::SetNextItemOpen(true, ImGuiCond_Appearing);
    // A folded section draws none of the fields below, but their settings remain in force.
    if (!ImGui::TreeNode("Fill options")) return;
    checkbox("Recover rejected cells", &s.recoverRejected, "Cells whose points were all rejected take their own median first.");
    checkbox("Interpolate out to the limit lines", &s.fillToLimitLines, "Selected lines count as known heights.");
    // The row edits an int copy, and the setting is written when a choice is reported.
    int shape = s.fillShape;
    if (ui::propChoiceRow("Fill shape", &shape, kFillShape, 2, 2)) s.fillShape = shape;
    surfaces_ui::helpAfter("Membrane continues slope, Natural also curvature.");
    // At 0 the field shows the word "unlimited" in place of a number, since the format then has no
    // conversion in it. Dragging upwards brings the cell count back.
    dragInt("Max fill distance", &s.maxFillDistance, 0.25f, 0, 200, s.maxFillDistance <= 0 ? "unlimited" : "%.0f cells");
    surfaces_ui::helpAfter("Reach from the nearest measured cell; 0 is no limit.");
    checkbox("Keep vertical steps", &s.keepVerticalSteps,
             "A hole is seeded from the nearest measured cell and neighbours across a step are largely ignored.");
    if (s.keepVerticalSteps) {
        // Zero stands for automatic here as well. The string made by lengths is a temporary that
        // lasts until this call returns, long enough for the field to use it.
        ui::propDragFloat("Step tolerance", &s.stepTolerance, 0.05f, 0.0f, 50.0f,
                          s.stepTolerance <= 0 ? "auto (2 x spacing)" : lengths("%.2f m").c_str());
        // Shows the tolerance that results: a setting of 0 at 0.5 m spacing gives 1.00 m, while a
        // setting of 0.3 is shown as 0.30 m whatever the spacing.
        surfaces_ui::line("%s", lengths.format("   in use: %.2f m",
                                               double(s.stepTolerance > 0 ? s.stepTolerance : 2 * s.spacing))
                                    .c_str());
    }
    ImGui::Separator();
    checkbox("Detect water", &s.detectWater,
             "A hole whose shore is level is filled flat at that level and ignores the fill distance.");
    if (s.detectWater) {
        ui::propDragFloat("Level tolerance", &s.levelTolerance, 0.005f, 0.005f, 5.0f, lengths("%.3f m").c_str());
        surfaces_ui::helpAfter("Four fifths of the shore must lie within it.");
        dragInt("Min water area", &s.minWaterArea, 1.0f, 4, 5000, "%.0f cells");
        // The minimum is stored in cells, so the area it stands for changes with the spacing: 20
        // cells at 0.5 m are 20 * 0.5 * 0.5 = 5.0 m2, but at 1 m they are 20 m2.
        surfaces_ui::line("%s", lengths.format("   min area = %.1f m2 at %.2f m spacing",
                                               double(s.minWaterArea) * s.spacing * s.spacing, double(s.spacing))
                                    .c_str());
    }
    ImGui::TreePop();
}

// Chooses the text from the progress fraction alone. A value of exactly 0.7 already reads as
// triangulating and 0.86 as building, so these limits have to match the progress the surface
// worker reports.
const char* jobPhase(float p)
{
    if (p < 0.7f) return "Resampling the selection...";
    if (p < 0.86f) return "Triangulating...";
    return "Building the surface...";
}

}  // namespace

// Draws from top to bottom and edits viewSurfaces.settings in place, with no separate apply step.
// The order matters within a frame: blocks further down see a choice made higher up straight away.
void SurfacesPanel::drawResampleCard()
{
    const LengthText lengths = app.shared.lengthText();
    ResParams& s = app.viewSurfaces.settings;
    const std::int32_t selected = app.shared.selectedPointCount;
    const bool hasCloud = app.cloudList.current && !app.cloudList.current->points.empty();
    surfaces_ui::line("Selected: %d point%s", selected, plural(selected));
    // Sets the listed fields and leaves the rest alone, so edge fitting values and the vertical
    // feature options keep what the user chose. Keep 0 is "Average" and fill shape 1 is "Natural"
    // in the lists above.
    if (ui::accentButton("Apply optimised settings", surfaces_ui::kGreen, ImVec2(-1, 0))) {
        s.spacing = 0.5f;
        s.keep = 0;
        s.placeAt = kPlaceAdaptive;
        s.rejectOutliers = true;
        s.interpolateEmpty = true;
        s.recoverRejected = false;
        s.maxFillDistance = 3;
        s.fillShape = 1;
        s.detectWater = true;
        s.levelTolerance = 0.70f;
        s.minWaterArea = 20;
        app.shared.setStatus("Resample: applied the settings tuned on the synthetic site.");
    }
    ui::itemTooltip("%s", lengths("The values that best reproduced a known synthetic reference surface: outlier "
                                  "rejection on, water detection on with a wide level tolerance, short fill reach "
                                  "without recovery of rejected cells, Average, 0.5 m, Adaptive.")
                              .c_str());
    ui::propDragFloat("Grid spacing", &s.spacing, 0.005f, 0.02f, 5.0f, lengths("%.2f m").c_str());
    int keep = s.keep, place = s.placeAt;
    if (ui::propChoiceRow("Keep point", &keep, kKeep, 2, 2)) s.keep = keep;
    if (ui::propChoiceRow("Place at", &place, kPlace, 6, 3)) {
        // The tighter planarity is set on the change to "Edges (robust)". Clicking that choice
        // again keeps a value tuned by hand, which works because placeAt is compared before it is
        // overwritten.
        if (place == kPlaceEdgesRobust && s.placeAt != kPlaceEdgesRobust) s.planarity = 0.01f;
        s.placeAt = place;
    }
    surfaces_ui::helpAfter("Calculated position: where the average or lowest point landed. Cell centre: snapped to the "
                           "cell's middle keeping that height. Eigenvalue: the cell centre on a plane fitted to the 3 x 3 "
                           "neighbouring cells (falls back where the neighbourhood is not planar). Edges: as Eigenvalue, "
                           "and a non-planar neighbourhood that splits into two planes snaps onto their intersection. "
                           "Adaptive: a plane fit on a disc that grows until it holds enough points, reweighted three "
                           "times against outliers. Edges (robust): Edges with a band re-fit of near-vertical faces.");
    // Comes after the placement row, so the sections shown already fit a placement chosen in this
    // frame.
    fittingParameters(s);
    outlierBlock(s);
    fillBlock(lengths, s);

    ImGui::Checkbox("Live preview", &livePreview);
    // Switching the preview off also unticks the mesh, so the next time it is switched on it
    // starts with points alone. The pump then discards the temporary surface.
    if (!livePreview) previewMesh = false;
    if (livePreview) {
        ImGui::SameLine();
        ImGui::Checkbox("Preview mesh", &previewMesh);
    }

    ResamplePreviewJob& preview = app.viewSurfaces.preview;
    if (preview.running.load()) {
        // Clamped so that a value outside 0 to 1 can't upset the bar or the phase text.
        const float p = std::clamp(preview.progress.progress.load(), 0.0f, 1.0f);
        ImGui::ProgressBar(p, ImVec2(-1, 0));
        surfaces_ui::line("%s", resamplePreviewPhase(p));
    } else if (livePreview && previewTotal > 0) {
        // Filled by resamplePreviewPump in a fixed order. Zero counts get no line, and c[2] is
        // worded as a part of c[1], not as an addition to it.
        const auto& c = previewCounters;
        if (c[0]) surfaces_ui::line("recovered %u cell(s) from rejected points", c[0]);
        if (c[1]) surfaces_ui::colouredLine(ImVec4(1, 0.72f, 0.35f, 1), "%u point(s) interpolated (not measured)", c[1]);
        if (c[2]) surfaces_ui::colouredLine(ImVec4(0.42f, 0.72f, 1, 1), "   of which %u filled flat as water, in %u body(ies)", c[2], c[3]);
        if (c[4]) surfaces_ui::colouredLine(ImVec4(0.9f, 0.45f, 0.9f, 1), "%u cell(s) on a data-hole rim (kept as measured)", c[4]);
        if (c[5]) surfaces_ui::colouredLine(ImVec4(0.45f, 0.9f, 0.65f, 1), "%u top-edge sample(s) added on vertical cells", c[5]);
        if (c[6]) surfaces_ui::colouredLine(ImVec4(0.95f, 0.7f, 0.35f, 1), "%u sample(s) pulled onto a detected edge", c[6]);
        // The total counts all the resampled points, not those drawn: 900 points at a stride of 3
        // still read as 900, with about 300 of them on screen.
        if (previewStrideShown > 1) surfaces_ui::line("-> %u points (drawing every %u-th)", previewTotal, previewStrideShown);
        else surfaces_ui::line("-> %u points", previewTotal);
    }
    // Carries the text of the last finished preview as well as the reason when a preview or its
    // mesh could not start.
    if (!previewStatus.empty()) surfaces_ui::colouredLine(ImVec4(1, 0.75f, 0.3f, 1), "%s", previewStatus.c_str());

    char label[96];
    // Two buttons share the row with one gap: 308 pixels with a spacing of 8 give (308 - 8) / 2 =
    // 150 each.
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    std::snprintf(label, sizeof label, "Resample selected (%d)##resample", selected);
    ImGui::BeginDisabled(selected < 1 || !hasCloud);
    if (ui::accentButton(label, surfaces_ui::kOrange, ImVec2(half, 0))) {
        // The count covers the points changed by this press. Zero gets its own message, so that a
        // press without effect is not reported as a success.
        const std::size_t changed = resampleSelected();
        if (changed) app.shared.setStatus("Resampled " + std::to_string(changed) + " point(s) (Undo resample puts them back)");
        else app.shared.setStatus("Resample: nothing to resample in the selection");
    }
    ImGui::EndDisabled();
    ui::disabledTooltip("Select cloud points first (Point cloud edit > Select points, or the brush).");
    ImGui::SameLine();
    // Asked after the resample button has been handled, so a batch made in this frame is already
    // counted. It is 0 for a history from another cloud, which disables the button.
    std::snprintf(label, sizeof label, "Undo resample (%zu)##unres", resamplesRecorded());
    ImGui::BeginDisabled(resamplesRecorded() == 0 || !hasCloud);
    if (ui::accentButton(label, surfaces_ui::kGreyBlue, ImVec2(half, 0))) undoResample();
    ImGui::EndDisabled();
    surfaces_ui::helpAfter("The selected points are binned into a grid on the locked work plane (horizontal without "
                           "one); one point per cell is kept at the calculated position or the cell centre, the rest "
                           "are deleted. Undoable; not saved with the project.");

    // The transform button depends on the preview's point count, so this part is left out when the
    // preview is off.
    if (!livePreview) return;
    SurfaceJob& job = app.viewSurfaces.job;
    // A preview mesh being built doesn't show this bar. The button stays in place, and a press on
    // it then gets startSurfaceJob's answer that the mesh is still being built.
    if (job.running.load() && !job.pendingIsPreview) {
        const float p = std::clamp(job.progress.progress.load(), 0.0f, 1.0f);
        ImGui::ProgressBar(p, ImVec2(-1, 0));
        surfaces_ui::line("%s", jobPhase(p));
        if (ImGui::Button("Cancel##tosurfcancel")) {
            job.stop();
            // Set after stop(), so it replaces any text the run had left before it was stopped.
            job.message = "Transform: cancelled";
        }
    } else {
        // The limit is on resampled points, not selected ones: 500 points that fall into two cells
        // give a count of 2 and leave the button disabled.
        ImGui::BeginDisabled(previewTotal < 3 || !hasCloud);
        if (ui::accentButton("Transform to 3D surface##tosurf", surfaces_ui::kTeal, ImVec2(-1, 0))) {
            // The selection is cleared only after a successful start, so a refused press can be
            // repeated. The worker has its own copy of the points and is not affected by the
            // clearing.
            if (startSurfaceJob(app.cloudList.current, false)) clearPointSelection();
        }
        ImGui::EndDisabled();
        ui::disabledTooltip("Switch Live preview on over a selection of at least 3 cells first.");
    }
    if (!job.message.empty()) surfaces_ui::wrappedLine(job.message.c_str());
}

// Offers faces from selected lines and, below that, the tool that turns faces into a surface. The
// tool's settings and its accept and cancel buttons appear while it is active.
void SurfacesPanel::drawCreateCard()
{
    const LengthText lengths = app.shared.lengthText();
    std::size_t lines = 0;
    {
        // The lock covers just the reading of the count and is released before any widget is drawn
        // or createFace() is called.
        std::lock_guard lock(app.shared.editMutex);
        lines = app.shared.selectedLines.size();
    }
    ImGui::BeginDisabled(lines < 2);
    if (ImGui::Button("Create Face (Shift+F)", ImVec2(ui::helpMarkerReserve(), 0))) app.objectToolService->createFace();
    ImGui::EndDisabled();
    surfaces_ui::helpAfter("A closed loop is filled directly, two separate lines are joined by two connectors into a "
                           "quad, an open chain is closed between its nearest open ends.");
    const std::size_t k = app.objectToolService->faceSelection().size();
    const bool plane = app.shared.workPlaneOn.load() != 0;
    char label[96];
    if (k > 1) std::snprintf(label, sizeof label, "Faces -> 3D surface (%zu)", k);
    else std::snprintf(label, sizeof label, "Face -> 3D surface");
    // One face is enough by itself, while several need an active work plane: three faces without a
    // plane leave the button disabled, and the line below says why. It is also disabled while the
    // tool is open or no cloud is loaded.
    ImGui::BeginDisabled(!(k == 1 || (k > 1 && plane)) || faceToSurfaceActive || !app.cloudList.current);
    if (ImGui::Button(label, ImVec2(ui::helpMarkerReserve(), 0))) facesToSurfaceStart();
    ImGui::EndDisabled();
    surfaces_ui::helpAfter("A grid of points at the spacing set below, clipped to the face's outline (several faces: on "
                           "the active work plane, their combined outline), meshed into a 3D surface that replaces the "
                           "faces; the lines stay.");
    if (k > 1 && !plane) surfaces_ui::line("%s", "Several faces need an active work plane.");
    if (!faceToSurfaceActive) return;
    // This spacing belongs to the face tool and is separate from the Resample card's, so changing
    // one leaves the other alone.
    ui::propDragFloat("Grid spacing##f2s", &faceToSurfaceSpacing, 0.005f, 0.02f, 5.0f, lengths("%.2f m").c_str());
    if (faceToSurfaceTooMany) surfaces_ui::colouredLine(ImVec4(1, 0.55f, 0.35f, 1), "%s", "Too many points -- increase the spacing");
    else surfaces_ui::line("-> %u points", faceToSurfacePreviewCount);
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    // Accepting needs at least 3 points, the fewest that make a triangle, and a grid that is not
    // over the limit. Raising the spacing gets below the limit, lowering it brings in more points.
    ImGui::BeginDisabled(faceToSurfaceTooMany || faceToSurfacePreviewCount < 3);
    if (ui::accentButton("Accept (Enter)##f2s", surfaces_ui::kTeal, ImVec2(half, 0))) acceptFaceToSurface();
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Drawn outside the disabled block, so the tool can still be left when the grid has too many
    // or too few points to accept.
    if (ui::accentButton("Cancel (Esc)##f2s", surfaces_ui::kGreyBlue, ImVec2(half, 0))) cancelFaceToSurfaceByUser();
}

}  // namespace zelt
