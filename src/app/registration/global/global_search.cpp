// The global search's worker (one block search per indoor / outdoor group, their verdicts and figures summed),
// the survey neighbours, the groups, the landing's note and the overlay's detail.
#include "app/registration/global/global_search.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <tuple>

#include "platform/memory_info.h"
#include "registration/search_params.h"

namespace zelt {

// Example: "site/scan_012.e57" has the stem "scan_012" and gives text "scan_", digits 3 and value
// 12. Keeping the value to 18 digits also keeps it within a long long.
SurveyKey fileNameSurveyKey(const std::string& path)
{
    const std::string stem = std::filesystem::path(path).stem().string();
    std::size_t start = stem.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(stem[start - 1]))) --start;
    SurveyKey key;
    // A stem with no trailing digit, an empty one included, leaves the key absent, and
    // surveyNeighbours passes over such a scan.
    if (start == stem.size()) return key;
    key.present = true;
    key.text = stem.substr(0, start);
    // The length of the whole run, leading zeros included, so "scan9" and "scan10" belong to
    // different series and are never paired.
    key.digits = int(stem.size() - start);
    // Very long digit runs compare by their last 18 digits.
    key.value = std::stoll(stem.substr(std::max(start, stem.size() - std::min<std::size_t>(18, stem.size() - start))));
    return key;
}

// The pairs hold indices into keys, not ranks. Four keys scan_1 to scan_4 in order give (0,1),
// (0,2), (1,2), (1,3) and (2,3).
std::vector<std::pair<std::int32_t, std::int32_t>> surveyNeighbours(const std::vector<SurveyKey>& keys)
{
    std::vector<std::int32_t> order;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].present) order.push_back(std::int32_t(i));
    // Sorting by text and digit count before value makes each series one contiguous run; equal
    // keys keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t x, std::int32_t y) {
        const SurveyKey &a = keys[std::size_t(x)], &b = keys[std::size_t(y)];
        return std::tie(a.text, a.digits, a.value) < std::tie(b.text, b.digits, b.value);
    });
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const SurveyKey& a = keys[std::size_t(order[i])];
        for (std::size_t j = i + 1; j < order.size() && j <= i + 2; ++j) {
            const SurveyKey& b = keys[std::size_t(order[j])];
            // In sorted order the first key of another series ends this one, so nothing further on
            // can match and the loop may stop.
            if (b.text != a.text || b.digits != a.digits) break;
            pairs.emplace_back(order[i], order[j]);
        }
    }
    return pairs;
}

std::vector<SearchGroup> searchGroups(const std::vector<std::int32_t>& kinds, bool apart)
{
    std::vector<SearchGroup> groups;
    if (apart) {
        // Kind 1 is indoor and 2 outdoor; any other value counts for neither side.
        const auto indoor = std::count(kinds.begin(), kinds.end(), 1), outdoor = std::count(kinds.begin(), kinds.end(), 2);
        const std::int32_t majority = outdoor > indoor ? 2 : 1;
        SearchGroup in{1, {}}, out{2, {}};
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const std::int32_t k = kinds[i] == 1 || kinds[i] == 2 ? kinds[i] : majority;
            (k == 1 ? in : out).members.push_back(std::int32_t(i));
        }
        // Kinds {1, 2, 0, 2} have an outdoor majority, so scan 0 stands alone indoors and its
        // group is dropped: the result is one outdoor group {1, 2, 3}, and scan 0 is not searched
        // at all.
        for (SearchGroup* g : {&in, &out})
            if (g->members.size() >= 2) groups.push_back(std::move(*g));
    }
    // The fallback group keeps the default kind 0 and may itself hold fewer than two scans when
    // the input does.
    if (groups.empty()) {
        SearchGroup all;
        for (std::size_t i = 0; i < kinds.size(); ++i) all.members.push_back(std::int32_t(i));
        groups.push_back(std::move(all));
    }
    return groups;
}

namespace {

// Called only for groups whose search succeeded. A counter added to the report has to be added
// here too, or the landing's note shows it as zero.
void addFigures(BlockSearchReport& total, const BlockSearchReport& r)
{
    total.scans += r.scans;
    total.scansWithWalls += r.scansWithWalls;
    total.candidatePairs += r.candidatePairs;
    total.edges += r.edges;
    total.icpRuns += r.icpRuns;
    total.acceptedEdges += r.acceptedEdges;
    total.freeSpaceRefusals += r.freeSpaceRefusals;
    total.mapSeconds += r.mapSeconds;
    total.matchSeconds += r.matchSeconds;
    total.prepareSeconds += r.prepareSeconds;
    total.verifySeconds += r.verifySeconds;
    total.placed += r.placed;
    total.unplaced += r.unplaced;
    total.blockSeconds += r.blockSeconds;
}

}  // namespace

