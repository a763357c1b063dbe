/*
 * Turns the accepted fits of a global search into new starts for suspect clouds. searchFitStarts
 * carries the solutions that join scan k to a placed scan over to where that scan stands now, and
 * orders the resulting poses by the free space they broke. startsFromTheSearchFits walks that
 * order for a suspect and keeps the first distinct pose that passes the free-space check against
 * the block. Scans are indexed as in the job's scanIds while suspects and block hold slots, so
 * slotOf translates between the two.
 */
#include "app/registration/global/search_fit_starts.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/global/register_from_starts.h"
#include "app/registration/part.h"
#include "app/registration/solve/start_free_space.h"
#include "cloud/cloud_bake.h"

namespace zelt {

std::vector<SearchFitStart> searchFitStarts(const GlobalSearchJob& job, std::size_t k,
                                            const std::vector<PoseMatrix>& posesNow, const std::vector<bool>& placed)
{
    std::vector<SearchFitStart> out;
    // The four lists run parallel by scan; the shortest sets the limit, so an index below n is
    // valid in all of them.
    const std::size_t n = std::min({job.scanIds.size(), job.posesAtStart.size(), posesNow.size(), placed.size()});
    if (k >= n) return out;
    for (const PairEdge& e : job.results) {
        if (e.a < 0 || e.b < 0 || std::size_t(e.a) >= n || std::size_t(e.b) >= n) continue;
        const std::size_t a = std::size_t(e.a), b = std::size_t(e.b);
        if ((a != k && b != k) || !placed[a == k ? b : a]) continue;
        for (const EdgeSolution& s : e.solutions) {
            // The fit's pose maps b into a where the search found them; between the clouds' own frames:
            const PoseMatrix rel =
                multiplyPoses(multiplyPoses(inversePose(job.posesAtStart[a]), s.pose), job.posesAtStart[b]);
            SearchFitStart start;
            // rel places b in a's frame, its inverse a in b's. With shifts along x only: a began
            // at 0, b at 10 and the fit moves b by 1, so rel is 11; a now at 5 puts b at 16, and b
            // now at 20 puts a at 9.
            start.pose = b == k ? multiplyPoses(posesNow[a], rel) : multiplyPoses(posesNow[b], inversePose(rel));
            start.freeSpace = s.freeSpaceMax;
            out.push_back(start);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const SearchFitStart& x, const SearchFitStart& y) {
        // Two unmeasured fits compare equal and keep the order of the results: shares -1, 0.2,
        // 0.05 come out as 0.05, 0.2, -1.
        const bool mx = x.freeSpace >= 0, my = y.freeSpace >= 0;
        return mx != my ? mx : mx && x.freeSpace < y.freeSpace;
    });
    return out;
}

CloudMap<PoseMatrix> startsFromTheSearchFits(RegistrationPart& reg, const std::vector<int>& suspects,
                                             const std::vector<int>& block)
{
    constexpr int kTried = 3;
    // Within this of where the cloud stands, or of a place tried, a place is the same one.
    constexpr double kSameMetres = 0.3, kSameDegrees = 2.0;
    const GlobalSearchJob& job = reg.globalJob;
    const CloudList& list = reg.app.cloudList;
    std::vector<PoseMatrix> posesNow(job.scanIds.size(), kIdentityPose);
    std::vector<bool> placed(job.scanIds.size(), false);
    std::vector<int> slotOf(job.scanIds.size(), -1);
    for (std::size_t k = 0; k < job.scanIds.size(); ++k) {
        slotOf[k] = list.loadedSlotForId(job.scanIds[k]);
        // A scan whose cloud is closed stays unplaced, so no fit is carried over from its identity
        // pose.
        if (slotOf[k] < 0) continue;
        posesNow[k] = list.clouds[std::size_t(slotOf[k])].pose;
        placed[k] = std::find(block.begin(), block.end(), slotOf[k]) != block.end();
    }
    CloudMap<PoseMatrix> out;
    for (const int slot : suspects) {
        const auto at = std::find(slotOf.begin(), slotOf.end(), slot);
        if (at == slotOf.end()) continue;
        const std::size_t k = std::size_t(at - slotOf.begin());
        if (startStandsApart(reg, k)) continue;  // its own start was the place to try
        const std::uint64_t id = job.scanIds[k];
        // Seeded with the present pose, so a fit that only leads back there is passed over.
        std::vector<PoseMatrix> seen{posesNow[k]};
        const auto sameAsSeen = [&](const PoseMatrix& pose) {
            std::array<double, 3> here{}, there{};
            for (const PoseMatrix& s : seen) {
                const bool stations = reg.stationAt(id, pose, here) && reg.stationAt(id, s, there);
                const double apart = stations ? pointDistance(here, there)
                                              : std::hypot(pose[12] - s[12], pose[13] - s[13], pose[14] - s[14]);
                if (apart < kSameMetres && poseAngleBetweenDeg(s, pose) < kSameDegrees) return true;
            }
            return false;
        };
        int tried = 0;
        for (const SearchFitStart& start : searchFitStarts(job, k, posesNow, placed)) {
            if (tried == kTried) break;
            // Comes before the count, so near-duplicates do not use up the three tries.
            if (sameAsSeen(start.pose)) continue;
            seen.push_back(start.pose);
            ++tried;
            if (startPassesFreeSpace(reg, slot, start.pose, block)) {
                out[id] = start.pose;
                break;
            }
        }
    }
    return out;
}

}  // namespace zelt
