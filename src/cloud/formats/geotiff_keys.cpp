/*
 * Turns the raw key records of a GeoTIFF directory into a coordinate system. readGeoKeys checks
 * the records and sorts the keys into maps by the kind of value they hold; systemOfGeoTiffKeys
 * then fills a SystemDefinition from those maps, either with an EPSG code or with the parameters
 * that projectionOfKeys and geodeticOfKeys collect, and has coordinateSystemOfDefinition build it.
 * What costs the whole system is told in `why`; what costs or changes only a part becomes a note,
 * and the notes are joined into `partial`.
 */
#include "cloud/formats/geotiff_keys.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/utf8.h"

namespace zelt {
namespace {

constexpr std::uint16_t kKeyDoubles = 34736, kKeyAscii = 34737;
constexpr std::uint16_t kUserDefined = 32767;

struct GeoTiffRecords {
    const std::vector<std::uint8_t>& keys;
    const std::vector<std::uint8_t>& doubles;
    const std::vector<std::uint8_t>& ascii;
};

// The index counts 16-bit values, not bytes, and is not checked here: readGeoKeys compares the
// directory's size with its key count before it reads any key.
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t index)
{
    std::uint16_t v;
    std::memcpy(&v, b.data() + 2 * index, 2);
    return v;
}

// True for 1 to 32766: 0 is what GeoKeys::code gives for a missing key, and 32767 says that other
// keys describe the value.
bool isEpsgCode(std::uint16_t v) { return v > 0 && v < kUserDefined; }

// The keys of a GeoTIFF key directory that this reader takes, with the doubles and text they point to.
struct GeoKeys {
    // Values that stand in the directory itself. When an id is listed twice, the later entry
    // replaces the earlier one, here and in the other two maps.
    std::map<std::uint16_t, std::uint16_t> shorts;
    std::map<std::uint16_t, double> doubles;  // the first double of each key
    std::map<std::uint16_t, std::string> texts;

