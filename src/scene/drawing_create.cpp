// Creating points and entities, welding onto nearby points, automatic point names, drawings from flat lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <glm/geometric.hpp>

#include "scene/drawing.h"

namespace zelt::draw {

namespace {

bool finite(double v) { return std::isfinite(v); }

// Only neighbours are compared, so a path may come back to an earlier point: 4,4,7,4 becomes
// 4,7,4.
void removeNeighbourRepeats(std::vector<std::uint32_t>& ids)
{
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

bool allDifferent(const std::vector<std::uint32_t>& ids)
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            if (ids[i] == ids[j]) return false;
    return true;
}

}  // namespace

// Takes an id at once, even if the record is refused later, and leaves it 0 when none is left,
// which storeOrDrop checks. A null rgba keeps the colour a new record starts with.
Entity Drawing::makeEntity(int kind, std::vector<std::uint32_t> ids, const char* layer, const std::uint8_t* rgba)
{
    Entity e;
    e.id = takeId();
    e.k = static_cast<std::uint8_t>(kind);
    e.pts = std::move(ids);
    e.ob = openObject;
    if (rgba) std::copy(rgba, rgba + 4, e.rgba.begin());
    setFixedText(e.li, layer);
    return e;
}

// The gate that storeOrDrop puts before the store. It needs the points to be in the drawing
// already, so an entity has to be created after its points.
bool Drawing::isEntityValid(const Entity& e) const
{
    for (std::uint32_t id : e.pts)
        if (!findPoint(id)) return false;
    // Values read from a file reach this test too: nothing that is not a number is stored.
    if (!isFinite(e.n) || !finite(e.r) || !finite(e.th) || !finite(e.ta) || !finite(e.bw) || !finite(e.ra) ||
        !finite(e.a0) || !finite(e.a1))
        return false;
    const std::size_t n = e.pts.size();
    switch (e.k) {
    case KindLine:
    case KindXLine:
    case KindRay: return n == 2 && e.pts[0] != e.pts[1];
    case KindCircle: return n == 1 && e.r > 0.0;
    case KindCircle3P:
    case KindArc: return n == 3 && allDifferent(e.pts);
    case KindSpline: return n >= 2;
    // The segment from the last point back to the first is implied by the closed flag, so
    // repeating the first point at the end would add a segment of no length. Closing also takes
    // three points, since two would only retrace the same segment.
    case KindPolyline: {
        const bool closed = (e.f & kEntityClosed) != 0;
        if (n < 2 || (closed && n < 3)) return false;
        for (std::size_t i = 1; i < n; ++i)
            if (e.pts[i] == e.pts[i - 1]) return false;
        return !(closed && e.pts.back() == e.pts.front());
    }
    // The bound lies a hair above 1 so that a circular ellipse whose ratio was rounded upwards
    // still passes.
    case KindEllipse: return n == 2 && e.pts[0] != e.pts[1] && e.ra > 0.0 && e.ra <= 1.000000001;
    case KindText:
    case KindMText: return n == 1 && e.th > 0.0;
    case KindLeader: return n >= 2 && e.th > 0.0;
    default: return false;
    }
}

namespace {

// The common ending of every creator: store a valid record, else forget the points made only for it.
std::uint32_t storeOrDrop(Drawing& d, const Entity& e)
{
    // An id of 0 means makeEntity found none left. On refusal the cleanup covers the whole
    // drawing, so a caller that gets 0 must not go on using point ids it made for this entity.
    if (e.id != 0 && d.isEntityValid(e)) {
        d.addEntity(e);
        return e.id;
    }
    d.dropUnusedPoints();
    return 0;
}

}  // namespace

// The position is tested before takeId, so a refused point uses up no id. The new point belongs to
// whichever object is open at the moment of the call.
std::uint32_t Drawing::createPoint(const glm::dvec3& position, const char* layer, const std::uint8_t* rgba,
                                   std::uint8_t flags)
{
    if (!isFinite(position)) return 0;
    const std::uint32_t id = takeId();
    if (id == 0) return 0;
    DrawPoint p;
    p.id = id;
    p.p = position;
    if (rgba) std::copy(rgba, rgba + 4, p.rgba.begin());
    setFixedText(p.li, layer);
    p.f = flags;
    p.ob = openObject;
    addPointRecord(p);
    return id;
}

std::uint32_t Drawing::addLine(std::uint32_t a, std::uint32_t b, const char* layer, const std::uint8_t* rgba)
{
    // Tested ahead of makeEntity so that a refused line uses up no id. The as_const picks the
    // read-only findPoint, as nothing is changed here.
    if (a == b || !std::as_const(*this).findPoint(a) || !std::as_const(*this).findPoint(b)) {
        dropUnusedPoints();
        return 0;
    }
    return storeOrDrop(*this, makeEntity(KindLine, {a, b}, layer, rgba));
}

std::uint32_t Drawing::addCircle(std::uint32_t centre, double radius, const glm::dvec3& normal, const char* layer,
                                 const std::uint8_t* rgba)
{
    // Written as !(radius > 0.0) so that NaN is refused along with zero and negative values.
    if (!std::as_const(*this).findPoint(centre) || !(radius > 0.0) || !finite(radius)) {
        dropUnusedPoints();
        return 0;
    }
    Entity e = makeEntity(KindCircle, {centre}, layer, rgba);
    e.r = radius;
    e.n = unitOrZ(normal);
    return storeOrDrop(*this, e);
}

std::uint32_t Drawing::addCircle3P(std::uint32_t a, std::uint32_t b, std::uint32_t c, const char* layer,
                                   const std::uint8_t* rgba)
{
    return storeOrDrop(*this, makeEntity(KindCircle3P, {a, b, c}, layer, rgba));
}

std::uint32_t Drawing::addArc(std::uint32_t start, std::uint32_t middle, std::uint32_t end, const char* layer,
                              const std::uint8_t* rgba)
{
    return storeOrDrop(*this, makeEntity(KindArc, {start, middle, end}, layer, rgba));
}

std::uint32_t Drawing::addSpline(std::vector<std::uint32_t> ids, bool closed, const char* layer,
                                 const std::uint8_t* rgba)
{
    Entity e = makeEntity(KindSpline, std::move(ids), layer, rgba);
    if (closed) e.f |= kEntityClosed;
    return storeOrDrop(*this, e);
}

// Tidies the list before the validity test, which would refuse repeats. The ids 1,2,2,3,1 become
// 1,2,3 with the closed flag set. After neighbours are made distinct, removing one end point is
// enough.
std::uint32_t Drawing::addPolyline(std::vector<std::uint32_t> ids, bool closed, const char* layer,
                                   const std::uint8_t* rgba)
{
    removeNeighbourRepeats(ids);
    if (ids.size() >= 2 && ids.back() == ids.front()) {
        ids.pop_back();
        closed = true;
    }
    // Must follow the step above, which may have set the flag: 5,6,5 shrinks to 5,6 and is stored
    // as an open polyline instead of being refused.
    if (ids.size() < 3) closed = false;
    Entity e = makeEntity(KindPolyline, std::move(ids), layer, rgba);
    if (closed) e.f |= kEntityClosed;
    return storeOrDrop(*this, e);
}

std::uint32_t Drawing::addEllipse(std::uint32_t centre, std::uint32_t majorEnd, double ratio,
                                  const glm::dvec3& normal, double startAngle, double endAngle, const char* layer,
                                  const std::uint8_t* rgba)
{
    Entity e = makeEntity(KindEllipse, {centre, majorEnd}, layer, rgba);
    // A ratio of 2 is stored as 1 and a ratio of 0 as 1e-6, while NaN is kept on purpose so that
    // isEntityValid refuses the ellipse.
    e.ra = std::isnan(ratio) ? ratio : std::clamp(ratio, 1e-6, 1.0);
    e.n = unitOrZ(normal);
    const DrawPoint* c = findPoint(centre);
    const DrawPoint* m = findPoint(majorEnd);
    if (c && m) {
        // The stored normal must be perpendicular to the major axis (exporters read it as the extrusion);
        // a normal along the axis gets the same perpendicular the ellipse frame would choose.
        const glm::dvec3 d = unitOrZ(m->p - c->p);
        // Takes away the part of the normal that runs along the axis. With axis (0,1,0) and normal
        // (0,0.6,0.8), w is (0,0,0.8) and the stored normal (0,0,1).
        const glm::dvec3 w = e.n - glm::dot(e.n, d) * d;
        e.n = glm::length(w) > 1e-15 ? unitOrZ(w) : perpendicularUnit(d);
    }
    e.a0 = startAngle;
    e.a1 = endAngle;
    return storeOrDrop(*this, e);
}

std::uint32_t Drawing::addText(int kind, std::uint32_t anchor, const std::string& text, double height,
                               double angle, const glm::dvec3& normal, int justification, double wrapWidth,
                               const char* layer, const std::uint8_t* rgba)
{
    if (kind != KindText && kind != KindMText) return 0;
    Entity e = makeEntity(kind, {anchor}, layer, rgba);
    e.tx = text;
    e.th = height;
    e.ta = angle;
    // A value outside 0 to 15 falls back to 0 before the cast, which would otherwise wrap it: 256
    // would come out as 0 but 257 as 1.
    e.jt = static_cast<std::uint8_t>(justification >= 0 && justification <= 15 ? justification : 0);
    // The width is kept for KindMText only; 0 stands for no wrapping, and a negative or NaN width
    // ends up there too.
    e.bw = kind == KindMText && wrapWidth > 0.0 ? wrapWidth : 0.0;
    e.n = unitOrZ(normal);
    return storeOrDrop(*this, e);
}

std::uint32_t Drawing::addLeader(std::vector<std::uint32_t> ids, const std::string& text, double height,
                                 const glm::dvec3& normal, const char* layer, const std::uint8_t* rgba)
{
    removeNeighbourRepeats(ids);
    Entity e = makeEntity(KindLeader, std::move(ids), layer, rgba);
    e.tx = text;
    e.th = height;
    e.n = unitOrZ(normal);
    return storeOrDrop(*this, e);
}

std::uint32_t Drawing::addConstructionLine(int kind, std::uint32_t a, std::uint32_t b, const char* layer,
                                           const std::uint8_t* rgba)
{
    if (kind != KindXLine && kind != KindRay) return 0;
    return storeOrDrop(*this, makeEntity(kind, {a, b}, layer, rgba));
}

// Refused segments are left out of the result, so it can hold fewer ids than the chain has
// segments and its positions need not match those in `ids`.
std::vector<std::uint32_t> addLineChain(Drawing& drawing, const std::vector<std::uint32_t>& ids, bool closed,
                                        const char* layer, const std::uint8_t* rgba)
{
    std::vector<std::uint32_t> made;
    for (std::size_t i = 1; i < ids.size(); ++i)
        if (std::uint32_t id = drawing.addLine(ids[i - 1], ids[i], layer, rgba)) made.push_back(id);
    // With two ids the closing line would lie on top of the first one, hence at least three.
    if (closed && ids.size() >= 3)
        if (std::uint32_t id = drawing.addLine(ids.back(), ids.front(), layer, rgba)) made.push_back(id);
    // With fewer than two ids the loop never calls addLine, so its cleanup has not run and a lone
    // point would stay behind.
    if (made.empty()) drawing.dropUnusedPoints();
    return made;
}

// Returns the nearest point of the open object within the tolerance, or makes one. A null layer
// matches points on any layer. The colour is used only for a new point; a point that is found
// keeps its own.
std::uint32_t Drawing::weldPoint(const glm::dvec3& position, double tolerance, const char* layer,
                                 const std::uint8_t* rgba)
{
    if (!isFinite(position)) return 0;
    char wanted[32];
    setFixedText(wanted, layer);
    const PointWeldIndex* index = editLog.weld();
    // The buckets are sized for one tolerance, so the index serves only an exactly equal one; any
    // other value takes the scan below.
    if (index && index->tolerance() == tolerance) {
        if (const std::uint32_t id = index->nearest(*this, position, layer ? wanted : nullptr)) return id;
        return createPoint(position, layer, rgba, kPointColourByLayer);
    }
    const double tol2 = tolerance * tolerance;
    std::uint32_t best = 0;
    double bestD2 = 0.0;
    // The distance first: it rules out nearly every point of a large drawing before the name is compared.
    for (const DrawPoint& p : points) {
        const glm::dvec3 d = p.p - position;
        const double d2 = glm::dot(d, d);
        if (!(d2 <= tol2) || p.ob != openObject || (layer && std::strcmp(p.li, wanted) != 0)) continue;
        // The <= lets the later of two equally near points win, the same tie rule as in
        // nearestInCells, so both routes give the same answer.
        if (best == 0 || d2 <= bestD2) {
            best = p.id;
            bestD2 = d2;
        }
    }
    if (best) return best;
    return createPoint(position, layer, rgba, kPointColourByLayer);
}

// Leaves a named point alone and uses up a number only when a name is given: with prefix "P" and
// number 12 the point becomes "P12" and the next one gets 13. A code already present is kept.
void Drawing::autoNamePoint(std::uint32_t pointId)
{
    DrawPoint* p = findPoint(pointId);
    if (!p || p->nm[0] != '\0') return;
    char name[64];
    std::snprintf(name, sizeof name, "%s%u", drawPtPrefix, static_cast<unsigned>(drawPtNo));
    setFixedText(p->nm, name);
    ++drawPtNo;
    if (p->cd[0] == '\0') setFixedText(p->cd, drawPtCode);
}

std::int64_t weldCellCoord(double value, double cell)
{
    // floor, not the cast's rounding towards zero: -0.3 must land in cell -1, or cell 0 would be
    // twice as wide as the others.
    const double c = std::floor(value / cell);
    // Far outside any drawing the cells merely repeat (keys keep 21 bits anyway); never overflow the cast.
    return static_cast<std::int64_t>(std::clamp(c, -4.0e18, 4.0e18));
}

// Keeps the low 21 bits of each coordinate, so -1 becomes 2097151 and cells 2097152 apart share a
// key. Such a clash costs time but gives no wrong match, because nearestInCells measures the real
// distance.
std::uint64_t weldCellKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    constexpr std::uint64_t mask = (1u << 21) - 1;
    return (static_cast<std::uint64_t>(x) & mask) << 42 | (static_cast<std::uint64_t>(y) & mask) << 21 |
           (static_cast<std::uint64_t>(z) & mask);
}

