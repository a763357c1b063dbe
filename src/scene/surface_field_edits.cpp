#include "scene/surface_field_edits.h"

#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <mutex>

namespace zelt {
namespace {

bool* flagOf(Surface3d& s, SurfaceField f)
{
    switch (f) {
    case SurfaceField::Hidden: return &s.hidden;
    case SurfaceField::Locked: return &s.locked;
    case SurfaceField::Faces: return &s.facesShown;
    case SurfaceField::Contours: return &s.contours.show;
    case SurfaceField::Wireframe: return &s.wireframe;
    case SurfaceField::Name: return nullptr;
    }
    return nullptr;
}

constexpr std::size_t kSurfaceNameLimit = 63;

}  // namespace

std::vector<SurfaceFieldChange> applySurfaceFields(VrShared& vr, const std::vector<SurfaceFieldChange>& wanted)
{
    std::vector<SurfaceFieldChange> applied;
    {
        std::lock_guard lock(vr.surfacesMutex);
        for (SurfaceFieldChange c : wanted) {
            if (c.index < 0 || std::size_t(c.index) >= vr.surfaces.size()) continue;
            Surface3d& s = vr.surfaces[std::size_t(c.index)];
            if (c.field == SurfaceField::Name) {
                std::string name = c.nameAfter.substr(0, kSurfaceNameLimit);
                if (name == s.name) continue;
                c.nameBefore = s.name;
                c.nameAfter = name;
                s.name = std::move(name);
            } else {
                bool* flag = flagOf(s, c.field);
                if (!flag || *flag == c.after) continue;
                c.before = *flag;
                *flag = c.after;
            }
            applied.push_back(std::move(c));
        }
    }
    if (!applied.empty()) vr.surfacesRevision.fetch_add(1);
    return applied;
}

void restoreSurfaceFields(VrShared& vr, const std::vector<SurfaceFieldChange>& changes, bool undo)
{
    {
        std::lock_guard lock(vr.surfacesMutex);
        auto put = [&](const SurfaceFieldChange& c) {
            if (c.index < 0 || std::size_t(c.index) >= vr.surfaces.size()) return;
            Surface3d& s = vr.surfaces[std::size_t(c.index)];
            if (c.field == SurfaceField::Name)
                s.name = undo ? c.nameBefore : c.nameAfter;
            else if (bool* flag = flagOf(s, c.field))
                *flag = undo ? c.before : c.after;
        };
        // Undo walks back so a field changed twice in one step ends at its first value.
        if (undo)
            for (auto it = changes.rbegin(); it != changes.rend(); ++it) put(*it);
        else
            for (const SurfaceFieldChange& c : changes) put(c);
    }
    vr.surfacesRevision.fetch_add(1);
}

void recordSurfaceFieldsUndo(UndoHistory& history, std::vector<SurfaceFieldChange> applied, std::int32_t gesture)
{
    if (applied.empty()) return;
    if (gesture != 0 && !history.undoStack.empty()) {
        const UndoStep& top = history.undoStack.back();
        if (top.kind == UndoSurfaceFields && top.group == gesture) {
            UndoStep& joined = history.amendNewest();
            for (SurfaceFieldChange& c : applied) joined.surfaceFields.push_back(std::move(c));
            history.redoStack.clear();
            return;
        }
    }
    UndoStep s;
    s.kind = UndoSurfaceFields;
    s.group = gesture;
    s.surfaceFields = std::move(applied);
    history.pushUndo(std::move(s));
}

}  // namespace zelt
