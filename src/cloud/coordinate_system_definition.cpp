// Systems built by PROJ from what a file states of them: EPSG codes, or the datum and projection parameters of a
// system that has no code, with the units the file gives.
#include <proj.h>
#include <proj_experimental.h>

#include <cmath>
#include <string_view>

#include "cloud/coordinate_system.h"
#include "cloud/proj_objects.h"

namespace zelt {
namespace {

using proj::Context;
using proj::Pj;

// Every angle handed to PROJ in this file is in degrees, and PROJ takes a unit as a name with its
// size, so these two go together. The size is pi / 180, the radians in one degree.
constexpr const char* kDegree = "degree";
constexpr double kRadiansPerDegree = 0.0174532925199433;

// The category limits the search to one kind of object, so a datum's code cannot come back as an
// ellipsoid. A null result comes with its reason in `why`, where `what` names the kind that was
// sought; callers hand both straight on.
Pj fromDatabase(PJ_CONTEXT* ctx, int code, PJ_CATEGORY category, const char* what, std::string& why)
{
    const std::string text = std::to_string(code);
    Pj object(proj_create_from_database(ctx, "EPSG", text.c_str(), category, 0, nullptr));
    if (!object) why = std::string("PROJ knows no ") + what + " EPSG " + text;
    return object;
}

// `out` is written only once the unit has passed both tests, so a failed lookup leaves it as it
// was.
bool unitOf(PJ_CONTEXT* ctx, int code, LinearUnit& out, std::string& why)
{
    const std::string text = std::to_string(code);
    const char* name = nullptr;
    const char* category = nullptr;
    double metres = 0;
    if (!proj_uom_get_info_from_database(ctx, "EPSG", text.c_str(), &name, &metres, &category) || !name) {
        why = "PROJ knows no unit EPSG " + text;
        return false;
    }
    // PROJ's database holds angles and scales beside lengths. Code 9102, the degree, is found but
    // has the category "angular" and is refused here. Writing !(metres > 0) turns away a NaN as
    // well as zero.
    if (!category || std::string_view(category) != "linear" || !(metres > 0)) {
        why = "the unit EPSG " + text + " (" + name + ") is no length";
        return false;
    }
    // `name` points at text PROJ owns; LinearUnit keeps it as a std::string, so the unit outlives
    // the context.
    out = LinearUnit{name, metres, code};
    return true;
}

// The geographic system of the parts: by code, else built on a datum by code, else on an ellipsoid.
Pj geographicOf(PJ_CONTEXT* ctx, const GeodeticParameters& g, std::string& why)
{
    // The first part that is given decides and the later ones are not looked at: with a geographic
    // code, the datum, the axes and the meridian have no effect.
    if (g.geographic != 0) {
        Pj crs = fromDatabase(ctx, g.geographic, PJ_CATEGORY_CRS, "geographic system", why);
        if (!crs) return crs;
        // The CRS category also covers projected and vertical systems, so the type is tested
        // apart. Code 32632, a UTM zone, is found by the lookup but refused here.
        const PJ_TYPE type = proj_get_type(crs.get());
        if (type != PJ_TYPE_GEOGRAPHIC_2D_CRS && type != PJ_TYPE_GEOGRAPHIC_3D_CRS) {
            why = "EPSG " + std::to_string(g.geographic) + " is no geographic system";
            return nullptr;
        }
        return crs;
    }
    // Both routes below, by datum and by ellipsoid, share these axes: latitude first, then
    // longitude. A system found by its code keeps the axes PROJ gives it.
    Pj cs(proj_create_ellipsoidal_2D_cs(ctx, PJ_ELLPS2D_LATITUDE_LONGITUDE, kDegree, kRadiansPerDegree));
    if (g.datum != 0) {
        Pj datum = fromDatabase(ctx, g.datum, PJ_CATEGORY_DATUM, "datum", why);
        if (!datum) return datum;
        // The datum's name serves as the system's name too. The datum brings its own ellipsoid and
        // prime meridian, so the rest of `g` is not used.
        return Pj(proj_create_geographic_crs_from_datum(ctx, proj_get_name(datum.get()), datum.get(), cs.get()));
    }
    std::string ellipsoidName = "unknown";
    double semiMajor = g.semiMajor, inverseFlattening = g.inverseFlattening;
    if (g.ellipsoid != 0) {
        Pj ellipsoid = fromDatabase(ctx, g.ellipsoid, PJ_CATEGORY_ELLIPSOID, "ellipsoid", why);
        if (!ellipsoid) return ellipsoid;
        ellipsoidName = proj_get_name(ellipsoid.get());
        // The code's measures replace any axes in `g`. The semi-minor axis is not asked for, since
        // the system is built from the semi-major axis and the inverse flattening.
        if (!proj_ellipsoid_get_parameters(ctx, ellipsoid.get(), &semiMajor, nullptr, nullptr, &inverseFlattening)) {
            why = "PROJ cannot read the ellipsoid EPSG " + std::to_string(g.ellipsoid);
            return nullptr;
        }
    } else if (g.semiMajor > 0 && !(g.inverseFlattening > 0) && g.semiMinor > 0 && g.semiMinor <= g.semiMajor) {
        // With a = 6378137 and b = 6356752.3142 the difference is 21384.6858, which gives 298.257.
        // Equal axes would divide by zero; they get 0, which is how PROJ is told of a sphere.
        inverseFlattening = g.semiMinor == g.semiMajor ? 0 : g.semiMajor / (g.semiMajor - g.semiMinor);
    } else if (!(g.semiMajor > 0) || !(g.inverseFlattening >= 0)) {
        why = "it names no datum, ellipsoid or ellipsoid axes";
        return nullptr;
    }
    std::string meridianName = "Greenwich";
    double meridian = g.primeMeridianLongitude;
    // Codes 0 and 8901 need no lookup: the name stays Greenwich as long as the stated longitude is
    // 0.
    if (g.primeMeridian != 0 && g.primeMeridian != 8901) {
        Pj pm = fromDatabase(ctx, g.primeMeridian, PJ_CATEGORY_PRIME_MERIDIAN, "prime meridian", why);
        if (!pm) return pm;
        meridianName = proj_get_name(pm.get());
        double factor = kRadiansPerDegree;
        if (!proj_prime_meridian_get_parameters(ctx, pm.get(), &meridian, &factor, nullptr)) {
            why = "PROJ cannot read the prime meridian EPSG " + std::to_string(g.primeMeridian);
            return nullptr;
        }
        // PROJ gives the longitude in the meridian's own unit, with `factor` the radians in that
        // unit, while the system below is built in degrees. Paris is held as 2.5969213 grads; a
        // grad is 0.9 degrees, so it becomes 2.33722917.
        meridian *= factor / kRadiansPerDegree;
    } else if (meridian != 0) {
        meridianName = "unknown";
    }
    // One text names both the datum and the system. The ellipsoid GRS 1980 gives "Unknown based on
    // GRS 1980 ellipsoid".
    const std::string datumName = "Unknown based on " + ellipsoidName + " ellipsoid";
    return Pj(proj_create_geographic_crs(ctx, datumName.c_str(), datumName.c_str(), ellipsoidName.c_str(), semiMajor,
                                         inverseFlattening, meridianName.c_str(), meridian, kDegree,
                                         kRadiansPerDegree, cs.get()));
}

// The false easting and northing are read in `unit`, so it has to be the unit the axes get in
// horizontalOf. Each method takes only its own parameters: `scale` goes unused by the conics of
// two parallels, and the parallels by the other two.
Pj conversionOf(PJ_CONTEXT* ctx, const ProjectionParameters& p, const LinearUnit& unit)
{
    const char* u = unit.name.c_str();
    switch (p.method) {
    case ProjectionMethod::transverseMercator:
        return Pj(proj_create_conversion_transverse_mercator(ctx, p.originLatitude, p.originLongitude, p.scale,
                                                             p.falseEasting, p.falseNorthing, kDegree,
                                                             kRadiansPerDegree, u, unit.metres));
    // The origin latitude is also the one standard parallel here, and `scale` applies along it.
    case ProjectionMethod::lambertConic1SP:
        return Pj(proj_create_conversion_lambert_conic_conformal_1sp(ctx, p.originLatitude, p.originLongitude, p.scale,
                                                                     p.falseEasting, p.falseNorthing, kDegree,
                                                                     kRadiansPerDegree, u, unit.metres));
    case ProjectionMethod::lambertConic2SP:
        return Pj(proj_create_conversion_lambert_conic_conformal_2sp(
            ctx, p.originLatitude, p.originLongitude, p.firstParallel, p.secondParallel, p.falseEasting,
            p.falseNorthing, kDegree, kRadiansPerDegree, u, unit.metres));
    case ProjectionMethod::albersEqualArea:
        return Pj(proj_create_conversion_albers_equal_area(ctx, p.originLatitude, p.originLongitude, p.firstParallel,
                                                           p.secondParallel, p.falseEasting, p.falseNorthing,
                                                           kDegree, kRadiansPerDegree, u, unit.metres));
    }
    // Reached only by a value outside the four methods; horizontalOf turns the null into a reason.
    return nullptr;
}

// The system named by its EPSG code again after PROJ changed its unit: the name and the code stay what the file
// gives, the axes say the unit its coordinates are in.
Pj withCode(PJ_CONTEXT* ctx, Pj crs, int code)
{
    // On one line the text ends with the bracket that closes the whole system, which is where the
    // code has to go in.
    const char* options[] = {"MULTILINE=NO", nullptr};
    const char* wkt = proj_as_wkt(ctx, crs.get(), PJ_WKT2_2019, options);
    // A system that still carries an identifier is left alone, as is one PROJ cannot write as
    // WKT2.
    if (!wkt || proj_get_id_code(crs.get(), 0)) return crs;
    std::string text = wkt;
    if (text.empty() || text.back() != ']') return crs;
    // The code goes in before the last bracket, as the last member of the outermost element:
    // PROJCRS["x",...] becomes PROJCRS["x",...,ID["EPSG",2903]].
    text.insert(text.size() - 1, ",ID[\"EPSG\"," + std::to_string(code) + "]");
    Pj named(proj_create_from_wkt(ctx, text.c_str(), nullptr, nullptr, nullptr));
    // If PROJ does not read the extended text back, the system goes on without its code; its unit
    // is still the file's.
    return named ? std::move(named) : std::move(crs);
}

bool isProjected(const PJ* crs) { return proj_get_type(crs) == PJ_TYPE_PROJECTED_CRS; }

// The horizontal system: by EPSG code with the file's unit in place of its own, or by its parts.
Pj horizontalOf(PJ_CONTEXT* ctx, const SystemDefinition& d, std::string& why, std::string* replacedUnit)
{
    if (d.horizontal != 0) {
        Pj crs = fromDatabase(ctx, d.horizontal, PJ_CATEGORY_CRS, "coordinate system", why);
        // Only projected axes take the file's linear unit. For a geographic system, whose axes are
        // angles, the unit is passed over without an error.
        if (!crs || !d.linearUnit || !isProjected(crs.get())) return crs;
        const proj::AxisUnit own = proj::firstAxisUnit(ctx, crs.get());
        // The tolerance is relative and wide enough only for rounding. The foot (0.3048) and the
        // US survey foot (0.3048006) differ by 6e-7, far more than the 3e-13 allowed, so one does
        // replace the other.
        if (std::fabs(own.factor - d.linearUnit->metres) <= 1e-12 * own.factor) return crs;
        const LinearUnit& unit = *d.linearUnit;
        const std::string code = std::to_string(unit.epsg);
        // This changes the unit of the axes alone; the projection's false origin keeps the unit it
        // was defined in. A unit without an EPSG code is passed by name and size, with null for
        // authority and code.
        Pj altered(proj_crs_alter_cs_linear_unit(ctx, crs.get(), unit.name.c_str(), unit.metres,
                                                 unit.epsg ? "EPSG" : nullptr, unit.epsg ? code.c_str() : nullptr));
        if (!altered) {
            why = "PROJ cannot give EPSG " + std::to_string(d.horizontal) + " in " + unit.name;
            return altered;
        }
        // Written only when a replacement took place, so a caller can tell by it whether the unit
        // was changed. It is set before the vertical part is built, which may still fail.
        if (replacedUnit) *replacedUnit = own.name;
        return withCode(ctx, std::move(altered), d.horizontal);
    }
    Pj geographic = geographicOf(ctx, d.geodetic, why);
    if (!geographic) {
        // geographicOf gives a reason for what it refuses itself, but a null straight from one of
        // PROJ's create calls has none yet.
        if (why.empty()) why = "PROJ cannot build its geographic system";
        return geographic;
    }
    if (!d.projection) return geographic;
    // The one unit serves the false origin and the axes alike. A false easting of 500000 with no
    // unit stated is thus 500000 metres.
    const LinearUnit unit = d.linearUnit.value_or(LinearUnit{"metre", 1.0, 9001});
    Pj conversion = conversionOf(ctx, *d.projection, unit);
    Pj cs(proj_create_cartesian_2D_cs(ctx, PJ_CART2D_EASTING_NORTHING, unit.name.c_str(), unit.metres));
    if (!conversion || !cs) {
        why = "PROJ cannot build its projection";
        return nullptr;
    }
    const std::string name = d.name.empty() ? "unnamed" : d.name;
    Pj crs(proj_create_projected_crs(ctx, name.c_str(), geographic.get(), conversion.get(), cs.get()));
    if (!crs) why = "PROJ cannot build its projected system";
    return crs;
}

}  // namespace

bool linearUnitOfEpsg(int code, LinearUnit& out, std::string& why)
{
    Context c;
    return unitOf(c.ctx, code, out, why);
}

bool coordinateSystemOfDefinition(const SystemDefinition& d, CoordinateSystem& out, std::string& why,
                                  std::string* replacedUnit)
{
    out = CoordinateSystem{};
    // Declared ahead of the PROJ objects, which need it alive: locals are destroyed in reverse
    // order, so `h` and `v` go first.
    Context c;
    Pj h = horizontalOf(c.ctx, d, why, replacedUnit);
    if (!h) return false;
    // With neither a vertical code nor a heights' unit the horizontal system is the whole answer,
    // and no compound is made.
    if (d.vertical == 0 && !d.verticalUnit) return proj::describe(c.ctx, std::move(h), out, why);
    Pj v;
    if (d.vertical != 0) {
        v = fromDatabase(c.ctx, d.vertical, PJ_CATEGORY_CRS, "vertical system", why);
        if (!v) return false;
        // The lookup accepts any coordinate system, so a horizontal code given as the vertical
        // one, such as 4326, is caught here.
        if (proj_get_type(v.get()) != PJ_TYPE_VERTICAL_CRS) {
            why = "EPSG " + std::to_string(d.vertical) + " is no vertical system";
            return false;
        }
    } else {
        // Heights in a stated unit above an unstated datum: a vertical system without a name carries the unit.
        v = Pj(proj_create_vertical_crs(c.ctx, "unknown", "unknown", d.verticalUnit->name.c_str(),
                                        d.verticalUnit->metres));
    }
    // A vertical system in metres with heights stated in feet has its axis changed to feet. One
    // built just above already has the stated unit and passes by unchanged.
    if (d.verticalUnit && std::fabs(proj::firstAxisUnit(c.ctx, v.get()).factor - d.verticalUnit->metres) > 1e-12) {
        const LinearUnit& unit = *d.verticalUnit;
        const std::string code = std::to_string(unit.epsg);
        v = Pj(proj_crs_alter_cs_linear_unit(c.ctx, v.get(), unit.name.c_str(), unit.metres,
                                             unit.epsg ? "EPSG" : nullptr, unit.epsg ? code.c_str() : nullptr));
        if (!v) {
            why = "PROJ cannot give EPSG " + std::to_string(d.vertical) + " heights in " + unit.name;
            return false;
        }
    }
    if (!v) {
        why = "PROJ cannot build a vertical system in " + d.verticalUnit->name;
        return false;
    }
    // An unnamed vertical system leaves the horizontal system's name as the whole system's.
    const std::string name =
        d.vertical != 0 ? std::string(proj_get_name(h.get())) + " + " + proj_get_name(v.get()) : proj_get_name(h.get());
    // The horizontal system has to come first in a compound. Codes 26913 and 5703 give the name
    // "NAD83 / UTM zone 13N + NAVD88 height".
    Pj compound(proj_create_compound_crs(c.ctx, name.c_str(), h.get(), v.get()));
    if (!compound) {
        why = "PROJ cannot join " + std::string(proj_get_name(h.get())) + " and " + proj_get_name(v.get());
        return false;
    }
    return proj::describe(c.ctx, std::move(compound), out, why);
}

bool coordinateSystemFromEpsg(int horizontal, int vertical, int verticalUnit, CoordinateSystem& out,
                              std::string& why)
{
    SystemDefinition d;
    d.horizontal = horizontal;
    d.vertical = vertical;
    // Code 0 leaves the optional empty, so the vertical system keeps its own unit. A unit code
    // with `vertical` 0 leads to the unnamed vertical system.
    if (verticalUnit != 0) {
        LinearUnit unit;
        if (!linearUnitOfEpsg(verticalUnit, unit, why)) return false;
        d.verticalUnit = unit;
    }
    return coordinateSystemOfDefinition(d, out, why);
}

}  // namespace zelt
