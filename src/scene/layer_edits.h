#pragma once
// The Layers panel's edits of the layer table and of what lies on a layer. Items refer to their layer by name,
// so a rename and a delete carry the drawing and the faces with them in the same undo step as the table.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/drawing.h"

namespace zelt {

class VrShared;

class UndoHistory;

struct LayerEditOutcome {
    bool changed = false;
    std::string message;             // the status sentence (a refusal when nothing changed)
    std::vector<std::int32_t> indexMap;  // old-to-new layer indices for holders outside the scene (clouds)
};

// White space cut from both ends.
std::string trimmedText(const std::string& text);

// Renames layer `index` to the trimmed text (cut to 31 characters). An empty or unchanged name does nothing and
// says nothing; a name another layer has is refused with a sentence, since items keyed by name would merge.
LayerEditOutcome renameLayer(VrShared& vr, UndoHistory& history, int index, const std::string& text);

// The layer (old index) that receives what a deleted layer held: the first layer, or the second when the first
// is deleted.
int layerReceivingDeleted(int index);

// Deletes layer `index` (one layer always remains): its lines, Points, objects and faces move to the receiving
// layer and the table loses the layer, as one undo step. The active layer stays on its layer; when it was the
// deleted one, the receiving layer becomes active.
LayerEditOutcome deleteLayer(VrShared& vr, UndoHistory& history, int index);

// Appends "Layer %d" with the first free number counting from the table's size; its index.
int appendNewLayer(VrShared& vr);

// Moves layer `from` to position `to`; the old-to-new map (empty when nothing moved).
std::vector<std::int32_t> moveLayer(VrShared& vr, int from, int to);

// --- object edits, each one drawing transaction; true when the object exists ---
bool objectRenameEdit(VrShared& vr, std::uint32_t objectId, const std::string& name);
bool objectShowEdit(VrShared& vr, std::uint32_t objectId, const std::string& value);  // "1" shows
bool objectEraseEdit(VrShared& vr, std::uint32_t objectId);
bool objectLockEdit(VrShared& vr, std::uint32_t objectId, const std::string& value);  // "1" locks
bool lockAllObjectsEdit(VrShared& vr, bool lock);

// Inside a drawing transaction: the listed objects, the objects nested in them and everything they hold take
// the layer name; the number of objects moved.
std::size_t moveObjectsToLayer(draw::Drawing& drawing, const std::vector<std::uint32_t>& objectIds,
                               const std::string& layer);

// The entities and standalone Points of a layer that belong to no object.
struct LooseItems {
    std::vector<std::uint32_t> entityIds, pointIds;
};
LooseItems looseItemsOf(const draw::Drawing& drawing, const std::string& layer);
// Inside a drawing transaction: erases them; the erased entity ids leave `selection`.
void eraseLooseItems(draw::Drawing& drawing, const LooseItems& items, std::vector<std::uint32_t>* selection);

}  // namespace zelt
