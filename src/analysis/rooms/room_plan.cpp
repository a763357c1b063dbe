// One room plan run: the stages in their order, stopping at the first failure, then the summary line.
#include "analysis/rooms/room_state.h"
#include "core/plural.h"

#include <cstdio>

namespace zelt::roomplan {

namespace {

// The text is cut at 399 characters, as snprintf stops at the buffer's size. The arguments go
// through C varargs, so pass numbers and C strings, not a std::string.
std::string format(const char* f, auto... args)
{
    char text[400];
    std::snprintf(text, sizeof text, f, args...);
    return text;
}

// Reads the finished result only, so it must run after findOpenings has filled the openings. Parts
// that count zero are left out, except the doors and windows, which are printed even at 0.
std::string summaryOf(const Result& r, const LengthText& lengths)
{
    const int edges = int(r.outline.size());
    int jogs = 0;
    for (bool onWall : r.outlineOnWall) jogs += !onWall;
    int doors = 0, closed = 0, noLintel = 0, windows = 0, floorSeen = 0;
    for (const RoomOpening& o : r.openings) {
        // Every kind but a window counts as a door, and closed or lintel-less doors are counted
        // again for their brackets: kinds 0, 1, 2, 3 give 3 doors, 1 closed, 1 without a lintel
        // and 1 window.
        doors += o.kind != 1;
        windows += o.kind == 1;
        closed += o.kind == 3;
        noLintel += o.kind == 2;
        floorSeen += o.floorSeen;
    }
    std::string s = format("%d walls", edges);
    if (jogs) s += format(" (%d fitted, %d jog%s)", edges - jogs, jogs, plural(jogs));
    s += format(", %d door%s", doors, plural(doors));
    if (closed) s += format(" (%d closed, seen by the recess)", closed);
    if (noLintel) s += format(" (%d without a lintel)", noLintel);
    if (floorSeen) s += format(" (floor seen through %d)", floorSeen);
    s += lengths.format(", %d window%s; floor %+.2f m, ceiling %s%.2f m; %.1f m2", windows, plural(windows),
                        r.floorHeight, r.ceilingMeasured ? "" : "assumed ", r.ceilingHeight, r.outlineArea);
    if (r.vetoedGaps) s += format("; %d gap%s vetoed as furniture in front of the wall", r.vetoedGaps, plural(r.vetoedGaps));
    if (r.reachedWindowEdge) s += lengths("; the room reached the working window's edge (25 m from the plane)");
    return s;
}

}  // namespace

bool compute(const PointFeed& forEachPoint, const Params& params, Result& result, std::string* error)
{
    result = Result{};
    RoomState state(params, result);
    std::string why;
    // The && chain stops at the first stage that returns false. findAlignedWalls returns nothing,
    // so the comma drops it and goes on to findOpenFloor, which needs the drawnWall cells it has
    // just set.
    const bool ok = findHeights(forEachPoint, state, why) && classifyCells(forEachPoint, state, why) &&
                    (findAlignedWalls(state), findOpenFloor(state, why)) && settleWalls(state, why) &&
                    traceRoomOutline(state, why);
    if (!ok) {
        if (error) *error = why;
        return false;
    }
    findOpenings(forEachPoint, state);
    result.summary = summaryOf(result, params.lengths);
    return true;
}

}  // namespace zelt::roomplan
