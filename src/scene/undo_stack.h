#pragma once
// The one undo history of the desktop: before/after copies of the part of the shared scene an edit changed.
// A drawing step is handed in with whole before/after drawings but keeps only what they differ by; the history
// keeps one whole drawing (the anchor: the drawing after the newest drawing step on the undo stack) and rebuilds
// every other from it, step by step, so an undo or redo still puts the drawing back exactly as it was.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/bookmark.h"
#include "scene/contour_lines.h"
#include "scene/dimension.h"
#include "scene/drawing.h"
#include "scene/drawing_delta.h"
#include "scene/face_list.h"
#include "scene/layer.h"
#include "scene/surface3d.h"
#include "scene/surface_field_edits.h"

namespace zelt {

class VrShared;

using NavBookmark = Bookmark;
using Matrix4d = std::array<double, 16>;
inline constexpr Matrix4d kIdentity4d{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

enum UndoKind : std::int32_t {
    UndoNone = 0,
    UndoDrawing = 1,
    UndoDimensions = 2,
    UndoFaces = 3,
    UndoFacesAndSurfaces = 4,
    UndoSurfaces = 5,
    UndoCloudPose = 6,
    UndoBookmarks = 7,
    UndoContours = 8,
    UndoLayers = 9,  // the layer table alone
    UndoSurfaceFields = 10,  // single fields of 3D surfaces (surfaceFields)
};

struct UndoStep {
    std::int32_t kind = UndoNone;
    // A drawing step (kind 1) is handed to pushUndo with both drawings; on the stacks it holds the two deltas
    // below instead, and the drawings are filled only while the step is applied.
    std::shared_ptr<const draw::Drawing> drawingBefore, drawingAfter;
    // From the drawing the drawing step below left to this step's before (what changed between without a
    // step: empty when nothing did), and from before to after. The change's address names the step. While the
    // step is on the undo stack its change leaves the records of its after to the history's drawings (the
    // anchor holds them whenever the step is undone), and takes them back as it goes to the redo stack.
    std::shared_ptr<const draw::DrawingDelta> drawingBridge;
    std::shared_ptr<draw::DrawingDelta> drawingChange;
    std::vector<Dimension> dimensionsBefore, dimensionsAfter;
    // Frozen lists, shared with the steps beside this one and the scene's face snapshot where the faces equal.
    SharedFaces facesBefore, facesAfter;
    std::vector<Surface3d> surfacesBefore, surfacesAfter;
    std::vector<Bookmark> bookmarksBefore, bookmarksAfter;
    std::shared_ptr<const ContourLines> contoursBefore, contoursAfter;
    bool hasFaces = false;
    bool hasSurfaces = false;
    bool hasDimensions = false;  // a drawing step (kind 1) that also changed the dimensions
    std::uint64_t cloudId = 0;
    std::string cloudName;
    std::string label;
    Matrix4d poseBefore = kIdentity4d, poseAfter = kIdentity4d;
    std::array<double, 3> originShift{0, 0, 0};
    std::int32_t group = 0;
    // Any kind may also carry the layer table (kind 9 carries nothing else). Undo restores the layers before
    // the rest of the step and redo removes them after it, so no restored entity names a missing layer.
    bool hasLayers = false;
    std::vector<Layer> layersBefore, layersAfter;
    std::vector<SurfaceFieldChange> surfaceFields;
    // Given by pushUndo and kept through undo and redo: the step's identity. The depth cannot tell steps apart
    // once the stack is at its limit.
    std::uint64_t serial = 0;
    // What the step holds, counted the first time the history asks: counting every face of every step again on
    // each push would cost the whole history each time. A step changed on the stack is reached through
    // UndoHistory::amendNewest, which lets this go.
    mutable std::optional<std::size_t> bytesHeld;
};

// What an edit keeps before it may change surfaces.
struct SurfaceSnapshot {
    std::vector<Surface3d> surfaces;
    std::uint64_t revision = 0;
};

inline constexpr std::size_t kUndoLogicalLimit = 100;

class UndoHistory {
public:
    std::vector<UndoStep> undoStack;  // oldest first
    std::vector<UndoStep> redoStack;
    bool cloudStepPending = false;
    bool cloudStepUndo = false;
    UndoStep pendingCloudStep;

    // Appends, trims to 100 logical steps (and to the byte budget), empties the redo stack. A drawing step's
    // drawings become its deltas (takeDrawings).
    void pushUndo(UndoStep step, std::shared_ptr<draw::Drawing> after = nullptr);
    // The first half of pushUndo for a drawing step: its drawings become its deltas and the anchor its after
    // (`after`, when given, is that step's after drawing as an object the history may change: it is then kept
    // without a copy). The step is not on the stack yet: the caller puts it there next with putOnStack, once it
    // holds the rest of what it keeps.
    void takeDrawings(UndoStep& step, std::shared_ptr<draw::Drawing> after = nullptr);
    // The second half of pushUndo: appends, trims, empties the redo stack.
    void putOnStack(UndoStep step);
    // Takes the newest undo step off without applying it (a tool that puts its own step again).
    void dropNewest();
    // The newest undo step, for an edit that adds to it (a gesture going on, a part recorded after the push); its
    // size is counted again at the next count. The undo stack must not be empty.
    UndoStep& amendNewest();
    // A copy of the drawing a drawing step on either stack puts back (`before`: its undo side), rebuilt from the
    // anchor; null for another kind. For readers that look into the history.
    std::shared_ptr<const draw::Drawing> stepDrawing(const UndoStep& step, bool before) const;
    // The anchor: the drawing after the newest drawing step on the undo stack (null before the first one).
    const std::shared_ptr<draw::Drawing>& anchor() const { return anchor_; }
    // Moves the anchor across a drawing step just taken off the undo stack (undo) or the redo stack (redo) and
    // gives the drawing the step puts back; null when the step does not fit the anchor (it is then left as it
    // was). `sharedWith` may also hold the anchor (the scene's own snapshot); any other holder makes it a copy.
    // Caller holds the scene's edit and state mutexes.
    std::shared_ptr<const draw::Drawing> moveAnchor(const UndoStep& step, bool undo, const draw::Drawing* sharedWith);
    // The fast way in for a drawing step whose before is the anchor, in place of takeDrawings: `live` (the drawing
    // now) is compared with the anchor (or `known` is what it differs by), the anchor takes the difference in
    // place, and the step keeps it; putOnStack follows. False (nothing done) when the anchor is not the before or
    // is held elsewhere. Caller holds the scene's state mutex.
    bool takeOverAnchor(UndoStep& step, const draw::Drawing& live, const draw::Drawing* sharedWith,
                        std::shared_ptr<const draw::DrawingDelta> known = nullptr);
    // Turns the VR session's queued edit records into steps.
    void absorbVrUndoSteps(VrShared& vr);
    // One step each; false on an empty stack. `apply` puts the chosen side back (see applyUndoStep).
    bool undo(const std::function<void(const UndoStep&, bool undo)>& apply);
    bool redo(const std::function<void(const UndoStep&, bool undo)>& apply);

    std::size_t logicalSteps() const;
    // The serial of the newest undo step, 0 when the undo stack is empty.
    std::uint64_t topSerial() const { return undoStack.empty() ? 0 : undoStack.back().serial; }
    std::uint64_t lastSerial = 0;  // the last serial handed out
    // Rough bytes held by the undo stack, a shared snapshot counted once.
    std::size_t heldBytes() const;
    // The budget beyond the 100-step limit: oldest logical steps go while the stack holds more (the newest
    // step always stays). Tests lower it.
    std::size_t byteBudget = std::size_t(2) << 30;
    // Holders of layer indices outside the shared scene (the App's cloud slots) follow a restored layer
    // table through this: the argument maps each old index to the new one.
    std::function<void(const std::vector<std::int32_t>&)> followLayerIndices;

private:
    // The serial of the newest drawing step on the undo stack, 0 for none.
    std::uint64_t topDrawingSerial() const;
    // The anchor alone, copied first when someone besides the history and `sharedWith` holds it.
    draw::Drawing& ownAnchor(const draw::Drawing* sharedWith);
    std::shared_ptr<draw::Drawing> anchor_;
    std::uint64_t anchorSerial_ = 0;  // the step whose after the anchor is
    mutable std::size_t anchorBytes_ = 0;
    mutable const draw::Drawing* anchorBytesOf_ = nullptr;
};

// Restores the scene part of a step; kind 6 only becomes the pending cloud step of `history`.
void applyUndoStep(VrShared& vr, UndoHistory& history, const UndoStep& step, bool undo);

// The writers' side of an undoable edit.
void recordDrawingUndo(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before);
// The same for a drawing made elsewhere and put in whole (replaceDrawingLocked): `after` is that drawing and
// `change` what it differs from `before` by, leaving its records to `after`. While the scene still hands `after`
// out as its snapshot the step keeps both as they are; otherwise it is taken as recordDrawingUndo takes it.
void recordMadeDrawingUndo(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before,
                           std::shared_ptr<draw::Drawing> after, std::shared_ptr<draw::DrawingDelta> change);
void recordDrawingUndoWithFaces(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before,
                                std::vector<Face> facesBefore, const SurfaceSnapshot* surfacesBefore);
// The same with the faces before as a frozen list (VrShared::snapshotFacesLocked): no copy is kept when the
// step below left the faces as they were.
void recordDrawingUndoWithFaces(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before,
                                SharedFaces facesBefore, const SurfaceSnapshot* surfacesBefore);
void recordDimensionUndo(VrShared& vr, UndoHistory& history, std::vector<Dimension> before);
void recordFacesUndo(VrShared& vr, UndoHistory& history, std::vector<Face> before);
void recordSurfacesUndo(VrShared& vr, UndoHistory& history, std::vector<Surface3d> before);
SurfaceSnapshot snapshotSurfaces(VrShared& vr);  // without the preview mesh
// The list without the temporary preview mesh: what undo steps keep.
std::vector<Surface3d> withoutPreview(std::vector<Surface3d> surfaces);

// Bytes a drawing holds, roughly (for the undo budget).
std::size_t approximateBytes(const draw::Drawing& drawing);

}  // namespace zelt
