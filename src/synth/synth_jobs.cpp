/*
 * Runs one generator per job and passes its outcome to a polling thread through SynthJobState.
 * beginSynthJob resets the state, then a job body runs the generator inside guarded and ends in
 * finish. While it works, the generator reaches the job through the SynthProgress built by
 * progressOf, which carries the cancel flag one way and progress the other. Texts and the file
 * list travel under the job's mutex, while flags and the progress fraction are atomics. The folder
 * and file name helpers prepare what a request holds.
 */
#include "synth/synth_jobs.h"

#include "synth/dam.h"
#include "synth/lessons.h"
#include "synth/river/survey.h"
#include "synth/scanjob.h"
#include "synth/simple_clouds.h"
#include "core/text_case.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

namespace zelt {
namespace {

// The returned object points into the job and its callback captures the job by reference, so the
// job must outlive it. The callback takes the job's mutex, so a generator must not report while
// holding that lock.
SynthProgress progressOf(SynthJobState& job)
{
    SynthProgress p;
    p.cancel = &job.cancel;
    p.progress = [&job](float f, const std::string& phase) {
        job.progress.exchange(f);
        std::lock_guard<std::mutex> lock(job.mutex);
        job.status = phase;
    };
    return p;
}

// The result is stored before done is set, so a thread that sees done as true can read a complete
// result. After a failure the file list is emptied, even if the generator had filled part of it.
// The running flag is left alone.
void finish(SynthJobState& job, bool ok, const std::string& summary, const std::string& error,
            std::vector<std::string>* files)
{
    {
        std::lock_guard<std::mutex> lock(job.mutex);
        job.ok = ok;
        job.result = ok ? summary : "Failed: " + error;
        if (files) job.files = ok ? *files : std::vector<std::string>{};
    }
    job.progress.store(1.0f);
    job.done.store(true);
}

// Runs a generator, turning anything it throws into its error text.
template <class Fn>
bool guarded(Fn&& fn, std::string& error)
{
    // When fn returns false by itself, its own error text stands; only a throw replaces it.
    // bad_alloc has to be caught before std::exception, its base class, or its specific advice
    // would never be used.
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        error = "out of memory -- choose a coarser spacing or fewer points";
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "the generator stopped on an unexpected error";
    }
    return false;
}

}  // namespace

// Copies everything under one lock, so the status, result and flag belong to the same moment. A
// null f skips the file list.
void SynthJobState::read(std::string& s, std::string& r, bool& o, std::vector<std::string>* f)
{
    std::lock_guard<std::mutex> lock(mutex);
    s = status;
    r = result;
    o = ok;
    if (f) *f = files;
}

const char* synthFileName(int kind)
{
    switch (kind) {
    case 1: return "synth_dam.las";
    case 2: return "terrain_noise.las";
    case 3: return "helix.las";
    case 4: return "height_field.las";
    case 5: return "synth_river.las";
    default: return "";
    }
}

std::string trimSynthFolder(const std::string& folder)
{
    std::string s = folder;
    auto trailing = [](char c) { return c == ' ' || c == '\\' || c == '/'; };
    while (!s.empty() && trailing(s.back())) s.pop_back();
    if (s.empty()) {
        // "/" (or "  /"): the root itself.
        const auto sep = folder.find_first_of("/\\");
        return sep != std::string::npos && folder.find_first_not_of(" /\\") == std::string::npos ? folder.substr(sep, 1)
                                                                                                  : std::string();
    }
    // "C:\" must not become "C:" (the current folder of drive C).
    if (s.size() == 2 && s[1] == ':' && folder.size() > 2 && (folder[2] == '\\' || folder[2] == '/'))
        s += folder[2];
    return s;
}

std::string synthLasName(int kind, const std::string& name)
{
    std::string n = name.empty() ? synthFileName(kind) : name;
    // The length test comes first because size() - 4 would wrap on shorter names. "survey" becomes
    // "survey.las", "a.LAS" is kept, and "a.laz" becomes "a.laz.las".
    if (n.size() < 4 || lowerAscii(std::string_view(n).substr(n.size() - 4)) != ".las") n += ".las";
    return n;
}

// Call this before the worker starts: a cancel flag left set by the previous job would stop the
// new one, and folder is written without the lock.
void beginSynthJob(SynthJobState& job, const std::string& folder)
{
    job.cancel.store(false);
    job.progress.store(0.0f);
    {
        std::lock_guard<std::mutex> lock(job.mutex);
        job.status = "Starting...";
        job.result.clear();
    }
    job.folder = folder;
    job.running.store(true);
    job.done.store(false);
}

void runSynthGeneration(SynthJobState& job, const SynthRequest& rq)
{
    std::string summary, error;
    std::vector<std::string> files;  // the river survey's LAS, for the window to open
    const bool ok = guarded(
        [&] {
            const SynthProgress progress = progressOf(job);
            std::error_code ec;
            // The error_code overload reports a failure in ec instead of throwing, so the run
            // carries on and the generator's own attempt to write decides the outcome.
            std::filesystem::create_directories(std::filesystem::path(rq.folder), ec);
            const std::string path = (std::filesystem::path(rq.folder) / rq.fileName).string();
            switch (rq.kind) {
            case 0: return writeTutorialLessons(rq.folder, rq.lesson, &progress, &summary, &error);
            case 1: return writeDam(path, rq.dam, &progress, &summary, &error);
            case 2: return writeGroundSheet(path, rq.sheet, &progress, &summary, &error);
            case 3: return writeHelixSample(path, std::max(rq.helixPoints, 100), &summary, &error);
            case 4: return writeHeightFieldSample(path, std::max(rq.heightPoints, 100), &summary, &error);
            default:
                // Only this branch fills the list. For the other kinds finish receives an empty
                // one, which clears the files of an earlier job.
                files = {path};
                return synth::river::writeRiverSurvey(path, rq.river, &progress, &summary, &error);
            }
        },
        error);
    finish(job, ok, summary, error, &files);
}

void runSynthScanJob(SynthJobState& job, const ScanJobParams& params, const std::string& folder)
{
    std::string summary, error;
    std::vector<std::string> files;
    // progressOf and the generator both run inside guarded, so a throw from either still reaches
    // finish and the polling thread sees done.
    const bool ok = guarded(
        [&] {
            const SynthProgress progress = progressOf(job);
            return writeScanJob(folder, params, &progress, &summary, &error, &files);
        },
        error);
    finish(job, ok, summary, error, &files);
}

}  // namespace zelt
