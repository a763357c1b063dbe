/*
 * Turns a dimension's kind, flags and references into display text, and converts a tolerance frame
 * between one "|"-separated string and five fields. Splitting never fails and fills what is
 * missing with empty fields, while joining can refuse a text that is too long. No function here
 * changes the dimension or keeps any state.
 */
#include "ui/dimension_properties.h"

#include "core/plural.h"

#include <algorithm>
#include <cstdlib>

namespace zelt::ui {

const char* dimensionHeading(int kind)
{
    static const char* const headings[kDimensionKindCount] = {
        "Dimension (aligned)",   "Point info",           "Angular dimension",          "Radius dimension",
        "Diameter dimension",    "Ordinate dimension",   "Linear dimension (rotated)", "Arc length dimension",
        "Jogged radius dimension", "Centre mark",        "Centre line",                "Geometric tolerance"};
    return headings[std::clamp(kind, 0, kDimensionKindCount - 1)];
}

DimensionRowLabels dimensionRowLabels(int kind)
{
    switch (kind) {
    case DimAngular: return {"Vertex X / Y / Z", "First arm X / Y / Z", "Second arm X / Y / Z"};
    case DimRadius:
    case DimDiameter:
    case DimCentreMark: return {"Centre X / Y / Z", "On the curve X / Y / Z", nullptr};
    case DimOrdinate: return {"Datum X / Y / Z", "Feature X / Y / Z", nullptr};
    case DimLinear: return {nullptr, "From X / Y / Z", "To X / Y / Z"};
    case DimArc: return {"Centre X / Y / Z", "From X / Y / Z", "To X / Y / Z"};
    case DimJogged: return {"Centre X / Y / Z", "On the curve X / Y / Z", "Jog from X / Y / Z"};
    default: return {};
    }
}

std::string dimensionAssociation(const Dimension& dim)
{
    // The order of the tests decides the answer: the flag wins over any references still set, and
    // an object wins over lines, curves and points.
    if (dim.flags & kDimDisassociated) return "no (kept free)";
    if (dim.object != 0) return "moves with its object";
    if (dim.refs[3] != 0) return dim.refs[4] != 0 ? "yes -- follows its two lines" : "yes -- follows its curve";
    const int points = int(dim.refs[0] != 0) + int(dim.refs[1] != 0) + int(dim.refs[2] != 0);
    if (points == 0) return "no (nothing under its points)";
    return "yes -- follows " + std::to_string(points) + " point" + plural(points);
}

ToleranceFields splitToleranceFields(const std::string& text)
{
    ToleranceFields f;
    std::size_t field = 0, start = 0;
    // "1|0.05|A" gives "1", "0.05", "A" and two empty fields. The fifth field also ends at a bar,
    // so text after a fifth bar is dropped.
    while (field < f.size()) {
        const std::size_t bar = text.find('|', start);
        f[field++] = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return f;
}

int frameCharacteristic(const ToleranceFields& fields)
{
    // An empty or non-numeric field reads as 0, and "27" is held to 13.
    return int(std::clamp(std::strtol(fields[0].c_str(), nullptr, 10), 0L, 13L));
}

bool joinToleranceFields(const ToleranceFields& fields, std::string& out)
{
    std::string text = fields[0];
    // All four bars are written even between empty fields, which leaves 35 of the 39 characters
    // for the fields themselves.
    for (std::size_t i = 1; i < fields.size(); ++i) text += "|" + fields[i];
    if (text.size() > kFrameTextLimit) return false;
    out = std::move(text);
    return true;
}

}  // namespace zelt::ui
