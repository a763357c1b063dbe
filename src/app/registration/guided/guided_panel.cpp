// The Guided method of the Registration window: the options and Start before a run; while it runs, what is on
// show, the queue counts, the step message, Accept, Refuse, Next pose, Refine, the residual paint, Undo last
// accept, End and the run's log.
#include "app/registration/guided/guided.h"

#include <imgui.h>

#include <cstdio>

#include "app/app.h"
#include "app/registration/part.h"
#include "scene/vr_shared.h"
#include "app/registration/window/headings.h"
#include "app/registration/window/panel_colours.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

namespace zelt {

namespace {

const ImVec4 kJetColour(0.55f, 0.75f, 1.0f, 1.0f);
const ImVec4 kHotColour(1.0f, 0.65f, 0.35f, 1.0f);

}  // namespace

void GuidedRegistrationPart::drawGuidedPanel()
{
    GuidedState& g = state;
    const RegistrationPart& reg = app.registrationPart;
    const bool aligning = jobs().guidedJob.running.load() != 0;
    if (!g.active) {
        ImGui::Checkbox("Grow one bundle along the survey##guidedchain", &g.growOneBundle);
        ImGui::SameLine();
        ui::helpMarker("Off: the scans pair off two by two and the pairs are merged next round.\n\nOn: one bundle grows "
                       "scan by scan in survey order, each newcomer aligned onto the bundle's scan closest in time and "
                       "then onto the bundle merged near the seam; a refused newcomer starts a new bundle and the survey "
                       "goes on from it.");
        ImGui::Checkbox("Accept sure pairs on their own##guidedauto", &g.autoAcceptSure);
        ImGui::SameLine();
        ui::helpMarker("Sure pairs -- judged by their fit, their colours and the distance to the runner-up pose -- are "
                       "accepted without asking and listed in the log; Undo last accept takes one back.");
        ImGui::Checkbox("Hide horizontal points##guidedhideflat", &hideHorizontal);
        ImGui::SameLine();
        ui::helpMarker("Every cloud's floors and ceilings leave the view while the mode runs, so the pair reads by its "
                       "walls; each cloud's own setting comes back at the end. The view only: the alignments use every "
                       "point. It needs normals.");
        const bool startable = reg.openCloudCount() >= 2 && !aligning && !reg.cloudsBusy() && !reg.batchBusy &&
                               reg.globalState == 0;
        ImGui::BeginDisabled(!startable);
        if (ui::accentButton("Start guided registration##guidedstart", kPanelOrange, ImVec2(-ui::helpMarkerRoom(), 0)))
            startGuided(0, 0);
        ImGui::EndDisabled();
        ImGui::SameLine();
        ui::helpMarker("One pair at a time by the clock: the two oldest scans are aligned and shown alone in the Jet and "
                       "Hot colour scales from above; you accept, refuse, take the next pose or refine, and the bundles "
                       "grow until one holds everything.");
        if (!g.message.empty()) reportedText(g.message, nullptr, true);
        return;
    }

    const char* kind = g.roundKind == kRoundPairing ? (g.growOneBundle ? "growing the bundle" : "pairing by the clock")
                       : g.roundKind == kRoundLoose ? "the loose ones against the rest"
                                                    : "the NoPair review";
    char line[300];
    std::snprintf(line, sizeof line, "Round %d -- %s", g.round, kind);
    reportedText(line);
    reportedText(bundleLabel(g.bundleA), &kJetColour);
    ImGui::SameLine();
    ImGui::TextDisabled("(Jet)  +");
    ImGui::SameLine();
    reportedText(bundleLabel(g.bundleB), &kHotColour);
    ImGui::SameLine();
    ImGui::TextDisabled("(Hot)");
    std::snprintf(line, sizeof line, "%zu waiting, %zu bundled this round, %zu loose, %zu NoPair%s", g.queue.size(),
                  g.done.size(), g.loose.size(), g.noPair.size(),
                  jobs().lookAheadJob.running.load() ? "  (the next pair is being computed)" : "");
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    reportedText(line);
    ImGui::PopStyleColor();
    if (aligning)
        reportedText("Aligning...", &kPanelTeal);
    else if (!g.message.empty())
        reportedText(g.message, nullptr, true);

    if (ImGui::Checkbox("Hide horizontal points##guidedhideflat2", &hideHorizontal)) app.shared.setStatus(hideHorizontalPoints());
    ImGui::SameLine();
    ui::helpMarker("Every cloud's floors and ceilings out of the view (on by default under the mode). The view only: the "
                   "alignments use every point.");

    ImGui::BeginDisabled(aligning);
    if (ui::accentButton("Accept and next##guidedaccept", kPanelGreen, ImVec2(-ui::helpMarkerRoom(), 0)))
        guidedAccept(std::nullopt);
    ImGui::SameLine();
    ui::helpMarker("The two on show become one locked bundle at their current relative pose and the next pair comes up; "
                   "connections made by hand count too.");
    if (ImGui::Button("Refuse and next##guidedrefuse", ImVec2(-ui::helpMarkerRoom(), 0))) guidedRefuse();
    ImGui::SameLine();
    ui::helpMarker("The refused pose is taken off the Hot cloud first; then, by round, the pair is split, a new bundle "
                   "starts, or the next candidate comes.");
    if (g.poses.size() >= 2) {
        std::snprintf(line, sizeof line, "Next pose (%d of %zu)##guidedpose", g.poseIndex + 1, g.poses.size());
        if (ImGui::Button(line, ImVec2(-ui::helpMarkerRoom(), 0))) {
            const int m = (g.poseIndex + 1) % int(g.poses.size());
            if (guidedShowPose(m)) {
                guidedProvisionalPair();
                showReviewBundles(true);
                char text[200];
                std::snprintf(text, sizeof text, "Pose %d of %zu: %s", m + 1, g.poses.size(), guidedResultText().c_str());
                g.message = text;
            }
        }
        ImGui::SameLine();
        ui::helpMarker("The search keeps every pose that passed its gates; the best RMSE is on show. When two fit nearly as "
                       "well (a room turned a quarter, a mirror image) the machine cannot choose -- cycle them and accept "
                       "the one that is right.");
    }
    if (ImGui::Button("Refine from current pose##guidedrefine", ImVec2(-ui::helpMarkerRoom(), 0))) refineGuidedSeam();
    ImGui::SameLine();
    ui::helpMarker("The fine alignment of the Hot cloud onto the Jet one from where they stand, with a small capture, "
                   "after placing them by hand; for two bundles, their clouds near the seam merged.");
    if (ImGui::Button(g.residualPaint ? "Clear paint##guidedpaint" : "Paint residual##guidedpaint", ImVec2(-ui::helpMarkerRoom(), 0)))
        guidedPaintResidual(!g.residualPaint);
    ImGui::SameLine();
    ui::helpMarker("Colour the two by their distance to each other (blue near, red at the scale of Registration > "
                   "Residuals' Full colour at): a wrong pose shows as red walls.");
    if (g.undoSnapshot) {
        if (ImGui::Button("Undo last accept##guidedundo", ImVec2(-ui::helpMarkerRoom(), 0))) guidedUndoAccept();
        ImGui::SameLine();
        ui::helpMarker("Dissolves the bundle the last Accept made and puts that pair back on show.");
    }
    ImGui::EndDisabled();
    if (ImGui::Button("End guided registration##guidedend", ImVec2(-1, 0))) endGuided(false);
    if (!g.log.empty()) {
        std::snprintf(line, sizeof line, "Log (%zu)##guidedlog", g.log.size());
        if (ImGui::TreeNode(line)) {
            for (auto it = g.log.rbegin(); it != g.log.rend(); ++it) reportedText(*it, nullptr, true);
            ImGui::TreePop();
        }
    }
}

void GuidedRegistrationPart::refineGuidedSeam()
{
    GuidedState& g = state;
    const bool single = g.bundleA.members.size() <= 1 && g.bundleB.members.size() <= 1;
    const std::string subject = single ? cloudName(g.pairCloudB) : "the two bundles, merged near the seam";
    g.message = "Refining " + subject + " from where they stand...";
    if (!jobs().start(jobs().guidedJob, g.bundleA, g.bundleB, g.pairCloudA, g.pairCloudB, kOriginRefine,
                      single ? kGuidedRefinePair : kGuidedRefineBundles))
        g.message = "The refinement could not start.";
}

}  // namespace zelt
