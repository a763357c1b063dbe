/*
 * Turns WKT, EPSG codes or system names into a coordinate system record through PROJ, and turns
 * such records back into text for output. Input is parsed, stripped of a bound wrapper and
 * examined for code, units and name; the record is handed over only if every check passes. On
 * output the EPSG code is left out when the record's own unit contradicts the code's definition.
 * Opening and closing PROJ contexts goes through a shared count, which lets the cache release run
 * only while none is open.
 */
#include "cloud/coordinate_system.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "cloud/proj_objects.h"
#include "core/utf8.h"
#include "platform/memory_info.h"

namespace zelt {
namespace proj {
namespace {

// Guards the count and also keeps a context from being opened or closed while the caches are being
// released.
std::mutex gContextsMutex;
int gOpenContexts = 0;

}  // namespace

PJ_CONTEXT* openContext()
{
    std::lock_guard lock(gContextsMutex);
    PJ_CONTEXT* ctx = proj_context_create();
    // PROJ prints nothing itself; failures reach the caller through return values and the `why`
    // texts.
    proj_log_level(ctx, PJ_LOG_NONE);
    ++gOpenContexts;
    return ctx;
}

void closeContext(PJ_CONTEXT* ctx)
{
    std::lock_guard lock(gContextsMutex);
    proj_context_destroy(ctx);
    --gOpenContexts;
}

}  // namespace proj

void releaseCoordinateSystemCaches()
{
    std::lock_guard lock(proj::gContextsMutex);
    // proj_cleanup frees resources shared by all contexts, so it must wait until none is open. The
    // call then does nothing and is not retried here.
    if (proj::gOpenContexts > 0) return;
    proj_cleanup();
    platform::returnFreeHeapPages();
}

namespace proj {

Pj unwrapped(PJ_CONTEXT* ctx, Pj crs)
{
    // A bound system wraps another one together with a transformation; its source is the system
    // the coordinates are in. If the source cannot be fetched, the bound system is returned as it
    // is.
    if (crs && proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS) {
        Pj source(proj_get_source_crs(ctx, crs.get()));
        if (source) return source;
    }
    return crs;
}

AxisUnit firstAxisUnit(PJ_CONTEXT* ctx, const PJ* crs)
{
    AxisUnit unit;
    Pj cs(proj_crs_get_coordinate_system(ctx, crs));
    const char* name = nullptr;
    double factor = 0;
    // The first axis speaks for the whole system. If anything is missing, the unit keeps its
    // defaults, and callers go by the empty name.
    if (cs && proj_cs_get_axis_count(ctx, cs.get()) > 0 &&
        proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, &name, nullptr, nullptr) &&
        name) {
        unit.name = name;
        unit.factor = factor;
    }
    return unit;
}

namespace {

constexpr int kLastEpsgCode = 32766;

// The EPSG code of an object: 0 when it has none, -1 when its code is no number of 1 to 32766 (`code` holds it).
int epsgOf(const PJ* object, std::string& code)
{
    const char* auth = proj_get_id_auth_name(object, 0);
    const char* text = proj_get_id_code(object, 0);
    // An identifier from another authority counts as having no code.
    if (!auth || !text || std::string_view(auth) != "EPSG") return 0;
    code = text;
    int value = 0;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
    // The whole text must be the number: "4326x" stops at the x and gives -1, as do an empty code
    // and 32767.
    if (ec != std::errc() || end != code.data() + code.size() || value < 1 || value > kLastEpsgCode) return -1;
    return value;
}

// A length unit of a factor of 0 or less describes no length; the axes' numbers would mean nothing.
bool refuseUnit(const AxisUnit& unit, const char* axes, std::string& why)
{
    // No name means no unit was read, which is not an error here. The comparison also refuses a
    // NaN factor.
    if (unit.name.empty() || unit.factor > 0) return false;
    char factor[32];
    std::snprintf(factor, sizeof factor, "%g", unit.factor);
    why = std::string("its ") + axes + " unit \"" + unit.name + "\" has the factor " + factor + ", which is no length";
    return true;
}

}  // namespace

// Takes over `crs` and writes `out` only on success. With sourceWkt that text is kept word for
// word in place of PROJ's own.
bool describe(PJ_CONTEXT* ctx, Pj crs, CoordinateSystem& out, std::string& why, const std::string* sourceWkt)
{
    crs = unwrapped(ctx, std::move(crs));
    if (!crs || !proj_is_crs(crs.get())) {
        why = "it does not describe a coordinate system";
        return false;
    }
    const char* options[] = {"MULTILINE=NO", nullptr};
    // Asked for even when sourceWkt is given, so a system PROJ cannot write is refused in either
    // case. The text belongs to PROJ and is copied below.
    const char* wkt = proj_as_wkt(ctx, crs.get(), PJ_WKT2_2019, options);
    if (!wkt) {
        why = "PROJ cannot write it as WKT";
        return false;
    }
    CoordinateSystem d;
    d.wkt = sourceWkt ? *sourceWkt : std::string(wkt);
    if (const char* name = proj_get_name(crs.get())) d.name = name;
    Pj horizontal, vertical;
    // Part 0 of a compound system is the horizontal one and part 1 the vertical one; each may be
    // bound in its own right.
    if (proj_get_type(crs.get()) == PJ_TYPE_COMPOUND_CRS) {
        horizontal = unwrapped(ctx, Pj(proj_crs_get_sub_crs(ctx, crs.get(), 0)));
        vertical = unwrapped(ctx, Pj(proj_crs_get_sub_crs(ctx, crs.get(), 1)));
    } else {
        // A clone, because `crs` keeps ownership of the original object.
        horizontal = Pj(proj_clone(ctx, crs.get()));
    }
    if (horizontal) {
        std::string code;
        // The code comes from the horizontal part, so a compound system's own code is not used.
        d.epsg = epsgOf(horizontal.get(), code);
        if (d.epsg < 0) {
            why = "its EPSG code " + code + " is not one of 1 to " + std::to_string(kLastEpsgCode);
            return false;
        }
        const AxisUnit unit = firstAxisUnit(ctx, horizontal.get());
        d.horizontalUnit = unit.name;
        const PJ_TYPE type = proj_get_type(horizontal.get());
        // The factor of an angular unit converts to radians, not metres, so it must not be matched
        // against the length units.
        const bool angular = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
        if (!angular && refuseUnit(unit, "linear", why)) return false;
        d.horizontal = angular ? LengthUnit::other : lengthUnitOfFactor(unit.factor);
        // The third axis of a 3D system is its height.
        Pj cs(proj_crs_get_coordinate_system(ctx, horizontal.get()));
        const char* heightUnit = nullptr;
        if (cs && proj_cs_get_axis_count(ctx, cs.get()) > 2 &&
            proj_cs_get_axis_info(ctx, cs.get(), 2, nullptr, nullptr, nullptr, nullptr, &heightUnit, nullptr,
                                  nullptr) &&
            heightUnit)
            d.verticalUnit = heightUnit;
    }
    // A separate vertical system has the last word on the height unit.
    if (vertical) {
        const AxisUnit unit = firstAxisUnit(ctx, vertical.get());
        if (refuseUnit(unit, "vertical", why)) return false;
        d.verticalUnit = unit.name;
    }
    out = std::move(d);
    return true;
}

}  // namespace proj