    // A missing key and a key stored as 0 look the same to the callers, which take both as not
    // given.
    std::uint16_t code(std::uint16_t id) const
    {
        const auto it = shorts.find(id);
        return it == shorts.end() ? 0 : it->second;
    }
    // The first of the keys given: writers put a projection's origin under different keys.
    std::optional<double> number(std::initializer_list<std::uint16_t> ids) const
    {
        for (const std::uint16_t id : ids)
            if (const auto it = doubles.find(id); it != doubles.end()) return it->second;
        return std::nullopt;
    }
};

enum : std::uint16_t {
    kModelType = 1024, kCitation = 1026, kGeographic = 2048, kDatum = 2050, kPrimeMeridian = 2051,
    kAngularUnit = 2054, kEllipsoid = 2056, kSemiMajor = 2057, kSemiMinor = 2058, kInverseFlattening = 2059,
    kPrimeMeridianLongitude = 2061, kProjected = 3072, kProjectedCitation = 3073, kCoordinateTransform = 3075,
    kLinearUnit = 3076, kLinearUnitSize = 3077, kFirstParallel = 3078, kSecondParallel = 3079,
    kNaturalOriginLongitude = 3080, kNaturalOriginLatitude = 3081, kFalseEasting = 3082, kFalseNorthing = 3083,
    kFalseOriginLongitude = 3084, kFalseOriginLatitude = 3085, kFalseOriginEasting = 3086,
    kFalseOriginNorthing = 3087, kCentreLongitude = 3088, kCentreLatitude = 3089, kCentreEasting = 3090,
    kCentreNorthing = 3091, kScaleAtOrigin = 3092, kScaleAtCentre = 3093, kVertical = 4096, kVerticalDatum = 4098,
    kVerticalUnit = 4099,
};

// Reads the directory's keys; false with the reason when it or a key's place in the other records is damaged.
bool readGeoKeys(const GeoTiffRecords& r, GeoKeys& out, std::string& why)
{
    // An odd last byte is dropped by the division, so it can never be read as half a value.
    const std::size_t shorts = r.keys.size() / 2;
    if (shorts < 4) {
        why = "its GeoTIFF key directory is shorter than its own header";
        return false;
    }
    // The header is four values long and its fourth is the number of keys. Three keys need 4 + 4 *
    // 3 = 16 values, so a record under 32 bytes is refused.
    const std::size_t count = u16(r.keys, 3);
    if (4 + 4 * count > shorts) {
        why = "its GeoTIFF key directory lists " + std::to_string(count) + " keys but its record holds " +
              std::to_string((shorts - 4) / 4);
        return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = 4 + 4 * k;
        // Each key is four values: its id, the record that holds its value (0 for the directory
        // itself), how many items it has there, and the value or the index of the first item.
        const std::uint16_t id = u16(r.keys, at), where = u16(r.keys, at + 1), n = u16(r.keys, at + 2),
                            value = u16(r.keys, at + 3);
        // The index counts doubles. A record of 24 bytes holds three, so index 2 with one item
        // passes and index 3 with one item is refused.
        if (where == kKeyDoubles && std::size_t(value) + n > r.doubles.size() / 8) {
            why = "its GeoTIFF key " + std::to_string(id) + " points past the record of doubles";
            return false;
        }
        if (where == kKeyAscii && std::size_t(value) + n > r.ascii.size()) {
            why = "its GeoTIFF key " + std::to_string(id) + " points past the record of text";
            return false;
        }
        if (where == 0) {
            out.shorts[id] = value;
        } else if (where == kKeyDoubles && n > 0) {
            // The range check above also lets a key with no items point just past the end, so the
            // n > 0 in this branch is what keeps the copy inside the record.
            double v;
            std::memcpy(&v, r.doubles.data() + 8 * std::size_t(value), 8);
            out.doubles[id] = v;
        } else if (where == kKeyAscii) {
            // For text the index counts bytes. The text is cut at its first NUL, then loses the
            // '|' that GeoTIFF ends its strings with and any blanks at the end: "Site grid |"
            // becomes "Site grid".
            std::string text(reinterpret_cast<const char*>(r.ascii.data()) + value, n);
            text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
            while (!text.empty() && (text.back() == '|' || text.back() == ' ')) text.pop_back();
            out.texts[id] = repairedUtf8(text);
        }
    }
    return true;
}

// The projection of a system given by its parameters, in degrees; false with the reason.
bool projectionOfKeys(const GeoKeys& keys, ProjectionParameters& p, std::string& why)
{
    const std::uint16_t transform = keys.code(kCoordinateTransform);
    // Set for the two methods that need standard parallels. They look for their origin under the
    // false-origin keys first, the other two under the natural-origin keys; each falls back to the
    // remaining keys in the order listed.
    bool conic2 = false;
    switch (transform) {
    case 1: p.method = ProjectionMethod::transverseMercator; break;
    case 8: p.method = ProjectionMethod::lambertConic2SP, conic2 = true; break;
    case 9: p.method = ProjectionMethod::lambertConic1SP; break;
    case 11: p.method = ProjectionMethod::albersEqualArea, conic2 = true; break;
    default:
        why = transform == 0 ? "its GeoTIFF keys give the projection by its parameters but name no projection method"
                             : "its GeoTIFF keys give the projection by its parameters with the method " +
                                   std::to_string(transform) +
                                   ", which is not read here (transverse Mercator, Lambert conic and Albers are)";
        return false;
    }
    // Multiplying by this gives degrees: with unit 9105 an angle of 100 becomes 90. A missing unit
    // key (0) is taken as degrees.
    double angle = 1;  // degrees in the angular unit of the keys
    switch (const std::uint16_t unit = keys.code(kAngularUnit)) {
    case 0: case 9102: case 9122: break;
    case 9101: angle = 180.0 / 3.14159265358979323846; break;
    case 9105: angle = 0.9; break;
    default:
        why = "its GeoTIFF keys give angles in the unit EPSG " + std::to_string(unit) + ", which is not read here";
        return false;
    }
    // A missing origin or false offset counts as 0 and is not an error, unlike a missing first
    // parallel.
    const auto origin = [&](std::initializer_list<std::uint16_t> ids) { return keys.number(ids).value_or(0.0); };
    if (conic2) {
        const std::optional<double> first = keys.number({kFirstParallel});
        if (!first) {
            why = "its GeoTIFF keys give a conic projection without its standard parallel";
            return false;
        }
        p.firstParallel = *first * angle;
        // With one parallel given, both are set to it: a first parallel of 45 alone gives 45 and
        // 45.
        p.secondParallel = keys.number({kSecondParallel}).value_or(*first) * angle;
        p.originLatitude = origin({kFalseOriginLatitude, kNaturalOriginLatitude, kCentreLatitude}) * angle;
        p.originLongitude = origin({kFalseOriginLongitude, kNaturalOriginLongitude, kCentreLongitude}) * angle;
        // False eastings and northings are lengths, so the angle factor is left out here.
        p.falseEasting = origin({kFalseOriginEasting, kFalseEasting, kCentreEasting});
        p.falseNorthing = origin({kFalseOriginNorthing, kFalseNorthing, kCentreNorthing});
    } else {
        p.originLatitude = origin({kNaturalOriginLatitude, kFalseOriginLatitude, kCentreLatitude}) * angle;
        p.originLongitude = origin({kNaturalOriginLongitude, kFalseOriginLongitude, kCentreLongitude}) * angle;
        // The default is 1 and not 0, because a scale of 0 would shrink every coordinate to
        // nothing.
        p.scale = keys.number({kScaleAtOrigin, kScaleAtCentre}).value_or(1.0);
        p.falseEasting = origin({kFalseEasting, kFalseOriginEasting, kCentreEasting});
        p.falseNorthing = origin({kFalseNorthing, kFalseOriginNorthing, kCentreNorthing});
    }
    return true;
}

// Never fails. A code outside 1 to 32766 becomes 0, so a user-defined datum or ellipsoid shows up
// as code 0 beside the sizes its own keys give; a size whose key is missing is 0 too.
GeodeticParameters geodeticOfKeys(const GeoKeys& keys)
{
    GeodeticParameters g;
    const auto code = [&](std::uint16_t id) { return isEpsgCode(keys.code(id)) ? keys.code(id) : 0; };
    g.geographic = code(kGeographic);
    g.datum = code(kDatum);
    g.ellipsoid = code(kEllipsoid);
    g.primeMeridian = code(kPrimeMeridian);
    g.semiMajor = keys.number({kSemiMajor}).value_or(0.0);
    g.semiMinor = keys.number({kSemiMinor}).value_or(0.0);
    g.inverseFlattening = keys.number({kInverseFlattening}).value_or(0.0);
    g.primeMeridianLongitude = keys.number({kPrimeMeridianLongitude}).value_or(0.0);
    return g;
}

// A unit key: an EPSG length unit, or a user-defined one of the size the size key gives. Empty when the key is
// not there; a unit that is no length is named in `refused`.
std::optional<LinearUnit> unitOfKey(const GeoKeys& keys, std::uint16_t id, std::optional<double> size,
                                    std::string& refused)
{
    const std::uint16_t code = keys.code(id);
    // Returning with `refused` untouched is how the caller tells a missing unit key from one that
    // was turned down.
    if (code == 0) return std::nullopt;
    // Code 32767 with a size of 0.3048 gives a unit named "unknown" of that size. Without a
    // positive size it goes on to the refusal below, which is what happens to each user-defined
    // vertical unit, since that call passes no size.
    if (code == kUserDefined && size && *size > 0) return LinearUnit{"unknown", *size, 0};
    LinearUnit unit;
    std::string why;
    if (isEpsgCode(code) && linearUnitOfEpsg(code, unit, why)) return unit;
    refused = isEpsgCode(code) ? why : "the unit " + std::to_string(code) + " is no EPSG unit of length";
    return std::nullopt;
}

// Two clauses "a" and "b" give "a; b"; no clauses give an empty text, which the caller reads as
// nothing to report.
std::string joinClauses(const std::vector<std::string>& clauses)
{
    std::string out;
    for (const std::string& c : clauses) out += (out.empty() ? "" : "; ") + c;
    return out;
}

// The keys' unit is taken over the coded system's own, as other readers of these keys do; the user hears it.
std::string unitReplacedText(const SystemDefinition& d, const std::string& replaced)
{
    // Reads d.linearUnit without a test, so call it only for a definition that has one.
    return "its GeoTIFF linear unit key gives " + d.linearUnit->name + " in place of the " + replaced + " of EPSG " +
           std::to_string(d.horizontal) + ", and the coordinates are read in " + d.linearUnit->name;
}

}  // namespace

