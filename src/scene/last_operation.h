#pragma once
// The records of the last operation that Adjust Last Operation edits after the fact: a primitive just added, or
// the 3D view's last move, extrude, rotate or scale with the selection it was applied to.
#include <cstdint>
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

// The pivot modes' names: 0 Median point .. 4 Individual origins (clamped).
const char* xfPivotName(int mode);

}  // namespace zelt