namespace {

using proj::Context;
using proj::Pj;

std::string lastError(PJ_CONTEXT* ctx)
{
    const char* text = proj_context_errno_string(ctx, proj_context_errno(ctx));
    return text ? text : "";
}

}  // namespace

LengthUnit lengthUnitOfFactor(double f)
{
    // The negated test puts NaN with zero and negative factors.
    if (!(f > 0)) return LengthUnit::unstated;
    if (std::fabs(f - 1.0) < 1e-12) return LengthUnit::metre;
    if (std::fabs(f - 0.3048) < 1e-12) return LengthUnit::foot;
    // The two feet differ by about 6e-7 m, far more than the tolerance, so they are not confused.
    if (std::fabs(f - 1200.0 / 3937.0) < 1e-12) return LengthUnit::usSurveyFoot;
    return LengthUnit::other;
}

bool coordinateSystemFromText(const std::string& given, CoordinateSystem& out, std::string& why)
{
    // Cleared first, so that after any failure the caller holds an empty system and not an earlier
    // one.
    out = CoordinateSystem{};
    // A file may name its system in another code page; the names and the WKT kept are UTF-8 wherever they go.
    const std::string text = repairedUtf8(given);
    // Declared before the PROJ objects: locals are destroyed in reverse order, so the objects go
    // before their context.
    Context c;
    Pj crs;
    // WKT always has a bracket; text without one is looked up as a code or name.
    if (text.find('[') == std::string::npos) {
        // Not WKT: an "EPSG:n" code or a system's name.
        crs = Pj(proj_create(c.ctx, text.c_str()));
        if (!crs) {
            why = "PROJ knows no coordinate system \"" + text + "\"";
            return false;
        }
    } else {
        PROJ_STRING_LIST warnings = nullptr, errors = nullptr;
        crs = Pj(proj_create_from_wkt(c.ctx, text.c_str(), nullptr, &warnings, &errors));
        if (!crs) {
            why = "PROJ cannot parse its WKT";
            if (errors && errors[0]) why += std::string(" (") + errors[0] + ")";
            else if (const std::string e = lastError(c.ctx); !e.empty()) why += " (" + e + ")";
        }
        // The lists are freed on success and failure alike, after the first error has been copied
        // into `why`.
        proj_string_list_destroy(warnings);
        proj_string_list_destroy(errors);
        if (!crs) return false;
        return proj::describe(c.ctx, std::move(crs), out, why, &text);
    }
    return proj::describe(c.ctx, std::move(crs), out, why);
}

