/*
 * Runs one project read on a worker thread and hands its outcome back through the job.
 * prepareProjectLoad fills in the request before runProjectLoad starts; the reader then writes
 * straight into the job's fields through pointers, so the job must outlive the run. The status
 * text is shared under mutex_, while the plain result fields have no lock and are ready only once
 * done is seen.
 */
#include "project/project_load.h"

#include <exception>

#include "platform/notes.h"
#include "scene/vr_shared.h"

namespace zelt {

std::string ProjectLoadJob::statusText() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

void ProjectLoadJob::setStatus(std::string_view text)
{
    std::lock_guard lock(mutex_);
    status_.assign(text);
}

void ProjectLoadJob::reportProgress(float fraction, std::string_view text)
{
    // The fraction is stored outside the lock, so a poll may briefly see it beside the previous
    // text.
    progress.store(fraction);
    std::lock_guard lock(mutex_);
    if (text != status_) note("project read: %.*s", int(text.size()), text.data());
    status_.assign(text);
}

void prepareProjectLoad(ProjectLoadJob& job, const std::string& path, bool adoptPath, bool restoreWindow, bool join)
{
    job.path = path;
    job.adoptPath = adoptPath;
    job.restoreWindow = restoreWindow;
    job.join = join;
    job.setStatus(join ? "Joining..." : "Starting...");
    job.running.store(1);
    note("project %s: %s", join ? "join" : "load", path.c_str());
}

void runProjectLoad(ProjectLoadJob& job, VrShared& scene)
{
    ProjectLoadRequest request;
    request.layout = &job.layout;
    request.cloudPath = &job.cloud;
    request.sections = &job.sections;
    request.info = &job.info;
    request.panels = &job.panels;
    request.progress = [&job](float fraction, std::string_view text) { job.reportProgress(fraction, text); };
    request.cloudPaths = &job.cloudList;
    request.cloudStates = &job.cloudStates;
    request.join = job.join;
    request.joinStore = job.join ? &job.joinStore : nullptr;
    request.pack = &job.pack;
    request.analysisSettings = &job.analysisSettings;
    request.linkFaces = true;
    request.beforeStep = job.beforeStep;
    bool ok = false;
    try {
        ok = loadProjectJson(job.path, scene, request, job.error, &job.report);
    } catch (const std::exception& e) {
        // An exception that leaves a std::thread's function ends the program, so it is turned into
        // an error sentence here.
        job.error = job.path + " could not be read: " + e.what();
        ok = false;
    }
    if (!ok && job.error.empty()) job.error = job.path + " could not be read.";
    note("project read %s: %zu clouds%s%s", ok ? "done" : "FAILED", job.cloudList.size(), ok ? "" : " -- ",
         ok ? "" : job.error.c_str());
    // The release store of done comes last, so a thread that reads it as 1 with acquire order also
    // sees ok and the results written before it.
    job.ok.store(ok ? 1 : 0, std::memory_order_release);
    job.done.store(1, std::memory_order_release);
}

}  // namespace zelt
