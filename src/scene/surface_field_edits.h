#pragma once
// Small edits of single 3D-surface fields (eye, padlock, faces, contours, wireframe, name). Each change keeps
// only the field's old and new value, so an undo step of a flag costs bytes, not copies of whole TINs.
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

class VrShared;
class UndoHistory;

enum class SurfaceField : std::int32_t { Hidden, Locked, Faces, Contours, Wireframe, Name };

struct SurfaceFieldChange {
    std::int32_t index = -1;
    SurfaceField field = SurfaceField::Hidden;
    bool before = false, after = false;
    std::string nameBefore, nameAfter;  // the Name field
};

// The wanted changes (only `index`, `field` and `after` / `nameAfter` are read) made under the surfaces mutex;
// returns those that changed something, with their old values filled in. Indices out of range and changes to
// the value a surface already has are skipped. The surfaces revision moves when anything changed.
std::vector<SurfaceFieldChange> applySurfaceFields(VrShared& vr, const std::vector<SurfaceFieldChange>& wanted);

// Puts the old (undo) or new values of applied changes back; changes whose surface is gone are skipped.
void restoreSurfaceFields(VrShared& vr, const std::vector<SurfaceFieldChange>& changes, bool undo);

// One undo step for applied changes; nothing when they are empty. A non-zero gesture joins the changes to the
// newest step when that step holds surface fields of the same gesture (an eye painted across many rows).
void recordSurfaceFieldsUndo(UndoHistory& history, std::vector<SurfaceFieldChange> applied, std::int32_t gesture);

}  // namespace zelt
