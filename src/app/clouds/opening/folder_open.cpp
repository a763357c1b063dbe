// Several clouds picked at once: the folder-open job prepares them off the UI thread, then they open one after
// another through the open queue.
#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "app/clouds/files/files.h"
#include "core/thread_start.h"
#include "core/refusal.h"
#include "platform/thread_priority.h"
#include "ui/imgui_glue/window_appearing.h"
#include "ui/skin.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {

// Starts the worker that converts and builds what the picked files need. False with a sentence in
// error when a job is busy or the thread cannot start. A finished job counts as busy too, because
// its result still waits for folderOpenPump and a new start would wipe it.
bool CloudList::folderOpenStart(const std::vector<std::string>& paths, std::string* error)
{
    FolderOpenJob& job = folderOpenJob;
    if (job.running.load() || job.done.load())
        return refuse(error, "A folder of clouds is still being prepared -- wait for it to finish or cancel it "
                             "before opening more.");
    if (job.worker.joinable()) job.worker.join();  // a finished worker only
    job.paths = paths;
    job.cancel.store(false);
    job.progress.store(0.0f);
    {
        std::lock_guard lock(job.mutex);
        job.status = "Starting...";
        job.error.clear();
        job.result.clear();
        job.orderedByScanTime = false;
        // The worker widens the bounds it finds, so they must count as unknown here or the last
        // job's files would stay in the union.
        job.boundsKnown = false;
    }
    // Both flags are set before the thread exists. The worker writes them at its end, and setting
    // them after the start could overwrite the finish of a very short job.
    job.done.store(false);
    job.running.store(true);
    folderOpenRunning = true;
    folderOpenResultsWaiting = true;
    try {
        // The worker gets its own copy of the paths but refers to the job itself, which therefore
        // has to outlive the thread; the job's destructor joins it.
        job.worker = startThread([&job, copy = paths]() mutable {
            // Conversions and builds use every core; the window must still turn its frames meanwhile.
            platform::lowerThisThreadPriority(5);
            folderOpenWork(job, std::move(copy));
        });
    } catch (const std::exception& e) {
        // With no worker to clear them, these flags would keep the progress window up and refuse
        // each later start.
        job.running.store(false);
        folderOpenRunning = false;
        folderOpenResultsWaiting = false;
        return refuse(error, std::string("Open folder of clouds: the preparation could not start: ") + e.what() + ".");
    }
    return true;
}

// Only raises a flag. The worker reads it before each file, so the file in hand is finished first.
void CloudList::folderOpenCancel() { folderOpenJob.cancel.store(true); }

// Takes over a finished job on the calling thread. It returns at once until the worker sets done,
// so it is meant to be called again and again, and the join then waits only for the thread's last
// steps.
void CloudList::folderOpenPump()
{
    FolderOpenJob& job = folderOpenJob;
    if (!job.done.load()) return;
    job.worker.join();
    job.done.store(false);
    folderOpenRunning = false;
    folderOpenResultsWaiting = false;
    // Copied out under the lock, so that the mutex is free again when folderOpenFinish takes it.
    std::string error;
    std::vector<std::string> result;
    {
        std::lock_guard lock(job.mutex);
        error = job.error;
        result = job.result;
    }
    // A cancelled job arrives here as the error "cancelled", and none of its clouds is opened.
    if (!error.empty()) {
        app.shared.setStatus("Open folder of clouds: " + error);
        return;
    }
    folderOpenFinish(result.empty() ? job.paths : result);
}

// Chooses the next question. If the prepared files lie far from a cloud already open, the shift is
// asked about first and its answer leads on to the folder question through askFolderOpen;
// otherwise the folder question is requested directly.
void CloudList::folderOpenFinish(const std::vector<std::string>& ordered)
{
    std::array<double, 3> lo{}, hi{};
    bool known = false;
    {
        std::lock_guard lock(folderOpenJob.mutex);
        lo = folderOpenJob.boundsMin;
        hi = folderOpenJob.boundsMax;
        known = folderOpenJob.boundsKnown;
    }
    auto loaded = [this](int k) { return k >= 0 && std::size_t(k) < clouds.size() && clouds[std::size_t(k)].octree; };
    // The files are measured against the selected cloud if its octree is loaded, else the first
    // loaded one. With none loaded ref stays -1 and no shift is offered.
    int ref = loaded(selectedCloud) ? selectedCloud : -1;
    for (std::size_t k = 0; ref < 0 && k < clouds.size(); ++k)
        if (clouds[k].octree) ref = int(k);
    std::array<double, 3> shift{};
    if (known && ref >= 0 && !ordered.empty()) {
        const LoadedOctree& r = *clouds[std::size_t(ref)].octree;
        std::array<double, 3> centre{};
        // The octree's bounds are relative to cloudMin, while the job's bounds are file
        // coordinates. Bounds of 0 to 100 with a cloudMin of 500000 give a centre of 500050.
        for (int a = 0; a < 3; ++a)
            centre[std::size_t(a)] = (double(r.boundsMin[a]) + r.boundsMax[a]) * 0.5 + r.cloudMin[a];
        if (farCloudsShift(centre, lo, hi, shift)) {
            CloudFiles& files = app.cloudFiles;
            files.shiftFilePaths = ordered;
            files.shiftEstimate = shift;
            // A question about one cloud keeps the popup while it shows: these files are asked about next.
            if (files.shiftCloudIndex < 0) {
                files.shiftForFiles = true;
                files.shiftEdit = shift;
            }
            files.shiftAskRequested = true;
            return;
        }
    }
    folderAskPaths = ordered;
    // No shift was asked about, so openCloudsInSequence gets a null pointer and leaves
    // pendingShifts alone.
    folderAskShiftGiven = false;
    folderAskShift = {0, 0, 0};
    folderAskRequested = true;
}

