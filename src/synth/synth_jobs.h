#pragma once
// The two background jobs of the synthetic-data windows: a job state the UI thread polls every frame and the
// job bodies that run one generator on a worker thread and store its result. A body never lets an exception
// out: running out of memory or any other throw becomes the job's failure text.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "synth/river/params.h"
#include "synth/scanjob_params.h"
#include "synth/synth_params.h"
#include "synth/synth_progress.h"

namespace zelt {

struct SynthJobState {
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
    std::mutex mutex;
    std::string status;  // phase of the progress bar
    std::string result;  // summary after success, "Failed: " + error after failure
    bool ok = false;
    std::vector<std::string> files;  // the scan job's station files
    std::string folder;              // of the last started job

    // UI-thread view of the texts.
    void read(std::string& status, std::string& result, bool& ok, std::vector<std::string>* files = nullptr);
};

// Everything a generation job needs, copied from the window when Generate is pressed.
struct SynthRequest {
    int kind = 0;
    LessonOptions lesson;
    DamParams dam;
    GroundSheetParams sheet;
    synth::river::Params river;
    int helixPoints = 100000;
    int heightPoints = 200000;
    std::string folder;
    std::string fileName;
};

inline constexpr int kSynthKindCount = 6;  // lessons, dam, ground sheet, helix, height field, river survey

// The default file name of a generator kind ("" for the lessons and unknown kinds).
const char* synthFileName(int kind);
// The folder as typed, less trailing blanks and separators; a root keeps its separator ("/", "C:\").
std::string trimSynthFolder(const std::string& folder);
// An empty name becomes the kind's default; a name not ending in ".las" (any case) gets it appended.
std::string synthLasName(int kind, const std::string& name);

// Resets the state for a new job (result emptied, "Starting...", running set).
void beginSynthJob(SynthJobState& job, const std::string& folder);
// Job bodies: run the generator, store the result, then set done.
void runSynthGeneration(SynthJobState& job, const SynthRequest& request);
void runSynthScanJob(SynthJobState& job, const ScanJobParams& params, const std::string& folder);

}  // namespace zelt
