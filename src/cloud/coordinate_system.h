#pragma once
// The coordinate system a cloud states, named and checked by PROJ: its WKT, its name, its EPSG code where it has
// one, and the units of its horizontal and vertical axes. Geometry never changes with it; it travels beside.
#include "core/length_text.h"

#include <string>

namespace zelt {

struct CoordinateSystem {
    std::string wkt;             // one-line WKT2 as PROJ writes it; empty: no coordinate system
    std::string name;
    int epsg = 0;                // of the horizontal system; 0 when it has no EPSG code
    std::string horizontalUnit;  // PROJ's unit name, such as "metre", "foot" or "US survey foot"
    std::string verticalUnit;    // empty when the file states no vertical system or unit
    LengthUnit horizontal = LengthUnit::unstated;

    bool empty() const { return wkt.empty(); }
};

// The system of a WKT text (any flavour PROJ reads) or of "EPSG:n". False with a clause saying why (PROJ's
// own reason for a WKT it cannot parse, the code it does not know), leaving `out` empty.
bool coordinateSystemFromText(const std::string& text, CoordinateSystem& out, std::string& why);

// A system from EPSG codes: the horizontal one (projected or geographic), the vertical one (0: none) and
// the vertical unit (an EPSG unit code, 0: that of the vertical system). False with the reason.
bool coordinateSystemFromEpsg(int horizontal, int vertical, int verticalUnit, CoordinateSystem& out,
                              std::string& why);

// The system as the WKT of a ".prj" sidecar (WKT1 as GDAL writes it, WKT2 when WKT1 cannot hold it).
std::string prjTextOf(const CoordinateSystem& system);

// The system in a few words for a result line: the horizontal unit as lengthUnitWords names it (PROJ's unit name
// for any other), the EPSG code where it has one, and the name, as "US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS)"; empty when none.
std::string coordinateSystemSummary(const CoordinateSystem& system);

// The unit of a length factor to the metre (1, 0.3048, 1200/3937); other for anything else.
LengthUnit lengthUnitOfFactor(double metresPerUnit);

}  // namespace zelt
