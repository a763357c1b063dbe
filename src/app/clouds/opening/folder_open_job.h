#pragma once
// The job that prepares several picked clouds on one worker thread, file after file: converts the ones that
// need a LAS, builds the octree folders that are missing, reads each LAS header's bounds and orders the files by
// their scan times. The cloud list starts it, looks at it once a frame and opens the result one after another.
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelt {

struct FolderOpenJob {
    FolderOpenJob() = default;
    FolderOpenJob(const FolderOpenJob&) = delete;
    FolderOpenJob& operator=(const FolderOpenJob&) = delete;
    // Asks a running worker to stop after its current file and waits for it.
    ~FolderOpenJob();

    std::thread worker;
    std::vector<std::string> paths;  // as picked, copied at the start
    std::atomic<bool> cancel{false}, running{false}, done{false};
    std::atomic<float> progress{0.0f};

    mutable std::mutex mutex;  // guards everything below
    std::string status, error;  // error empty when every file went well
    std::vector<std::string> result;  // the prepared files, earliest scan first
    bool orderedByScanTime = false;
    std::array<double, 3> boundsMin{0, 0, 0}, boundsMax{0, 0, 0};  // the union of the LAS headers' boxes
    bool boundsKnown = false;
};

// The shift that brings clouds with this union of boxes (file coordinates) to the reference cloud's centre (world
// coordinates): each component a whole multiple of 10 m; false when the centres lie within 10 km.
bool farCloudsShift(const std::array<double, 3>& referenceCentre, const std::array<double, 3>& unionMin,
                    const std::array<double, 3>& unionMax, std::array<double, 3>& shift);

// The worker's body: converts and builds what each file lacks, in the picked order; the first failing file (or a
// cancel, looked at between files) ends the job with its sentence in the error text.
void folderOpenWork(FolderOpenJob& job, std::vector<std::string> paths);

}  // namespace zelt
