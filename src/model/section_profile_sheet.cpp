/*
 * Lays section runs out as flat drawing records: grid lines, labels, layers and polylines. A first
 * pass over the points finds their extent, from which the datum and the sheet height follow; the
 * grid, the runs and the title are then placed with these. Grid and runs share the mapping y =
 * (elevation - datum) * exaggeration, so a change to one must be made in the other.
 */
#include "model/section_profile_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/refusal.h"

namespace zelt {

namespace {

// Cuts the name to 31 bytes and clears the rest of the field, so it is always terminated.
void setName(char (&field)[32], const std::string& name)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), 31));
}

// The format must take exactly one double; text beyond 63 characters is cut.
std::string formatted(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

}  // namespace

bool drawSectionProfile(const std::vector<SectionProfile>& profiles, const ProfileSheetSettings& settings,
                        DxfExportData& data, std::string* error)
{
    data = DxfExportData{};
    bool any = false;
    double zmin = 0, zmax = 0, smax = 0;
    for (const SectionProfile& p : profiles)
        for (const SectionRun& run : p.runs)
            for (const auto& [s, z] : run) {
                // The first point sets both limits, because starting from 0 would stretch the
                // sheet down or up to elevation 0.
                if (!any) zmin = zmax = z;
                zmin = std::min(zmin, z);
                zmax = std::max(zmax, z);
                smax = std::max(smax, s);
                any = true;
            }
    if (!any) return refuse(error, "the section does not cross any selected surface");
    // The lower limits matter most for the two steps: a step of zero would keep the grid loops
    // below from ending.
    const double e = std::max(settings.verticalExaggeration, 0.01);
    const double ds = std::max(settings.stationStep, 0.01);
    const double de = std::max(settings.elevationStep, 0.01);
    const double th = std::max(settings.textHeight, 0.01);
    // The automatic datum is a multiple of the step, at least one whole step below the lowest
    // point: 12.3 with step 1 gives 11, and so does 12.0.
    const double datum = settings.autoDatum ? std::floor((zmin - de) / de) * de : settings.sheetDatum;
    // The top grid line lies at least half a step above the highest point: with step 1, 15.2 gives
    // 16 but 15.6 gives 17.
    const double n = std::ceil((zmax + de / 2) / de);
    const double height = (n * de - datum) * e;

    auto line = [&data](double x0, double y0, double x1, double y1) {
        LineRecord l;
        l.a = {x0, y0, 0};
        l.b = {x1, y1, 0};
        l.colour = {120, 120, 120, 255};
        setName(l.layer, "GRID");
        data.lines.push_back(l);
    };
    auto text = [&data, th](double x, double y, const std::string& layer, std::string value) {
        DxfText t;
        t.position = {x, y, 0};
        t.height = th;
        t.layer = layer;
        t.text = std::move(value);
        data.texts.push_back(std::move(t));
    };
    // The small allowance keeps the last line when repeated adding of the step lands just past the
    // end.
    for (double x = 0; x <= smax + 1e-9; x += ds) {
        line(x, 0, x, height);
        text(x + 0.2 * th, -1.8 * th, "GRID", formatted("%.0f", x));
    }
    // Closes the grid where the section ends between two steps, for example at 47.3 with step 10.
    if (std::fmod(smax, ds) > 1e-9) line(smax, 0, smax, height);
    for (double el = datum; el <= n * de + 1e-9; el += de) {
        const double y = (el - datum) * e;
        line(0, y, smax, y);
        text(-7 * th, y + 0.2 * th, "GRID", formatted("%.2f", el));
    }
    // Drawn outside the loop, so the base line exists even when a given datum lies above the top
    // grid elevation and the loop draws nothing.
    line(0, 0, smax, 0);
    text(-7 * th, -1.8 * th, "GRID", formatted("DATUM %.2f", datum));
    text(0, -4 * th, "GRID", "STA 0.00");

    for (const SectionProfile& p : profiles) {
        const std::string layer = (p.layer.empty() ? std::string("0") : p.layer) + "_PROF";
        // Compares the name as setName stores it, cut to the field, or a long name would be added
        // again for each surface. Where surfaces share a layer, the first one sets its colour.
        const bool known = std::any_of(data.layers.begin(), data.layers.end(), [&layer](const Layer& l) {
            return std::string(l.name) == layer.substr(0, sizeof l.name - 1);
        });
        if (!known) {
            Layer l;
            setName(l.name, layer);
            l.r = p.rgba[0], l.g = p.rgba[1], l.b = p.rgba[2], l.a = p.rgba[3];
            data.layers.push_back(l);
        }
        for (const SectionRun& run : p.runs) {
            // A single point makes no line, though it did count for the extent.
            if (run.size() < 2) continue;
            DxfPolyline poly;
            poly.layer = layer;
            for (const auto& [s, z] : run) poly.points.push_back({s, (z - datum) * e, 0});
            data.polylines.push_back(std::move(poly));
        }
    }
    std::string title = settings.title.empty() ? std::string("Profile") : settings.title;
    title += settings.lengths.format("  (length %.1f m", smax);
    // The exaggeration appears in the title only when it differs from 1, and as the limited value
    // actually drawn.
    if (e != 1.0) title += formatted(", V.E. x%.1f", e);
    title += ")";
    text(0, height + 2 * th, "TITLE", title);
    return true;
}

}  // namespace zelt
