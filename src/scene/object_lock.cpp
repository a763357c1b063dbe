#include "scene/object_lock.h"

#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {

bool toggleObjectLock(VrShared& vr, UndoHistory& history, std::uint32_t objectId, bool lockedNow)
{
    const std::string layer = vr.lockedObjectMessage(objectId);
    if (!layer.empty()) {
        vr.setStatus("That object is on the locked layer '" + layer + "' -- unlock the layer to change it");
        return false;
    }
    auto before = vr.snapshotDrawing();
    bool changed = false;
    vr.setObjectLocked(objectId, lockedNow, &changed);
    if (changed) recordDrawingUndo(vr, history, before);
    return changed;
}

const std::array<ObjectSnapRow, kObjectSnapCount>& objectSnapTable()
{
    static const std::array<ObjectSnapRow, kObjectSnapCount> table = {{
        {"END", "Line endpoints", "F1", 0xFFD24A},
        {"MID", "Midpoints", "F2", 0x5AD2FF},
        {"INT", "Intersections", "F3", 0xFF7ADC},
        {"GDE", "Construction guides", "F4", 0x8CE06A},
        {"LIN", "On line", "F5", 0xFF9B4A},
        {"PLN", "Work plane", "F6", 0x6E9BFF},
        {"CLD", "Cloud points", "F7", 0xD8DEE9},
        {"SRF", "Surface points", "F8", 0x5FE0C0},
        {"GRD", "Grid (plane)", "F9", 0xB08CFF},
        {"QUA", "Quadrants", "F11", 0xFFB0B0},
        {"TAN", "Tangent", "F12", 0xA0F0A0},
        {"PER", "Perpendicular", "-", 0xF0D090},
        {"CEN", "Centres", "-", 0x7FD4FF},
        {"NOD", "Points and pivots", "-", 0xE6E6A0},
        {"EXT", "Extension", "-", 0x9AE0FF},
        {"PAR", "Parallel", "-", 0xD0A0FF},
    }};
    return table;
}

void toggleObjectSnaps(ObjectSnapSwitches& snaps, VrShared& vr)
{
    if (snaps.suspended) {
        snaps.on = snaps.saved;
        snaps.suspended = false;
        vr.setStatus("Object snaps ON");
    } else {
        snaps.saved = snaps.on;
        snaps.on.fill(0);
        snaps.suspended = true;
        vr.setStatus("Object snaps OFF");
    }
}

}  // namespace zelt
