#pragma once
// The project load job: a project document read on a worker thread, for opening (the reader publishes into the
// scene) or joining (the reader fills a join store). The UI thread starts it, polls `done` once a frame and
// lands the results; the thread never touches anything else of the program.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_gaps.h"
#include "project/project_document.h"

namespace zelt {

class VrShared;

struct ProjectLoadJob {
    std::atomic<std::uint8_t> running{0};  // set by the start; cleared by the landing, not by the thread
    std::atomic<std::uint8_t> done{0};     // the thread's last act
    std::atomic<std::uint8_t> ok{0};       // stored before done
    std::atomic<float> progress{0.0f};

    std::string path;
    bool adoptPath = true;
    bool restoreWindow = false;
    bool join = false;
    // Handed to the reader's request (ProjectLoadRequest::beforeStep).
    std::function<void(const char* step)> beforeStep;

    // The reader's results, read by the landing once done is seen.
    std::string error, layout, cloud, sections, panels, analysisSettings;
    std::vector<std::string> cloudList, cloudStates;
    ProjectInfo info;
    JoinStore joinStore;
    std::shared_ptr<pack::PackFile> pack;
    ProjectLoadReport report;
    // The UI thread's frames from an open's landing on, for its log line.
    FrameGaps landingFrames;

    std::string statusText() const;
    void setStatus(std::string_view text);
    // The reader's progress: the fraction, and the phase text noted once per distinct text.
    void reportProgress(float fraction, std::string_view text);

private:
    mutable std::mutex mutex_;
    std::string status_;
};

// Fills the job's request fields and its first status ("Joining..." or "Starting..."), then marks it running.
void prepareProjectLoad(ProjectLoadJob& job, const std::string& path, bool adoptPath, bool restoreWindow, bool join);

// The thread body: reads the document into the job (and, when opening, into the scene), notes the outcome,
// stores ok and then done. Whatever the reader throws becomes its error sentence.
void runProjectLoad(ProjectLoadJob& job, VrShared& scene);

}  // namespace zelt
