#pragma once
// The moving-object and foliage detection over a bundle of scans: its one job (detecting, then writing the
// points found into one new cloud) and the words each mode builds its paths and messages from.
#include "analysis/detection_engines.h"
#include "app/clouds/files/write_job.h"
#include "cloud/loaded_octree.h"
#include "cloud/cloud_pose.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelt {

struct MovModeWords {
    const char* label;   // first words of every message
    const char* stem;    // file stem of the new cloud
    const char* layer;
    const char* noun;    // one object
    const char* nouns;   // several
    const char* phrase;  // of the writing phase
};
const MovModeWords& movModeWords(int mode);  // 0 moving objects, 1 foliage

struct MovWriteRecord {
    std::string path, error;
    std::shared_ptr<LoadedOctree> cloud;  // held until written
    struct ScanDelete {
        std::uint64_t cloudId = 0;
        std::vector<std::uint32_t> indices;
    };
    std::vector<ScanDelete> scanDeletes;
    std::uint64_t objectCount = 0;
    bool ok = false;
};

struct MovDetectJob {
    int mode = 0;
    std::atomic<std::uint32_t> phase{0};  // 0 idle, 1 detecting, 2 writing the new cloud
    CloudWriteJob run;                   // the worker: its progress and cancel flag, joined, never detached
    std::vector<std::uint64_t> cloudIds;
    std::vector<std::shared_ptr<LoadedOctree>> octrees;  // the live clouds, held for the whole job
    // The copies the engine reads (filter-hidden points put back, the cloud's own colours in place), so no
    // edit on the UI thread can change an array under the engine.
    std::vector<std::shared_ptr<const LoadedOctree>> copies;
    std::vector<PoseMatrix> poses;
    std::vector<MovCloudInput> inputs;
    std::vector<MovCloudResult> results;
    MovDetectReport report;
    int cloudsWithoutNormals = 0;
    std::vector<MovWriteRecord> writes;
    bool running() const { return run.busy.load() || phase.load() != 0; }
};

}  // namespace zelt
