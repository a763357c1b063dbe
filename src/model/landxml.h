#pragma once
// LandXML 1.2 TIN surfaces: points (northing, easting, elevation with six decimals), faces and break lines of
// one or more surfaces, real-world coordinates without an origin shift.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/coordinate_system.h"

namespace zelt {

struct LandXmlSurface {
    std::string name;
    std::vector<double> points;            // x, y, z; a point's id in the file is its position plus 1
    std::vector<std::uint32_t> triangles;  // three 0-based point indices each
    std::vector<double> breaklines;        // x0, y0, z0, x1, y1, z1 per segment
};

struct LandXmlStats {
    std::uint32_t surfaces = 0, points = 0, triangles = 0, breaklines = 0;
};

// Checks every surface before the file is touched; the file is replaced whole or left as it was. `system` is
// the one the surfaces' source states: feet give the units as Imperial, a system read gives its
// CoordinateSystem element; metric or unstated sources give the Metric units alone.
bool exportLandXml(const std::string& path, const std::vector<LandXmlSurface>& surfaces, const std::string& projectName,
                   LandXmlStats* stats = nullptr, std::string* error = nullptr, const CoordinateSystem& system = {});
// The same document as text, with the date and time given.
std::string landXmlDocument(const std::vector<LandXmlSurface>& surfaces, const std::string& projectName,
                            const std::string& date, const std::string& time, const CoordinateSystem& system = {});

// Text for an attribute value: the five markup characters as entities; control bytes that XML cannot carry
// are dropped and bytes that are not UTF-8 become U+FFFD, so the document always parses.
std::string landXmlEscape(std::string_view text);

}  // namespace zelt
