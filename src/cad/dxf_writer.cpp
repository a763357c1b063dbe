/*
 * Turns drawing data into the text of an ASCII DXF file and writes it to disk. Names are resolved
 * first: each scope, the top level or one block, gets lists of layer and line type names parallel
 * to its elements, while the two shared tables collect the definitions. Only then can the text be
 * put together, since the tables stand ahead of the blocks and entities that refer to them.
 * Elements with unusable geometry are left out as they are written, so the counts tell what
 * reached the file and not what was passed in. The colour index functions lower down give layers
 * and single elements their nearest palette entry.
 */
#include "cad/dxf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/atomic_file.h"

namespace zelt {
namespace {

// One scope's entities (the top level or one block) with their resolved layer and linetype names.
struct DxfEntityView {
    // The element lists are references into the caller's data, so a view must not outlive that
    // data, and the lists must not change between resolving and writing.
    const std::vector<LineRecord>& lines;
    const std::vector<DxfCircle>& circles;
    const std::vector<DxfPolyline>& polylines;
    const std::vector<DxfText>& texts;
    const std::vector<DxfPoints>& points;
    const std::vector<DxfFace>& faces;
    const std::vector<DxfInsert>& inserts;
    // Entry i belongs to element i of the matching list. For points there is one name per group,
    // not one per point.
    std::vector<std::string> lineLayers, circleLayers, polylineLayers, textLayers, pointLayers, faceLayers,
        insertLayers;
    std::vector<std::string> lineTypes, circleTypes, polylineTypes;
};

// Collects the output as lines: a group code on one line, its value on the next. A value with a
// line break in it would put every later pair out of step.
struct Writer {
    std::string out;
    DxfWrittenCounts written;

