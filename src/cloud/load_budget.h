#pragma once
// How many points a cloud load may take, and why: the point cap, free physical memory, the graphics card's
// largest device-local heap, the points other open clouds already hold, and the streaming working set.
#include <cstdint>
#include <string>

namespace zelt {

enum class MemoryGuard : int { VrSafe = 0, DesktopOnly = 1, Off = 2 };

struct BudgetInput {
    std::uint64_t cap = 0;             // the point budget setting in points
    int guardMode = 1;
    std::uint64_t residentPoints = 0;  // points other open clouds hold
    std::uint64_t freeRamBytes = 0;    // 0: unknown (no limit from it)
    std::uint64_t vramHeapBytes = 0;   // 0: no device yet (no limit from it)
    std::uint64_t workingSet = 0;      // 0: streaming off
    std::uint64_t cloudPoints = 0;     // the whole cloud's point count (0: unknown)
};

struct LoadBudget {
    std::uint64_t budget = 0;
    bool limited = false;
    std::string limit;                 // "RAM", "VRAM" or "streaming" when limited
    bool workingSetChosen = false;
    std::uint64_t ramPoints = 0;
    std::uint64_t vramRoom = 0;
};

// The memory guard never takes a load below this many points.
inline constexpr std::uint64_t kMinimumLoadPoints = 1000000;

LoadBudget computeLoadBudget(const BudgetInput& in);

// Working-set size in points: 0 with streaming off or no heap size; else 30 % of the heap at 16 bytes a point
// (32 for the VR-safe guard, which uploads a second copy).
std::uint64_t workingSetPoints(bool streamDetail, std::uint64_t heapBytes, int guardMode);

// Loader arguments from the load settings: detail percent to level 0..20, budget in millions to points.
int detailLevelFromPercent(int percent);
std::uint64_t capFromMillions(int millions);

// The sentence that tells the user what was loaded and which limit bound, with its numbers.
struct LoadOutcome {
    std::uint64_t loaded = 0, total = 0, nodes = 0;
    bool regionEnabled = false;
    std::uint64_t regionLoaded = 0, regionTotal = 0;
};
std::string loadOutcomeText(const LoadBudget& budget, const BudgetInput& in, const LoadOutcome& outcome);

}  // namespace zelt
