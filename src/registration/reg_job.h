#pragma once
// One pairwise registration on a thread of its own: samples both clouds, runs one engine (the global search, the
// levelled ICP or the pipeline) and hands the outcome, the log and a progress fraction to the UI thread, which
// polls the job once a frame.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_start.h"
#include "registration/icp_cloud.h"
#include "registration/reg_records.h"

namespace zelt {

struct LoadedOctree;

// The octree's points strided down to at most maxPoints (every k-th, k = ceil(n / maxPoints)), NaN points left out.
void sampleOctreeXyz(const LoadedOctree& octree, std::int64_t maxPoints, Cloud& out);

// The levelled ICP's parameters for a job: the ICP core's defaults with the job's gate, iterations, levelling,
// yaw search, guard and stations.
IcpParams levelledIcpParams(const RegParams& params);

class RegJob {
public:
    RegJob() = default;
    RegJob(const RegJob&) = delete;
    RegJob& operator=(const RegJob&) = delete;
    ~RegJob();

    // False only while running. Clouds under 100 valid points give a ready result at once, without a thread.
    // Throws the system error when the thread cannot be started, with the job left idle. `finish`, when given,
    // completes the parameters on the job's thread before the registration (a step too long for the caller's
    // frame); a throw from it ends the job with its text as the error, a cancel meanwhile with "cancelled".
    bool start(const LoadedOctree& reference, const LoadedOctree& moving, const RegParams& params,
               std::function<void(RegParams&)> finish = {});
    // Runs other work of a registration run on the job's thread as a registration runs: the cancel flag it is
    // handed, the ready flag and the join; a throw ends it with the exception's text as the result's error. False
    // only while running; throws as start does when the thread cannot be started.
    bool startWork(std::function<void(const std::atomic<std::uint8_t>& cancel)> work);
    PairResult takeResult();
    std::vector<std::string> takeLog();
    // Joins a finished thread.
    void reap();

    bool isRunning() const { return running.load(); }
    bool hasResult() const { return resultReady.load(); }
    float progressFraction() const { return progress.load(); }
    void requestCancel() { cancel.store(1); }
    // The pipeline's log callback: one line (null counts as empty); moves the progress by the line's keyword and
    // keeps at most 2000 lines.
    void logLine(const char* line);

    // How the job thread is started; tests replace it to make the start fail.
    std::function<std::thread(std::function<void()>)> threadStarter = [](std::function<void()> body) {
        return startThread(std::move(body));
    };

private:
    // False while a run is on; else the last run's thread joined and its log and result cleared.
    bool makeReady();
    // Starts `run` on the thread with the job marked running; restores the idle job and rethrows when the thread
    // cannot be started.
    void launch(std::function<void()> run);
    // The thread's body: `run`, its exception turned into the result's error, the seconds, the ready flag.
    void body(const std::function<void()>& run);
    void registerClouds(const Cloud& reference, const Cloud& moving, const RegParams& params);
    void runGlobalSearch(const Cloud& reference, const Cloud& moving, const RegParams& params);
    void runLevelledIcp(const Cloud& reference, const Cloud& moving, const RegParams& params);
    void runPipeline(const Cloud& reference, const Cloud& moving, const RegParams& params);

    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> resultReady{false};
    std::atomic<std::uint8_t> cancel{0};
    std::atomic<float> progress{0};
    std::mutex mutex;
    std::vector<std::string> log;
    PairResult result;
};

}  // namespace zelt
