#pragma once
// "Adjust Last Operation": the numbers of the primitive just added or of the 3D view's last move, extrude,
// rotate or scale, edited after the fact. An edit undoes the operation and runs it again with the edited values,
// as long as the undo step it made is still the newest one. The step is known by its undo serial, not by the
// stack's depth: at the stack's limit every new step leaves the depth unchanged.
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

// Kinds: 0 Plane, 1 Cube, 2 Circle, 3 UV Sphere, 4 Cylinder, 5 Cone, 6 Torus, 7 Grid, 8 Stairs.
struct PrimitiveSpec {
    int kind = 1;
    double size = 2.0;      // size, run or diameter (m)
    double depth = 2.0;     // depth or rise (m)
    double radius2 = 0.25;  // width, tube radius or top radius (m)
    int segments = 32;      // segments, steps or subdivisions
    int rings = 16;         // rings or tube segments
    bool fill = true;       // fill or caps
};

const char* primitiveName(int kind);

// Where an added primitive sits: its location and its three axis directions.
struct PrimitivePlacement {
    double location[3] = {0, 0, 0};
    double axisX[3] = {1, 0, 0}, axisY[3] = {0, 1, 0}, axisZ[3] = {0, 0, 1};
};

struct LastPrimitive {
    bool added = false;
    PrimitiveSpec spec;
    PrimitivePlacement placement;
    std::uint64_t operation = 0;   // the view's operation number
    std::uint64_t undoSerial = 0;  // the undo step the add made
};

// Kinds: 0 none, 1 Move, 2 Extrude, 3 Rotate, 4 Scale.
struct LastTransform {
    int kind = 0;
    double move[3] = {0, 0, 0};  // m
    double angle = 0;            // degrees
    double axis[3] = {0, 0, 1};
    double scale[3] = {1, 1, 1};
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // the axes the scale factors act along
    double pivotPoint[3] = {0, 0, 0};
    int pivot = 0;  // as xfPivot
    std::vector<std::int32_t> lines, faces, surfaces;  // the selection it was applied to
    std::vector<std::uint32_t> points;                 // the selected drawing points
    std::uint64_t operation = 0;
    std::uint64_t undoSerial = 0;  // the undo step the transform made
};

const char* transformKindName(int kind);  // clamped to 0..4; 0 gives ""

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
