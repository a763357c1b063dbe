#include "scene/dimension.h"

namespace zelt {

bool Dimension::hasGrip(int grip) const
{
    if (grip < 0 || grip > 2) return false;
    switch (kind) {
    case DimPointLabel: return grip == 1;
    case DimCentreMark: return false;
    case DimCentreLine:
    case DimTolerance: return grip != 2;
    case DimRadius:
    case DimDiameter:
    case DimOrdinate: return grip != 1;
    default: return true;
    }
}

}  // namespace zelt
