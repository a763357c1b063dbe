// The Pair method of the Registration window: the Reference and the Moving cloud, Register with its options and
// partial runs, the job's progress and log, and its result with Apply to cloud and Discard.
#include "app/registration/part.h"

#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/window/headings.h"
#include "app/registration/window/panel_colours.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

namespace zelt {

namespace {

// Draws the whole Pair method afresh each frame from the part's state and turns clicks into calls
// on the same part. The two clouds are settled first, because whether a run may start follows from
// them. A start goes to startPairRegistration, and pairJob then supplies the progress. While
// pairPending is set, pairResult is on show, and Apply hands over to applyPairResult. The log and
// a start error have members of their own, so they can show with no result pending.
const ImVec4 kRed(1.0f, 0.45f, 0.40f, 1.0f);

}  // namespace

// Two indices into the same cloud list drive the panel: the reference is its own choice, the
// moving cloud is the list's selection, so selecting another cloud elsewhere changes what Register
// would move.
void RegistrationPart::drawPairRegistration()
{
    CloudList& list = app.cloudList;
    const int n = int(list.clouds.size());
    // The list may have shrunk since the last frame: a stored 5 with three clouds becomes 2. With
    // no clouds the inner max keeps the upper bound at 0, since std::clamp needs low <= high.
    pairReference = std::clamp(pairReference, 0, std::max(n - 1, 0));
    std::string items;
    // ImGui reads the combo's items as names that each end in a null, with one more null closing
    // the list: "a" and "b" become a\0b\0\0.
    for (const CloudSlot& slot : list.clouds) items += slot.name + '\0';
    items += '\0';
    ui::propLabel("Reference");
    ImGui::SetNextItemWidth(-ui::helpMarkerRoom());
    ui::reportedCombo("##p_Reference", &pairReference, items.c_str());
    ImGui::SameLine();
    ui::helpMarker("The cloud that does NOT move. It defines the frame everything else is brought into -- normally the "
                   "scan you trust most, or the one already in survey coordinates.");
    const int moving = list.selectedCloud;
    // Guards the index into list.clouds below, and keeps an empty list, where pairReference is 0,
    // from matching as the reference.
    const bool valid = moving >= 0 && moving < n;
    const bool isReference = valid && moving == pairReference;
    ui::propLabel("Moving");
    ImGui::TextUnformatted(valid ? list.clouds[std::size_t(moving)].name.c_str() : "(no cloud selected)");
    ImGui::SameLine();
    ui::helpMarker("The SELECTED cloud is the one that moves -- pick it in the Clouds table above, or anywhere a cloud "
                   "is selected.");
    if (isReference) ImGui::TextColored(ImVec4(1.0f, 0.55f, 0.45f, 1.0f), "That is the reference -- select a different cloud to align.");

    // Read once and reused down to the log, so one frame shows one state of the job even if it
    // ends meanwhile.
    const bool running = pairJob.isRunning();
    // The partial runs in the options dialog are held to this same condition.
    const bool startable = !running && valid && !isReference && !cloudsBusy();
    ImGui::BeginDisabled(!startable);
    // Leaves room for the 110 px Options button, one item gap and the help marker: 400 px
    // available with a gap of 8 and a marker room of 24 gives 258. The button never gets narrower
    // than 60.
    const float width = ImGui::GetContentRegionAvail().x - 110 - ImGui::GetStyle().ItemSpacing.x - ui::helpMarkerRoom();
    if (ui::accentButton("Register##regpair", kPanelTeal, ImVec2(std::max(width, 60.0f), 0))) startPairRegistration(true, true);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // OpenPopup and BeginPopupModal find each other by this string, so both must change together.
    if (ImGui::Button("Options...##regpairopts", ImVec2(110, 0))) ImGui::OpenPopup("Pair options##regpairoptsdlg");
    ImGui::SameLine();
    ui::helpMarker("Register = a global search needing no initial guess (arbitrary yaw, partial overlap), then ICP. "
                   "Options... holds its settings and the partial runs (Coarse only, Fine only).");

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centred when the dialog appears, not on every frame, so it can still be dragged away.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Pair options##regpairoptsdlg", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // These are the parameters the batch method uses too, so a change here also reaches its
        // jobs.
        ImGui::Checkbox("Use gravity (floor) constraint", &params.useGravity);
        ImGui::SameLine();
        ui::helpMarker("Fit the dominant floor plane in both clouds and search yaw only. Turn it off for something with "
                       "no floor: a facade or a pipe rack.");
        ImGui::Checkbox("Free-space check", &params.freeSpaceCheck);
        ImGui::SameLine();
        ui::helpMarker("Reject a pose that puts the moving cloud's points where the reference scanner saw empty air. "
                       "Needs scanner-centred clouds, and detects that itself.");
        ImGui::TextUnformatted("Points used");
        ImGui::SetNextItemWidth(360);
        int points = params.maxPoints;
        // The slider accepts typed values outside its range on Ctrl+click; the clamp brings them
        // back to 50000 to 2000000.
        if (ImGui::SliderInt("##regpts", &points, 50000, 2000000, "%d", ImGuiSliderFlags_Logarithmic))
            params.maxPoints = std::clamp(points, 50000, 2000000);
        ImGui::SameLine();
        ui::helpMarker("Each cloud is strided down to this before registering; the coarse stage reduces to a few "
                       "thousand keypoints regardless.");
        regHeading("Partial runs");
        ImGui::BeginDisabled(!startable);
        if (ImGui::Button("Coarse only##regcoarse", ImVec2(176, 0))) {
            // The flags are coarse, then fine: Register passes both, each partial run just one.
            startPairRegistration(true, false);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Fine only##regfine", ImVec2(176, 0))) {
            startPairRegistration(false, true);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        ui::helpMarker("Coarse only is the global search without the ICP. Fine only starts from the cloud's current "
                       "position: place it roughly with the Transform tool first.");
        ImGui::Separator();
        // The modal has no close box (its open flag is nullptr), so this button and Escape are the
        // ways out without starting a run.
        if (ImGui::Button("Close##regpairoptsclose", ImVec2(120, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    if (running) {
        ImGui::ProgressBar(std::clamp(pairJob.progressFraction(), 0.0f, 1.0f), ImVec2(-1, 0));
        // A request only: the bar and this button stay until a later frame finds the job no longer
        // running.
        if (ImGui::Button("Cancel##regpaircancel", ImVec2(-1, 0))) pairJob.requestCancel();
    }
    if (!pairStartError.empty()) ImGui::TextColored(kRed, "%s", pairStartError.c_str());
    if (pairPending) {
        ImGui::Separator();
        const PairResult& r = pairResult;
        // An error is tested before ok, so a failed job shows its own message instead of the
        // advice for a search that found nothing.
        if (!r.error.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, kRed);
            ImGui::TextWrapped("%s", r.error.c_str());
            ImGui::PopStyleColor();
        } else if (!r.ok) {
            ImGui::TextColored(kRed, "No pose found.");
            ImGui::TextDisabled("Try turning the gravity constraint off, or pre-place the cloud with Transform and use Fine only.");
        } else {
            const ImVec4 ok(0.40f, 0.90f, 0.50f, 1.0f), low(1.0f, 0.75f, 0.30f, 1.0f);
            if (r.confident)
                reportedText("[ ok ]", &ok);
            else
                reportedText("[LOW CONFIDENCE]", &low);
            ImGui::SameLine();
            const LengthText lengths = app.shared.lengthText();
            // The text that comes back is itself the printf format, so its conversions must keep
            // the number, order and type of the arguments.
            ImGui::TextDisabled(lengths("moved %.3f m, %.2f deg  in %.1f s").c_str(), r.trans_m, r.rot_deg, r.seconds);
            // Fitness and violation are fractions, shown as percentages: 0.62 prints as 62%, 0.014
            // as 1.4%.
            ImGui::TextDisabled(lengths("RMSE %.4f m   overlap %.0f%%   margin %.2f   free-space %.1f%%").c_str(), r.rmse_m,
                                r.fitness * 100, r.margin, r.violation * 100);
            if (!r.confident)
                ImGui::TextWrapped("The registrar found a pose it does not trust: another alignment fits the overlap "
                                   "about as well. Look at it before keeping it.");
            ImGui::Spacing();
            // Looked up by the id of the cloud the job moved, not by the selection, which may have
            // changed since. Once that cloud is closed, Apply is greyed and Discard still works.
            ImGui::BeginDisabled(list.loadedSlotForId(pairMovingId) < 0);
            if (ui::accentButton("Apply to cloud", kPanelTeal, ImVec2(200, 0))) applyPairResult();
            ImGui::EndDisabled();
            ImGui::SameLine();
            // Dropping the flag hides the result; pairResult and the log keep their contents.
            if (ImGui::Button("Discard", ImVec2(150, 0))) pairPending = false;
            ImGui::SameLine();
            ui::helpMarker("Applying folds the pose into that cloud's Transform (Point cloud edit > Transform), so it is "
                           "saved with the project and can be undone by editing or resetting those numbers.");
        }
    }
    if (!pairLog.empty()) {
        char title[64];
        std::snprintf(title, sizeof title, "Log (%zu lines)##reglogtree", pairLog.size());
        // ImGui takes the whole label as the node's ID, line count included, so every new line
        // makes a new node that starts closed. Forcing it open keeps the log in view during a run.
        if (running) ImGui::SetNextItemOpen(true);
        if (ImGui::TreeNode(title)) {
            ImGui::BeginChild("##reglog", ImVec2(-1, 150), true, ImGuiWindowFlags_HorizontalScrollbar);
            for (const std::string& line : pairLog) ImGui::TextUnformatted(line.c_str());
            // Follows the newest line during a run; afterwards the reader's scroll position is
            // left alone.
            if (running) ImGui::SetScrollHereY(1.0f);
            // EndChild is due whatever BeginChild returned, while TreePop is due only for an open
            // node.
            ImGui::EndChild();
            ImGui::TreePop();
        }
    }
}

}  // namespace zelt
