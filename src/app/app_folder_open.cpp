// Several clouds picked at once: the folder-open job prepares them off the UI thread, then they open one after
// another through the open queue.
#include "app/app.h"
#include "core/refusal.h"
#include "platform/thread_priority.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

namespace zelt {

// Hands the paths to a worker and returns; folderOpenPump picks up the outcome on a later turn.
// The return value tells only whether the preparation started.
bool CloudList::folderOpenStart(const std::vector<std::string>& paths, std::string* error)
{
    FolderOpenJob& job = folderOpenJob;
    // A finished job still counts as taken until the pump has collected it, otherwise a new start
    // would wipe its result.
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
        job.boundsKnown = false;
    }
    job.done.store(false);
    job.running.store(true);
    folderOpenRunning = true;
    app.panelHost.folderOpenResultsWaiting = true;
    // The worker gets its own copy of the paths, so job.paths stays intact for the pump's
    // fallback. The lambda is mutable so that the copy can be moved on.
    job.worker = std::thread([&job, copy = paths]() mutable {
        // Conversions and builds use every core; the window must still turn its frames meanwhile.
        platform::lowerThisThreadPriority(5);
        folderOpenWork(job, std::move(copy));
    });
    return true;
}

// Only raises a flag and does not wait, so the job still ends through the worker and the pump.
void CloudList::folderOpenCancel() { folderOpenJob.cancel.store(true); }

void CloudList::folderOpenPump()
{
    FolderOpenJob& job = folderOpenJob;
    if (!job.done.load()) return;
    job.worker.join();
    job.done.store(false);
    folderOpenRunning = false;
    app.panelHost.folderOpenResultsWaiting = false;
    std::string error;
    std::vector<std::string> result;
    {
        // Error and result are copied out and the lock is released here, because
        // openCloudsInSequence locks the same mutex further down.
        std::lock_guard lock(job.mutex);
        error = job.error;
        result = job.result;
    }
    if (!error.empty()) {
        app.shared.setStatus("Open folder of clouds: " + error);
        return;
    }
    // With no error and an empty result, the clouds open in the order they were picked.
    folderOpenFinish(result.empty() ? job.paths : result);
}

void CloudList::folderOpenFinish(const std::vector<std::string>& ordered)
{
    // The clouds open where their files put them; the question about a common shift has no window here yet.
    openCloudsInSequence(ordered, nullptr);
}

void CloudList::openCloudsInSequence(const std::vector<std::string>& paths, const std::array<double, 3>* shift)
{
    // Shifts are stored per path before the paths are queued, so a queued cloud has its shift
    // waiting. The same path given twice shares one entry.
    if (shift)
        for (const std::string& p : paths) pendingShifts[p] = *shift;
    // Appended at the end, so clouds already waiting open first.
    queuedOpens.insert(queuedOpens.end(), paths.begin(), paths.end());
    std::string text = "Opening " + std::to_string(paths.size()) + " clouds one after another";
    bool scanOrdered = false;
    {
        std::lock_guard lock(folderOpenJob.mutex);
        scanOrdered = folderOpenJob.orderedByScanTime;
    }
    if (scanOrdered) text += ", in the order they were scanned";
    // A shift of 0, 0, 0 is still stored above but is not mentioned in the message.
    if (shift && std::hypot((*shift)[0], (*shift)[1], (*shift)[2]) > 0) {
        char part[160];
        std::snprintf(part, sizeof part, ", each shifted by %.3f %.3f %.3f m", (*shift)[0], (*shift)[1], (*shift)[2]);
        text += part;
    }
    text += " -- press F over the 3D view to frame them.";
    app.shared.setStatus(text);
}

void CloudList::drawFolderOpenDialog()
{
    FolderOpenJob& job = folderOpenJob;
    if (!job.running.load()) return;
    std::string status;
    {
        // Locked just long enough to copy the text, so drawing does not hold up the worker.
        std::lock_guard lock(job.mutex);
        status = job.status;
    }
    ImGui::SetNextWindowSize(ImVec2(420, 0), ImGuiCond_Appearing);
    if (ImGui::Begin("Opening a folder of clouds", nullptr, ImGuiWindowFlags_NoCollapse)) {
        ImGui::ProgressBar(job.progress.load(), ImVec2(-1, 0), status.c_str());
        // Once cancel is set the button gives way to a notice, as the worker may need a while to
        // stop.
        if (job.cancel.load())
            ImGui::TextUnformatted("Stopping after this file...");
        else if (ImGui::Button("Cancel##folderopen"))
            folderOpenCancel();
    }
    // ImGui needs End for each Begin, even when Begin returns false for a collapsed window.
    ImGui::End();
}

}  // namespace zelt
