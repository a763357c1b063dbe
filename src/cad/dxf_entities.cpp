// The DXF entity walker: lines, points, circles and arcs, light and heavy polylines with bulges, splines,
// texts, ellipses, construction lines, leaders, and INSERTs expanded through the block table.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "cad/dxf_records.h"

namespace zelt::dxfin {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// ASCII case is ignored. The casts to unsigned char matter because std::toupper is undefined for
// negative char values.
bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reads a point spread over three group codes ten apart: 10 gives 10, 20 and 30, and 210 gives
// 210, 220 and 230. Each missing coordinate takes its own fallback.
glm::dvec3 vec(const Rec& r, int code, const glm::dvec3& fallback = glm::dvec3(0.0))
{
    return {r.num(code, fallback.x), r.num(code + 10, fallback.y), r.num(code + 20, fallback.z)};
}

double len(const glm::dvec3& v) { return std::sqrt(glm::dot(v, v)); }

}  // namespace

// Returns the first pair with this code, in file order. Entities that repeat a code, such as the
// vertices of an LWPOLYLINE, must walk the codes themselves, as this lookup never reaches the
// later ones.
const Pair* Rec::first(std::int32_t code) const
{
    for (const Pair& p : codes)
        if (p.code == code) return &p;
    return nullptr;
}

double Rec::num(std::int32_t code, double fallback) const
{
    const Pair* p = first(code);
    return p ? atofC(p->value) : fallback;
}

// Parses as a double and truncates towards zero, so 3.7 gives 3. A NaN or a value outside 32 bits
// would make the conversion undefined, so it gives the smallest integer instead. In that value the
// low bits are all clear, so flag tests on it read as not set.
std::int32_t Rec::integer(std::int32_t code, std::int32_t fallback) const
{
    const Pair* p = first(code);
    if (!p) return fallback;
    const double v = atofC(p->value);
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

// A missing code and an empty value both give an empty view; use has() to tell them apart. The
// view borrows the record's text.
std::string_view Rec::str(std::int32_t code) const
{
    const Pair* p = first(code);
    return p ? p->value : std::string_view();
}

bool Rec::has(std::int32_t code) const { return first(code) != nullptr; }

// The result applies b first and then a. Matrices are three rows of four with an implied last row
// of 0 0 0 1, which is why a's own translation is added only in column 3.
DxfMatrix dxfCompose(const DxfMatrix& a, const DxfMatrix& b)
{
    DxfMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a.m[4 * i + k] * b.m[4 * k + j];
            if (j == 3) s += a.m[4 * i + 3];
            r.m[4 * i + j] = s;
        }
    }
    return r;
}

glm::dvec3 dxfTransformPoint(const DxfMatrix& m, const glm::dvec3& p)
{
    return {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3], m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
            m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
}

// Leaves out the translation column, so axes and offsets turn and scale but do not move.
glm::dvec3 dxfTransformDirection(const DxfMatrix& m, const glm::dvec3& v)
{
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
            m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z};
}

// Builds the matrix from an entity's own coordinate system to the world, using DXF's arbitrary
// axis rule on the extrusion direction in 210. The columns are the x axis, the y axis and the
// normal. For a normal of (0, 0, -1) the x axis becomes (-1, 0, 0) and y stays (0, 1, 0), so a
// point (5, 2, 0) lands at (-5, 2, 0).
DxfMatrix dxfOcsMatrix(const Rec& r)
{
    glm::dvec3 n = vec(r, 210, {0, 0, 1});
    DxfMatrix id;
    double l = len(n);
    // The negated comparison also catches a NaN length; either way the default matrix is returned
    // before the division.
    if (!(l >= 1e-12)) return id;
    n /= l;
    if (std::fabs(n.x) < 1e-12 && std::fabs(n.y) < 1e-12 && n.z > 0) return id;
    // The 1/64 limit belongs to the DXF rule. Another limit would pick a different x axis for
    // normals near Z and turn the entity about its normal.
    glm::dvec3 ax = (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64) ? glm::cross(glm::dvec3(0, 1, 0), n)
                                                                            : glm::cross(glm::dvec3(0, 0, 1), n);
    ax /= len(ax);
    glm::dvec3 ay = glm::cross(n, ax);
    DxfMatrix m;
    for (int i = 0; i < 3; ++i) {
        m.m[4 * i + 0] = ax[i];
        m.m[4 * i + 1] = ay[i];
        m.m[4 * i + 2] = n[i];
        m.m[4 * i + 3] = 0;
    }
    return m;
}

