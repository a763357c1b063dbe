#include "cloud/coordinate_system.h"

#include <proj.h>
#include <proj_experimental.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace zelt {
namespace {

// One PROJ context per call: PROJ objects are not shared between threads and the callers are cloud jobs.
struct Context {
    PJ_CONTEXT* ctx = proj_context_create();
    Context() { proj_log_level(ctx, PJ_LOG_NONE); }
    ~Context() { proj_context_destroy(ctx); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

struct PjFree {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using Pj = std::unique_ptr<PJ, PjFree>;

std::string lastError(PJ_CONTEXT* ctx)
{
    const char* text = proj_context_errno_string(ctx, proj_context_errno(ctx));
    return text ? text : "";
}

// The CRS under a bound one (a WKT1 TOWGS84 clause wraps the system itself).
Pj unwrapped(PJ_CONTEXT* ctx, Pj crs)
{
    if (crs && proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS) {
        Pj source(proj_get_source_crs(ctx, crs.get()));
        if (source) return source;
    }
    return crs;
}

struct AxisUnit {
    std::string name;
    double factor = 0;
};

AxisUnit firstAxisUnit(PJ_CONTEXT* ctx, const PJ* crs)
{
    AxisUnit unit;
    Pj cs(proj_crs_get_coordinate_system(ctx, crs));
    const char* name = nullptr;
    double factor = 0;
    if (cs && proj_cs_get_axis_count(ctx, cs.get()) > 0 &&
        proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, &name, nullptr, nullptr) &&
        name) {
        unit.name = name;
        unit.factor = factor;
    }
    return unit;
}

int epsgOf(const PJ* object)
{
    const char* auth = proj_get_id_auth_name(object, 0);
    const char* code = proj_get_id_code(object, 0);
    if (!auth || !code || std::string_view(auth) != "EPSG") return 0;
    return std::atoi(code);
}

// `sourceWkt`: the WKT the system was read from, kept as the file gave it (outside readers compare names).
bool describe(PJ_CONTEXT* ctx, Pj crs, CoordinateSystem& out, std::string& why, const std::string* sourceWkt = nullptr)
{
    crs = unwrapped(ctx, std::move(crs));
    if (!crs || !proj_is_crs(crs.get())) {
        why = "it does not describe a coordinate system";
        return false;
    }
    const char* options[] = {"MULTILINE=NO", nullptr};
    const char* wkt = proj_as_wkt(ctx, crs.get(), PJ_WKT2_2019, options);
    if (!wkt) {
        why = "PROJ cannot write it as WKT";
        return false;
    }
    CoordinateSystem d;
    d.wkt = sourceWkt ? *sourceWkt : std::string(wkt);
    if (const char* name = proj_get_name(crs.get())) d.name = name;
    Pj horizontal, vertical;
    if (proj_get_type(crs.get()) == PJ_TYPE_COMPOUND_CRS) {
        horizontal = unwrapped(ctx, Pj(proj_crs_get_sub_crs(ctx, crs.get(), 0)));
        vertical = unwrapped(ctx, Pj(proj_crs_get_sub_crs(ctx, crs.get(), 1)));
    } else {
        horizontal = Pj(proj_clone(ctx, crs.get()));
    }
    if (horizontal) {
        d.epsg = epsgOf(horizontal.get());
        const AxisUnit unit = firstAxisUnit(ctx, horizontal.get());
        d.horizontalUnit = unit.name;
        const PJ_TYPE type = proj_get_type(horizontal.get());
        const bool angular = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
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
    if (vertical) d.verticalUnit = firstAxisUnit(ctx, vertical.get()).name;
    out = std::move(d);
    return true;
}

Pj fromDatabase(PJ_CONTEXT* ctx, int code, std::string& why)
{
    const std::string text = std::to_string(code);
    Pj crs(proj_create_from_database(ctx, "EPSG", text.c_str(), PJ_CATEGORY_CRS, 0, nullptr));
    if (!crs) why = "PROJ knows no coordinate system EPSG " + text;
    return crs;
}

}  // namespace

LengthUnit lengthUnitOfFactor(double f)
{
    if (!(f > 0)) return LengthUnit::unstated;
    if (std::fabs(f - 1.0) < 1e-12) return LengthUnit::metre;
    if (std::fabs(f - 0.3048) < 1e-12) return LengthUnit::foot;
    if (std::fabs(f - 1200.0 / 3937.0) < 1e-12) return LengthUnit::usSurveyFoot;
    return LengthUnit::other;
}

bool coordinateSystemFromText(const std::string& text, CoordinateSystem& out, std::string& why)
{
    out = CoordinateSystem{};
    Context c;
    Pj crs;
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
        proj_string_list_destroy(warnings);
        proj_string_list_destroy(errors);
        if (!crs) return false;
        return describe(c.ctx, std::move(crs), out, why, &text);
    }
    return describe(c.ctx, std::move(crs), out, why);
}

bool coordinateSystemFromEpsg(int horizontal, int vertical, int verticalUnit, CoordinateSystem& out,
                              std::string& why)
{
    out = CoordinateSystem{};
    Context c;
    Pj h = fromDatabase(c.ctx, horizontal, why);
    if (!h) return false;
    if (vertical == 0 && verticalUnit == 0) return describe(c.ctx, std::move(h), out, why);
    const char* unitName = nullptr;
    double unitFactor = 0;
    if (verticalUnit != 0) {
        const std::string code = std::to_string(verticalUnit);
        if (!proj_uom_get_info_from_database(c.ctx, "EPSG", code.c_str(), &unitName, &unitFactor, nullptr)) {
            why = "PROJ knows no unit EPSG " + code;
            return false;
        }
    }
    if (vertical == 0) {
        // A vertical unit without a vertical system: the heights' unit is all that is stated.
        if (!describe(c.ctx, std::move(h), out, why)) return false;
        out.verticalUnit = unitName;
        return true;
    }
    Pj v = fromDatabase(c.ctx, vertical, why);
    if (!v) return false;
    if (unitName && std::fabs(firstAxisUnit(c.ctx, v.get()).factor - unitFactor) > 1e-12) {
        const std::string code = std::to_string(verticalUnit);
        v = Pj(proj_crs_alter_cs_linear_unit(c.ctx, v.get(), unitName, unitFactor, "EPSG", code.c_str()));
        if (!v) {
            why = "PROJ cannot give EPSG " + std::to_string(vertical) + " heights in " + unitName;
            return false;
        }
    }
    const std::string name = std::string(proj_get_name(h.get())) + " + " + proj_get_name(v.get());
    Pj compound(proj_create_compound_crs(c.ctx, name.c_str(), h.get(), v.get()));
    if (!compound) {
        why = "PROJ cannot join EPSG " + std::to_string(horizontal) + " and EPSG " + std::to_string(vertical);
        return false;
    }
    return describe(c.ctx, std::move(compound), out, why);
}

std::string coordinateSystemSummary(const CoordinateSystem& system)
{
    if (system.empty()) return {};
    std::string out = lengthUnitWords(system.horizontal);
    if (out.empty()) out = system.horizontalUnit;  // PROJ's own name (degree, Clarke's foot ...)
    if (system.epsg != 0) out += (out.empty() ? "" : ", ") + std::string("EPSG ") + std::to_string(system.epsg);
    if (!system.name.empty()) out += (system.epsg != 0 ? " " : out.empty() ? "" : ", ") + system.name;
    return out;
}

std::string prjTextOf(const CoordinateSystem& system)
{
    if (system.empty()) return {};
    // WKT1 as the source gave it stays as it is; WKT2 (PROJ's own, or a source's) goes out as WKT1.
    const std::size_t open = system.wkt.find('[');
    const std::string keyword = system.wkt.substr(0, open);
    if (keyword.find("CRS") == std::string::npos) return system.wkt;
    Context c;
    Pj crs(proj_create_from_wkt(c.ctx, system.wkt.c_str(), nullptr, nullptr, nullptr));
    if (!crs) return system.wkt;
    const char* options[] = {"MULTILINE=NO", nullptr};
    const char* wkt1 = proj_as_wkt(c.ctx, crs.get(), PJ_WKT1_GDAL, options);
    return wkt1 ? std::string(wkt1) : system.wkt;
}

}  // namespace zelt