namespace {

using CellEntry = std::array<std::uint32_t, 2>;  // point id, position hint in the point store
using CellMap = std::unordered_map<std::uint64_t, std::vector<CellEntry>>;

// The position is only a hint, since removing points shifts the later ones. It counts when the id
// found there agrees; otherwise the id is looked up, and a point that is gone gives null, which
// the search skips.
const DrawPoint* pointOf(const Drawing& d, const CellEntry& entry)
{
    if (entry[1] < d.points.size() && d.points[entry[1]].id == entry[0]) return &d.points[entry[1]];
    return d.findPoint(entry[0]);
}

CellEntry entryOf(const Drawing& d, std::uint32_t id)
{
    return {id, static_cast<std::uint32_t>(d.points.empty() ? 0 : d.pointIndex.position(id))};
}

// Buckets are twice the weld tolerance wide (a hair more, against rounding): every point within the
// tolerance of a position then lies in the 2 x 2 x 2 buckets on the position's side of each bucket middle,
// 8 lookups instead of 27.
double bucketSpan(double tolerance) { return 2.0 * tolerance * (1.0 + 1e-9); }

// Filling and searching must use the same tolerance, because it sets the bucket width and with it
// every key.
std::uint64_t keyOf(const glm::dvec3& p, double tolerance)
{
    const double span = bucketSpan(tolerance);
    return weldCellKey(weldCellCoord(p.x, span), weldCellCoord(p.y, span), weldCellCoord(p.z, span));
}

struct AnyPoint {
    bool operator()(const DrawPoint&) const { return true; }
};

// Nearest point within the tolerance that `accept` takes (a later point in the store wins ties); 0 when none.
template <class Accept = AnyPoint>
std::uint32_t nearestInCells(const Drawing& d, const CellMap& cells, const glm::dvec3& pos, double tolerance,
                             const Accept& accept = {})
{
    const double span = bucketSpan(tolerance);
    std::int64_t first[3];
    for (int a = 0; a < 3; ++a) {
        const std::int64_t c = weldCellCoord(pos[a], span);
        const double frac = pos[a] / span - static_cast<double>(c);
        // Picks the lower of the two buckets to visit on each axis. With tolerance 1 the buckets
        // are about 2 wide: position 0.6 has frac 0.3 and visits buckets -1 and 0, while 1.4 has
        // frac 0.7 and visits 0 and 1.
        first[a] = frac < 0.5 ? c - 1 : c;
    }
    const double limit = tolerance * tolerance;
    const DrawPoint* best = nullptr;
    double bestD2 = 0.0;
    for (int dx = 0; dx <= 1; ++dx)
        for (int dy = 0; dy <= 1; ++dy)
            for (int dz = 0; dz <= 1; ++dz) {
                auto it = cells.find(weldCellKey(first[0] + dx, first[1] + dy, first[2] + dz));
                if (it == cells.end()) continue;
                for (const CellEntry& entry : it->second) {
                    const DrawPoint* p = pointOf(d, entry);
                    if (!p) continue;
                    const glm::dvec3 v = p->p - pos;
                    const double d2 = glm::dot(v, v);
                    if (d2 > limit || !accept(*p)) continue;
                    // Points live in one contiguous store, so the higher address is the later
                    // point.
                    if (!best || d2 < bestD2 || (d2 == bestD2 && p > best)) {
                        best = p;
                        bestD2 = d2;
                    }
                }
            }
    return best ? best->id : 0;
}

}  // namespace