// Samples a rational B-spline of degree p with de Boor's algorithm in homogeneous coordinates. The
// caller must pass one weight per control point, as this is not checked here. An unusable degree
// or knot count gives an empty result.
std::vector<glm::dvec3> dxfSampleSpline(int p, const std::vector<double>& knot, const std::vector<glm::dvec3>& ctrl,
                                     const std::vector<double>& weights)
{
    const int n = int(ctrl.size());
    std::vector<glm::dvec3> out;
    // A cubic with 4 control points needs 4 + 3 + 1 = 8 knots. This check is what keeps all the
    // knot indexes below in range.
    if (p <= 0 || n <= p || knot.size() != std::size_t(n + p + 1)) return out;
    const double lo = knot[std::size_t(p)], hi = knot[std::size_t(n)];
    // Eight steps per control point within limits: 4 points give 32 steps and up to 33 samples, 1
    // point would still give 16, and very long splines stop at 2000.
    const int s = std::clamp(8 * n, 16, 2000);
    std::vector<glm::dvec4> d(std::size_t(p + 1));
    for (int i = 0; i <= s; ++i) {
        // The last sample sits a hair before the end of the range, as knot spans are half open.
        double u = i < s ? lo + i * (hi - lo) / s : hi - (hi - lo) * 1e-12;
        // Finds the knot span that holds u. Stopping at n - 1 keeps k - p + j within the control
        // points.
        int k = p;
        while (k < n - 1 && !(u < knot[std::size_t(k + 1)])) ++k;
        for (int j = 0; j <= p; ++j) {
            const glm::dvec3& c = ctrl[std::size_t(k - p + j)];
            double w = weights[std::size_t(k - p + j)];
            d[std::size_t(j)] = {c.x * w, c.y * w, c.z * w, w};
        }
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j) {
                double den = knot[std::size_t(k + 1 + j - r)] - knot[std::size_t(k - p + j)];
                // Repeated knots make the denominator zero; alpha then becomes 0 instead of
                // dividing.
                double alpha = den > 1e-15 ? (u - knot[std::size_t(k - p + j)]) / den : 0.0;
                d[std::size_t(j)] = (1 - alpha) * d[std::size_t(j - 1)] + alpha * d[std::size_t(j)];
            }
        const glm::dvec4& top = d[std::size_t(p)];
        // A vanishing or NaN weight has no finite point, so that sample is dropped and the curve
        // goes on with the next.
        if (!(std::fabs(top.w) > 1e-15)) continue;
        out.push_back({top.x / top.w, top.y / top.w, top.z / top.w});
    }
    return out;
}

// Reduces MTEXT formatting to plain text in one pass. Each paragraph break becomes the given
// character: a newline for real texts, a space where the text serves as a point's name. For
// example "{\fArial;Wall}\PA" with a newline gives "Wall", a line break and "A".
std::string stripMText(std::string_view t, char paragraph)
{
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\\' && i + 1 < t.size()) {
            char k = t[++i];
            switch (k) {
            case 'P':
            case 'p':
                // \p is also the paragraph-format code (\pxi...;); with arguments it is formatting
                if (k == 'p' && i + 1 < t.size() && t[i + 1] != ';' && t.find(';', i) != std::string_view::npos &&
                    t.find(';', i) - i < 64 && (t[i + 1] == 'x' || t[i + 1] == 'i' || t[i + 1] == 'l' ||
                                                t[i + 1] == 'r' || t[i + 1] == 'q' || t[i + 1] == 't')) {
                    i = t.find(';', i);
                    break;
                }
                out += paragraph;
                break;
            case '\\':
            case '{':
            case '}':
                out += k;
                break;
            case '~':
                out += ' ';
                break;
            case 'S': {
                // Stacked text: \Sa/b; \Sa^b; \Sa#b; read as a/b.
                std::size_t end = t.find(';', i);
                if (end == std::string_view::npos) end = t.size();
                // Both stacking signs become a slash, so \S1^2; reads as 1/2. Without a closing
                // semicolon the rest of the string is taken as the stack.
                for (std::size_t j = i + 1; j < end; ++j) out += (t[j] == '^' || t[j] == '#') ? '/' : t[j];
                i = end;
                break;
            }
            case 'f':
            case 'F':
            case 'H':
            case 'W':
            case 'Q':
            case 'T':
            case 'A':
            case 'C':
            case 'c': {
                std::size_t end = t.find(';', i);
                // The argument is skipped up to its semicolon only if that is near. Otherwise just
                // the code is dropped, so a missing semicolon does not swallow the text up to some
                // distant one.
                if (end != std::string_view::npos && end - (i - 1) < 64) i = end;
                break;
            }
            default:
                break;  // \L \l \O \o \K \k \X and the like: the code alone
            }
            continue;
        }
        // Plain braces only group formatting; escaped ones were already kept above.
        if (c == '{' || c == '}') continue;
        out += c;
    }
    return out;
}

