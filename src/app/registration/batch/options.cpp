// The Batch method: its lines in the window, the Register options dialog with every setting of a batch job in
// four steps (Find pairs, Register each pair, Accept a pair, Solve poses), Run everything and Report, and the
// help dialog that explains each option.
#include "app/common/panel_service.h"
#include "app/registration/part.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/app.h"
#include "app/clouds/list.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "app/registration/window/headings.h"
#include "app/registration/job_records.h"
#include "app/registration/window/panel_colours.h"
#include "registration/reg_options_help.h"
#include "ui/file_dialog.h"
#include "ui/file_dialog_kinds.h"
#include "ui/property_rows.h"
#include "ui/reported_step_field.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

namespace zelt {

namespace {

// The amber of the line that warns about scans whose tilt is still in their points.
const ImVec4 kTusk(1.0f, 0.7f, 0.3f, 1.0f);

// Joins the row of the item drawn last, so it has to follow its widget directly. The widgets leave
// ui::helpMarkerRoom() free at their right edge for it; a full-width one (-1) is given no marker
// on its row.
void helpAfter(const char* text)
{
    ImGui::SameLine();
    ui::helpMarker(text);
}

// A property label and an integer box over the rest of the row (reported under its id), its value held to the
// range after each edit.
void intField(const char* label, const char* id, std::int32_t& value, IntRange range)
{
    ui::propLabel(label);
    ImGui::SetNextItemWidth(-ui::helpMarkerRoom());
    // The edit goes to a copy, so a typed number outside the range never reaches the setting, not
    // even for one frame. Without an edit the setting is left as it is.
    int v = value;
    if (ui::reportedStepInt(id, &v, 1, 100)) value = range.clamp(v);
}

// The picked clouds, when every one of them but the fixed cloud is locked (a solve can then move none); empty
// otherwise.
std::vector<std::string> lockedCloudsStay(const RegistrationPart& part)
{
    // The result doubles as the answer: a non-empty list means that no picked cloud can move, and
    // it holds the names for the warning. It is also empty when nothing is picked besides the
    // fixed cloud.
    std::vector<std::string> locked;
    for (const CloudSlot& slot : part.app.cloudList.clouds) {
        // The fixed cloud is passed over whether it is locked or not, since the solve holds it
        // anyway.
        if (!slot.octree || !part.picked(slot.id) || slot.id == part.fixedCloudId) continue;
        // One movable cloud settles it. With A locked and B unlocked the answer is empty, although
        // A was gathered already.
        if (!slot.locked) return {};
        locked.push_back(slot.name);
    }
    return locked;
}

// Register and solve over clouds that cannot move says so first, as Global register does for locked clouds.
void drawLockedSolveWarning(RegistrationPart& part)
{
    // ImGui hashes the whole string, so this popup and the one of the global search stay apart
    // although both show the title "Locked clouds".
    const char* id = "Locked clouds##solvewarn";
    // A reference into the job's records: the flag has to outlast the frame in which Register and
    // solve was pressed, and clearing it here clears it there.
    bool& waits = jobRecords(part).lockedSolveWarning;
    // The flag opens the popup, not the click itself, so OpenPopup and BeginPopupModal run at the
    // same ID level, as ImGui needs to match them. While the flag stands, a popup that is not open
    // is opened again, so every way out must lower it.
    if (waits && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Gathered anew each frame, so the text and the list follow clouds that are locked, unlocked
    // or picked while the question is up.
    const std::vector<std::string> names = lockedCloudsStay(part);
    char text[400];
    std::snprintf(text, sizeof text,
                  "The %d picked cloud%s besides the fixed one %s locked, so the solve can move none of them: Register "
                  "and solve would register the pairs and leave every cloud where it is. Unlock them first (Layers > "
                  "Unlock all) to have them placed.",
                  int(names.size()), plural(names.size()), plural(names.size(), "is", "are"));
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32);
    reportedText(text);
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    // At most twelve names, to keep the popup on the screen: for 15 locked clouds, 12 bullets and
    // "... and 3 more".
    for (std::size_t k = 0; k < names.size() && k < 12; ++k) ImGui::BulletText("%s", names[k].c_str());
    if (names.size() > 12) ImGui::BulletText("... and %zu more", names.size() - 12);
    ImGui::Separator();
    if (ImGui::Button("Continue##solvewarn", ImVec2(160, 0))) {
        // Lowered before the run starts; left standing, it would bring the question back in the
        // next frame.
        waits = false;
        ImGui::CloseCurrentPopup();
        part.registerAndSolve();
    }
    ImGui::SameLine();
    // An empty list closes the popup as Cancel does: a cloud was unlocked meanwhile, or the picks
    // changed, and the question no longer holds. The button stands first in the test so that it is
    // drawn in that frame too.
    if (ImGui::Button("Cancel##solvewarn", ImVec2(120, 0)) || names.empty()) {
        waits = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// Drawn every frame. The counts and the blocked state are worked out afresh each time, and both
// popups are called from here whether open or not, since ImGui shows a popup only in frames that
// call its Begin.
void RegistrationPart::drawRegisterOptions()
{
    const CloudList& list = app.cloudList;
    const int n = openCloudCount();
    int pickedCount = 0;
    // The test adds 0 or 1. A picked slot without an octree is not counted.
    for (const CloudSlot& slot : list.clouds) pickedCount += slot.octree && picked(slot.id);
    ImGui::TextDisabled("%d of %d clouds picked; fixed: %s", pickedCount, n, cloudName(fixedCloudId).c_str());
    // Only state 0 lets a search start. State 1 is the search itself and 2 or more the passes that
    // follow it, as the notes in the dialog tell, so a second search cannot start over either.
    const bool globalBlocked = !settings.levelledIcp() || batchBusy || globalState != 0 || n < 2 || cloudsBusy();
    ImGui::BeginDisabled(globalBlocked);
    if (ui::accentButton("Global register##regglobal", kPanelOrange, ImVec2(-ui::helpMarkerRoom(), 0))) {
        bool anyLocked = false;
        // One locked cloud among the picked is enough here, the fixed cloud included, because each
        // locked cloud anchors the search's solve. lockedCloudsStay asks something else: whether
        // all of them but the fixed one are locked.
        for (const CloudSlot& slot : list.clouds) anyLocked = anyLocked || (slot.octree && picked(slot.id) && slot.locked);
        if (anyLocked)
            lockedWarning = true;
        else
            startGlobalSearch();
    }
    ImGui::EndDisabled();
    if (!settings.levelledIcp())
        ui::disabledTooltip("The global search needs the Levelled ICP engine (Register options > Engine).");
    helpAfter("For a job not placed at all: every scan anywhere on the site and turned any way about Z. Wall maps "
              "seen from above give the hypotheses, the levelled ICP verifies them and the pose graph solves them; "
              "then Register and solve runs from the placed poses. Levelled scans only; a cloud the maps cannot match "
              "stays where it was.");
    drawLockedCloudsWarning();
    // One cancel button at a time. During the search it cancels the search, even if batchBusy is
    // set as well; in the passes after it the second branch applies. That button is drawn only
    // while batchBusy holds, as the test stops before it otherwise.
    if (globalState == 1) {
        if (ImGui::Button("Cancel global search##regglobalcancel", ImVec2(-1, 0))) cancelGlobalSearch();
    } else if (batchBusy && ImGui::Button("Cancel registration##regbcancel", ImVec2(-1, 0))) {
        cancelBatch();
    }
    // The name must equal the one in drawRegisterOptionsDialog to the letter, the visible part
    // included, and the dialog must be drawn at this same ID level, or the popup never appears.
    if (ImGui::Button("Register options##regopts", ImVec2(-1, 0))) ImGui::OpenPopup("Register options##regoptsdlg");
    drawRegisterOptionsDialog();
}

// Asks before a global search that has locked clouds among the picked. lockedWarning, set by the
// Global register button, keeps the question up until one of the two buttons lowers it.
void RegistrationPart::drawLockedCloudsWarning()
{
    const char* id = "Locked clouds##globalwarn";
    if (lockedWarning && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centres the popup: the point is the middle of the work area and the pivot 0.5, 0.5 puts the
    // popup's own middle on it. It counts only as the popup appears, so a user can drag it away.
    // When the popup is closed, BeginPopupModal discards the position and the next window does not
    // inherit it.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    std::vector<std::string> names;
    for (const CloudSlot& slot : app.cloudList.clouds)
        if (slot.octree && picked(slot.id) && slot.locked) names.push_back(slot.name);
    char text[400];
    // plural supplies the verb together with the ending: 1 gives "1 picked cloud is locked", 3
    // gives "3 picked clouds are locked".
    std::snprintf(text, sizeof text,
                  "%d picked cloud%s locked. A locked cloud does not move: it stays where it is and anchors the solve, "
                  "like the fixed cloud. If it is not in its right place, the job will be placed around a wrong anchor.",
                  int(names.size()), plural(names.size(), " is", "s are"));
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32);
    reportedText(text);
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    for (const std::string& name : names) ImGui::BulletText("%s", name.c_str());
    ImGui::Separator();
    if (ImGui::Button("Continue##globalwarn", ImVec2(160, 0))) {
        lockedWarning = false;
        ImGui::CloseCurrentPopup();
        // Called directly and not by way of the button's test, which would find the same locked
        // clouds and ask again.
        startGlobalSearch();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel##globalwarn", ImVec2(120, 0))) {
        lockedWarning = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The widgets write straight into settings and params. There is no Apply and no Cancel, so closing
// the dialog keeps every edit, and a button further down already works with a value changed above
// it in the same frame.
void RegistrationPart::drawRegisterOptionsDialog()
{
    const LengthText lengths = app.shared.lengthText();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // On a work area of 1920 x 1080 this gives 820 x 864; on one 800 wide, 720. It is set each
    // time the dialog appears, and NoSavedSettings keeps ImGui from storing a size of its own.
    ImGui::SetNextWindowSize(ImVec2(std::min(0.9f * vp->WorkSize.x, 820.0f), 0.8f * vp->WorkSize.y), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Register options##regoptsdlg", nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
    const CloudList& list = app.cloudList;
    const int n = openCloudCount();
    const bool blocked = cloudsBusy();
    // Height kept free under the scrolling body for the separator and the row with Close and Help,
    // which therefore stay in view. The negative height given to BeginChild means "all but this
    // much".
    const float bottom = ImGui::GetFrameHeightWithSpacing() + 6;
    ImGui::BeginChild("##regoptsbody", ImVec2(0, -bottom));
    ImGui::PushTextWrapPos(0);
    ImGui::TextDisabled("A whole job at once: find the pairs that overlap, register every pair, then solve all poses "
                        "together (a pose graph) so the residuals spread instead of piling up along a chain.");
    ImGui::PopTextWrapPos();

    // ---- Run everything ----
    regHeading("Run everything");
    ImGui::TextDisabled("Register and solve: steps 1 to 4 below, repeated for the passes.");
    intField("Passes", "##regpasses", settings.passes, kPassesRange);
    char label[96];
    // One pass reads "Register and solve (1 pass)", three read "(3 passes)".
    std::snprintf(label, sizeof label, "Register and solve (%d pass%s)##regauto", settings.passes,
                  plural(settings.passes, "", "es"));
    ImGui::BeginDisabled(batchBusy || n < 2 || blocked);
    if (ui::accentButton(label, kPanelGreen, ImVec2(-ui::helpMarkerRoom(), 0))) {
        // Starts at once when some picked cloud can move. Otherwise only the flag is raised, and
        // drawLockedSolveWarning below asks and starts the run on Continue.
        if (lockedCloudsStay(*this).empty())
            registerAndSolve();
        else
            jobRecords(*this).lockedSolveWarning = true;
    }
    ImGui::EndDisabled();
    // Stands between the button and its help marker without harm: a popup is a window of its own,
    // so the marker still joins the button's row.
    drawLockedSolveWarning(*this);
    helpAfter("Find pairs when there are none, register every pair, solve; then register the pairs that were not "
              "accepted again from the solved poses and solve once more, for the number of passes.");

    int tusk = 0, pickedLoaded = 0;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree || !picked(slot.id)) continue;
        ++pickedLoaded;
        // The question is asked by the slot's index, not by its cloud id, hence the counted loop.
        tusk += app.cloudList.sourceIsTuskE57(int(i));
    }
    // Runs in every frame the dialog is drawn, until the user has clicked the box once. It only
    // ever ticks: when the tusk scans are no longer picked, the tick stays.
    if (tusk > 0 && !refineTiltTouched) settings.refineTilt = true;
    ImGui::BeginDisabled(batchBusy);
    // A click in either direction counts as the user's word. Without this note an untick would be
    // undone by the line above in the next frame.
    if (ImGui::Checkbox("Refine tilt##regtilt", &settings.refineTilt)) refineTiltTouched = true;
    ImGui::EndDisabled();
    helpAfter("Each scan's tilt is solved too, by the pairs at their fine levels and by the pose graph. Ticked by "
              "itself when the picked clouds hold scans written by tusk_convert with no levelling; leave it off for "
              "scans a compensator levelled.");
    if (tusk > 0) {
        ImGui::PushTextWrapPos(0);
        ImGui::TextColored(kTusk,
                           "%d of the %d picked scans were written by tusk_convert with no levelling (an identity pose): "
                           "their tilt is still in the points.%s",
                           tusk, pickedLoaded, settings.refineTilt ? "" : " Tick Refine tilt.");
        ImGui::PopTextWrapPos();
    }

    int controlCount = 0;
    {
        // The control points are shared behind this mutex. The block ends before the widgets are
        // drawn, so the lock is held for the count alone.
        std::lock_guard lock(app.shared.controlPointsMutex);
        for (const ControlPoint& cp : app.shared.controlPoints) {
            if (!cp.used || !cp.hasKnown) continue;
            // A point counts once however many picks it has: picked in three clouds of the job, it
            // adds 1. A single pick in a picked cloud is enough.
            const bool inJob = std::any_of(cp.picks.begin(), cp.picks.end(), [&](const ControlPointPick& pick) {
                const int slot = list.cloudIndexByPath(pick.cloudKey);
                // A pick names its cloud by path; a negative slot means that no cloud in the list
                // has that path, and it must be ruled out before the list is indexed.
                return slot >= 0 && picked(list.clouds[std::size_t(slot)].id);
            });
            controlCount += inJob;
        }
    }
    ImGui::BeginDisabled(batchBusy);
    ImGui::Checkbox("Use control points##regctrl", &settings.useControlPoints);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (controlCount == 0)
        ImGui::TextDisabled("(none picked in the job)");
    else
        ImGui::TextDisabled("(%d surveyed point%s picked in the job)", controlCount, plural(controlCount));
    helpAfter("The poses are solved with the surveyed control points as well, each pick weighted by the points' "
              "accuracy, nothing fixed but locked clouds. With too few surveyed points picked in the job the solve "
              "runs as before; a mis-picked point is down-weighted.");
    // Below two passes the box is greyed but keeps its tick, so raising the passes again brings
    // the earlier choice back.
    ImGui::BeginDisabled(batchBusy || settings.passes < 2);
    ImGui::Checkbox("Close loops##regloops", &settings.closeLoops);
    ImGui::EndDisabled();
    helpAfter("After the first pass's solve, the pairs that would close a long loop are added and registered in the "
              "next pass. It needs two passes or more.");
    ImGui::BeginDisabled(batchBusy);
    ImGui::Checkbox("Finish with Refine V3##regfinalv3", &settings.finishRefineV3);
    ImGui::EndDisabled();
    helpAfter("After the last pass the solved block is refined with Refine V3, the fixed and locked clouds staying; "
              "its note lists the accepted pairs that share next to no surface and names the pairs the block hangs "
              "on.");
    if (settings.levelledIcp()) {
        ImGui::Checkbox("Growing block (experimental)##regblock", &settings.growingBlock);
        helpAfter("After the pairwise verification of the global search, the job is placed one cloud at a time from "
                  "the fixed cloud, each waiting cloud judged against the nearest placed scans merged. An experiment, "
                  "off by default.");
        if (globalState == 1) ImGui::TextDisabled("Global search running -- its progress is in the status overlay.");
        if (globalState >= 2) ImGui::TextDisabled("Global search done -- the passes are running.");
        // Printed through "%s" so that a percent sign in the note is not read as a format.
        if (!globalNote.empty()) ImGui::TextWrapped("%s", globalNote.c_str());
    }
    if (batchBusy) {
        ImGui::TextDisabled("Registering -- the progress is in the status overlay.");
    } else if (!pairs.empty()) {
        int pose = 0, failed = 0, queued = 0;
        // Whatever has neither a pose nor a failure counts as queued, so the three always add up
        // to the total: 10 pairs with 6 poses and 1 failure show 3 queued.
        for (const RegPair& p : pairs) {
            if (p.status == kPairPose) ++pose;
            else if (p.status == kPairFailed) ++failed;
            else ++queued;
        }
        ImGui::TextDisabled("%zu pairs: %d with a pose, %d failed, %d queued", pairs.size(), pose, failed, queued);
    }

    // ---- 1 Find pairs ----
    regHeading("1  Find pairs");
    ImGui::TextDisabled("Which clouds overlap enough to be registered together.");
    // The string lengths returns lives until the end of this call, which is all its c_str() needs;
    // the pointer must not be kept in a variable.
    ui::propDragFloat("Overlap voxel##reg", &settings.overlapVoxel, 0.05f, 0.2f, 20.0f, lengths("%.2f m").c_str());
    helpAfter("Every picked cloud is reduced to the set of voxels of this size it occupies; two clouds are a "
              "candidate pair when the smaller one shares at least the minimum fraction of its voxels with the other. "
              "Rooms of a building 1 m, a site or a road 2-5 m.");
    ui::propDragFloat("Minimum overlap##reg", &settings.minOverlap, 0.01f, 0.0f, 1.0f, "%.2f of the smaller cloud");
    ui::propDragFloat("Max station distance##reg", &settings.maxStationDistance, 0.5f, 0.0f, 500.0f, lengths("%.1f m").c_str());
    helpAfter("A cloud's station is estimated as its densest spot; stations further apart than this are not paired. "
              "About 1.5 x the job's station spacing.");
    intField("Partners per cloud", "##regpartners", settings.partnersPerCloud, kPartnersRange);
    helpAfter("Each cloud keeps at most this many of its best-overlapping partners, and a pair survives if either "
              "cloud keeps it.");
    ImGui::Checkbox("Indoor and outdoor apart##regsplit", &settings.indoorOutdoorApart);
    helpAfter("Scans with a scanner position are judged indoor or outdoor from their points; the Clouds table shows "
              "the verdict and lets you overrule it. While on, Find pairs and Register and solve never pair an indoor "
              "scan with an outdoor one, and the second bundle is parked beside the first.");
    ImGui::BeginDisabled(batchBusy);
    if (ImGui::Button("Find pairs##regfind", ImVec2(-1, 0))) startBatchRegistration(false);
    ImGui::EndDisabled();

    // ---- 2 Register each pair ----
    regHeading("2  Register each pair");
    ImGui::TextDisabled("How every pair is aligned.");
    // The entries are parted by zero bytes, and the list ends with two: the written one and the
    // literal's own. The setting holds the position in this list, so reordering the entries would
    // change what a stored value selects.
    ui::propCombo("Engine", &settings.engine, "Levelled ICP (stations)\0CLOUD_MATCH registrar\0");
    helpAfter("Levelled ICP: the fine registration from where the clouds sit, made for terrestrial stations, weighing "
              "ground, floors and ceilings against walls, trunks and furniture, a fixed correspondence gate per level "
              "from the capture range down, yaw and position first, reporting the structure overlap. CLOUD_MATCH: the "
              "single-pair registrar with its own global search, for a job not placed at all; slow, and it lands on "
              "twins in a symmetric building.");
    if (!settings.levelledIcp()) {
        ImGui::Checkbox("Fine only (start from the current poses)##regfine", &settings.fineOnly);
        helpAfter("Skip CLOUD_MATCH's global search and run its ICP from where the clouds sit.");
    }
    // The same test shows Max move, Max turn and Station separation in step 3, so these rows come
    // and go together. Hidden rows keep their values.
    if (settings.runOffGates()) {
        ui::propDragFloat("Capture range##reg", &settings.captureRange, 0.05f, 0.0f, 30.0f, lengths("%.2f m").c_str());
        helpAfter("How far off the clouds may start: the ICP's first level looks this far for its correspondences.");
    }
    if (settings.levelledIcp()) {
        ui::propDragFloat("Yaw search##reg", &settings.yawSearch, 0.5f, 0.0f, 180.0f, "+-%.0f deg");
        helpAfter("Start rotations about the cloud's centre within this range are tried, a few iterations each, and "
                  "the one with the most structure inliers goes on.");
    }
    intField("ICP iterations", "##regicp", settings.icpIterations, kIcpIterationsRange);
    // Two labels for one value: params.useGravity is edited under either engine, so the tick
    // carries over when the engine is changed.
    ImGui::Checkbox(settings.levelledIcp() ? "Levelled scans (yaw and position only)##regb"
                                           : "Use gravity (floor) constraint##regb",
                    &params.useGravity);
    if (settings.levelledIcp())
        helpAfter("The ICP solves yaw and position only and keeps each cloud's tilt as loaded; untick it for clouds "
                  "that may be tilted, then all six freedoms are solved.");
    if (!settings.levelledIcp()) ImGui::Checkbox("Free-space check##regb", &params.freeSpaceCheck);
    ui::propLabel("Points used");
    ImGui::SetNextItemWidth(-ui::helpMarkerRoom());
    int points = params.maxPoints;
    // Logarithmic because the range spans a factor of 40. The clamp is needed besides the slider's
    // limits, since ImGui lets a number typed with Ctrl+click go past them.
    if (ImGui::SliderInt("##regbpts", &points, 50000, 2000000, "%d", ImGuiSliderFlags_Logarithmic))
        params.maxPoints = std::clamp(points, 50000, 2000000);
    intField("Parallel pairs", "##regpar", settings.parallelPairs, kParallelPairsRange);
    helpAfter("How many pairs register at the same time. Each is one worker thread.");
    // True for an empty list too, hence the separate test for no pairs below. One failed or queued
    // pair among ten is enough to keep the button live.
    const bool allPosed =
        std::all_of(pairs.begin(), pairs.end(), [](const RegPair& p) { return p.status == kPairPose; });
    ImGui::BeginDisabled(batchBusy || pairs.empty() || allPosed || blocked);
    if (ui::accentButton("Register all pairs##regall", kPanelTeal, ImVec2(-1, 0))) resetBatchPairs();
    ImGui::EndDisabled();

    // ---- 3 Accept a pair ----
    regHeading("3  Accept a pair");
    ImGui::TextDisabled("Which results become edges of the pose graph.");
    if (settings.runOffGates()) {
        ui::propDragFloat("Max move##regacc", &settings.maxMove, 0.05f, 0.0f, 100.0f, lengths("%.2f m").c_str());
        ui::propDragFloat("Max turn##regacc", &settings.maxTurn, 0.1f, 0.0f, 180.0f, "%.1f deg");
        helpAfter("The relative pose of two clouds can be off by twice the placement error. A pair whose measured "
                  "relative pose differs from the one the pairs were found at by more than Max turn, or moves B's "
                  "station relative to A by more than Max move plus the lever arm of Max turn over the station "
                  "distance, ran off and is rejected whatever its scores. Max turn also bounds how far the engine may "
                  "turn a cloud.");
        ui::propDragFloat("Station separation##regacc", &settings.stationSeparation, 0.05f, 0.0f, 20.0f, lengths("%.2f m").c_str());
        helpAfter("A registration that lands a cloud's station within this of another cloud's station is a twin and is "
                  "rejected; 0 turns it off.");
    }
    ui::propDragFloat("Max RMSE##regacc", &settings.maxRmse, 0.001f, 0.001f, 5.0f, lengths("%.3f m").c_str());
    ui::propDragFloat("Min overlap (fitness)##regacc", &settings.minFitness, 0.01f, 0.0f, 1.0f, "%.2f");
    // The evidence asked for depends on the engine: matched structure for Levelled ICP, a margin
    // and a confident pose for the other.
    if (settings.levelledIcp()) {
        ui::propDragFloat("Min structure overlap##regacc", &settings.minStructureOverlap, 0.01f, 0.0f, 1.0f, "%.2f");
        helpAfter("The matched share of the source's non-horizontal points; real jobs overlap little, so the count "
                  "below is the evidence.");
        intField("Min structure points", "##regminstructn", settings.minStructurePoints, kMinStructurePointsRange);
    } else {
        ui::propDragFloat("Min margin##regacc", &settings.minMargin, 0.01f, 0.0f, 10.0f, "%.2f");
        ImGui::Checkbox("Require a confident pose##regacc", &settings.requireConfident);
    }
    // Called without helpAfter, so it stands on a line of its own: it speaks of all the thresholds
    // above, not of one row.
    ui::helpMarker("A pair becomes an edge of the pose graph when its result passes these; the Use box in the table "
                   "overrides that per pair (right-click it to go back to the thresholds).");
    ImGui::Checkbox("Survey order gates##regorder", &settings.surveyOrderGates);
    helpAfter("Two indoor scans that were not scanned together, by their times or by their setup numbers, are held to "
              "tighter gates in the global search and the passes: a lower RMSE, more overlap and the colours agreeing. "
              "Outdoor pairs never are.");
    ImGui::Checkbox("Free space gate##regfreespace", &settings.freeSpaceGate);
    helpAfter("With the scanners' positions known, every pose of the global search and the passes is measured both "
              "ways and refused when the scans put too much of themselves in each other's empty space; off, the "
              "shares are measured and shown but never refuse.");
    drawRegPairs(230);

    // ---- 4 Solve poses ----
    regHeading("4  Solve poses");
    ImGui::TextDisabled("All poses at once, and the pairs the loops show to be wrong.");
    // Counted after the fields of step 3 and the pairs table are drawn, and by pairAccepted rather
    // than by status, since a pair with a pose can still miss the thresholds or be overruled by
    // its Use box.
    const int accepted = int(std::count_if(pairs.begin(), pairs.end(), [this](const RegPair& p) { return pairAccepted(p); }));
    ui::propDragFloat("Huber threshold##pg", &settings.huber, 0.01f, 0.0f, 5.0f, lengths("%.2f m").c_str());
    helpAfter("An edge whose residual is larger is down-weighted, linearly instead of quadratically, so one bad pair "
              "cannot drag the others.");
    intField("Iterations", "##pgiters", settings.pgIterations, kPgIterationsRange);
    ui::propDragFloat("Reject residual above##pg", &settings.rejectResidual, 0.01f, 0.0f, 5.0f, lengths("%.2f m").c_str());
    ui::propDragFloat("Reject turn above##pg", &settings.rejectTurn, 0.05f, 0.0f, 90.0f, "%.2f deg");
    intField("Rejection rounds", "##pgrounds", settings.rejectionRounds, kRejectionRoundsRange);
    helpAfter("After each solve, the edges whose residual is too large are rejected and the graph is solved again, up "
              "to this many rounds.");
    ImGui::TextDisabled("%d accepted pair%s become edges", accepted, plural(accepted));
    ImGui::BeginDisabled(batchBusy || accepted == 0 || blocked);
    if (ui::accentButton("Solve poses##pgsolve", kPanelGreen, ImVec2(-ui::helpMarkerRoom(), 0))) solvePoseGraph();
    ImGui::EndDisabled();
    helpAfter("Every accepted pair is an edge, the fixed cloud pinned; the others are first placed along the best "
              "edges from the fixed cloud, then all poses are refined together and applied to the clouds' transforms "
              "as one undo step.");
    if (!solveNote.empty()) reportedText(solveNote, nullptr, true);
    // The poses kept from before the solve are what the button needs: with none there is nothing
    // to go back to.
    ImGui::BeginDisabled(batchBusy || preSolvePoses.empty() || blocked);
    if (ImGui::Button("Revert last solve##pgrevert", ImVec2(-ui::helpMarkerRoom(), 0))) revertLastSolve();
    ImGui::EndDisabled();
    helpAfter("Puts every cloud back where it was before the last Solve poses, as one undo step.");

    // ---- Report ----
    regHeading("Report");
    ImGui::BeginDisabled(pairs.empty());
    if (ImGui::Button("Save report...##regreport", ImVec2(-ui::helpMarkerRoom(), 0))) {
        // The save dialog takes the place of this one.
        ImGui::CloseCurrentPopup();
        // Closing only marks the popup, so the rest of the dialog is still drawn in this frame and
        // EndChild and EndPopup are reached. The callback holds a bare this: the part must outlive
        // the open file dialog. An empty path writes nothing.
        app.panelService->pickFile(ui::saveReportRequest("registration.csv"), [this](const std::string& path) {
            if (!path.empty()) writeRegReport(path);
        });
    }
    ImGui::EndDisabled();
    helpAfter("A CSV: every cloud's pose (4x4, in the shared frame, with the frame origin), every pair's result and "
              "the solve's summary.");
    ImGui::BeginDisabled(batchBusy || pairs.empty());
    if (ImGui::Button("Clear pairs##regclear", ImVec2(-1, 0))) clearPairs();
    ImGui::EndDisabled();
    ImGui::EndChild();

    ImGui::Separator();
    if (ImGui::Button("Close##regopts", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    // Opened and drawn inside this modal, before its EndPopup, so that the help stacks on top of
    // the options and both calls share one ID level.
    if (ImGui::Button("Help##regoptshelp", ImVec2(120, 0))) ImGui::OpenPopup("Register options help##regoptshelpdlg");
    drawRegisterOptionsHelp();
    ImGui::EndPopup();
}

// Lays out the rows of regOptionsHelp() in their given order, so a new option is explained by
// adding a row there and not here.
void RegistrationPart::drawRegisterOptionsHelp()
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize(ImVec2(std::min(0.85f * vp->WorkSize.x, 760.0f), 0.75f * vp->WorkSize.y), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Register options help##regoptshelpdlg", nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
    ImGui::BeginChild("##reghelpbody", ImVec2(0, -(ImGui::GetFrameHeightWithSpacing() + 6)));
    ImGui::TextWrapped("Every option of Register options: what it does, when to change it, and what to expect. The "
                       "defaults suit a terrestrial job placed roughly (scanner poses or a hand placement).");
    const char* section = nullptr;
    const LengthText lengths = app.shared.lengthText();
    for (const RegOptionHelp& row : regOptionsHelp()) {
        // Compares the text, not the pointer, as equal literals may lie at different addresses. A
        // heading is drawn at each change, so a section's rows must stand together: rows of A, A,
        // B give two headings, A, B, A three. The null start gives the first row its heading.
        if (!section || std::string(section) != row.section) {
            ImGui::Spacing();
            regHeading(row.section);
            section = row.section;
        }
        // The help texts pass through lengths just as the number formats of the options dialog do,
        // so both write lengths the same way.
        ImGui::TextColored(ImVec4(0.55f, 0.80f, 1.0f, 1.0f), "%s", lengths(row.option).c_str());
        ImGui::Indent(14);
        ImGui::TextWrapped("%s", lengths(row.does).c_str());
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.95f, 0.82f, 0.45f, 1.0f));
        ImGui::TextWrapped("When to change it: %s", lengths(row.when).c_str());
        ImGui::PopStyleColor();
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.60f, 0.88f, 0.60f, 1.0f));
        ImGui::TextWrapped("Expect: %s", lengths(row.expect).c_str());
        ImGui::PopStyleColor();
        ImGui::Unindent(14);
        ImGui::Spacing();
    }
    ImGui::EndChild();
    ImGui::Separator();
    // Closes the help alone; the options dialog beneath it stays open.
    if (ImGui::Button("Close##regoptshelpclose", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace zelt