// Collects only the points of one layer in the object open right now, so a search needs no filter.
// The open object must stay the same while the grid is in use, because createPoint follows the
// drawing's current one.
PointWeldGrid::PointWeldGrid(const Drawing& drawing, const char* layer, double cellSize)
    : layer_(layer ? layer : ""), cell_(cellSize >= 1e-9 ? cellSize : 1e-9), object_(drawing.openObject)
{
    char cut[32];
    // The name is cut to the length of a fixed text field first; an overlong name would otherwise
    // never equal the cut one stored in a point.
    setFixedText(cut, layer_.c_str());
    layer_ = cut;
    for (const DrawPoint& p : drawing.points)
        if (p.ob == object_ && layer_ == p.li && isFinite(p.p))
            cells_[keyOf(p.p, cell_)].push_back({p.id, static_cast<std::uint32_t>(&p - drawing.points.data())});
}

std::uint32_t PointWeldGrid::find(Drawing& drawing, const glm::dvec3& position, const std::uint8_t* rgba)
{
    if (!isFinite(position)) return 0;
    if (std::uint32_t id = nearestInCells(drawing, cells_, position, cell_)) return id;
    const std::uint32_t id = drawing.createPoint(position, layer_.c_str(), rgba, kPointColourByLayer);
    // Entered right away, so the next find within the tolerance reuses this point instead of
    // making a second one.
    if (id) cells_[keyOf(position, cell_)].push_back(entryOf(drawing, id));
    return id;
}