// Tells whether a block may be kept as an insertion under unequal scales. Circles, arcs and bulges
// would turn into ellipses there. A nested INSERT counts as not straight without looking into its
// block.
bool dxfBlockIsStraight(const Block& b)
{
    for (const Rec& r : b.entities) {
        if (r.type == "CIRCLE" || r.type == "ARC" || r.type == "ELLIPSE" || r.type == "INSERT") return false;
        if (r.type == "LWPOLYLINE")
            for (const Pair& p : r.codes)
                if (p.code == 42 && std::fabs(atofC(p.value)) > 1e-12) return false;
        for (const Rec& v : r.vertices)
            if (std::fabs(v.num(42, 0)) > 1e-12) return false;
    }
    return true;
}

// Layer 0 inside a block means the layer of the insertion, so it takes the inherited name, or "0"
// when there is none. Any other layer name stays as written, whatever the insertion is on.
std::string dxfEntityLayer(const Rec& r, const std::string& inherited)
{
    std::string_view l = r.str(8);
    if (l.empty() || l == "0" || iequals(l, "LAYER_0") || iequals(l, "LAYER 0"))
        return inherited.empty() ? std::string("0") : inherited;
    return std::string(l);
}

void Walker::skip(std::string_view kind) { ++skipped[std::string(kind)]; }

// Ties the element to the innermost kept insertion, so currentInsert must be set before the
// block's entities are read.
void Walker::stamp(DxfImport::Element& e, const std::string& layer) const
{
    e.layer = layer;
    e.insert = currentInsert;
}

// lineType and dashLength are those of the record being read; entity() sets them before it builds
// anything.
void Walker::stamp(DxfImport::StrokedElement& e, const std::string& layer) const
{
    stamp(static_cast<DxfImport::Element&>(e), layer);
    e.lineType = lineType;
    e.dashLength = dashLength;
}

// Reads a list of records under one transform, for block contents at any depth. The decoded count
// is shared by all levels, so nested blocks that multiply each other run into the same limit. Once
// overBudget is set, every level returns and budgetError holds the reason.
void Walker::readDxfEntity(const std::vector<Rec>& records, const DxfMatrix& m, const std::string& inherited, int depth)
{
    for (const Rec& r : records) {
        if (overBudget) return;
        if (++decoded > limits.maxExpandedRecords) {
            overBudget = true;
            budgetError = "the block insertions expand to more than " + std::to_string(limits.maxExpandedRecords) +
                          " entities";
            return;
        }
        entity(r, m, inherited, depth);
    }
}

// Emits a circle or counter-clockwise arc given in the frame f, with angles in radians. It adds an
// arc, an ellipse when f distorts the circle, or nothing for a bad radius, so callers cannot count
// on a new entry in arcs.
void Walker::dxfEmitArc(const DxfMatrix& f, const glm::dvec3& c, double r, double a0, double a1, bool full,
                     const std::string& layer)
{
    if (!(r > 0) || !std::isfinite(r)) return;
    double start = a0, sweep;
    if (full) {
        start = 0;
        sweep = 2 * kPi;
    } else {
        sweep = a1 - a0;
        if (!std::isfinite(sweep)) return;
        // Brings the sweep above zero by whole turns: from 350 to 10 degrees it is -340, and one
        // turn makes it 20. Equal angles give 0, which the next line makes a full turn.
        if (sweep <= 0) sweep += std::ceil(-sweep / (2 * kPi)) * 2 * kPi;
        if (sweep <= 0) sweep += 2 * kPi;
    }
    // Under a non-uniform insertion scale the circle lands as an ellipse: three points would make a wrong
    // circle of it.
    const glm::dvec3 u = dxfTransformDirection(f, {r, 0, 0}), v = dxfTransformDirection(f, {0, r, 0});
    const double lu = len(u), lv = len(v), tol = 1e-9 * std::max(lu, lv);
    if (std::fabs(lu - lv) > tol || std::fabs(glm::dot(u, v)) > tol * std::max(lu, lv)) {
        // Finds the angle at which the mapped circle is farthest from its centre. The points there
        // and a quarter turn on are the ellipse's axes. With u = (2, 0, 0) and v = (0, 1, 0) the
        // angle is 0 and u itself is the major axis.
        double t0 = 0.5 * std::atan2(2 * glm::dot(u, v), glm::dot(u, u) - glm::dot(v, v));
        glm::dvec3 major = std::cos(t0) * u + std::sin(t0) * v, minor = -std::sin(t0) * u + std::cos(t0) * v;
        if (len(minor) > len(major)) {
            // Exchanging the axes moves the zero angle on by a quarter turn; the negation keeps
            // the pair turning the same way, so the normal does not flip.
            t0 += kPi / 2;
            std::swap(major, minor);
            minor = -minor;
        }
        if (!(len(major) >= 1e-12) || !(len(minor) >= 1e-12)) return;
        DxfImport::Ellipse e;
        e.center = dxfTransformPoint(f, c);
        e.majorEnd = e.center + major;
        e.normal = glm::cross(major, minor);
        e.ratio = len(minor) / len(major);
        if (!full) {
            // Parameters count from the major axis, which lies at t0 in the circle's own angles,
            // hence the subtraction.
            e.startParam = start - t0;
            e.endParam = start + sweep - t0;
        }
        stamp(e, layer);
        ellipses.push_back(std::move(e));
        return;
    }
    auto at = [&](double a) { return dxfTransformPoint(f, {c.x + r * std::cos(a), c.y + r * std::sin(a), c.z}); };
    DxfImport::Arc arc;
    if (full) {
        // A full circle has no distinct ends, so three points a third of a turn apart define it.
        arc.start = at(0);
        arc.mid = at(2 * kPi / 3);
        arc.end = at(4 * kPi / 3);
    } else {
        arc.start = at(start);
        arc.mid = at(start + sweep / 2);
        arc.end = at(start + sweep);
    }
    arc.fullCircle = full;
    stamp(arc, layer);
    arcs.push_back(std::move(arc));
}

