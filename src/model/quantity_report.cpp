/*
 * Turns one QuantityReport into two texts: a CSV with one metric per row, and a fixed-width report
 * for reading. Both are built completely in memory before writeExchangeFile gets them, and
 * quantityReportPaths derives the pair of file names from the one chosen. The numbers are printed
 * as the rows hold them; r.lengths supplies only the wording of the units, so the values must
 * already be in the unit it names.
 */
#include "model/quantity_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/text_case.h"
#include "model/mesh_exchange.h"
#include "model/mesh_exchange_file.h"
#include "model/mesh_exchange_text.h"

namespace zelt {

namespace {

const char* const kRule = "--------------------------------------------------------------------------------\n";

// printf into a fixed buffer, as the report's columns are laid out (numbers in the C locale, which the program
// never changes for numbers).
template <std::size_t N, typename... Args>
void appendFormatted(std::string& out, const char* format, Args... args)
{
    // snprintf returns the length the full text would need, so the append is capped at N - 1: a
    // result of 300 characters with N = 256 adds 255. A negative return adds nothing. Strings have
    // to be passed as c_str(), since the arguments go straight to printf.
    char buf[N];
    const int n = std::snprintf(buf, N, format, args...);
    if (n > 0) out.append(buf, std::size_t(std::min<int>(n, int(N) - 1)));
}

bool sameScale(const QuantityObjectRow& o)
{
    // The tolerance is absolute and the sign counts, so a mirrored scale of -1, 1, 1 is not
    // uniform.
    return std::fabs(o.scaleX - o.scaleY) <= 1e-9 && std::fabs(o.scaleX - o.scaleZ) <= 1e-9;
}

}  // namespace

std::string csvField(const std::string& text)
{
    // CR counts as well as LF, so either kind of line break inside a name stays within its quoted
    // field.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void appendCsvRow(std::string& out, const char* section, const std::string& name, const std::string& layer,
                  const char* metric, double value, const std::string& unit)
{
    // Only name and layer are quoted. Section, metric and unit go out as they are, so callers must
    // pass words without commas or quotes there. Counts arrive as doubles and take the same path
    // as measurements.
    out += section;
    out += ',' + csvField(name) + ',' + csvField(layer) + ',' + metric + ',';
    appendFixedDigits(out, value, 6);
    out += ',';
    out += unit;
    out += '\n';
}

namespace {

// A unit word of the CSV's unit column ("m2") in the report's unit.
std::string unitOf(const LengthText& lengths, const char* metric)
{
    return lengths.unitFirst(metric);
}

// A column heading in the report's unit at the metric heading's width: a unit word that grows takes a blank from
// the gap before its column.
std::string heading(const LengthText& lengths, const char* metric)
{
    // Each "ft" takes one blank from the nearest gap of two or more before it, so the column's
    // right edge stays put. If "name    plan m2" (15 characters) comes back as "name    plan ft2"
    // (16), one blank goes and the length is 15 again. The loop stops once the metric width is
    // reached.
    std::string out = lengths(metric);
    for (std::size_t at = out.find("ft"); at != std::string::npos && out.size() > std::strlen(metric);
         at = out.find("ft", at + 1)) {
        // Two blanks are searched for, so the single blank inside a heading such as "plan ft2" is
        // never taken.
        const std::size_t gap = at > 1 ? out.rfind("  ", at - 1) : std::string::npos;
        if (gap == std::string::npos) break;
        out.erase(gap, 1);
    }
    return out;
}

}  // namespace

void reportField(std::string& out, const char* label, const std::string& value)
{
    // An empty value prints no line at all, so the head of the report lists just the fields that
    // were filled in.
    if (!value.empty()) appendFormatted<640>(out, "  %-12s %s\n", label, value.c_str());
}

// Each row has the same six columns, whatever its section; a column that does not apply is left
// empty. A new metric therefore adds rows and leaves the heading line alone.
std::string quantitiesCsvText(const QuantityReport& r)
{
    std::string c = "section,name,layer,metric,value,unit\n";
    for (const QuantityVolumeRow& v : r.volumes) {
        // A volume belongs to a pair of surfaces, so the pair forms the name and the layer stays
        // empty.
        const std::string name = v.existing + " -> " + v.proposed;
        appendCsvRow(c, "volume", name, "", "cut", v.volume.cut, unitOf(r.lengths, "m3"));
        appendCsvRow(c, "volume", name, "", "fill", v.volume.fill, unitOf(r.lengths, "m3"));
        appendCsvRow(c, "volume", name, "", "net", v.volume.net, unitOf(r.lengths, "m3"));
        appendCsvRow(c, "volume", name, "", "area_plan", v.volume.areaSampled, unitOf(r.lengths, "m2"));
        appendCsvRow(c, "volume", name, "", "spacing", v.volume.spacing, unitOf(r.lengths, "m"));
        // The same volumes at twice the spacing, so that a reader of the CSV can judge the spacing
        // as in the text report.
        appendCsvRow(c, "volume", name, "", "cut_2x_spacing", v.volume.cut2x, unitOf(r.lengths, "m3"));
        appendCsvRow(c, "volume", name, "", "fill_2x_spacing", v.volume.fill2x, unitOf(r.lengths, "m3"));
    }
    for (const QuantitySurfaceRow& s : r.surfaces) {
        appendCsvRow(c, "surface", s.name, s.layer, "points", s.points, "");
        appendCsvRow(c, "surface", s.name, s.layer, "triangles", s.triangles, "");
        appendCsvRow(c, "surface", s.name, s.layer, "area_plan", s.planArea, unitOf(r.lengths, "m2"));
        appendCsvRow(c, "surface", s.name, s.layer, "area_true", s.trueArea, unitOf(r.lengths, "m2"));
        appendCsvRow(c, "surface", s.name, s.layer, "z_min", s.zMin, unitOf(r.lengths, "m"));
        appendCsvRow(c, "surface", s.name, s.layer, "z_max", s.zMax, unitOf(r.lengths, "m"));
    }
    for (const QuantityFaceRow& f : r.faces) {
        appendCsvRow(c, "face", f.name, f.layer, "area_plan", f.planArea, unitOf(r.lengths, "m2"));
        appendCsvRow(c, "face", f.name, f.layer, "area_true", f.trueArea, unitOf(r.lengths, "m2"));
    }
    for (const QuantityLayerRow& l : r.layers) {
        // These totals belong to a layer, so here the name is the empty column.
        appendCsvRow(c, "lines", "", l.layer, "count", l.count, "");
        appendCsvRow(c, "lines", "", l.layer, "total_length", l.totalLength, unitOf(r.lengths, "m"));
        appendCsvRow(c, "lines", "", l.layer, "closed", l.closed, "");
        appendCsvRow(c, "lines", "", l.layer, "enclosed_area", l.enclosedArea, unitOf(r.lengths, "m2"));
    }
    for (const QuantityPointRow& p : r.points) {
        // The code has no column of its own: point 12 with code TREE is named "12 (TREE)".
        const std::string name = p.code.empty() ? p.name : p.name + " (" + p.code + ")";
        appendCsvRow(c, "point", name, p.layer, "x", p.x, unitOf(r.lengths, "m"));
        appendCsvRow(c, "point", name, p.layer, "y", p.y, unitOf(r.lengths, "m"));
        appendCsvRow(c, "point", name, p.layer, "z", p.z, unitOf(r.lengths, "m"));
    }
    for (const QuantityObjectRow& o : r.objects) {
        appendCsvRow(c, "object", o.name, o.layer, "x", o.x, unitOf(r.lengths, "m"));
        appendCsvRow(c, "object", o.name, o.layer, "y", o.y, unitOf(r.lengths, "m"));
        appendCsvRow(c, "object", o.name, o.layer, "z", o.z, unitOf(r.lengths, "m"));
        // An angle keeps its unit whatever length unit the report uses.
        appendCsvRow(c, "object", o.name, o.layer, "rot_z", o.rotZ, "deg");
        // A uniform scale gives one "scale" row, otherwise three rows replace it, so whatever
        // reads the CSV has to expect both forms.
        if (sameScale(o)) {
            appendCsvRow(c, "object", o.name, o.layer, "scale", o.scaleX, "");
        } else {
            appendCsvRow(c, "object", o.name, o.layer, "scale_x", o.scaleX, "");
            appendCsvRow(c, "object", o.name, o.layer, "scale_y", o.scaleY, "");
            appendCsvRow(c, "object", o.name, o.layer, "scale_z", o.scaleZ, "");
        }
        appendCsvRow(c, "object", o.name, o.layer, "length", o.length, unitOf(r.lengths, "m"));
        appendCsvRow(c, "object", o.name, o.layer, "copies", o.copies, "");
        // These values are text, which appendCsvRow cannot take, so the rows are put together by
        // hand. The comma before each line end leaves the unit empty and keeps six columns:
        // "object,T1,Trees,definition,Oak,".
        const std::string head = "object," + csvField(o.name) + "," + csvField(o.layer) + ",";
        c += head + "definition," + csvField(o.definition) + ",\n";
        if (!o.inside.empty()) c += head + "inside," + csvField(o.inside) + ",\n";
        // The key fills the metric column. Unlike the fixed metric names it comes from the data,
        // so it is quoted where needed.
        for (const auto& [key, value] : o.attributes) c += head + csvField(key) + "," + csvField(value) + ",\n";
    }
    return c;
}

std::string quantityReportText(const QuantityReport& r)
{
    std::string t;
    t.reserve(8192);
    t += kRule;
    t += "                     QUANTITY REPORT -- ZELTA\n";
    t += kRule;
    reportField(t, "Project", r.project);
    reportField(t, "Client", r.client);
    reportField(t, "Site", r.site);
    reportField(t, "Job no.", r.jobNumber);
    reportField(t, "Surveyor", r.surveyor);
    reportField(t, "Date", r.date);
    reportField(t, "Project file", r.projectFile);
    reportField(t, "Point cloud", r.pointCloud);
    // Appended directly, so long notes are not cut at the size of reportField's buffer.
    if (!r.notes.empty()) t += "  Notes:\n    " + r.notes + "\n";
    t += "\n";
    // Each section is printed only when it has rows, heading included.
    if (!r.volumes.empty()) {
        t += "VOLUMES (grid method; fill where the proposed surface is ABOVE the existing)\n";
        t += kRule;
        for (const QuantityVolumeRow& v : r.volumes) {
            t += "  Existing: " + v.existing + "\n  Proposed: " + v.proposed + "\n";
            // The format itself passes through r.lengths before printf sees it, so the conversions
            // must come out unchanged and in the order of the arguments. The temporary string
            // lives until the call ends, which keeps its c_str() valid.
            appendFormatted<256>(t,
                                 r.lengths("    CUT  %14.3f m3\n    FILL %14.3f m3\n    NET  %14.3f m3 (fill - cut)\n").c_str(),
                                 v.volume.cut, v.volume.fill, v.volume.net);
            // %lld needs a long long whatever type the sample count has, hence the cast.
            appendFormatted<256>(t,
                                 r.lengths("    plan area sampled %.2f m2, grid spacing %.3f m, %lld samples\n").c_str(),
                                 v.volume.areaSampled, v.volume.spacing, static_cast<long long>(v.volume.samples));
            // With a spacing of 0.5 this line reads "at 1.000"; the closer its figures are to CUT
            // and FILL above, the less the result depends on the grid.
            appendFormatted<256>(t, r.lengths("    convergence check at %.3f m: cut %.3f / fill %.3f m3\n").c_str(),
                                 2 * v.volume.spacing,
                                 v.volume.cut2x, v.volume.fill2x);
            if (v.volume.multiValued)
                t += "    WARNING: a surface is multi-valued in plan (steep work plane); the highest elevation was used.\n";
            if (!v.volume.note.empty()) t += "    NOTE: " + v.volume.note + "\n";
            t += "\n";
        }
    }
    if (!r.surfaces.empty()) {
        t += "3D SURFACES\n";
        t += kRule;
        // The widths in this heading and in the row format below belong together; a change to one
        // column has to be made in both.
        t += heading(r.lengths,
                     "  name                 layer          points   tris     plan m2      true m2      z min      z max\n");
        // %-20s pads but does not shorten, so a longer name pushes the rest of its row to the
        // right.
        for (const QuantitySurfaceRow& s : r.surfaces)
            appendFormatted<256>(t, "  %-20s %-12s %8d %8d %11.2f %11.2f %10.3f %10.3f\n", s.name.c_str(),
                                 s.layer.c_str(), s.points, s.triangles, s.planArea, s.trueArea, s.zMin, s.zMax);
        t += "\n";
    }
    if (!r.faces.empty()) {
        t += "FACES\n";
        t += kRule;
        t += heading(r.lengths, "  name                 layer            plan m2      true m2\n");
        for (const QuantityFaceRow& f : r.faces)
            appendFormatted<256>(t, "  %-20s %-12s %11.2f %11.2f\n", f.name.c_str(), f.layer.c_str(), f.planArea,
                                 f.trueArea);
        t += "\n";
    }
    if (!r.layers.empty()) {
        t += "LINES AND CURVES (by layer)\n";
        t += kRule;
        t += heading(r.lengths, "  layer                 count    total length m   closed   enclosed m2\n");
        for (const QuantityLayerRow& l : r.layers)
            appendFormatted<256>(t, "  %-20s %6d %17.3f %8d %13.3f\n", l.layer.c_str(), l.count, l.totalLength,
                                 l.closed, l.enclosedArea);
        t += "\n";
    }
    if (!r.points.empty()) {
        t += "POINTS\n";
        t += kRule;
        // This heading names no unit, so it does not go through heading().
        t += "  name         code         layer                    x              y            z\n";
        for (const QuantityPointRow& p : r.points)
            appendFormatted<256>(t, "  %-12s %-12s %-12s %14.3f %14.3f %12.3f\n", p.name.c_str(), p.code.c_str(),
                                 p.layer.c_str(), p.x, p.y, p.z);
        t += "\n";
    }
    if (!r.objects.empty()) {
        t += "OBJECTS\n";
        t += kRule;
        t += heading(r.lengths,
                     "  name                 definition       copies  layer          inside               x              y            z    rot Z   scale     length m\n");
        for (const QuantityObjectRow& o : r.objects) {
            // The scale is made into text first because it can be one number or three. A form such
            // as "1.000/2.000/1.000" is wider than the seven places of its column and shifts the
            // length after it.
            char scale[128];
            if (sameScale(o)) std::snprintf(scale, sizeof scale, "%7.3f", o.scaleX);
            else std::snprintf(scale, sizeof scale, "%.3f/%.3f/%.3f", o.scaleX, o.scaleY, o.scaleZ);
            // This row has the most columns, hence a larger buffer than the other tables use.
            appendFormatted<400>(t, "  %-20s %-16s %6d  %-14s %-12s %14.3f %14.3f %12.3f %8.2f %7s %12.3f\n",
                                 o.name.c_str(), o.definition.c_str(), o.copies, o.layer.c_str(), o.inside.c_str(), o.x,
                                 o.y, o.z, o.rotZ, scale, o.length);
            // Attributes follow their object on indented lines and bypass the buffer, so their
            // length is not limited.
            for (const auto& [key, value] : o.attributes) t += "      " + key + ": " + value + "\n";
        }
        t += "\n";
    }
    t += kRule;
    t += "Method: grid (DEM differencing). Elevations sampled on a regular plan\n"
         "grid; z exact (barycentric) on each TIN, so break lines are honoured at\n"
         "the samples. Volumes are vertical (world Z). The convergence line runs\n"
         "the identical computation at twice the spacing: agreement indicates the\n"
         "spacing is adequate. Areas/lengths cover the WHOLE model, including\n"
         "hidden layers.\n";
    return t;
}

bool writeQuantityReport(const std::string& path, const QuantityReport& report, std::string* error)
{
    return writeExchangeFile(path, quantityReportText(report), error, "write failed");
}

bool writeQuantitiesCsv(const std::string& path, const QuantityReport& report, std::string* error)
{
    return writeExchangeFile(path, quantitiesCsvText(report), error, "write failed");
}

// The report's path comes first and the CSV's second. "a/b.csv" gives "a/b.txt" and "a/b.csv";
// "plan" gives "plan" and "plan.csv".
QuantityReportPaths quantityReportPaths(const std::string& chosen)
{
    const std::string dir = directoryOf(chosen);
    // Relies on directoryOf returning a leading part of `chosen`. The dot is then sought in the
    // name alone, so one in a folder such as "v1.2" is not taken for an extension.
    const std::string name = chosen.substr(dir.size());
    const std::size_t dot = name.rfind('.');
    const std::string stem = dir + (dot == std::string::npos ? name : name.substr(0, dot));
    // The case of the extension does not matter, and the chosen path is returned exactly as given:
    // "b.CSV" stays "b.CSV" beside "b.txt".
    if (dot != std::string::npos && lowerAscii(name.substr(dot)) == ".csv") return {stem + ".txt", chosen};
    return {chosen, stem + ".csv"};
}

}  // namespace zelt