std::uint32_t PointWeldGrid::addLine(Drawing& drawing, const glm::dvec3& a, const glm::dvec3& b, const std::uint8_t* rgba)
{
    const std::size_t made = drawing.points.size();
    const std::uint32_t pa = find(drawing, a, rgba), pb = find(drawing, b, rgba);
    // A refused line takes its unused points away itself.
    if (pa && pb && pa != pb) return drawing.addLine(pa, pb, layer_.c_str(), rgba);
    // Ends that weld into one point (or an end that could not be made): the points the two finds appended are
    // the store's last and nothing uses them yet. Their cell entries are checked when read, so they are passed over.
    while (drawing.points.size() > made) {
        // The log and the index are told first, while the last point still exists and its id can
        // be read.
        drawing.editLog.pointErased(drawing.points.size() - 1, drawing.points.size());
        drawing.pointIndex.erase(drawing.points.back().id);
        drawing.points.pop_back();
    }
    return 0;
}

// Unlike PointWeldGrid this holds the points of every layer and object and filters when searching,
// so it stays usable when the open object changes.
PointWeldIndex::PointWeldIndex(const Drawing& drawing, double tolerance) : tolerance_(tolerance)
{
    cells_.reserve(drawing.points.size());
    enter(drawing, 0, drawing.points.size());
}