// Carries the answer of the shift question to the folder question. A null shift becomes zeros but
// still counts as given, so a zero is recorded for each path.
void CloudList::askFolderOpen(const std::vector<std::string>& paths, const std::array<double, 3>* shift)
{
    folderAskPaths = paths;
    folderAskShiftGiven = true;
    folderAskShift = shift ? *shift : std::array<double, 3>{0, 0, 0};
    folderAskRequested = true;
}

// Queues the paths behind any opens already waiting. Shifts are stored by path before the paths
// are queued, so each is in place by the time its cloud's turn comes.
void CloudList::openCloudsInSequence(const std::vector<std::string>& paths, const std::array<double, 3>* shift)
{
    if (shift)
        for (const std::string& p : paths) pendingShifts[p] = *shift;
    queuedOpens.insert(queuedOpens.end(), paths.begin(), paths.end());
    std::string text = "Opening " + std::to_string(paths.size()) + " clouds one after another";
    bool scanOrdered = false;
    {
        std::lock_guard lock(folderOpenJob.mutex);
        scanOrdered = folderOpenJob.orderedByScanTime;
    }
    if (scanOrdered) text += ", in the order they were scanned";
    // A zero shift is recorded above but not mentioned in the status.
    if (shift && std::hypot((*shift)[0], (*shift)[1], (*shift)[2]) > 0)
        text += app.shared.lengthText().format(", each shifted by %.3f %.3f %.3f m", (*shift)[0], (*shift)[1],
                                               (*shift)[2]);
    text += " -- press F over the 3D view to frame them.";
    app.shared.setStatus(text);
}

void CloudList::drawFolderOpenDialog()
{
    // Drawn before the running test, because the folder question comes up once the job has ended
    // and the return below would skip it.
    drawFolderQuestion();
    FolderOpenJob& job = folderOpenJob;
    if (!job.running.load()) return;
    std::string status;
    {
        std::lock_guard lock(job.mutex);
        status = job.status;
    }
    if (!ui::windowMayAppear("Opening a folder of clouds")) return;
    ImGui::SetNextWindowSize(ImVec2(420, 0), ImGuiCond_Appearing);
    if (ImGui::Begin("Opening a folder of clouds", nullptr, ImGuiWindowFlags_NoCollapse)) {
        // Read without the mutex: job.paths is written only before the worker starts, and the
        // worker uses its own copy.
        const std::size_t n = job.paths.size();
        ImGui::TextWrapped("%zu cloud file%s: converting and building octrees where needed, then opening them one "
                           "after another.", n, plural(n));
        ImGui::ProgressBar(job.progress.load(), ImVec2(-1, 0), status.c_str());
        if (job.cancel.load())
            ImGui::TextUnformatted("Stopping after this file...");
        else if (ImGui::Button("Cancel##folderopen"))
            folderOpenCancel();
    }
    ImGui::End();
}

namespace {

const ImVec4 kAccentTeal(0.13f, 0.66f, 0.60f, 1.0f);


}  // namespace

