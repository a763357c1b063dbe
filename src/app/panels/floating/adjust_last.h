#pragma once
// "Adjust Last Operation": the numbers of the primitive just added or of the 3D view's last move, extrude,
// rotate or scale, edited after the fact. An edit undoes the operation and runs it again with the edited values,
// as long as the undo step it made is still the newest one. The step is known by its undo serial, not by the
// stack's depth: at the stack's limit every new step leaves the depth unchanged.
#include "core/length_text.h"
#include "scene/last_operation.h"

#include <cstdint>
#include <string>

namespace zelt {

// What the panel works through: the recorded operations, the undo stacks and the services that redo them.
struct AdjustLastOps {
    virtual ~AdjustLastOps() = default;
    virtual const LastPrimitive& lastPrimitive() const = 0;
    virtual const LastTransform& lastTransform() const = 0;
    virtual std::uint64_t topUndoSerial() const = 0;
    virtual bool redoEmpty() const = 0;
    virtual bool grabMoving() const = 0;
    virtual bool cloudCurrent() const = 0;
    virtual bool undoOne() = 0;
    // Each records its operation anew (with a new operation number) when it succeeds.
    virtual bool addPrimitive(const PrimitiveSpec& spec, const PrimitivePlacement& placement) = 0;
    virtual bool applyTransform(const LastTransform& edited) = 0;  // on the selection recorded in it
    virtual void setStatus(const std::string& text) = 0;
    virtual LengthText lengths() const = 0;  // the unit the rows' lengths are in
};

struct AdjustLastPanel {
    bool open = false;  // the window is shown; its close box clears it
    // The user's edits live in these copies until a newer operation replaces them.
    PrimitiveSpec primitiveCopy;
    std::uint64_t primitiveCopyOperation = 0;
    LastTransform transformCopy;
    std::uint64_t transformCopyOperation = 0;

    enum class Target { Nothing, Primitive, Transform };
    static Target target(const AdjustLastOps& ops);
    static bool primitiveValid(const AdjustLastOps& ops);
    static bool transformValid(const AdjustLastOps& ops);
    void refreshCopies(const AdjustLastOps& ops);
    // An edit of the copy: undo the operation and run it again. False when nothing was redone.
    bool adjustPrimitive(AdjustLastOps& ops);
    bool adjustTransform(AdjustLastOps& ops);

    // The window, every frame; nothing while it is closed.
    void draw(AdjustLastOps& ops);
};

}  // namespace zelt