bool systemOfGeoTiffKeys(const std::vector<std::uint8_t>& directory, const std::vector<std::uint8_t>& doubles,
                         const std::vector<std::uint8_t>& ascii, CoordinateSystem& out, std::string& why,
                         std::string& partial, std::optional<LinearUnit>& unitAlone)
{
    GeoKeys keys;
    if (!readGeoKeys({directory, doubles, ascii}, keys, why)) return false;
    std::vector<std::string> notes;
    SystemDefinition d;
    std::string refused;
    d.linearUnit = unitOfKey(keys, kLinearUnit, keys.number({kLinearUnitSize}), refused);
    // A linear unit that cannot be read costs only a note: the system is still built, without a
    // unit from the keys.
    if (!refused.empty()) notes.push_back("its GeoTIFF linear unit is not read (" + refused + ")");
    // Cleared because the vertical unit uses the same variable: a linear refusal left in it would
    // be taken for a vertical one below and drop the heights.
    refused.clear();
    d.verticalUnit = unitOfKey(keys, kVerticalUnit, std::nullopt, refused);
    const std::uint16_t model = keys.code(kModelType), projected = keys.code(kProjected),
                        geographic = keys.code(kGeographic);
    // An EPSG code for the projected system wins over parameters. These are used when the key says
    // user-defined, or when it is missing but the model type is 1 and a projection method is
    // given.
    if (isEpsgCode(projected)) {
        d.horizontal = projected;
    } else if (projected == kUserDefined || (projected == 0 && model == 1 && keys.code(kCoordinateTransform) != 0)) {
        ProjectionParameters projection;
        if (!projectionOfKeys(keys, projection, why)) {
            // The projection is lost but its unit is known, so the caller can still say what the
            // coordinates are measured in.
            unitAlone = d.linearUnit;
            return false;
        }
        d.projection = projection;
        d.geodetic = geodeticOfKeys(keys);
        if (const auto it = keys.texts.find(kProjectedCitation); it != keys.texts.end()) d.name = it->second;
        else if (const auto c = keys.texts.find(kCitation); c != keys.texts.end()) d.name = c->second;
    } else if (isEpsgCode(geographic) && model != 1) {
        d.horizontal = geographic;
        // Geographic coordinates are angles, so a linear unit from the keys must not be applied to
        // them.
        d.linearUnit.reset();
    }
    // Also reached when the model type is 1 and the keys hold only a geographic code such as 4326:
    // that is not taken as the system of projected coordinates.
    if (d.horizontal == 0 && !d.projection) {
        why = "its GeoTIFF keys name no coordinate system by EPSG code";
        return false;
    }
    const std::uint16_t vertical = keys.code(kVertical), verticalDatum = keys.code(kVerticalDatum);
    if (!refused.empty()) {
        // Heights in degrees or seconds mean nothing: the horizontal system stands alone.
        notes.push_back("its GeoTIFF vertical unit is refused (" + refused + "); only the horizontal system is read");
    } else if (isEpsgCode(vertical)) {
        // Writers often swap the vertical system's code and its datum's: the datum key is tried as a system too.
        std::string replaced;
        for (const std::uint16_t code : {vertical, verticalDatum}) {
            d.vertical = code;
            // The code is tested again because the datum key may be missing or user-defined. The
            // first code that builds ends the search, and `out` then holds both the horizontal and
            // the vertical system.
            if (isEpsgCode(code) && coordinateSystemOfDefinition(d, out, why, &replaced)) {
                // The unit that was replaced goes first, ahead of the notes on what was left out.
                if (!replaced.empty()) notes.insert(notes.begin(), unitReplacedText(d, replaced));
                partial = joinClauses(notes);
                return true;
            }
        }
        notes.push_back("PROJ knows no vertical system EPSG " + std::to_string(vertical) +
                        "; only the horizontal one is read");
    }
    // The loop leaves the last code it tried in d, so it must be cleared before the horizontal
    // system is built alone.
    d.vertical = 0;
    std::string replaced;
    if (!coordinateSystemOfDefinition(d, out, why, &replaced)) {
        // Only a system given by its parameters passes on its unit; one given by an EPSG code that
        // cannot be built fails without it.
        if (d.projection) unitAlone = d.linearUnit;
        return false;
    }
    if (!replaced.empty()) notes.insert(notes.begin(), unitReplacedText(d, replaced));
    partial = joinClauses(notes);
    return true;
}

}  // namespace zelt
