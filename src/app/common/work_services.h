#pragma once
// The services work parts answer for the work parts below them in their wing, each answered by the part named
// above it and held by App in a slot of the same name.
#include <cstdint>
#include <string>

namespace zelt {

// The drawing objects as a whole (app/objects/edits.h), `objectSelection`: which one object the selection is,
// selecting one (mode 0 replaces, 1 joins, 2 leaves the selection), and object edit mode.
class ObjectSelectionService {
public:
    // 0 for none, several, or anything loose beside it.
    virtual std::uint32_t singleSelectedObject() = 0;
    virtual void selectObject(std::uint32_t objectId, int mode) = 0;
    virtual void editObject(std::uint32_t objectId) = 0;
    virtual void leaveObjectEdit() = 0;

protected:
    ~ObjectSelectionService() = default;
};

// The modifier stacks (app/objects/modifiers.h), `modifierNotes`: the sentences of the steps refused for what
// they would take, one a line (empty without any), which a report that takes the status line repeats.
class ModifierNotes {
public:
    virtual std::string refusalsLine() const = 0;

protected:
    ~ModifierNotes() = default;
};

// The surface work (app/surfaces/view_surfaces.h), `surfaceWork`: whether a surface or preview worker runs, which
// reads the cloud's points meanwhile.
class SurfaceWork {
public:
    virtual bool busy() const = 0;

protected:
    ~SurfaceWork() = default;
};

}  // namespace zelt
