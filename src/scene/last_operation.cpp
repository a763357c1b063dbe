#include "scene/last_operation.h"

#include <algorithm>

namespace zelt {

const char* primitiveName(int kind)
{
    static const char* const names[] = {"Plane", "Cube", "Circle", "UV Sphere", "Cylinder",
                                        "Cone",  "Torus", "Grid",  "Stairs"};
    return names[std::clamp(kind, 0, 8)];
}

const char* transformKindName(int kind)
{
    static const char* const names[] = {"", "Move", "Extrude", "Rotate", "Scale"};
    return names[std::clamp(kind, 0, 4)];
}

const char* xfPivotName(int mode)
{
    static const char* const names[] = {"Median point", "Bounding box centre", "3D cursor", "Active element",
                                        "Individual origins"};
    return names[std::clamp(mode, 0, 4)];
}

}  // namespace zelt
