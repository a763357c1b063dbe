#pragma once
// The context handed to every command operation: the way to the drawing, the view, the selection, the
// drawing plane, the status line, the history and the undo stack. Built afresh by each caller.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/cad_command.h"
#include "scene/dimension.h"
#include "scene/drawing.h"

namespace zelt {

class VrShared;
class UndoHistory;
class CadView;
class CadConsole;
struct LoadedOctree;

// Undoes (false) or redoes (true) one step, with the application's guards and gesture grouping; returns
// whether a step moved and writes a refusal to *refusal.
using CadUndoFn = std::function<bool(bool redo, std::string* refusal)>;

// An unguarded undo/redo straight on a history, for a context without an application (scripts, tests).
CadUndoFn plainUndoRedo(VrShared& shared, UndoHistory& history);

struct CadCtx {
    CadView* view = nullptr;
    VrShared* shared = nullptr;
    const LoadedOctree* cloud = nullptr;
    CadConsole* console = nullptr;
    UndoHistory* history = nullptr;
    CadUndoFn undoRedo;

    // The identity of the undo step the last successful `edit` recorded (null when it recorded none), so a
    // command can later undo its own step and no other.
    const void* lastStep = nullptr;
    // Runs between `edit`'s before-snapshot and its transaction, where another thread's edit may land (a seam
    // for tests).
    std::function<void()> afterSnapshot;

    // One undoable drawing edit; `fn` runs under the scene locks and must not call back into the context.
    bool edit(const std::function<bool(draw::Drawing&)>& fn);
    // The same, with faces following the drawing points that moved.
    bool editMoved(const std::function<bool(draw::Drawing&)>& fn);
    // The same for an `fn` that writes only through the drawing's creating and find methods (what
    // DrawingWrites::ThroughMethods promises): the step is taken from the edit's log, not from a comparison.
    bool editAdding(const std::function<bool(draw::Drawing&)>& fn);
    // Undoes the given step when it is still the newest one; false (and nothing undone) otherwise.
    bool undoOwnStep(const void* step);
    // A change of the shared hidden-id set: not undoable; the selection is emptied.
    void editHidden(const std::function<void(std::unordered_set<std::uint32_t>&)>& fn);

    unsigned pickEntity(float x, float y, glm::dvec3* out, bool anyKind);
    void currentLayer(char (&name)[32], int& colour);
    // Whether a work plane is active (else the drawing plane is the world XY plane).
    bool workPlaneActive();
    glm::dvec3 planeNormal();
    void planeAxes(glm::dvec3& u, glm::dvec3& v);
    double planeAngle(const glm::dvec3& v);
    glm::dvec3 planeDirection(double degrees);
    std::vector<unsigned> selectedEntities();
    std::vector<unsigned> selectedPoints();
    void select(const std::vector<unsigned>& entities, const std::vector<unsigned>& points);
    void clearSelection();
    void previewEntities(const std::vector<unsigned>& entities,
                         std::vector<std::pair<glm::dvec3, glm::dvec3>>& out);
    bool centreOfEntities(const std::vector<unsigned>& entities, glm::dvec3& out);
    void log(const std::string& text);

    // Fills the drafting clipboard from the selection; false when nothing is selected.
    bool copyToClipboard(const glm::dvec3* base);

    // --- dimensions ---
    // Appends one record as one undo step (with a fresh serial) and logs its text.
    void addDimension(const Dimension& record);
    // Appends several records as one undo step, without text lines; the last becomes the last dimension.
    void addDimensions(const std::vector<Dimension>& records);
    // Runs an edit of the whole list under the dimension mutex as one undo step.
    void editDimensions(const std::function<void(std::vector<Dimension>&)>& fn);
    // The drawn lines and the text of a record still being placed.
    void previewDimension(const Dimension& record, CadPreview& preview);
    DimStyle dimStyle();
    // The index of the dimension added last, found by its serial; -1 when it is gone.
    int lastDimensionIndex();
};

// Serials for dimension records: unique in the process, never 0.
std::uint64_t nextDimensionSerial();

// Point ids an entity refers to, and those of a text's anchor.
std::vector<std::uint32_t> entityPointIds(const draw::Entity& entity);
// The point on an entity nearest to p, by its tessellation; false when it has none.
bool nearestOnEntity(const draw::Drawing& drawing, const draw::Entity& entity, const glm::dvec3& p,
                     glm::dvec3& out);

}  // namespace zelt