// Verdicts and totals are gathered in locals and reach the job only at the end, so the UI thread
// never sees a half-written result.
void globalSearchWorker(GlobalSearchJob& job, const GlobalSearchSettings& s)
{
    std::vector<PairEdge> results;
    BlockSearchReport totals;
    std::string lastError;
    bool anySucceeded = false;
    try {
        const std::vector<SearchGroup> groups = searchGroups(job.kinds, s.indoorOutdoorApart);
        for (const SearchGroup& group : groups) {
            if (job.cancel.load()) break;
            // Maps a scan index of the job to its position in this group, -1 for scans outside it.
            // With members {1, 3}, indexIn[3] is 1.
            std::vector<std::int32_t> indexIn(job.scanIds.size(), -1);
            std::vector<SearchScan> scans;
            for (const std::int32_t m : group.members) {
                indexIn[std::size_t(m)] = std::int32_t(scans.size());
                SearchScan scan;
                // The search borrows the job's buffers, so samples and shades must stay unchanged
                // until the worker is joined; globalSearchEnd releases them after that.
                scan.points = &job.samples[std::size_t(m)];
                scan.tags = &job.shades[std::size_t(m)];
                scan.station = job.scanners[std::size_t(m)];
                scans.push_back(scan);
            }
            SearchParams params;
            searchParamsFor(params, group.kind);
            params.threads = s.threads;
            params.freeSpaceTest = s.freeSpaceGate;
            params.blockMode = s.growingBlock;
            // A fixed scan that sits in the other group, or in none, yields -1 here, so this group
            // runs without an anchor.
            params.anchorScan = s.fixedScan >= 0 && std::size_t(s.fixedScan) < indexIn.size() ? indexIn[std::size_t(s.fixedScan)] : -1;
            // Survey pairs that straddle two groups are left out, since one end has no index here.
            for (const auto& [a, b] : job.surveyPairs)
                if (indexIn[std::size_t(a)] >= 0 && indexIn[std::size_t(b)] >= 0)
                    params.givenPairs.emplace_back(indexIn[std::size_t(a)], indexIn[std::size_t(b)]);
            if (s.surveyOrderGates) {
                params.gateFarPairs = s.surveyOrderKnown;
                // Filled in member order, so entry i belongs to scans[i]; a scan without a setup
                // number contributes -1.
                for (const std::int32_t m : group.members) params.stationOrder.push_back(job.setupNumbers[std::size_t(m)]);
            }
            for (const std::int32_t m : group.members) params.scanKinds.push_back(job.kinds[std::size_t(m)]);
            params.useGateS = s.mostlyIndoor;
            std::vector<PairEdge> edges;
            BlockSearchReport report;
            // The block rounds' lines go where the program's registration log goes.
            const SearchLog log = [](const std::string& line) { std::fprintf(stderr, "[reg] %s\n", line.c_str()); };
            if (blockSearch(scans, params, &job.cancel, &job.progress, &edges, &report, log)) {
                anySucceeded = true;
                for (PairEdge& e : edges) {
                    // The edges come back in group positions; the landing reads job indices. With
                    // members {1, 3}, edge 0-1 becomes 1-3.
                    e.a = group.members[std::size_t(e.a)];
                    e.b = group.members[std::size_t(e.b)];
                    results.push_back(std::move(e));
                }
                addFigures(totals, report);
            } else {
                // One failed group does not fail the run: this text is reported only when no group
                // succeeded.
                lastError = report.error.empty() ? "failed" : report.error;
            }
        }
    } catch (const std::exception& e) {
        // An exception leaving the thread's function would end the program, so it becomes a note
        // instead. The verdicts of groups already finished are dropped with it.
        lastError = *e.what() ? e.what() : "failed";
        anySucceeded = false;
        results.clear();
    }
    // Cancelling wins even when every group had finished: the note it sets makes the landing stop
    // before it reads the results.
    if (job.cancel.load()) {
        anySucceeded = false;
        lastError = "cancelled";
    }
    // The pages the search's prepared clouds held go back to the system here, off the UI thread: the passes
    // after the landing would otherwise start on top of the search's peak.
    platform::returnFreeHeapPages();
    job.results = std::move(results);
    job.report = totals;
    // A non-empty note is the landing's sign of failure; on success it stays as the start cleared
    // it.
    if (!anySucceeded) job.note = lastError.empty() ? "failed" : lastError;
    job.running = 0;
    // Set last, because globalSearchEnd takes this flag as leave to join the thread and read the
    // results, report and note.
    job.done = 1;
}

// The parameter placed counts the pairs the landing put in the list, while t.placed counts what
// the block placed; the two may differ.
std::string globalSearchNote(const BlockSearchReport& t, bool apart, int indoor, int outdoor, int placed)
{
    char block[120] = "", kinds[120] = "";
    // Stays empty when the block reported no scans either way. With 7 placed and 2 unplaced it
    // reads "placed 7 of 9".
    if (t.placed + t.unplaced > 0)
        std::snprintf(block, sizeof block, ", the block placed %u of %u in %.0f s", t.placed, t.placed + t.unplaced,
                      t.blockSeconds);
    if (apart && indoor > 0 && outdoor > 0)
        std::snprintf(kinds, sizeof kinds, ", %d indoor and %d outdoor searched apart (the second bundle parks beside the first)",
                      indoor, outdoor);
    char line[560];
    std::snprintf(line, sizeof line, "%s: %d clouds mapped, %u pairs searched in %.0f s, %u candidates verified in %.0f s%s%s, %d pairs accepted%s.",
                  "Global search", t.scansWithWalls, t.candidatePairs, t.mapSeconds + t.matchSeconds, t.icpRuns,
                  t.verifySeconds, block, kinds, placed,
                  placed > 0 ? ""
                             : " -- nothing placed (the maps found no walls in common; place the clouds roughly by hand "
                               "and use Register and solve)");
    // From here the note is a string, so the sentence below is not cut by the line buffer's size.
    std::string note = line;
    if (t.freeSpaceRefusals > 0)
        note += " " + std::to_string(t.freeSpaceRefusals) +
                " poses refused by the free space (walls where the other scanner saw empty space).";
    return note;
}

const char* globalSearchDetail(float p, bool growingBlock)
{
    if (p < 0.1f) return "global search: wall maps";
    if (p < 0.6f) return "global search: correlating every pair";
    // Without the growing block this stage's text lasts to the end, so 0.95 still reads as
    // verifying.
    if (p < 0.9f || !growingBlock) return "global search: verifying the best hypotheses";
    return "global search: growing the block";
}

}  // namespace zelt
