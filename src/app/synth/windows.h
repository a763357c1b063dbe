#pragma once
// The two synthetic-data windows of the desktop, "Generate synthetic clouds" and "Generate a synthetic scan
// job": their settings records (kept for the session), their background jobs, and the modal windows that edit
// the settings, start a job, show its progress and result, and open what it made.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "synth/scanjob_params.h"
#include "synth/synth_jobs.h"

namespace zelt {

// What the windows need from the rest of the program.
struct SynthWindowHost {
    std::function<std::string()> projectPath;                          // "" while the project has no file
    std::function<bool()> cloudLoadRunning;                            // a cloud load job runs
    std::function<bool()> vrRunning;                                   // the VR session runs
    std::function<void(const std::vector<std::string>&)> openClouds;   // opens the files one after another
    std::function<void(const std::string&)> openFolder;                // shows a folder in the file manager
    // The folder picker titled `title`, starting at `start`; done gets the folder, or "" when cancelled.
    std::function<void(const std::string& title, const std::string& start,
                       std::function<void(const std::string&)> done)> pickFolder;
    std::function<bool()> pickerOpen;  // the picker is up: the windows step aside for it
};

// The river survey's dimmed size line, "About ... million points, ... GB.", from the estimate of these settings,
// and the warning of a run past what one LAS 1.2 file can count ("" when it fits).
std::string riverEstimateLine(const synth::river::Params& settings, std::string* overLimit = nullptr);

class SynthWindows {
public:
    SynthWindows() = default;
    ~SynthWindows() { shutdown(); }
    SynthWindows(const SynthWindows&) = delete;
    SynthWindows& operator=(const SynthWindows&) = delete;

    // Once a frame on the UI thread: reaps finished jobs and draws whichever window is open.
    void drawSynthModals(const SynthWindowHost& host);
    // Raises the cancel flag of each job that has a thread and joins it, the generation job first.
    void shutdown();
    bool jobsRunning() const { return synthJob.running.load() || scanJob.running.load(); }

    void startSynthGeneration();
    void startSynthScanJob();

    // The synthetic-clouds window.
    bool synthOpen = false;
    int synthKind = 0;
    LessonOptions synthLesson;
    DamParams synthDam;
    GroundSheetParams synthSheet;
    synth::river::Params synthRiver;
    int synthHelixPoints = 100000;
    int synthHeightPoints = 200000;
    char synthFolder[1024] = {};
    char synthName[256] = {};
    SynthJobState synthJob;
    // The scan-job window.
    bool scanJobOpen = false;
    ScanJobParams scanJobParams;
    char scanJobFolder[1024] = {};
    SynthJobState scanJob;

private:
    void reap(SynthJobState& job, std::thread& thread);
    void drawSynthWindow(const SynthWindowHost& host);
    void drawScanJobWindow(const SynthWindowHost& host);
    void fillDefaultFolders(const SynthWindowHost& host);
    // The "Browse..." button after a folder field: the picker replaces the field's text with its answer.
    void browseButton(const SynthWindowHost& host, const char* label, const char* title, char* folder, std::size_t size);

    std::thread synthThread_;
    std::thread scanThread_;
};

}  // namespace zelt