// Emits a polyline whole if it has no bulge; otherwise straight runs become open polylines and
// each bulge an arc. For a closed outline of four vertices with a bulge at the second, the pieces
// are v0-v1, an arc v1-v2, and v2-v3-v0.
void Walker::dxfEmitPolyline(const DxfMatrix& f, const std::vector<Vertex>& v, bool closed, const std::string& layer)
{
    const std::size_t n = v.size();
    if (n < 2) return;
    bool anyBulge = false;
    for (const Vertex& x : v)
        if (std::fabs(x.bulge) > 1e-9) anyBulge = true;
    // A closed outline of two bulged vertices (a donut, a round hole) has its closing segment too.
    const std::size_t segments = closed && (n >= 3 || anyBulge) ? n : n - 1;
    bool bulged = false;
    // Only bulges that start a real segment count. One on the last vertex of an open polyline
    // leads nowhere and is ignored.
    for (std::size_t i = 0; i < segments; ++i)
        if (std::fabs(v[i].bulge) > 1e-9) bulged = true;
    auto map = [&](const Vertex& x) { return dxfTransformPoint(f, {x.x, x.y, x.z}); };
    auto piece = [&](std::vector<glm::dvec3>&& pts, bool isClosed) {
        DxfImport::Polyline p;
        p.points = std::move(pts);
        p.closed = isClosed;
        stamp(p, layer);
        polylines.push_back(std::move(p));
    };
    if (!bulged) {
        std::vector<glm::dvec3> pts;
        pts.reserve(n);
        for (const Vertex& x : v) pts.push_back(map(x));
        piece(std::move(pts), closed && n >= 3);
        return;
    }
    std::vector<glm::dvec3> cur;
    for (std::size_t i = 0; i < segments; ++i) {
        const Vertex& a = v[i];
        const Vertex& b = v[(i + 1) % n];
        double bulge = a.bulge;
        if (std::fabs(bulge) <= 1e-9) {
            if (cur.empty()) cur.push_back(map(a));
            cur.push_back(map(b));
            continue;
        }
        if (cur.size() >= 2) piece(std::move(cur), false);
        // The vector may have been moved from, so clear() brings it back to a known empty state
        // before the next run.
        cur.clear();
        double dx = b.x - a.x, dy = b.y - a.y, c = std::sqrt(dx * dx + dy * dy);
        // Coinciding vertices have no chord direction, and the lines below divide by its length.
        if (!(c >= 1e-12)) continue;
        // The bulge is the tangent of a quarter of the arc's angle, and d is the signed distance
        // from the chord's middle to the centre. From (0, 0) to (2, 0) with bulge 0.5, d is 0.75,
        // the centre (1, 0.75) and the radius 1.25. With bulge 1, d is 0: a half circle.
        double d = c * (1 - bulge * bulge) / (4 * bulge);
        glm::dvec3 centre{(a.x + b.x) / 2 - d * dy / c, (a.y + b.y) / 2 + d * dx / c, (a.z + b.z) / 2};
        double r = std::hypot(a.x - centre.x, a.y - centre.y);
        double a0 = std::atan2(a.y - centre.y, a.x - centre.x), a1 = std::atan2(b.y - centre.y, b.x - centre.x);
        std::size_t before = arcs.size();
        if (bulge > 0) dxfEmitArc(f, centre, r, a0, a1, false, layer);
        else dxfEmitArc(f, centre, r, a1, a0, false, layer);
        // A negative bulge runs clockwise, so it was emitted from b to a; the swap makes the arc
        // run from a to b again. The size check matters because the call may have added an ellipse
        // or nothing, and back() would then be some other arc.
        if (bulge < 0 && arcs.size() > before) std::swap(arcs.back().start, arcs.back().end);
    }
    if (cur.size() >= 2) piece(std::move(cur), false);
}