    void line(const char* s) { out += s; out += '\n'; }
    void line(const std::string& s) { out += s; out += '\n'; }
    void pair(int code, const std::string& value)
    {
        out += std::to_string(code);
        out += '\n';
        line(value);
    }
    // The start of a record: its type, its layer and, when it has one, its line type.
    void record(const std::string& type, const std::string& layer, const std::string& lineType = {})
    {
        pair(0, type);
        pair(8, layer);
        if (!lineType.empty()) pair(6, lineType);
    }
    // Fixed point with six decimals, never through the locale; the buffer holds the largest double.
    void num(int code, double v)
    {
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        out += std::to_string(code);
        out += '\n';
        out.append(buf, r.ec == std::errc() ? r.ptr : buf);
        out += '\n';
    }
    // The coordinates of one point sit ten codes apart: base 11 gives x under 11, y under 21 and z
    // under 31.
    void point(int base, const glm::dvec3& p)
    {
        num(base, p.x);
        num(base + 10, p.y);
        num(base + 20, p.z);
    }
};

bool finite3(const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }


// The DXF arbitrary axis algorithm: the object coordinate system of an extrusion direction.
void arbitraryAxes(const glm::dvec3& nIn, glm::dvec3& ax, glm::dvec3& ay, glm::dvec3& n)
{
    // Only the direction of the input counts. A vector of no usable length falls back to straight
    // up, which gives the world axes.
    n = nIn;
    double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 1e-15) n /= len;
    else n = {0, 0, 1};
    // The helper axis is world Y when the normal is nearly vertical and world Z otherwise, so it
    // is never close to parallel with the normal and the cross product below can be normalised.
    // Normal (1, 0, 0) takes Z and gives ax = (0, 1, 0) and ay = (0, 0, 1). The 1/64 limit is part
    // of the format: a reader rebuilds the same axes from the normal alone, so another limit would
    // turn the element.
    glm::dvec3 w = (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64) ? glm::dvec3(0, 1, 0)
                                                                            : glm::dvec3(0, 0, 1);
    ax = {w.y * n.z - w.z * n.y, w.z * n.x - w.x * n.z, w.x * n.y - w.y * n.x};
    double l = std::sqrt(ax.x * ax.x + ax.y * ax.y + ax.z * ax.z);
    ax /= l;
    ay = {n.y * ax.z - n.z * ax.y, n.z * ax.x - n.x * ax.z, n.x * ax.y - n.y * ax.x};
}

double dot(const glm::dvec3& a, const glm::dvec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// For such a normal the object coordinate system equals the world's, so no extrusion has to be
// written. The length of the normal does not matter.
bool upright(const glm::dvec3& n) { return std::fabs(n.x) < 1e-12 && std::fabs(n.y) < 1e-12 && n.z > 0; }

constexpr double kPi = 3.141592653589793;

// Adds one name per element, also for those the writer later skips; leaving one out here would
// shift the names of all that follow. A skipped element can therefore still leave its layer in the
// table. The order of the loops matters too: the first element to bring a new layer settles its
// colour.
void dxfResolveNames(std::vector<DxfLayerDef>& layers, std::vector<DxfLinetypeDef>& ltypes, DxfEntityView& v)
{
    for (const LineRecord& l : v.lines) {
        std::uint8_t rgb[3] = {l.colour[0], l.colour[1], l.colour[2]};
        v.lineLayers.push_back(dxfLayerFor(layers, l.layer, rgb));
        v.lineTypes.push_back(dxfLinetypeName(ltypes, l.dashStyle, l.dashLength));
    }
    for (const DxfCircle& c : v.circles) {
        // No colour is handed over here, nor for polylines, texts and points, so a new layer first
        // met through one of them gets 7 unless its name has a fixed colour.
        v.circleLayers.push_back(dxfLayerFor(layers, c.layer));
        v.circleTypes.push_back(dxfLinetypeName(ltypes, c.lineType, c.dashLength));
    }
    for (const DxfPolyline& p : v.polylines) {
        v.polylineLayers.push_back(dxfLayerFor(layers, p.layer));
        v.polylineTypes.push_back(dxfLinetypeName(ltypes, p.lineType, p.dashLength));
    }
    for (const DxfText& t : v.texts) v.textLayers.push_back(dxfLayerFor(layers, t.layer));
    for (const DxfPoints& p : v.points) v.pointLayers.push_back(dxfLayerFor(layers, p.layer));
    for (const DxfFace& f : v.faces) {
        std::uint8_t rgb[3] = {f.colour[0], f.colour[1], f.colour[2]};
        v.faceLayers.push_back(dxfLayerFor(layers, f.layer, rgb));
    }
    for (const DxfInsert& i : v.inserts) {
        std::uint8_t rgb[3] = {i.colour[0], i.colour[1], i.colour[2]};
        v.insertLayers.push_back(dxfLayerFor(layers, i.layer, rgb));
    }
}

void writeDxfEntities(Writer& w, const DxfEntityView& v)
{
    for (std::size_t i = 0; i < v.lines.size(); ++i) {
        const LineRecord& l = v.lines[i];
        // One non-finite coordinate drops the whole element before its record starts, so no
        // half-written record gets into the output. The loops below keep to the same order.
        if (!finite3(l.a) || !finite3(l.b)) continue;
        w.record("LINE", v.lineLayers[i], v.lineTypes[i]);
        // Without a group 62 the element takes its layer's colour.
        if (l.ownColour != 0) w.pair(62, std::to_string(aciFromRgb(l.colour[0], l.colour[1], l.colour[2])));
        w.point(10, l.a);
        w.point(11, l.b);
        ++w.written.lines;
    }
    for (std::size_t i = 0; i < v.circles.size(); ++i) {
        const DxfCircle& c = v.circles[i];
        // Written as a negated comparison so that a NaN radius is turned away together with zero
        // and negative ones.
        if (!(c.radius > 0) || !std::isfinite(c.radius) || !finite3(c.centre)) continue;
        if (c.isArc && (!std::isfinite(c.startDeg) || !std::isfinite(c.endDeg))) continue;
        w.record(c.isArc ? "ARC" : "CIRCLE", v.circleLayers[i], v.circleTypes[i]);
        w.point(10, c.centre);
        w.num(40, c.radius);
        if (c.isArc) {
            w.num(50, c.startDeg);
            w.num(51, c.endDeg);
        }
        ++w.written.circles;
    }
    for (std::size_t i = 0; i < v.polylines.size(); ++i) {
        const DxfPolyline& p = v.polylines[i];
        std::size_t n = p.points.size();
        bool closed = false;
        // A last point that repeats the first becomes the closed flag instead of a vertex: a
        // square given as five points is written as four vertices with flag 9. Two-point lines are
        // left as they are, since dropping one point would leave nothing to draw.
        if (n > 2) {
            const glm::dvec3 &f = p.points.front(), &b = p.points.back();
            if (std::fabs(f.x - b.x) <= 1e-9 && std::fabs(f.y - b.y) <= 1e-9 && std::fabs(f.z - b.z) <= 1e-9) {
                --n;
                closed = true;
            }
        }
        if (n < 2 || !std::isfinite(p.elevation)) continue;
        // Only the first n points are tested; a dropped closing point lies within 1e-9 of the
        // first and so is finite with it.
        if (!std::all_of(p.points.begin(), p.points.begin() + long(n), finite3)) continue;
        const std::string& layer = v.polylineLayers[i];
        w.record("POLYLINE", layer, v.polylineTypes[i]);
        w.pair(66, "1");
        // Flag 8 marks a 3D polyline and 1 a closed one, hence 9 for both. The 32 on each vertex
        // below has to agree with the 8.
        w.pair(70, closed ? "9" : "8");
        w.pair(10, "0.0");
        w.pair(20, "0.0");
        w.num(30, p.elevation);
        for (std::size_t k = 0; k < n; ++k) {
            w.record("VERTEX", layer);
            w.pair(70, "32");
            w.point(10, p.points[k]);
        }
        // Ends the vertex list that the 66 above announced; without it a reader cannot tell where
        // the polyline stops.
        w.record("SEQEND", layer);
        ++w.written.polylines;
    }
    for (std::size_t i = 0; i < v.texts.size(); ++i) {
        const DxfText& t = v.texts[i];
        std::string value = dxfEscapeText(t.text);
        // Tested after escaping, because a text made of line breaks alone becomes empty only
        // there.
        if (value.empty()) continue;
        glm::dvec3 pos = t.position;
        double rot = t.rotationDeg;
        bool extrusion = false;
        glm::dvec3 n{0, 0, 1};
        // With axes given, the rotation comes from the direction of the x axis and the stored
        // angle is ignored.
        if (t.hasAxes) {
            if (upright(t.normal)) {
                rot = std::atan2(t.xAxis.y, t.xAxis.x) * 180.0 / kPi;
            } else {
                glm::dvec3 ax, ay;
                arbitraryAxes(t.normal, ax, ay, n);
                // A tilted text has its position in object coordinates, not world ones: with
                // normal (1, 0, 0) the point (5, 2, 3) is written as (2, 3, 5). The angle is
                // measured in the same frame, and group 210 below lets the reader undo both.
                pos = {dot(t.position, ax), dot(t.position, ay), dot(t.position, n)};
                rot = std::atan2(dot(t.xAxis, ay), dot(t.xAxis, ax)) * 180.0 / kPi;
                extrusion = true;
            }
        }
        // Comes after the conversion, so that a value which became non-finite on the way is caught
        // as well.
        if (!finite3(pos) || !std::isfinite(rot) || !std::isfinite(t.height) || !finite3(n)) continue;
        w.record("TEXT", v.textLayers[i]);
        if (t.hasColour) w.pair(62, std::to_string(aciFromRgb(t.colour[0], t.colour[1], t.colour[2])));
        w.point(10, pos);
        w.num(40, t.height);
        w.pair(1, value);
        if (std::fabs(rot) > 1e-9) w.num(50, rot);
        w.pair(7, "STANDARD");
        if (extrusion) w.point(210, n);
        ++w.written.texts;
    }
    for (std::size_t i = 0; i < v.points.size(); ++i) {
        for (const glm::dvec3& p : v.points[i].xyz) {
            if (!finite3(p)) continue;
            w.record("POINT", v.pointLayers[i]);
            w.point(10, p);
            ++w.written.points;
        }
    }
    for (std::size_t i = 0; i < v.faces.size(); ++i) {
        const DxfFace& f = v.faces[i];
        if (!finite3(f.corners[0]) || !finite3(f.corners[1]) || !finite3(f.corners[2])) continue;
        // SOLID is a planar entity, so it is used only when all three corners share one height;
        // any slope needs a 3DFACE, which keeps a z for each corner.
        bool flat = std::fabs(f.corners[1].z - f.corners[0].z) <= 1e-9 &&
                    std::fabs(f.corners[2].z - f.corners[0].z) <= 1e-9;
        w.record(flat ? "SOLID" : "3DFACE", v.faceLayers[i]);
        if (f.hasColour) w.pair(62, std::to_string(aciFromRgb(f.colour[0], f.colour[1], f.colour[2])));
        // Both entities take four corners, so the third is written twice: corners 0, 1, 2, 2 under
        // codes 10 to 13.
        for (int j = 0; j < 4; ++j) w.point(10 + j, f.corners[std::size_t(std::min(j, 2))]);
        ++w.written.faces;
    }
    for (std::size_t i = 0; i < v.inserts.size(); ++i) {
        const DxfInsert& in = v.inserts[i];
        // The axes are stored row by row, so a block axis is read down a column. Only the x and z
        // columns are needed: z gives the extrusion and x the rotation about it, while sizes come
        // from the separate scale.
        glm::dvec3 xCol{in.axes[0][0], in.axes[1][0], in.axes[2][0]};
        glm::dvec3 zCol{in.axes[0][2], in.axes[1][2], in.axes[2][2]};
        glm::dvec3 ax, ay, n;
        arbitraryAxes(zCol, ax, ay, n);
        double rot = std::atan2(dot(xCol, ay), dot(xCol, ax)) * 180.0 / kPi;
        glm::dvec3 pos{dot(in.position, ax), dot(in.position, ay), dot(in.position, n)};
        if (!finite3(pos) || !finite3(in.scale) || !std::isfinite(rot) || !finite3(n)) continue;
        w.record("INSERT", v.insertLayers[i]);
        if (in.hasColour) w.pair(62, std::to_string(aciFromRgb(in.colour[0], in.colour[1], in.colour[2])));
        // The block's definition passes its name through the same function; both must go on doing
        // so or the insertion finds no block.
        w.pair(2, dxfSanitizeName(in.block));
        w.point(10, pos);
        // Codes 41, 42 and 43 default to 1 in the format, so a factor of 1 is left out.
        for (int k = 0; k < 3; ++k)
            if (std::fabs(in.scale[k] - 1.0) > 1e-12) w.num(41 + k, in.scale[k]);
        if (std::fabs(rot) > 1e-9) w.num(50, rot);
        if (!upright(n)) w.point(210, n);
        ++w.written.inserts;
    }
}

DxfEntityView viewOf(const DxfExportData& d)
{
    // The braces start the ten name lists empty, to be filled by resolving. The initialisers go by
    // position, so a new member of the view needs its place here and in the overload for blocks.
    return DxfEntityView{d.lines, d.circles, d.polylines, d.texts, d.points, d.faces, d.inserts, {}, {}, {}, {},
                         {}, {}, {}, {}, {}, {}};
}
DxfEntityView viewOf(const DxfBlock& b)
{
    return DxfEntityView{b.lines, b.circles, b.polylines, b.texts, b.points, b.faces, b.inserts, {}, {}, {}, {},
                         {}, {}, {}, {}, {}, {}};
}

const char* linetypeDescription(std::uint8_t kind)
{
    // Kind 0 does not get here, because continuous lines are never entered in the table; whatever
    // is neither 1 nor 2 counts as dash-dot, as it does for the name and the pattern.
    return kind == 1 ? "Dashed" : kind == 2 ? "Dotted" : "Dash-dot";
}

}  // namespace

std::string dxfSanitizeName(const std::string& name)
{
    if (name.empty()) return "0";
    std::string s = name;
    // Works byte by byte, so a two-byte UTF-8 letter turns into two underscores. The length stays
    // the same, and a name already converted passes unchanged.
    for (char& c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
                  c == '-' || c == '_';
        if (!ok) c = '_';
    }
    return s;
}

// Gives the fixed colour index that goes with a layer name, or 0 for none. No two of the suffixes
// can match the same name, so the order of the tests is free.
int dxfLayerAci(const std::string& s)
{
    auto ends = [&](const char* suffix) {
        std::size_t n = std::char_traits<char>::length(suffix);
        return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
    };
    if (ends("_CONTOUR_MAJOR")) return 30;
    if (ends("_CONTOUR_TEXT")) return 7;
    if (ends("_CONTOUR")) return 8;
    if (ends("_POINTS")) return 3;
    if (ends("_PROF")) return 5;
    if (s == "DIM") return 1;
    if (s == "GRID") return 8;
    if (s == "TITLE") return 7;
    return 0;
}

// Finds or adds a layer and returns the name to write. An existing entry keeps its colour whatever
// rgb says; for a new one the fixed colour of the name comes first, then the nearest index to rgb,
// then 7 when rgb is null. Names are compared after conversion, so "A B" and "A_B" share one
// layer.
std::string dxfLayerFor(std::vector<DxfLayerDef>& table, const std::string& name, const std::uint8_t* rgb)
{
    std::string s = dxfSanitizeName(name);
    for (const DxfLayerDef& d : table)
        if (d.name == s) return s;
    int aci = dxfLayerAci(s);
    if (aci == 0) aci = rgb ? aciFromRgb(rgb[0], rgb[1], rgb[2]) : 7;
    table.push_back({s, aci});
    return s;
}

std::string dxfLinetypeName(std::vector<DxfLinetypeDef>& table, std::uint8_t lineType, float dashLength)
{
    // An empty name makes the record leave out group 6, and the element follows its layer, which
    // is written as CONTINUOUS. A zero, negative or non-finite dash length ends up the same way.
    if (lineType == 0 || !(dashLength > 0.0f) || !std::isfinite(dashLength)) return {};
    // The length goes into the name in thousandths: dashed at 0.5 becomes "ZLDASHED_500". Lengths
    // that round to the same number share one entry, and the entry stores the rounded length so
    // that name and pattern agree. The DXF reader takes dash lengths back from names of this form,
    // so a change here must be matched there.
    long n = std::lround(double(dashLength) * 1000.0);
    std::string name = lineType == 1 ? "ZLDASHED" : lineType == 2 ? "ZLDOT" : "ZLDASHDOT";
    name += '_';
    name += std::to_string(n);
    for (const DxfLinetypeDef& d : table)
        if (d.name == name) return name;
    table.push_back({name, lineType, double(n) / 1000.0});
    return name;
}

std::vector<double> dxfLinetypePattern(const DxfLinetypeDef& def)
{
    // Positive entries are dashes, negative ones gaps and zero a dot. Dashed at length 0.5 gives
    // 0.5 and -0.25.
    std::vector<double> base = def.kind == 1   ? std::vector<double>{1, -0.5}
                               : def.kind == 2 ? std::vector<double>{0, -0.4}
                                               : std::vector<double>{1, -0.25, 0, -0.25};
    for (double& e : base) e *= def.dashLength;
    return base;
}

namespace {
struct Palette {
    std::array<std::array<std::uint8_t, 3>, 256> rgb{};
    Palette()
    {
        const std::uint8_t fixed[10][3] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0},   {0, 255, 0},
                                           {0, 255, 255}, {0, 0, 255},   {255, 0, 255},   {255, 255, 255},
                                           {128, 128, 128}, {192, 192, 192}};
        for (int i = 0; i < 10; ++i) rgb[std::size_t(i)] = {fixed[i][0], fixed[i][1], fixed[i][2]};
        const double values[5] = {255, 204, 153, 102, 76};
        // Each run of ten indexes shares a hue, 15 degrees further on than the last run; inside it
        // the brightness falls every second index, and odd ones have half saturation. Index 30 has
        // hue 30 and full brightness: c = 255, x = 127.5, so the colour is (255, 128, 0).
        for (int i = 10; i <= 249; ++i) {
            int k = i - 10;
            double h = 15.0 * (k / 10), v = values[(k % 10) / 2], s = (k % 10) % 2 == 0 ? 1.0 : 0.5;
            double c = v * s, hp = h / 60.0;
            double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
            double r = 0, g = 0, b = 0;
            if (hp < 1) r = c, g = x;
            else if (hp < 2) r = x, g = c;
            else if (hp < 3) g = c, b = x;
            else if (hp < 4) g = x, b = c;
            else if (hp < 5) r = x, b = c;
            else r = c, b = x;
            double m = v - c;
            rgb[std::size_t(i)] = {std::uint8_t(std::lround(r + m)), std::uint8_t(std::lround(g + m)),
                                   std::uint8_t(std::lround(b + m))};
        }
        const std::uint8_t greys[6] = {51, 91, 132, 172, 213, 255};
        for (int i = 0; i < 6; ++i) rgb[std::size_t(250 + i)] = {greys[i], greys[i], greys[i]};
    }
};
const Palette& palette()
{
    // Built at the first call and shared from then on; the language makes this initialisation
    // happen once even with several threads.
    static const Palette p;
    return p;
}
}  // namespace

int aciFromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const Palette& p = palette();
    int best = 1;
    long bestD = -1;
    // Index 0 is left out because it means "by block" and not a colour. On equal distance the
    // lower index wins, so pure white gives 7 although 255 has the same values.
    for (int i = 1; i <= 255; ++i) {
        long dr = long(p.rgb[std::size_t(i)][0]) - red, dg = long(p.rgb[std::size_t(i)][1]) - green,
             db = long(p.rgb[std::size_t(i)][2]) - blue;
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// The reverse lookup; an index outside 1 to 255 gives white.
std::array<std::uint8_t, 3> rgbFromAci(int aci)
{
    if (aci < 1 || aci > 255) return {255, 255, 255};
    return palette().rgb[std::size_t(aci)];
}

std::string dxfEscapeText(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    static const char* hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Line breaks are dropped, not replaced: "a", a break and "b" come out as "ab". A text
        // value has to stay on one line of the file.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // Decode one UTF-8 sequence; a broken one counts as U+FFFD.
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        std::uint32_t cp = 0xFFFD;
        // The length test comes first so that a sequence cut off by the end of the string is not
        // read past it. For the bytes C3 A9, the first leaves 3 and the second adds 29 hex, giving
        // E9, written as \U+00E9.
        if (len > 0 && i + std::size_t(len) <= s.size()) {
            std::uint32_t v = c & (0x7F >> len);
            bool ok = true;
            for (int k = 1; k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
                if ((cc & 0xC0) != 0x80) ok = false;
                v = (v << 6) | (cc & 0x3F);
            }
            if (ok) cp = v;
            else len = 1;
        } else {
            len = 1;
        }
        i += std::size_t(len);
        if (cp > 0xFFFF) {
            out += '?';  // \U+ carries four hex digits only
            continue;
        }
        out += "\\U+";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 0xF];
    }
    return out;
}

