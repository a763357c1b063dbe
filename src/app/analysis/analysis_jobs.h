#pragma once
// The analysis tools that run as background jobs (Detect roads; the road's points into class 11; the vegetation
// classes 3 / 4 / 5): one slot per
// tool holding the run's record from its start until its finisher takes it, the start checks they share, the
// choice between the loaded points and the cloud's files, and the finisher's check that the cloud is still the
// one the run read. Started by the assistant's run-tool call (and the Beta tools panel's buttons); the frame
// loop calls the finishers once a frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelt {

class App;
struct EditJournal;
struct LoadedOctree;

struct RoadJob;
struct RoadClsJob;
struct VegJob;
namespace water {
struct WholeIO;
}  // namespace water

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
