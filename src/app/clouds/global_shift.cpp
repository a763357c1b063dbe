/*
 * Picks one offset from the project's shared values and the cloud slots, then copies it to the
 * published fields. chooseGlobalShift applies the rule to plain values, globalShift feeds it from
 * the App and reports a rejected offset, and publishGlobalShift stores the result.
 */
#include "app/clouds/global_shift.h"

#include <cmath>

#include "app/app.h"
#include "app/clouds/list.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

bool finite(const std::array<double, 3>& s) { return std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2]); }
bool nonZero(const std::array<double, 3>& s) { return s[0] != 0 || s[1] != 0 || s[2] != 0; }

}  // namespace

bool chooseGlobalShift(bool projectSet, const std::array<double, 3>& project,
                       const std::vector<ShiftCandidate>& clouds, double out[3], bool& nonFinite)
{
    nonFinite = false;
    auto take = [&](const std::array<double, 3>& s) {
        // NaN compares unequal to 0, so {0, NaN, 0} gets past this test and is caught by the
        // finite one.
        if (!nonZero(s)) return false;
        if (!finite(s)) {
            nonFinite = true;
            return false;
        }
        for (int i = 0; i < 3; ++i) out[i] = s[std::size_t(i)];
        return true;
    };
    // A set project offset of {0, 0, 0} falls through: with an unloaded cloud at {5, 0, 0} and a
    // loaded one at {7, 0, 0}, the result is {7, 0, 0}.
    if (projectSet && take(project)) return true;
    for (const ShiftCandidate& c : clouds)
        if (c.loaded && take(c.shift)) return true;
    return false;
}

bool globalShift(App& app, double out[3])
{
    const std::array<double, 3> project{app.shared.globalShift[0].load(), app.shared.globalShift[1].load(),
                                        app.shared.globalShift[2].load()};
    std::vector<ShiftCandidate> clouds;
    for (const CloudSlot& slot : app.cloudList.clouds)
        clouds.push_back({slot.octree != nullptr, {slot.shift[0], slot.shift[1], slot.shift[2]}});
    bool nonFinite = false;
    const bool found = chooseGlobalShift(app.shared.globalShiftSet.load() != 0, project, clouds, out, nonFinite);
    // The flag lives in the cloud list, so repeated calls do not overwrite later status messages.
    if (nonFinite && !app.cloudList.nonFiniteShiftReported) {
        app.cloudList.nonFiniteShiftReported = true;
        app.shared.setStatus("A global shift that is not a number was ignored: coordinates are shown without it.");
    }
    return found;
}

void publishGlobalShift(App& app)
{
    // Zeroed because globalShift leaves the array untouched when it finds none.
    double shift[3] = {0, 0, 0};
    const bool found = globalShift(app, shift);
    for (int a = 0; a < 3; ++a) app.shared.publishedShift[std::size_t(a)].store(shift[a]);
    app.shared.publishedShiftSet.store(found ? 1 : 0);
}

}  // namespace zelt
