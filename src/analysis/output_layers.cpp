#include "analysis/output_layers.h"

#include <cmath>
#include <cstdio>

namespace zelt {

OutputLayer waterLevelOutput(double level)
{
    char name[64];
    std::snprintf(name, sizeof name, "WATER_%.2f", level);
    // A level just below zero rounds to "-0.00": the same water as 0.00, so the same layer.
    if (std::string(name) == "WATER_-0.00") std::snprintf(name, sizeof name, "WATER_0.00");
    std::string text(name);
    if (text.size() > 31) text.resize(31);
    return {text, kWaterOutput.colour};
}

std::string waterLevelLockedText(const std::string& layerName)
{
    return "Water level: the " + layerName + " layer is locked -- unlock it so the shore can be drawn there";
}

}  // namespace zelt
