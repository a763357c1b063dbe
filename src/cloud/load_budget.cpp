#include "cloud/load_budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

double millions(std::uint64_t n) { return double(n) / 1e6; }

}  // namespace

LoadBudget computeLoadBudget(const BudgetInput& in)
{
    LoadBudget b;
    b.budget = in.cap;
    // A nearly full machine still gets a working load: an allowance below the floor becomes the floor instead
    // of switching the guard off (which would let the full cap through exactly when memory is scarce).
    if (in.freeRamBytes != 0) {
        b.ramPoints = std::uint64_t(double(in.freeRamBytes) * 0.9) / 18;
        const std::uint64_t allowance = std::max(b.ramPoints, kMinimumLoadPoints);
        if (allowance < b.budget) {
            b.budget = allowance;
            b.limited = true;
            b.limit = "RAM";
        }
    }
    if (in.guardMode == int(MemoryGuard::Off)) {
        b.budget = in.cap;
        b.limited = false;
        b.limit.clear();
        b.vramRoom = 0;
    } else if (in.vramHeapBytes != 0) {
        const std::uint64_t perPoint = in.guardMode == int(MemoryGuard::VrSafe) ? 32 : 16;
        const std::uint64_t vramPoints = std::uint64_t(double(in.vramHeapBytes) * 0.9) / perPoint;
        b.vramRoom = in.residentPoints < vramPoints ? vramPoints - in.residentPoints : 0;
        const std::uint64_t allowance = std::max(b.vramRoom, kMinimumLoadPoints);
        if (allowance < b.budget) {
            b.budget = allowance;
            b.limited = true;
            b.limit = "VRAM";
        }
    }
    if (in.workingSet > 0 && in.cloudPoints > b.budget && in.workingSet < b.budget) {
        b.budget = in.workingSet;
        b.limited = true;
        b.limit = "streaming";
        b.workingSetChosen = true;
    }
    return b;
}

std::uint64_t workingSetPoints(bool streamDetail, std::uint64_t heapBytes, int guardMode)
{
    if (!streamDetail || heapBytes == 0) return 0;
    return std::uint64_t(double(heapBytes) * 0.3) / (guardMode == int(MemoryGuard::VrSafe) ? 32 : 16);
}

int detailLevelFromPercent(int percent)
{
    percent = std::clamp(percent, 1, 100);
    return int(std::lround(percent * 20 / 100.0));
}

std::uint64_t capFromMillions(int millions) { return std::uint64_t(std::clamp(millions, 1, 5000)) * 1000000u; }

std::string loadOutcomeText(const LoadBudget& b, const BudgetInput& in, const LoadOutcome& o)
{
    std::string text;
    const bool inPart = b.limited && o.loaded < o.total;
    if (!inPart) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "Loaded %llu points (of %llu), %llu nodes.", (unsigned long long)o.loaded,
                      (unsigned long long)o.total, (unsigned long long)o.nodes);
        text = buf;
    } else if (b.workingSetChosen) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "Loaded a %.1fM-point working set of %.1fM: the tools work on it, and the rest of the cloud "
                      "streams from disk where you look (Open > Load settings > Stream the detail).",
                      millions(o.loaded), millions(o.total));
        text = buf;
    } else {
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      "Loaded a reduced %.1fM-point overview of %.1fM -- limited by %s.\nRAM free %.1f GB -> %.1fM "
                      "points%s.  VRAM %.1f GB -> %.1fM points%s.\nRaise it in Open > Load settings > 'Memory guard'.",
                      millions(o.loaded), millions(o.total), b.limit.c_str(), double(in.freeRamBytes) / (1ull << 30),
                      millions(b.ramPoints), b.limit == "RAM" ? " (BOUND)" : "",
                      double(in.vramHeapBytes) / (1ull << 30), millions(b.vramRoom), b.limit == "VRAM" ? " (BOUND)" : "");
        text = buf;
    }
    if (o.regionEnabled) {
        char buf[256];
        if (o.regionLoaded < o.regionTotal)
            std::snprintf(buf, sizeof buf,
                          "\nFull-detail region: %.1fM of its %.1fM points -- it is bigger than the memory budget; "
                          "make it smaller for full detail.",
                          millions(o.regionLoaded), millions(o.regionTotal));
        else
            std::snprintf(buf, sizeof buf, "\nFull-detail region: all %.1fM of its points loaded.", millions(o.regionTotal));
        text += buf;
    }
    return text;
}

}  // namespace zelt
