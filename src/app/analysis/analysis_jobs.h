#pragma once
// The analysis tools that run as background jobs (Detect roads; the road's points into class 11; the vegetation
// classes 3 / 4 / 5): one slot per
// tool holding the run's record from its start until its finisher takes it, the start checks they share, the
// choice between the loaded points and the cloud's files, and the finisher's check that the cloud is still the
// one the run read. Started by the assistant's run-tool call (and the Beta tools panel's buttons); the frame
// loop calls the finishers once a frame.
#include "app/analysis/cloud_reading.h"
#include "analysis/roads/road_records.h"
#include "analysis/vegetation/veg_engine.h"
#include "analysis/whole_cloud_io.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelt {

class App;
struct EditJournal;
struct LoadedOctree;

// A Detect roads run: the ROADS_INPUT segments in drawing coordinates; the worker sets done last.
struct RoadJob {
    std::atomic<bool> done{false};
    std::vector<roads::Segment> centreLines;
    bool selectedOnly = false;
    std::shared_ptr<LoadedOctree> cloud;
    CloudReading reading;  // the cloud as the run read it: the finisher draws only on the same
    double origin[3] = {0, 0, 0};
    bool fromDisk = false;
    water::WholeIO io;
    roads::Params params;
    std::shared_ptr<roads::Progress> progress;
    bool ok = false;
    roads::Result result;
    std::string error;
    double seconds = 0;
};

// A run of Classify the road's points: Ground (2) on the road's area into class 11. Segments relative to origin.
struct RoadClsJob {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<std::int32_t> blocksDone{0}, blocksTotal{0};
    std::shared_ptr<LoadedOctree> cloud;
    std::uint64_t cloudId = 0;
    std::uint64_t loadedCount = 0;
    double origin[3] = {0, 0, 0};
    std::vector<roads::Segment> centreLines, edgeLines;
    bool selectedOnly = false;
    bool fromDisk = false;
    water::WholeIO io;
    std::shared_ptr<const EditJournal> journal;  // the journal the reader applies (a run from disk)
    std::vector<std::uint8_t> classes;           // the loaded classes as the run started (a run in memory)
    float searchWidth = 18.0f;
    float above = 0.25f;
    float contactDistance = 1.0f;
    bool ok = false;
    std::string error;
    double roadAreaM2 = 0;
    std::vector<std::array<double, 2>> holes;
    std::vector<std::uint64_t> memIndices;  // loaded point indices (never past 2^32 - 1)
    std::vector<std::uint64_t> refs;
    std::vector<std::uint8_t> oldClasses;
    std::uint64_t alreadyRoad = 0, otherClass = 0;
    double seconds = 0;
};

// The worker sets done last; the UI thread reads no result field before it sees it.
struct VegJob {
    std::atomic<bool> done{false};
    std::shared_ptr<LoadedOctree> cloud;
    std::uint64_t cloudId = 0;
    std::uint64_t loadedCount = 0;
    bool fromDisk = false;
    water::WholeIO io;
    std::shared_ptr<const EditJournal> journal;  // the journal the reader applies (a run from disk)
    VegSettings params;
    std::shared_ptr<veg::Progress> progress;
    // The loaded classes as the run started: the worker reads this copy, never the live array the UI may edit.
    std::vector<std::uint8_t> classes;
    bool ok = false;
    VegResult result;
    std::string error;
    double seconds = 0;
};

class AnalysisJobs {
public:
    explicit AnalysisJobs(App& app);
    AnalysisJobs(const AnalysisJobs&) = delete;
    AnalysisJobs& operator=(const AnalysisJobs&) = delete;

    // ---- Detect roads: edges of the roads round the ROADS_INPUT lines, on ROADS ----
    void detectRoads();
    void finishRoads();
    static void roadsJob(const std::shared_ptr<RoadJob>& job);

    // ---- Classify the road's points: Ground (2) on the road into Road surface (11) ----
    void classifyRoadPoints();
    void finishRoadPoints();
    static void roadPointsJob(const std::shared_ptr<RoadClsJob>& job);

    // ---- the Vegetation Classifier ----
    void classifyVegetation();
    void finishVegetation();
    static void vegetationJob(const std::shared_ptr<VegJob>& job);

    // A run of any of these tools exists.
    bool anyJob() const { return roads != nullptr || roadPoints != nullptr || vegetation != nullptr; }

    // ---- what the classifying tools share ----
    // The checks after "a run is going on" and "no point cloud is selected", in their order: the cloud hidden,
    // its layer locked, VR, a load / save / merge running, no classification, then the first locked class of
    // `classes` (its text made by lockedText). Empty when the run may start.
    std::string classifyingRefusal(const std::vector<int>& classes, std::string (*lockedText)(int cls));
    // A run from disk's reader over the selected cloud's files: false with the refusal.
    bool diskReader(water::WholeIO& io, std::string& refusal);
    // The slot of the run's cloud (the last slot with the id), or -1 when it is gone, is another cloud now, or
    // holds another number of loaded points.
    int runCloudSlot(std::uint64_t cloudId, const std::shared_ptr<LoadedOctree>& cloud, std::uint64_t loadedCount) const;
    // Gives the loaded points their new class where they still hold the class the run saw; the points whose
    // class changed meanwhile are skipped and counted. Returns how many changed.
    std::uint64_t writeLoadedClasses(const std::shared_ptr<LoadedOctree>& cloud, const std::vector<std::uint64_t>& indices,
                                     const std::vector<std::uint8_t>& oldClasses, std::uint8_t newClass,
                                     std::uint64_t* skipped);
    // The points of a run from disk that still hold the class the run saw, by the journal it read and the
    // cloud's journal now; the others are dropped from the lists and counted.
    void keepUnchangedSince(const std::shared_ptr<const EditJournal>& read, const std::string& path,
                            std::vector<std::uint64_t>& ids, std::vector<std::uint8_t>& oldClasses,
                            std::uint64_t* skipped) const;

    std::shared_ptr<RoadJob> roads;
    std::shared_ptr<RoadClsJob> roadPoints;
    std::shared_ptr<VegJob> vegetation;

private:
    App& app_;
};

}  // namespace zelt