// Asks whether the clouds are laid out in rows or opened where their files put them. It has to run
// every frame: a request waits in folderAskRequested until no other popup is open, and
// folderAskShown then marks the question as open and unanswered.
void CloudList::drawFolderQuestion()
{
    const char* id = "Open a folder of clouds##folderask";
    if (folderAskRequested && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        ImGui::OpenPopup(id);
        folderAskRequested = false;
        folderAskShown = true;
    }
    centreNextModal();
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // A popup another window opened at the same level (a save's progress) took this one's place unanswered:
        // it is asked again once that one has gone, or the clouds would never open.
        if (folderAskShown && !ImGui::IsPopupOpen(id)) {
            folderAskShown = false;
            folderAskRequested = true;
        }
        return;
    }
    const std::size_t n = folderAskPaths.size();
    // The side of the smallest square that holds all the files: 9 give rows of 3, 10 give rows of
    // 4.
    const int perRow = std::max(1, int(std::ceil(std::sqrt(double(n)))));
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 34);
    ImGui::TextWrapped("%zu point cloud file%s. Load them for registration?", n, plural(n));
    ImGui::Spacing();
    ImGui::TextWrapped("For registration: each cloud is placed beside the last as it opens -- rows of %d, a gap "
                       "between, none overlapping -- so every scan can be seen and picked, and Global register (or "
                       "the Layers panel) puts them together. The positions in the files are ignored; Ctrl+Z on a "
                       "cloud puts it back where its file had it.", perRow);
    ImGui::Spacing();
    ImGui::TextWrapped("As they are: each cloud opens where its file puts it -- an E57's scanner pose, a LAS's "
                       "coordinates -- which is right for a job that is already placed.");
    ImGui::PopTextWrapPos();
    const std::array<double, 3>& s = folderAskShift;
    const bool shifted = folderAskShiftGiven && std::hypot(s[0], s[1], s[2]) > 0;
    if (shifted)
        ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.3f, 1.0f),
                           app.shared.lengthText()("Global shift %.3f  %.3f  %.3f m is added to every one of them first.")
                               .c_str(),
                           s[0], s[1], s[2]);
    ImGui::Spacing();
    const bool layOut = ui::accentButton("Lay out for registration##folderask", kAccentTeal, ImVec2(220, 0));
    ImGui::SameLine();
    const bool asTheyAre = ImGui::Button("Load as they are##folderask", ImVec2(160, 0));
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel##folderask", ImVec2(110, 0)) || escapeAnswersQuestion();
    if (layOut || asTheyAre || cancel) {
        // Cleared before the popup closes, or the next frame would take the closed popup for an
        // interrupted one and ask again.
        folderAskShown = false;
        answerFolderQuestion(layOut ? FolderAnswer::LayOut : asTheyAre ? FolderAnswer::AsTheyAre : FolderAnswer::Cancel);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Acts on the answer and empties the list of asked paths, whichever button was pressed.
void CloudList::answerFolderQuestion(FolderAnswer answer)
{
    const std::vector<std::string> paths = std::move(folderAskPaths);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    folderAskPaths.clear();
    if (answer == FolderAnswer::Cancel) {
        app.shared.setStatus("Open folder of clouds: cancelled -- the converted files and octrees are kept for next time.");
        return;
    }
    // The layout is switched on or off before the clouds are queued, so the first to land already
    // finds the right state. Loading as they are also ends a layout left active by an earlier
    // folder.
    if (answer == FolderAnswer::LayOut)
        app.cloudList.startFolderLayout(paths);
    else
        app.cloudList.endFolderLayout();
    openCloudsInSequence(paths, folderAskShiftGiven ? &folderAskShift : nullptr);
}

// Draws the inside of a popup its caller has opened. Until a button or Escape answers, the edited
// shift stays in shiftEdit from frame to frame.
void CloudFiles::drawShiftForFiles()
{
    const std::size_t n = shiftFilePaths.size();
    const double d = shiftLengthMetres(shiftEstimate);
    ImGui::Text("The %zu clouds being opened sit far from the cloud%s already open.", n,
                app.cloudList.clouds.size() > 1 ? "s" : "");
    const LengthText lengths = app.shared.lengthText();
    ImGui::TextDisabled("About %s between their centres. Positions are 32-bit,", lengths.longLength(d, 1).c_str());
    ImGui::TextDisabled("so left there they resolve to about %s.", float32ResolutionText(d, lengths).c_str());
    ImGui::Spacing();
    ImGui::TextUnformatted("Shift all of them by the same amount, so they land near the others?");
    ImGui::TextDisabled("Metres ADDED to every coordinate of every file. Nothing on disk changes;");
    ImGui::TextDisabled("a saved cloud gets its original coordinates back.");
    ImGui::Spacing();
    const char* labels[3] = {"X (m)##shbx", "Y (m)##shby", "Z (m)##shbz"};
    for (int a = 0; a < 3; ++a) {
        ImGui::SetNextItemWidth(170);
        ImGui::InputDouble(labels[a], &shiftEdit[std::size_t(a)], 0.0, 0.0, "%.3f");
    }
    // Brings back the estimate folderOpenFinish worked out, dropping what was typed.
    if (ImGui::Button("Estimate from the open clouds", ImVec2(230, 0))) shiftEdit = shiftEstimate;
    ImGui::SameLine();
    if (ImGui::Button("Zero##shb", ImVec2(70, 0))) shiftEdit = {0, 0, 0};
    ImGui::Spacing();
    char apply[64];
    std::snprintf(apply, sizeof apply, "Apply the shift to all %zu clouds##shbapply", n);
    const bool applied = ui::accentButton(apply, kAccentTeal, ImVec2(260, 0));
    ImGui::SameLine();
    // Escape means keeping the coordinates here, not giving up: the files still go on to the
    // folder question, with a zero shift.
    const bool kept = !applied && (ImGui::Button("Keep coordinates##shb", ImVec2(160, 0)) || escapeAnswersQuestion());
    if (!applied && !kept) return;
    const std::array<double, 3> zero{0, 0, 0};
    // askFolderOpen copies the paths and the shift, so the list can be cleared right after.
    app.cloudList.askFolderOpen(shiftFilePaths, applied ? &shiftEdit : &zero);
    shiftFilePaths.clear();
    shiftForFiles = false;
    ImGui::CloseCurrentPopup();
}

}  // namespace zelt
