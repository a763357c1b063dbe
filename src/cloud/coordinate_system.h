#pragma once
// The coordinate system a cloud states, named and checked by PROJ: its WKT, its name, its EPSG code where it has
// one, and the units of its horizontal and vertical axes. Geometry never changes with it; it travels beside.
#include "core/length_text.h"

#include <optional>
#include <string>

namespace zelt {

struct CoordinateSystem {
    std::string wkt;             // one-line WKT2 as PROJ writes it; empty: no coordinate system
    std::string name;
    int epsg = 0;                // of the horizontal system; 0 when it has no EPSG code
    std::string horizontalUnit;  // PROJ's unit name, such as "metre", "foot" or "US survey foot"; with no system,
                                 // the unit a file states its coordinates in alone (empty: none)
    std::string verticalUnit;    // empty when the file states no vertical system or unit
    LengthUnit horizontal = LengthUnit::unstated;

    bool empty() const { return wkt.empty(); }
};

// The system of a WKT text (any flavour PROJ reads) or of "EPSG:n". False with a clause saying why (PROJ's
// own reason for a WKT it cannot parse, the code it does not know), leaving `out` empty.
bool coordinateSystemFromText(const std::string& text, CoordinateSystem& out, std::string& why);

// Closes PROJ's database and empties its process-wide caches, and gives the heap pages they held back to the
// system, unless a PROJ call is under way on another thread; the next call opens them again (a few milliseconds).
// For a step that holds a big cloud: its megabytes would otherwise stay resident beside it.
void releaseCoordinateSystemCaches();

// A unit of length as PROJ names it.
struct LinearUnit {
    std::string name;   // "US survey foot"
    double metres = 0;  // the metres in one unit
    int epsg = 0;       // 0 for a unit given by its size alone
};

// The length unit of an EPSG unit code. False with the reason for a code PROJ does not know or a unit that is
// no length (of angles, scales or time).
bool linearUnitOfEpsg(int code, LinearUnit& out, std::string& why);

// The datum of a system given by its parts: an EPSG geographic system, else an EPSG datum, else an EPSG
// ellipsoid, else an ellipsoid by its axes; the prime meridian by EPSG code or by its longitude.
struct GeodeticParameters {
    int geographic = 0, datum = 0, ellipsoid = 0;
    double semiMajor = 0, semiMinor = 0, inverseFlattening = 0;  // metres; 0: not given
    int primeMeridian = 0;
    double primeMeridianLongitude = 0;  // degrees east of Greenwich, when no code names the meridian
};

enum class ProjectionMethod { transverseMercator, lambertConic1SP, lambertConic2SP, albersEqualArea };

// A map projection by its parameters: angles in degrees, the false origin in the system's linear unit.
struct ProjectionParameters {
    ProjectionMethod method = ProjectionMethod::transverseMercator;
    double originLatitude = 0, originLongitude = 0;
    double firstParallel = 0, secondParallel = 0;  // of the conics of two standard parallels
    double scale = 1;                              // of transverse Mercator and the conic of one parallel
    double falseEasting = 0, falseNorthing = 0;
};

// What a file states of its system. The horizontal one by EPSG code, else by its parts (with a projection, or
// without for a geographic system); the unit of its projected axes when it is not that of the EPSG system (for a
// system by parts, the metre when not given); the vertical system by EPSG code (0: none) and the heights' unit
// (with no vertical system named, an unnamed one in that unit carries it).
struct SystemDefinition {
    int horizontal = 0;
    GeodeticParameters geodetic;
    std::optional<ProjectionParameters> projection;
    std::string name;  // of a system by parts; empty: "unnamed"
    std::optional<LinearUnit> linearUnit;
    int vertical = 0;
    std::optional<LinearUnit> verticalUnit;
};

// The system of a definition. False with the reason; `replacedUnit` takes the EPSG system's own unit ("metre")
// when the definition's linear unit took its place.
bool coordinateSystemOfDefinition(const SystemDefinition& definition, CoordinateSystem& out, std::string& why,
                                  std::string* replacedUnit = nullptr);

// A system from EPSG codes: the horizontal one (projected or geographic), the vertical one (0: none) and
// the vertical unit (an EPSG unit code, 0: that of the vertical system). False with the reason.
bool coordinateSystemFromEpsg(int horizontal, int vertical, int verticalUnit, CoordinateSystem& out,
                              std::string& why);

// The EPSG code a written file may give the system: its code, or 0 when its horizontal unit is not that EPSG
// system's own (a file's unit key took its place), since a reader that trusts the code would take the code's unit.
int writtenEpsgOf(const CoordinateSystem& system);

// The system as the WKT of a ".prj" sidecar (WKT1 as GDAL writes it, WKT2 when WKT1 cannot hold it). A system
// whose unit is not its EPSG code's goes out without that code, its unit named.
std::string prjTextOf(const CoordinateSystem& system);

// The system in a few words for a result line: the horizontal unit as lengthUnitWords names it (PROJ's unit name
// for any other), the EPSG code where it has one, and the name, as "US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS)"; empty when none.
std::string coordinateSystemSummary(const CoordinateSystem& system);

// The unit of a length factor to the metre (1, 0.3048, 1200/3937); other for anything else.
LengthUnit lengthUnitOfFactor(double metresPerUnit);

}  // namespace zelt