// Turns a TEXT or MTEXT into a text element, or into a named point when textsAsPoints is set. TEXT
// is placed through its own coordinate system, while an MTEXT's insertion point is already in the
// coordinates of m. Blank texts are dropped in both modes.
void Walker::textEntity(const Rec& r, const DxfMatrix& m, const std::string& layer, bool mtext)
{
    std::string raw;
    if (mtext) {
        // Long MTEXT content is split: the code 3 pieces come first in order, and code 1 holds the
        // last one.
        for (const Pair& p : r.codes)
            if (p.code == 3) raw += p.value;
        raw += r.str(1);
    } else {
        raw = std::string(r.str(1));
    }
    raw = text(raw);
    if (textsAsPoints) {
        std::string name = mtext ? stripMText(raw, ' ') : raw;
        std::size_t b = name.find_first_not_of(' '), e = name.find_last_not_of(' ');
        if (b == std::string::npos) return;
        name = name.substr(b, e - b + 1);
        DxfMatrix f = mtext ? m : dxfCompose(m, dxfOcsMatrix(r));
        DxfImport::Point p;
        p.pos = dxfTransformPoint(f, vec(r, 10));
        stamp(p, layer);
        p.name = std::move(name);
        p.source = "TEXT";
        points.push_back(std::move(p));
        return;
    }
    std::string value = mtext ? stripMText(raw, '\n') : raw;
    if (value.find_first_not_of(" \n") == std::string::npos) return;
    DxfImport::Text t;
    glm::dvec3 x, y;
    int vertical = 0, horizontal = 0;
    if (!mtext) {
        DxfMatrix f = dxfCompose(m, dxfOcsMatrix(r));
        int h = r.integer(72, 0), v = r.integer(73, 0);
        // Aligned (3) and fit (5) texts run from their first point; the second only fixes their length.
        bool second = (h != 0 || v != 0) && h != 3 && h != 5;
        t.pos = dxfTransformPoint(f, second ? vec(r, 11) : vec(r, 10));
        double a = r.num(50, 0) * kDeg;
        x = dxfTransformDirection(f, {std::cos(a), std::sin(a), 0});
        y = dxfTransformDirection(f, {-std::sin(a), std::cos(a), 0});
        int vc = std::clamp(v, 0, 3);
        // Horizontal code 4 is "middle": centred both ways, whatever the vertical code says.
        if (h == 4) vertical = 2, horizontal = 1;
        else if (h == 1) vertical = vc, horizontal = 1;
        else if (h == 2) vertical = vc, horizontal = 2;
        else if (h == 3 || h == 5) vertical = 0, horizontal = 0;
        else vertical = vc, horizontal = 0;
        t.width = 0;
    } else {
        t.pos = dxfTransformPoint(m, vec(r, 10));
        glm::dvec3 dir;
        if (r.has(11)) {
            dir = vec(r, 11);
        } else {
            double a = r.num(50, 0);
            dir = dxfTransformDirection(dxfOcsMatrix(r), {std::cos(a), std::sin(a), 0});
        }
        x = dxfTransformDirection(m, dir);
        glm::dvec3 n = dxfTransformDirection(m, vec(r, 210, {0, 0, 1}));
        y = glm::cross(n, x);
        double yl = len(y);
        // The cross product's length mixes the scales of both vectors. Giving y the length of x
        // leaves only its direction from the product.
        if (yl > 1e-15) y *= len(x) / yl;
        int a = std::clamp(r.integer(71, 1), 1, 9);
        // Attachment points 1 to 9 run in rows from the top left. For 5, the middle centre, q is
        // 1, so vertical is 2 and horizontal is 1.
        int q = (a - 1) / 3;
        vertical = q == 0 ? 3 : q == 1 ? 2 : 1;
        horizontal = (a - 1) % 3;
        t.width = std::max(0.0, r.num(41, 0)) * len(x);
        t.mtext = 1;
    }
    if (!(len(x) >= 1e-15) || !(len(y) >= 1e-15)) return;
    t.xAxis = x / len(x);
    glm::dvec3 n = glm::cross(x, y);
    // Parallel axes span no plane, so there is no normal to divide by.
    if (!(len(n) > 0)) return;
    t.normal = n / len(n);
    t.height = len(y) * r.num(40, 0.25);
    if (!(t.height > 1e-6)) t.height = 1e-6;
    // Packs both alignments into one byte: vertical 2 and horizontal 1 give 9. Vertical is 0 for
    // baseline, 1 bottom, 2 middle, 3 top.
    t.align = std::uint8_t(vertical * 4 + horizontal);
    t.text = std::move(value);
    stamp(t, layer);
    texts.push_back(std::move(t));
}