bool buildDxfText(const DxfExportData& data, std::string& text, std::string* error, DxfWrittenCounts* counts)
{
    // Layer "0" is always present, as the block records below are placed on it. The project's
    // layers follow before any element is resolved, so their own colours win over those of the
    // elements.
    std::vector<DxfLayerDef> layers{{"0", 7}};
    for (const Layer& l : data.layers) {
        std::string name = dxfSanitizeName(l.name);
        bool present = std::any_of(layers.begin(), layers.end(), [&](const DxfLayerDef& d) { return d.name == name; });
        if (!present) layers.push_back({name, aciFromRgb(l.r, l.g, l.b)});
    }
    std::vector<DxfLinetypeDef> ltypes;
    DxfEntityView top = viewOf(data);
    dxfResolveNames(layers, ltypes, top);
    std::vector<DxfEntityView> blocks;
    blocks.reserve(data.blocks.size());
    // All blocks are resolved before the tables are written; a layer or line type found only
    // inside a block would otherwise be missing from them. Entry i here stays paired with
    // data.blocks[i].
    for (const DxfBlock& b : data.blocks) {
        blocks.push_back(viewOf(b));
        dxfResolveNames(layers, ltypes, blocks.back());
    }

    // The top level first, into its own buffer, so an empty export is known before anything else is built.
    Writer ents;
    writeDxfEntities(ents, top);
    // Counts what was written, so a drawing whose elements were all skipped fails too, as does one
    // with content only in its blocks. The text and the counts are left untouched in that case.
    if (ents.written.total() == 0) {
        if (error) *error = "nothing to export";
        return false;
    }
    // Elements inside block definitions go through the other writer and are not part of these
    // counts; each insertion counts as one.
    if (counts) *counts = ents.written;

    Writer w;
    w.out.reserve(ents.out.size() + 4096);
    for (const char* s : {"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009", "9", "$DWGCODEPAGE", "3",
                          "ANSI_1252", "9", "$LTSCALE", "40", "1.0", "0", "ENDSEC"})
        w.line(s);
    for (const char* s : {"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LTYPE", "70"}) w.line(s);
    // One more than the table holds, for CONTINUOUS, which is written by hand just below.
    w.line(std::to_string(ltypes.size() + 1));
    for (const char* s : {"0", "LTYPE", "2", "CONTINUOUS", "70", "64", "3", "Solid line", "72", "65", "73", "0",
                          "40", "0.0"})
        w.line(s);
    for (const DxfLinetypeDef& d : ltypes) {
        std::vector<double> pattern = dxfLinetypePattern(d);
        double total = 0;
        // The pattern length is the sum of the sizes without their signs: 0.5 and -0.25 give 0.75.
        for (double e : pattern) total += std::fabs(e);
        w.pair(0, "LTYPE");
        w.pair(2, d.name);
        w.pair(70, "64");
        w.pair(3, linetypeDescription(d.kind));
        w.pair(72, "65");
        w.pair(73, std::to_string(pattern.size()));
        w.num(40, total);
        for (double e : pattern) w.num(49, e);
    }
    w.pair(0, "ENDTAB");
    w.pair(0, "TABLE");
    w.pair(2, "LAYER");
    w.pair(70, std::to_string(layers.size()));
    for (const DxfLayerDef& l : layers) {
        w.pair(0, "LAYER");
        w.pair(2, l.name);
        w.pair(70, "64");
        w.pair(62, std::to_string(l.aci));
        w.pair(6, "CONTINUOUS");
    }
    w.pair(0, "ENDTAB");
    for (const char* s : {"0", "TABLE", "2", "STYLE", "70", "1", "0", "STYLE", "2", "STANDARD", "70", "64", "40",
                          "0.0", "41", "1.0", "50", "0.0", "71", "0", "42", "2.5", "3", "txt", "4", "", "0", "ENDTAB",
                          "0", "ENDSEC"})
        w.line(s);
    if (!data.blocks.empty()) {
        w.pair(0, "SECTION");
        w.pair(2, "BLOCKS");
        for (std::size_t i = 0; i < data.blocks.size(); ++i) {
            std::string name = dxfSanitizeName(data.blocks[i].name);
            w.record("BLOCK", "0");
            w.pair(2, name);
            w.pair(70, "0");
            // Blocks have their base point at the origin, so an insertion's position is where the
            // block's own origin lands.
            w.pair(10, "0.0");
            w.pair(20, "0.0");
            w.pair(30, "0.0");
            w.pair(3, name);
            writeDxfEntities(w, blocks[i]);
            w.record("ENDBLK", "0");
        }
        w.pair(0, "ENDSEC");
    }
    w.pair(0, "SECTION");
    w.pair(2, "ENTITIES");
    w.out += ents.out;
    for (const char* s : {"0", "ENDSEC", "0", "EOF"}) w.line(s);
    text = std::move(w.out);
    return true;
}

// The whole text is built in memory before the file is opened, so an empty export never touches
// the disk. The counts are set at that stage and may be filled even when this returns false
// because of the disk.
bool writeDxf(const std::string& path, const DxfExportData& data, std::string* error, DxfWrittenCounts* counts)
{
    std::string text;
    if (!buildDxfText(data, text, error, counts)) return false;
    platform::AtomicFileWriter file(path, ".tmp");
    std::string why;
    if (!file.open(why)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    // Commit runs only after a complete write; if either fails, the unfinished output is
    // discarded.
    if (!file.write(text, why) || !file.commit(why)) {
        file.discard();
        if (error) *error = "write failed: " + path;
        return false;
    }
    return true;
}

}  // namespace zelt