// Enters the store positions from `from` up to but not including `to`, cut off at the end of the
// store. It does not look for earlier entries of the same point.
void PointWeldIndex::enter(const Drawing& drawing, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to && i < drawing.points.size(); ++i) {
        const DrawPoint& p = drawing.points[i];
        if (!isFinite(p.p)) continue;  // never within any tolerance
        cells_[keyOf(p.p, tolerance_)].push_back({p.id, static_cast<std::uint32_t>(i)});
        ++entries_;
    }
}

// The layer is compared as given, so it must already be cut to the field length, as weldPoint
// does; null accepts any layer.
std::uint32_t PointWeldIndex::nearest(const Drawing& drawing, const glm::dvec3& position, const char* layer) const
{
    const std::uint32_t object = drawing.openObject;
    return nearestInCells(drawing, cells_, position, tolerance_, [&](const DrawPoint& p) {
        return p.ob == object && (!layer || std::strcmp(p.li, layer) == 0);
    });
}

Drawing drawingFromLines(const std::vector<FlatLine>& lines, double tolerance)
{
    Drawing d;
    const double cell = tolerance >= 1e-9 ? tolerance : 1e-9;
    CellMap cells;
    // Room for every end as its own point, taken once: growing the stores, their indexes and the buckets step
    // by step copies each of them again and again for a file of some hundred thousand lines.
    const std::size_t ends = 2 * lines.size();
    cells.reserve(ends);
    d.points.reserve(ends);
    d.pointIndex.reserve(ends);
    d.entities.reserve(lines.size());
    d.entityIndex.reserve(lines.size());
    // Ends weld across layers here, and the first line to reach a place decides the point's layer
    // and colour. Lines from 0 to 1 and from 1 to 2 give three points and two entities.
    auto weld = [&](const glm::dvec3& end, const FlatLine& line) -> std::uint32_t {
        if (std::uint32_t id = nearestInCells(d, cells, end, cell)) return id;
        const std::uint32_t id = d.createPoint(end, line.layer, line.colour.data(), kPointColourByLayer);
        if (id) cells[keyOf(end, cell)].push_back(entryOf(d, id));
        return id;
    };
    for (const FlatLine& line : lines) {
        // Both ends are tested before either is welded, so a skipped line leaves no point behind.
        if (!isFinite(line.a) || !isFinite(line.b)) continue;
        const std::uint32_t a = weld(line.a, line);
        const std::uint32_t b = weld(line.b, line);
        if (a && b && a != b) d.addLine(a, b, line.layer, line.colour.data());
    }
    // A line whose ends weld into one point is skipped without calling addLine, so its point may
    // be left unused; one sweep at the end removes them all.
    d.dropUnusedPoints();
    return d;
}

}  // namespace zelt::draw