// Expands an INSERT by reading its block's records once per array copy, each under its own matrix.
// A single copy that can be kept is also recorded as an insertion, to which its elements refer.
void Walker::insertEntity(const Rec& r, const DxfMatrix& m, const std::string& layer, int depth)
{
    auto it = blocks.find(r.str(2));
    if (it == blocks.end()) return skip("INSERT of a missing block");
    // Stops blocks that contain themselves, directly or through others, from recursing without
    // end.
    if (depth > 16) return skip("INSERT nested too deep");
    const Block& block = it->second;
    double sx = r.num(41, 1), sy = r.num(42, 1), sz = r.num(43, 1), rho = r.num(50, 0) * kDeg;
    // Counts below one are read as one. The product is made in 64 bits, where two 32-bit counts
    // cannot overflow.
    std::int64_t cols = std::max<std::int32_t>(1, r.integer(70, 1)), rows = std::max<std::int32_t>(1, r.integer(71, 1));
    if (cols * rows > limits.maxArrayCopies) {
        overBudget = true;
        budgetError = "an INSERT of block " + std::string(r.str(2)) + " has " + std::to_string(cols) + " x " +
                      std::to_string(rows) + " copies (at most " + std::to_string(limits.maxArrayCopies) +
                      " are read)";
        return;
    }
    double cs = r.num(44, 0), rs = r.num(45, 0);
    glm::dvec3 P = vec(r, 10), Q = block.base;
    const double c = std::cos(rho), s = std::sin(rho);
    const DxfMatrix outer = dxfCompose(m, dxfOcsMatrix(r));
    auto mag = [](double v) { return std::fabs(v); };
    const bool finiteScales = std::isfinite(sx) && std::isfinite(sy) && std::isfinite(sz) && mag(sx) > 1e-12 &&
                              mag(sy) > 1e-12 && mag(sz) > 1e-12;
    const double tol = std::max(mag(sx), 1.0) * 1e-9;
    const bool uniform = std::fabs(mag(sx) - mag(sy)) < tol && std::fabs(mag(sx) - mag(sz)) < tol;
    // Only a single copy with finite, non-zero scales is kept, and unequal scales need a straight
    // block. In the other cases the elements are still read but belong to the enclosing insertion,
    // if there is one.
    const bool keep = cols * rows == 1 && finiteScales && (uniform || dxfBlockIsStraight(block));
    const std::string blockName(r.str(2));
    for (std::int64_t i = 0; i < cols && !overBudget; ++i)
        for (std::int64_t j = 0; j < rows && !overBudget; ++j) {
            DxfMatrix L;
            L.m[0] = sx * c, L.m[1] = -sy * s, L.m[2] = 0;
            // The translation carries the block's base point onto the insertion point. With base x
            // 1, scale 2, no rotation and insertion x 10 it is 8, and the base lands at 2 * 1 + 8
            // = 10. Column and row spacings turn with the insertion but are not scaled.
            L.m[3] = -sx * c * Q.x + sy * s * Q.y + P.x + double(i) * cs * c - double(j) * rs * s;
            L.m[4] = sx * s, L.m[5] = sy * c, L.m[6] = 0;
            L.m[7] = -sx * s * Q.x - sy * c * Q.y + P.y + double(i) * cs * s + double(j) * rs * c;
            L.m[8] = 0, L.m[9] = 0, L.m[10] = sz;
            L.m[11] = -sz * Q.z + P.z;
            DxfMatrix F = dxfCompose(outer, L);
            std::int32_t saved = currentInsert;
            if (keep) {
                DxfImport::Insert ins;
                ins.block = blockName;
                ins.layer = layer;
                ins.parent = currentInsert;
                ins.transform = F;
                ins.base = Q;
                ins.mirror = {sx < 0 ? -1.0 : 1.0, sy < 0 ? -1.0 : 1.0, sz < 0 ? -1.0 : 1.0};
                inserts.push_back(std::move(ins));
                // The parent was stored first, so it still names the enclosing insertion, and a
                // parent's index is always lower than its child's.
                currentInsert = std::int32_t(inserts.size() - 1);
            }
            readDxfEntity(block.entities, F, layer, depth + 1);
            // Restored after each copy, so entities that follow this INSERT are not tied to it.
            currentInsert = saved;
        }
}

