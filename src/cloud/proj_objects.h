#pragma once
// PROJ's context and objects as the coordinate system files of this folder hold them, and the step that turns a
// PROJ system into a CoordinateSystem. Only src/cloud's .cpp files include it.
#include <proj.h>

#include <memory>
#include <string>

#include "cloud/coordinate_system.h"

namespace zelt::proj {

// One PROJ context per call: PROJ objects are not shared between threads and the callers are cloud jobs.
// Counted, so that PROJ's process-wide caches are emptied only while no context is open
// (releaseCoordinateSystemCaches).
PJ_CONTEXT* openContext();
void closeContext(PJ_CONTEXT* ctx);

struct Context {
    PJ_CONTEXT* ctx = openContext();
    Context() = default;
    ~Context() { closeContext(ctx); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

struct PjFree {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using Pj = std::unique_ptr<PJ, PjFree>;

// The CRS under a bound one (a WKT1 TOWGS84 clause wraps the system itself).
Pj unwrapped(PJ_CONTEXT* ctx, Pj crs);

// The name and factor to the metre (or radian) of the first axis of a CRS; an empty name when it has none.
struct AxisUnit {
    std::string name;
    double factor = 0;
};
AxisUnit firstAxisUnit(PJ_CONTEXT* ctx, const PJ* crs);

// Fills `out` from a CRS; `sourceWkt`: the WKT it was read from, kept as the file gave it (outside readers compare
// names). False with the reason (also for a system this program refuses: an EPSG code out of range, a unit of no
// length).
bool describe(PJ_CONTEXT* ctx, Pj crs, CoordinateSystem& out, std::string& why, const std::string* sourceWkt = nullptr);

}  // namespace zelt::proj
