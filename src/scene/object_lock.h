#pragma once
// The two switches of the object lock and of the object snaps, each with its one-line confirmation.
#include <array>
#include <cstdint>

namespace zelt {

class VrShared;
class UndoHistory;

// Locks an unlocked object or unlocks a locked one as one undoable edit; refused (with the status line)
// while the object's layer is locked. True when the object changed.
bool toggleObjectLock(VrShared& vr, UndoHistory& history, std::uint32_t objectId, bool lockedNow);

struct ObjectSnapRow {
    const char* code;
    const char* label;
    const char* key;
    std::uint32_t colour;  // 0xRRGGBB
};
inline constexpr int kObjectSnapCount = 16;
// END, MID, INT, GDE, LIN, PLN, CLD, SRF, GRD, QUA, TAN, PER, CEN, NOD, EXT, PAR.
const std::array<ObjectSnapRow, kObjectSnapCount>& objectSnapTable();

struct ObjectSnapSwitches {
    std::array<std::uint8_t, kObjectSnapCount> on{};
    std::array<std::uint8_t, kObjectSnapCount> saved{};
    bool suspended = false;
};

// Switching off remembers which snaps were on; switching on brings exactly those back.
void toggleObjectSnaps(ObjectSnapSwitches& snaps, VrShared& vr);

}  // namespace zelt