std::string coordinateSystemSummary(const CoordinateSystem& system)
{
    if (system.empty()) return {};
    std::string out = lengthUnitWords(system.horizontal);
    if (out.empty()) out = system.horizontalUnit;  // PROJ's own name (degree, Clarke's foot ...)
    // Unit "degree", code 4326 and name "WGS 84" give "degree, EPSG 4326 WGS 84"; without a code
    // it is "degree, WGS 84".
    if (system.epsg != 0) out += (out.empty() ? "" : ", ") + std::string("EPSG ") + std::to_string(system.epsg);
    if (!system.name.empty()) out += (system.epsg != 0 ? " " : out.empty() ? "" : ", ") + system.name;
    return out;
}

namespace {

// The horizontal part of a system: the system itself, or the first part of a compound one.
proj::Pj horizontalPart(PJ_CONTEXT* ctx, proj::Pj crs)
{
    crs = proj::unwrapped(ctx, std::move(crs));
    if (crs && proj_get_type(crs.get()) == PJ_TYPE_COMPOUND_CRS)
        return proj::unwrapped(ctx, proj::Pj(proj_crs_get_sub_crs(ctx, crs.get(), 0)));
    return crs;
}

// True when the system states another horizontal unit than its EPSG code defines, such as feet
// (0.3048) under a code defined in metres (1). A reader going by the code alone would then scale
// the coordinates wrongly.
bool unitOverridesCode(PJ_CONTEXT* ctx, const CoordinateSystem& system)
{
    if (system.epsg == 0 || system.empty()) return false;
    const std::string code = std::to_string(system.epsg);
    proj::Pj own(proj_create_from_database(ctx, "EPSG", code.c_str(), PJ_CATEGORY_CRS, 0, nullptr));
    proj::Pj stated = horizontalPart(ctx, proj::Pj(proj_create_from_wkt(ctx, system.wkt.c_str(), nullptr, nullptr, nullptr)));
    // Without both systems there is nothing to compare, and the code stands.
    if (!own || !stated) return false;
    const double ownFactor = proj::firstAxisUnit(ctx, own.get()).factor;
    const double statedFactor = proj::firstAxisUnit(ctx, stated.get()).factor;
    // The tolerance is relative to the code's own factor, so it suits small angular factors as
    // well as metres.
    return ownFactor > 0 && statedFactor > 0 && std::fabs(ownFactor - statedFactor) > 1e-12 * ownFactor;
}

// The system's WKT1 without the horizontal system's EPSG identifier (its parts keep theirs).
std::string withoutCode(PJ_CONTEXT* ctx, const CoordinateSystem& system)
{
    const char* options[] = {"MULTILINE=NO", nullptr};
    proj::Pj crs(proj_create_from_wkt(ctx, system.wkt.c_str(), nullptr, nullptr, nullptr));
    const char* wkt2 = crs ? proj_as_wkt(ctx, crs.get(), PJ_WKT2_2019, options) : nullptr;
    if (!wkt2) return {};
    std::string text = wkt2;
    // The WKT2 form of the identifier, for example ,ID["EPSG",32632]. Identifiers with other
    // numbers do not match and stay.
    const std::string id = ",ID[\"EPSG\"," + std::to_string(system.epsg) + "]";
    // The search resumes at the same position, since erasing has moved the following text there.
    for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at)) text.erase(at, id.size());
    // Parsed again so that PROJ writes the result from a system that no longer carries the code.
    // If WKT1 cannot express it, WKT2 is used.
    proj::Pj bare(proj_create_from_wkt(ctx, text.c_str(), nullptr, nullptr, nullptr));
    const char* wkt1 = bare ? proj_as_wkt(ctx, bare.get(), PJ_WKT1_GDAL, options) : nullptr;
    if (!wkt1) wkt1 = bare ? proj_as_wkt(ctx, bare.get(), PJ_WKT2_2019, options) : nullptr;
    return wkt1 ? std::string(wkt1) : std::string();
}

}  // namespace

int writtenEpsgOf(const CoordinateSystem& system)
{
    if (system.epsg == 0) return 0;
    proj::Context c;
    return unitOverridesCode(c.ctx, system) ? 0 : system.epsg;
}

std::string prjTextOf(const CoordinateSystem& system)
{
    if (system.empty()) return {};
    proj::Context c;
    // If the text without the code cannot be made, the ordinary path below is taken.
    if (unitOverridesCode(c.ctx, system))
        if (std::string bare = withoutCode(c.ctx, system); !bare.empty()) return bare;
    // WKT1 as the source gave it stays as it is; WKT2 (PROJ's own, or a source's) goes out as WKT1.
    const std::size_t open = system.wkt.find('[');
    // WKT2 keywords such as PROJCRS contain "CRS", while WKT1 ones such as PROJCS and GEOGCS do
    // not.
    const std::string keyword = system.wkt.substr(0, open);
    if (keyword.find("CRS") == std::string::npos) return system.wkt;
    proj::Pj crs(proj_create_from_wkt(c.ctx, system.wkt.c_str(), nullptr, nullptr, nullptr));
    if (!crs) return system.wkt;
    const char* options[] = {"MULTILINE=NO", nullptr};
    const char* wkt1 = proj_as_wkt(c.ctx, crs.get(), PJ_WKT1_GDAL, options);
    // A system that WKT1 cannot express goes out with the WKT it has.
    return wkt1 ? std::string(wkt1) : system.wkt;
}

}  // namespace zelt