// Reads one record by its type and adds the result to the matching list. m maps the record's
// surroundings to the drawing. Planar types first go through their own coordinate system, while
// lines, points, splines and ellipses are taken as given in the coordinates of m.
void Walker::entity(const Rec& r, const DxfMatrix& m, const std::string& inherited, int depth)
{
    const std::string layer = dxfEntityLayer(r, inherited);
    lineType = dxfLinetypeKind(std::string(r.str(6)), dashLength);
    const std::string_view type = r.type;
    if (type == "LINE") {
        Line l;
        l.a = dxfTransformPoint(m, vec(r, 10));
        l.b = dxfTransformPoint(m, vec(r, 11));
        stamp(l, layer);
        lines.push_back(std::move(l));
    } else if (type == "POINT") {
        DxfImport::Point p;
        p.pos = dxfTransformPoint(m, vec(r, 10));
        stamp(p, layer);
        points.push_back(std::move(p));
    } else if (type == "CIRCLE" || type == "ARC") {
        DxfMatrix f = dxfCompose(m, dxfOcsMatrix(r));
        dxfEmitArc(f, vec(r, 10), r.num(40, 0), r.num(50, 0) * kDeg, r.num(51, 0) * kDeg, type == "CIRCLE", layer);
    } else if (type == "LWPOLYLINE") {
        DxfMatrix f = dxfCompose(m, dxfOcsMatrix(r));
        double elevation = r.num(38, 0);
        std::vector<Vertex> v;
        for (const Pair& p : r.codes) {
            // Code 10 opens a new vertex; 20 and 42 belong to the latest one, so their order in
            // the file matters. Values before the first vertex are passed over.
            if (p.code == 10) v.push_back({atofC(p.value), 0, elevation, 0});
            else if (!v.empty() && p.code == 20) v.back().y = atofC(p.value);
            else if (!v.empty() && p.code == 42) v.back().bulge = atofC(p.value);
        }
        dxfEmitPolyline(f, v, (r.integer(70, 0) & 1) != 0, layer);
    } else if (type == "POLYLINE") {
        std::int32_t flags = r.integer(70, 0);
        if (flags & 64) return skip("POLYLINE polyface mesh");
        if (flags & 16) return skip("POLYLINE polygon mesh");
        bool is3d = (flags & 8) != 0;
        DxfMatrix f = is3d ? m : dxfCompose(m, dxfOcsMatrix(r));
        double elevation = r.num(30, 0);
        std::vector<Vertex> v;
        v.reserve(r.vertices.size());
        for (const Rec& x : r.vertices) {
            // Flag 16 marks control points of a spline frame, which are not on the drawn line.
            if (x.integer(70, 0) & 16) continue;
            v.push_back({x.num(10, 0), x.num(20, 0), is3d ? x.num(30, 0) : elevation, x.num(42, 0)});
        }
        dxfEmitPolyline(f, v, (flags & 1) != 0, layer);
    } else if (type == "SPLINE") {
        std::vector<glm::dvec3> ctrl, fit;
        std::vector<double> knots, weights;
        int open = 0, stage = 0;
        glm::dvec3 cur{0.0};
        for (const Pair& p : r.codes) {
            double v = 0;
            switch (p.code) {
            case 10: case 11: open = p.code; stage = 1; cur = {atofC(p.value), 0, 0}; break;
            case 20: case 21:
                // A point is taken only when its x, y and z arrive in this order and from the same
                // family, 10/20/30 for control points or 11/21/31 for fit points. An incomplete
                // one is dropped.
                if (open == p.code - 10 && stage == 1) cur.y = atofC(p.value), stage = 2;
                break;
            case 30: case 31:
                if (open == p.code - 20 && stage == 2) {
                    cur.z = atofC(p.value);
                    (open == 10 ? ctrl : fit).push_back(cur);
                    open = 0;
                    stage = 0;
                }
                break;
            case 40: v = atofC(p.value); knots.push_back(v); break;
            case 41: v = atofC(p.value); weights.push_back(v); break;
            default: break;
            }
        }
        std::vector<glm::dvec3> pts;
        // With two or more fit points these become the vertices directly. Otherwise the curve is
        // sampled from its control points, with all weights 1 if their number does not match.
        if (fit.size() < 2) {
            if (weights.size() != ctrl.size()) weights.assign(ctrl.size(), 1.0);
            pts = dxfSampleSpline(r.integer(71, 3), knots, ctrl, weights);
        } else {
            pts = fit;
        }
        for (glm::dvec3& p : pts) p = dxfTransformPoint(m, p);
        bool closed = (r.integer(70, 0) & 2) != 0;
        if (closed && pts.size() > 2) {
            glm::dvec3 d = pts.front() - pts.back();
            // The closed flag already implies the last segment, so a last point that repeats the
            // first would add one of zero length.
            if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) < 1e-9) pts.pop_back();
        }
        if (pts.size() >= 2) {
            DxfImport::Polyline s;
            s.points = std::move(pts);
            s.closed = closed;
            stamp(s, layer);
            splines.push_back(std::move(s));
        }
    } else if (type == "TEXT" || type == "MTEXT") {
        textEntity(r, m, layer, type == "MTEXT");
    } else if (type == "ELLIPSE") {
        glm::dvec3 C = vec(r, 10), A = vec(r, 11), N = vec(r, 210, {0, 0, 1});
        double ratio = std::clamp(r.num(40, 1), 1e-6, 1.0), p0 = r.num(41, 0), p1 = r.num(42, 2 * kPi);
        glm::dvec3 nxa = glm::cross(N, A);
        if (!(len(A) >= 1e-12) || !(len(nxa) >= 1e-12)) return;
        // B is the minor half axis, at right angles to A in the ellipse's plane. With N = (0, 0,
        // 1), A = (4, 0, 0) and ratio 0.5, the product is (0, 4, 0) and B is (0, 2, 0).
        glm::dvec3 B = nxa * (len(A) * ratio / len(nxa));
        glm::dvec3 c = dxfTransformPoint(m, C), ea = dxfTransformPoint(m, C + A), eb = dxfTransformPoint(m, C + B);
        glm::dvec3 a2 = ea - c, b2 = eb - c;
        if (!(len(a2) >= 1e-12) || !(len(b2) >= 1e-12)) return;
        DxfImport::Ellipse e;
        e.center = c;
        double s0 = p0, s1 = p1;
        if (len(a2) >= len(b2)) {
            e.majorEnd = ea;
            e.ratio = len(b2) / len(a2);
        } else {
            e.majorEnd = eb;
            e.ratio = len(a2) / len(b2);
            // If m makes the minor axis the longer one, the two change roles. Parameters then
            // count from the old minor axis, a quarter turn further on.
            s0 -= kPi / 2;
            s1 -= kPi / 2;
        }
        e.normal = glm::cross(a2, b2);
        // A range from 0 to a full turn is stored as two zeros, also after the shift above.
        if (std::fabs(p0) <= 1e-12 && std::fabs(p1 - 2 * kPi) <= 1e-9) s0 = s1 = 0;
        e.startParam = s0;
        e.endParam = s1;
        stamp(e, layer);
        ellipses.push_back(std::move(e));
    } else if (type == "XLINE" || type == "RAY") {
        glm::dvec3 b = vec(r, 10), d = vec(r, 11);
        DxfImport::XLine x;
        x.base = dxfTransformPoint(m, b);
        // Code 11 is a direction, not a point. Adding it to the base before the transform gives a
        // second point on the line.
        x.through = dxfTransformPoint(m, b + d);
        x.ray = type == "RAY";
        stamp(x, layer);
        xlines.push_back(std::move(x));
    } else if (type == "LEADER") {
        DxfImport::Leader l;
        glm::dvec3 cur{0.0};
        bool open = false;
        for (const Pair& p : r.codes) {
            if (p.code == 10) cur.x = atofC(p.value), open = true;
            else if (p.code == 20) cur.y = atofC(p.value);
            else if (p.code == 30) {
                cur.z = atofC(p.value);
                // A vertex is complete only when its z arrives, so one without code 30 is not
                // added.
                if (open) l.vertices.push_back(dxfTransformPoint(m, cur));
                open = false;
            }
        }
        if (l.vertices.size() < 2) return;
        l.normal = vec(r, 210, {0, 0, 1});
        double a = r.num(41, 0.25);
        l.arrowSize = a > 0.05 ? a : 0.05;
        stamp(l, layer);
        leaders.push_back(std::move(l));
    } else if (type == "INSERT") {
        insertEntity(r, m, layer, depth);
    } else if (type != "ATTDEF" || depth == 0) {
        // A block's attribute definitions are templates: their values arrive as the insertion's ATTRIBs.
        skip(type);
    }
}

}  // namespace zelt::dxfin
