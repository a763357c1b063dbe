// The pairs table: every pair of the batch's pair list with its result, the Use box that forces a pair in or
// keeps it out, and its residual in the last solve.
#include "app/registration/part.h"

#include <imgui.h>

#include "app/app.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"

namespace zelt {

// Draws the batch's pair list as a table, rebuilt from `pairs` in every frame, one row for each
// pair. The pair's status decides how much of a row is filled: the measured figures appear only
// for a pair with a pose, and the other cells stay empty. The row takes its verdicts from
// `pairAccepted` for the Use box and `pairFailsFreeSpaceGate` for the free-space colour. The one
// thing it writes back is the pair's `useOverride`; the solve's residuals are only read.
void RegistrationPart::drawRegPairs(float height)
{
    if (pairs.empty()) {
        ImGui::TextDisabled("No pairs yet -- Register > Batch > Register options > Find pairs.");
        return;
    }
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    // The 12 has to equal the columns set up below: A, B and the ten names of the loop. When the
    // table is clipped away BeginTable returns false, and EndTable must not be called then.
    if (!ImGui::BeginTable("##regpairs", 12, flags, ImVec2(-1, height))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("A", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("B", ImGuiTableColumnFlags_WidthStretch);
    for (const char* c : {"Overlap", "Status", "RMSE", "Fit", "Struct", "Free space", "Margin", "Conf", "Use", "Residual"})
        ImGui::TableSetupColumn(c);
    ImGui::TableHeadersRow();
    const ImVec4 red(1.0f, 0.50f, 0.45f, 1.0f);
    const LengthText lengths = app.shared.lengthText();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        RegPair& p = pairs[i];
        const PairResult& r = p.result;
        const std::string a = cloudName(p.A), b = cloudName(p.B);
        // The Use box has the same label in every row, so the row's index makes its ID unique; the
        // PopID at the row's end pairs with it.
        ImGui::PushID(int(i));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(a.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(b.c_str());
        ImGui::TableNextColumn();
        ImGui::Text("%.0f%%", p.overlap * 100);
        ImGui::TableNextColumn();
        if (p.status == kPairQueued) {
            ImGui::TextDisabled("queued");
        } else if (p.status == kPairRunning) {
            ImGui::TextColored(ImVec4(0.60f, 0.85f, 1.0f, 1.0f), "running");
        } else if (p.status == kPairPose) {
            ImGui::TextColored(ImVec4(0.45f, 0.90f, 0.55f, 1.0f), "pose");
        } else if (!r.error.empty()) {
            // The error text is read only once queued, running and pose are ruled out, so a pair
            // with a pose never shows as failed.
            ImGui::TextColored(red, "failed");
            ui::itemTooltip("%s", r.error.c_str());
        } else {
            ImGui::TextColored(red, "no pose");
        }
        const bool posed = p.status == kPairPose;
        ImGui::TableNextColumn();
        if (posed) ImGui::Text("%.4f", r.rmse_m);
        ImGui::TableNextColumn();
        if (posed) ImGui::Text("%.0f%%", r.fitness * 100);
        ImGui::TableNextColumn();
        // A `land_m` of 1e8 or more is printed as 0.0 in the tooltip instead of as a distance.
        if (posed && resultHasStruct(r)) {
            ImGui::Text("%.0f%%", r.fit_struct * 100);
            ui::itemTooltip(lengths("Structure overlap: the matched share of the source's NON-horizontal points (walls, "
                                    "trunks, furniture) -- the ones that fix yaw and position.\nStation moved %.2f m, "
                                    "turned %.1f deg from where the pairs were found; landed %.1f m from the nearest "
                                    "other station.\nConstraint ratios: translation %.2f, rotation %.2f.")
                                .c_str(),
                            p.move_m, p.rot_orig_deg, p.land_m >= 1e8 ? 0.0 : p.land_m, r.condT, r.condR);
        }
        ImGui::TableNextColumn();
        const double fsB = resultFreeSpaceB(r), fsA = resultFreeSpaceA(r);
        // Both shares must be zero or more for the cell to be filled; a negative one leaves it
        // empty and does not show as 0%.
        if (posed && fsB >= 0 && fsA >= 0) {
            const bool above = pairFailsFreeSpaceGate(p.A, p.B, fsB, fsA);
            if (above)
                ImGui::TextColored(red, "%.1f / %.1f%%", fsB * 100, fsA * 100);
            else
                ImGui::Text("%.1f / %.1f%%", fsB * 100, fsA * 100);
            // Red marks the pair as above the gate whether or not the gate is on; the tooltip's
            // tail tells whether that refuses it.
            const char* tail = !above ? ""
                               : settings.freeSpaceGate ? "\nAbove the gate: a wrong pose (a room turned, the room next door) -- refused."
                                                        : "\nAbove the gate (off: not refused).";
            ui::itemTooltip("Free space: %.1f%% of %s's points sit where %s's scanner saw empty space, and %.1f%% of %s's "
                            "where %s's did.%s",
                            fsB * 100, b.c_str(), a.c_str(), fsA * 100, a.c_str(), b.c_str(), tail);
        }
        ImGui::TableNextColumn();
        if (posed) ImGui::Text("%.2f", r.margin);
        ImGui::TableNextColumn();
        if (posed) ImGui::TextUnformatted(r.confident ? "yes" : "no");
        ImGui::TableNextColumn();
        bool use = pairAccepted(p);
        ImGui::BeginDisabled(!posed);
        // The box shows the verdict in force, by hand or by the thresholds, and a click stores its
        // opposite as 1 (forced in) or 0 (kept out). A frame without a click stores nothing, so a
        // pair left alone keeps following the thresholds.
        if (ImGui::Checkbox("##use", &use)) p.useOverride = use ? 1 : 0;
        ImGui::EndDisabled();
        // -1 stands for no choice by hand. IsItemClicked asks about the last item, so this must
        // stay right behind the checkbox.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) p.useOverride = -1;
        if (p.useOverride == 0 || p.useOverride == 1)
            ui::itemTooltip("Overridden by hand -- right-click to go back to the thresholds.");
        ImGui::TableNextColumn();
        // A pair that is neither used nor dropped by the graph gets an empty cell, so an old
        // residual is not shown as a current one.
        if (p.used)
            ImGui::Text(lengths("%.3f m / %.2f deg").c_str(), p.residual_m, p.residual_deg);
        else if (p.graph_dropped)
            ImGui::TextColored(ImVec4(1.0f, 0.60f, 0.40f, 1.0f), lengths("rejected %.2f m / %.1f deg").c_str(), p.residual_m, p.residual_deg);
        ImGui::PopID();
    }
    ImGui::EndTable();
}

}  // namespace zelt
