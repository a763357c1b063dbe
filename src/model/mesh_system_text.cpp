/*
 * Turns a coordinate system into one line of text: its WKT with line breaks blanked, or a short
 * label made of the EPSG code or name and the horizontal unit.
 */
#include "model/mesh_system_text.h"

namespace zelt {

std::string meshSystemWkt(const CoordinateSystem& system)
{
    std::string wkt = prjTextOf(system);
    // Blanks between WKT's tokens mean nothing; a comment line must not break.
    for (char& c : wkt)
        if (c == '\n' || c == '\r') c = ' ';
    return wkt;
}

std::string meshSystemCompact(const CoordinateSystem& system)
{
    if (system.empty()) return {};
    // An epsg of 0 means no code, so the name stands in.
    std::string out = system.epsg != 0 ? "EPSG:" + std::to_string(system.epsg) : system.name;
    switch (system.horizontal) {
    case LengthUnit::metre: return out + " m";
    case LengthUnit::foot: return out + " ft";
    case LengthUnit::usSurveyFoot: return out + " ftUS";
    default: return system.horizontalUnit.empty() ? out : out + " " + system.horizontalUnit;
    }
}

}  // namespace zelt
