#pragma once
// Which coordinate offset counts as the global shift: the project's own when it is set and not zero, else the
// first loaded cloud's that is not zero. An offset holding a value that is not a finite number is no shift
// (it would corrupt every coordinate shown, exported or pushed through it).
#include <array>
#include <vector>

namespace zelt {

class App;

struct ShiftCandidate {
    bool loaded = false;
    std::array<double, 3> shift{};
};

// False with `out` untouched when there is none; `nonFinite` is raised when an offset was passed over as not a
// finite number.
bool chooseGlobalShift(bool projectSet, const std::array<double, 3>& project,
                       const std::vector<ShiftCandidate>& clouds, double out[3], bool& nonFinite);

// The App's global shift; the first offset passed over as not finite is reported once in the status line.
bool globalShift(App& app, double out[3]);

}  // namespace zelt
