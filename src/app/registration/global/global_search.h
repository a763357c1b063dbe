#pragma once
// The global search over the picked clouds: its one job record (the scans' samples, shades, stations, kinds and
// poses taken on the UI thread, the block search's verdicts and summed report written by the worker), the
// settings handed to the worker, and the pieces the start and the worker share: the survey neighbours from
// scan times or file names and the indoor / outdoor groups.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cloud/cloud_pose.h"
#include "registration/block_search.h"
#include "registration/reg_pair.h"

namespace zelt {

struct LoadedOctree;

struct GlobalSearchSettings {
    int threads = 1;
    int fixedScan = -1;  // the scan of the fixed cloud, -1 when it is not among them
    bool growingBlock = false, indoorOutdoorApart = false, surveyOrderGates = false;
    bool surveyOrderKnown = false, mostlyIndoor = false, freeSpaceGate = true;
};

struct GlobalSearchJob {
    std::atomic<std::uint8_t> running{0}, done{0}, cancel{0};
    // Before the worker starts, the UI thread samples the scans one a frame (some 3 ms a cloud of 200,000): the
    // clouds, the count sampled so far and the settings the worker is then started with.
    std::vector<std::shared_ptr<LoadedOctree>> toSample;
    std::size_t sampled = 0;
    GlobalSearchSettings settings;
    bool sampling() const { return sampled < toSample.size(); }
    std::atomic<float> progress{0};
    std::thread worker;
    std::vector<std::uint64_t> scanIds;  // the scans in cloud-list order
    std::vector<std::vector<float>> samples;
    std::vector<std::vector<std::uint8_t>> shades;
    std::vector<std::array<double, 3>> scanners;  // x NaN: none
    std::vector<std::int32_t> kinds;
    std::vector<PoseMatrix> posesAtStart;
    std::vector<std::pair<std::int32_t, std::int32_t>> surveyPairs;
    std::vector<std::int32_t> setupNumbers;  // -1: none
    std::vector<RegPair> pairsAtStart;        // the pairs Find pairs found where the run found the clouds
    std::vector<PairEdge> results;            // scan indices of the job
    BlockSearchReport report;                 // counters and times summed over the groups
    std::string note;                         // why nothing could be searched
};

// One scan's survey key: its rank by scan time, else its file name's trailing digits.
struct SurveyKey {
    std::string text;
    int digits = 0;
    long long value = 0;
    bool present = false;
};
// Every scan paired with each of the next two of the same text and digit count, in key order.
std::vector<std::pair<std::int32_t, std::int32_t>> surveyNeighbours(const std::vector<SurveyKey>& keys);
// The key of a file name (no folders, no extension) ending in digits; absent without them.
SurveyKey fileNameSurveyKey(const std::string& path);

struct SearchGroup {
    std::int32_t kind = 0;
    std::vector<std::int32_t> members;  // scan indices
};
// Apart: indoor and outdoor scans, the unknown ones with the majority (outdoor only when strictly more), groups
// under two scans dropped; otherwise, or with none left, one group of every scan.
std::vector<SearchGroup> searchGroups(const std::vector<std::int32_t>& kinds, bool apart);

// The body of the worker thread: a block search per group; running 0, then done 1.
void globalSearchWorker(GlobalSearchJob& job, const GlobalSearchSettings& settings);

// The landing's note: the report's figures, the block and the apart parts, the pairs placed and, with poses
// refused by the free space, their sentence.
std::string globalSearchNote(const BlockSearchReport& totals, bool apart, int indoor, int outdoor, int placed);

// The overlay's detail for the search at this progress.
const char* globalSearchDetail(float progress, bool growingBlock);

}  // namespace zelt
