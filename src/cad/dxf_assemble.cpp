// Assembling the drawing into DxfExportData: entities into lines, circles, polylines, texts, faces and hatch
// lines; objects into block definitions and insertions (or exploded geometry); dimensions into DIM lines and
// texts.
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <glm/geometric.hpp>

#include "cad/dxf_export_data.h"
#include "cad/dxf_writer.h"
#include "scene/dimension.h"
#include "scene/hatch.h"
#include "scene/object_frame.h"
#include "scene/polygon.h"
#include "scene/text_layout.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

using draw::Mat3;

constexpr double kPi = 3.14159265358979;

// The frame in which geometry is expressed: the inverse of origin + R (scale . local).
struct Frame {
    bool identity = true;
    glm::dvec3 origin{0.0};
    Mat3 rotation = draw::identity3();
    glm::dvec3 scale{1.0};

    // Undoes the placement backwards: origin off, rotation back, then scale. With origin (10, 0,
    // 0), no rotation and scale 2, the point (14, 0, 0) becomes (2, 0, 0). The transpose is the
    // inverse only for a pure rotation, and no scale component may be zero.
    glm::dvec3 toLocal(const glm::dvec3& p) const
    {
        if (identity) return p;
        return draw::multiply(draw::transpose(rotation), p - origin) / scale;
    }
    glm::dvec3 direction(const glm::dvec3& v) const
    {
        if (identity) return v;
        return draw::multiply(draw::transpose(rotation), v) / scale;
    }
    // Multiplies by the scale where direction divides, which keeps a normal perpendicular to its
    // plane under uneven scale. For scale (2, 1, 1) the direction (1, 1, 0) becomes (0.5, 1, 0)
    // and the normal (1, -1, 0) becomes (2, -1, 0): their dot product is still 0.
    glm::dvec3 normal(const glm::dvec3& n) const
    {
        if (identity) return n;
        return draw::multiply(draw::transpose(rotation), n) * scale;
    }
    // The geometric mean of the three scales, so (1, 2, 4) counts as 2 and mirroring drops out;
    // exact only where the scale is uniform.
    double lengthFactor() const { return identity ? 1.0 : std::cbrt(std::fabs(scale.x * scale.y * scale.z)); }
};

// The lists an entity conversion appends to: the top level's or one block's.
struct Out {
    std::vector<LineRecord>& lines;
    std::vector<DxfCircle>& circles;
    std::vector<DxfPolyline>& polylines;
    std::vector<DxfFace>& faces;
    std::vector<DxfText>& texts;
};

using PointLayerMap = std::map<std::string, std::size_t>;

// Lives for one export. scratch is a shared buffer that each user clears first, so its content
// does not outlast a call to another conversion function.
struct Context {
    const draw::Drawing& drawing;
    const std::unordered_set<std::uint32_t>& used;
    float dashScale = 1.0f;
    std::map<std::uint32_t, std::string> blockNames;   // definition id -> block name
    std::set<std::uint32_t> defsWithBlock;             // definitions whose block was written
    std::vector<draw::Segment> scratch;
};

std::string layerOf(const char* li) { return li[0] ? std::string(li) : std::string("0"); }

glm::dvec3 unitIfLong(const glm::dvec3& v)
{
    double l = glm::length(v);
    return l > 1e-15 ? v / l : v;
}

LineRecord makeLine(const glm::dvec3& a, const glm::dvec3& b, const draw::Entity& e, float dash)
{
    LineRecord r;
    r.a = a;
    r.b = b;
    r.colour = {e.rgba[0], e.rgba[1], e.rgba[2], e.rgba[3]};
    std::memcpy(r.layer, e.li, sizeof r.layer);
    r.layer[31] = 0;
    r.ownColour = (e.f & draw::kEntityColourByLayer) ? 0 : 1;
    r.dashStyle = e.ds;
    r.dashLength = dash;
    return r;
}

void polylineFromTessellation(Context& ctx, const draw::Entity& e, const Frame& frame, Out& out)
{
    ctx.scratch.clear();
    ctx.drawing.tessellateEntity(e, ctx.scratch);
    if (ctx.scratch.empty()) return;
    DxfPolyline p;
    p.points.reserve(ctx.scratch.size() + 1);
    // Chains the segments: the first start, then each end, so n segments give n + 1 points. This
    // needs consecutive segments to join.
    p.points.push_back(frame.toLocal(ctx.scratch.front().a));
    for (const draw::Segment& s : ctx.scratch) p.points.push_back(frame.toLocal(s.b));
    // Copies the first point over the last, so that rounding cannot leave a hairline gap.
    if (e.isClosed()) p.points.back() = p.points.front();
    p.layer = layerOf(e.li);
    p.elevation = p.points.front().z;
    p.lineType = e.ds;
    p.dashLength = e.dl * ctx.dashScale;
    out.polylines.push_back(std::move(p));
}

void fillAndHatch(Context& ctx, const draw::Entity& e, const Frame& frame, Out& out)
{
    if (!(e.fl || e.hp != 0) || !e.isClosed()) return;
    ctx.scratch.clear();
    ctx.drawing.tessellateEntity(e, ctx.scratch);
    std::vector<glm::dvec3> outline;
    outline.reserve(ctx.scratch.size());
    // The starts alone are enough: the outline is closed, so the last end would repeat the first
    // corner.
    for (const draw::Segment& s : ctx.scratch) outline.push_back(frame.toLocal(s.a));
    if (outline.size() < 3) return;
    glm::dvec3 normal = newellNormal(outline);
    bool own = !(e.f & draw::kEntityColourByLayer);
    if (e.fl) {
        std::vector<std::uint32_t> tri = triangulatePolygon3d(outline, normal);
        for (std::size_t i = 0; i + 2 < tri.size(); i += 3) {
            DxfFace f;
            f.corners = {outline[tri[i]], outline[tri[i + 1]], outline[tri[i + 2]]};
            f.layer = layerOf(e.li);
            f.colour = {e.rgba[0], e.rgba[1], e.rgba[2], e.rgba[3]};
            f.hasColour = own;
            out.faces.push_back(f);
        }
    }
    if (e.hp != 0) {
        Face face;
        face.vertices = outline;
        face.normal = normal;
        face.hatch = e.hp;
        // The insertion scales the lines up again: spacing 0.5 in a block at scale 2 is stored as
        // 0.25.
        face.hatchSpacing = float(e.hs / frame.lengthFactor());
        face.hatchAngle = e.ha;
        std::vector<HatchSegment> segs;
        hatchLines(face, segs, 2000);
        std::string hatchLayer = std::string(e.li) + "_HATCH";
        for (const HatchSegment& s : segs) {
            LineRecord r = makeLine(s.a, s.b, e, 0.5f);
            draw::setFixedText(r.layer, hatchLayer.c_str());
            r.dashStyle = 0;
            r.dashLength = 0.5f;
            out.lines.push_back(r);
        }
    }
}

void dxfConvertEntity(Context& ctx, const draw::Entity& e, const Frame& frame, Out& out)
{
    const draw::Drawing& d = ctx.drawing;
    const float dash = e.dl * ctx.dashScale;
    std::vector<glm::dvec3> pts;
    // Relies on the order of the entity kinds: those after KindEllipse are not dropped here for a
    // missing point and do not fill pts.
    if (e.k <= draw::KindEllipse) {
        for (std::uint32_t id : e.pts) {
            const draw::DrawPoint* p = d.findPoint(id);
            if (!p) return;  // a missing point drops the entity (and its fill)
            pts.push_back(frame.toLocal(p->p));
        }
    }
    switch (e.k) {
    case draw::KindLine:
        if (pts.size() >= 2) out.lines.push_back(makeLine(pts[0], pts[1], e, dash));
        break;
    case draw::KindCircle: {
        if (pts.empty()) break;
        double r = e.r;
        glm::dvec3 n = e.n;
        if (!frame.identity) draw::normalRadiusToLocal(frame.rotation, frame.scale, e.r, e.n, r, n);
        n = unitIfLong(n);
        // Becomes a true circle only when the normal runs along z, up or down; the limit allows a
        // tilt of about 0.0026 degrees. Tilted ones, and those whose radius is not above zero, go
        // out as polylines.
        if (std::fabs(n.z) > 0.999999999 && r > 0) {
            DxfCircle c;
            c.centre = pts[0];
            c.radius = r;
            c.layer = layerOf(e.li);
            c.lineType = e.ds;
            c.dashLength = dash;
            out.circles.push_back(c);
        } else {
            polylineFromTessellation(ctx, e, frame, out);
        }
        break;
    }
    case draw::KindCircle3P:
    case draw::KindArc: {
        if (pts.size() < 3) break;
        glm::dvec3 c, n;
        double r = 0;
        // Worked out from the converted points, so the frame's rotation and scale are already in
        // it. Points in a straight line have no circle and fall through to the polyline.
        bool ok = draw::circleThroughThreePoints(pts[0], pts[1], pts[2], c, n, r);
        if (ok && std::fabs(unitIfLong(n).z) > 0.999999999 && r > 0) {
            DxfCircle circle;
            circle.centre = c;
            circle.radius = r;
            circle.layer = layerOf(e.li);
            circle.lineType = e.ds;
            circle.dashLength = dash;
            if (e.k == draw::KindArc) {
                auto ang = [&](const glm::dvec3& p) { return dxfDegrees(std::atan2(p.y - c.y, p.x - c.x)); };
                double s = ang(pts[0]), m = ang(pts[1]), en = ang(pts[2]);
                // Angles counterclockwise from the start to the middle and end points. DXF arcs
                // run counterclockwise, so when the middle does not come before the end the two
                // ends are swapped: 40, 10, 350 gives h = 330 and l = 310, hence an arc from 350
                // to 40.
                double h = m - s, l = en - s;
                while (h < 0) h += 360;
                while (l < 0) l += 360;
                circle.isArc = true;
                circle.startDeg = l > h ? s : en;
                circle.endDeg = l > h ? en : s;
            }
            out.circles.push_back(circle);
        } else {
            polylineFromTessellation(ctx, e, frame, out);
        }
        break;
    }
    case draw::KindSpline:
    case draw::KindPolyline:
    case draw::KindEllipse:
        polylineFromTessellation(ctx, e, frame, out);
        break;
    default: {
        ctx.scratch.clear();
        d.tessellateEntity(e, ctx.scratch);
        for (const draw::Segment& s : ctx.scratch)
            if (!s.construction) out.lines.push_back(makeLine(frame.toLocal(s.a), frame.toLocal(s.b), e, dash));
        draw::TextLayout layout;
        if (!e.tx.empty() && draw::textLayout(d, e, layout)) {
            // One text for each laid-out line; an empty one can be skipped without shifting the
            // rest, since each line brings its own origin.
            for (const draw::TextLine& line : layout.lines) {
                if (line.text.empty()) continue;
                DxfText t;
                t.position = frame.toLocal(line.origin);
                t.height = layout.height / frame.lengthFactor();
                t.text = line.text;
                t.layer = layerOf(e.li);
                t.hasAxes = true;
                t.xAxis = unitIfLong(frame.direction(layout.xAxis));
                t.normal = unitIfLong(frame.normal(layout.normal));
                t.colour = {e.rgba[0], e.rgba[1], e.rgba[2], e.rgba[3]};
                t.hasColour = !(e.f & draw::kEntityColourByLayer);
                out.texts.push_back(t);
            }
        }
        break;
    }
    }
    // Refills ctx.scratch, so it must come after the switch has finished with the segments there.
    fillAndHatch(ctx, e, frame, out);
}

void dxfAddPoint(const draw::DrawPoint& p, const Frame& frame, std::vector<DxfPoints>& sets, PointLayerMap& map)
{
    std::string layer = layerOf(p.li);
    auto it = map.find(layer);
    if (it == map.end()) {
        // The map holds places in sets, not pointers, because push_back may move the elements. A
        // map belongs to one list of sets; paired with another, its places would mean the wrong
        // layers.
        it = map.emplace(layer, sets.size()).first;
        sets.push_back(DxfPoints{{}, layer});
    }
    sets[it->second].xyz.push_back(frame.toLocal(p.p));
}

// Decides whether an object can be written as a rotated and scaled insertion of its block. ins is
// filled only after the checks have passed; on false the caller writes the object's geometry
// instead.
bool dxfInsertFromObject(Context& ctx, const draw::Object& o, const Frame& frame, DxfInsert& ins)
{
    // Only a definition whose block was written can be inserted; anything else is exploded.
    if (!ctx.defsWithBlock.count(o.df)) return false;
    auto m = draw::objectMatrix(o);
    Mat3 lin{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) lin[std::size_t(i)][std::size_t(j)] = m[std::size_t(i)][std::size_t(j)];
    Mat3 rel = frame.identity ? lin : draw::multiply(draw::transpose(frame.rotation), lin);
    if (!frame.identity)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) rel[std::size_t(i)][std::size_t(j)] /= frame.scale[i];
    glm::dvec3 deg, sc;
    if (!draw::decomposeRotationScale(rel, &o.sc, deg, sc)) return false;
    Mat3 r = draw::rotationFromEulerDeg(deg);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // A rotation under an unevenly scaled parent can become a shear, which no rotation
            // times scale reproduces: 45 degrees about z inside scale (2, 1, 1) is such a case.
            // Comparing the rebuilt matrix with the wanted one finds it, and the object is
            // exploded.
            double rebuilt = r[std::size_t(i)][std::size_t(j)] * sc[j];
            double want = rel[std::size_t(i)][std::size_t(j)];
            if (std::fabs(rebuilt - want) > (std::fabs(want) + 1) * 1e-9) return false;
        }
    // Uneven scale would turn circles and arcs into ellipses and distort hatch spacing, and nested
    // objects could shear, so objects holding these are exploded.
    if (!draw::isUniformScale(sc)) {
        for (const draw::Entity& e : ctx.drawing.entities)
            if (e.ob == o.id && (e.k == draw::KindCircle || e.k == draw::KindCircle3P || e.k == draw::KindArc ||
                                 e.hp != 0))
                return false;
        for (const draw::Object& c : ctx.drawing.objects)
            if (c.pa == o.id) return false;
    }
    ins.block = ctx.blockNames[o.df];
    ins.layer = layerOf(o.li);
    ins.colour = {o.rgba[0], o.rgba[1], o.rgba[2], o.rgba[3]};
    ins.hasColour = !(o.f & draw::kObjectColourByLayer);
    ins.position = frame.toLocal(o.pv);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ins.axes[std::size_t(i)][std::size_t(j)] = r[std::size_t(i)][std::size_t(j)];
    ins.scale = sc;
    return true;
}

void dxfVisitObject(Context& ctx, const draw::Object& o, const Frame& frame, Out& out,
                    std::vector<DxfInsert>& inserts, std::vector<DxfPoints>& sets, PointLayerMap& map, int depth)
{
    if (depth > 64) return;  // a parent loop in a damaged drawing
    DxfInsert ins;
    if (dxfInsertFromObject(ctx, o, frame, ins)) {
        // The block holds the nested objects as well, so going on to them would write them twice.
        inserts.push_back(std::move(ins));
        return;
    }
    for (const draw::Entity& e : ctx.drawing.entities)
        if (e.ob == o.id) dxfConvertEntity(ctx, e, frame, out);
    for (const draw::DrawPoint& p : ctx.drawing.points)
        if (p.ob == o.id && (p.f & draw::kPointStandalone) && !ctx.used.count(p.id)) dxfAddPoint(p, frame, sets, map);
    for (const draw::Object& c : ctx.drawing.objects)
        if (c.pa == o.id && c.id != o.id) dxfVisitObject(ctx, c, frame, out, inserts, sets, map, depth + 1);
}

void addDimLine(std::vector<LineRecord>& lines, const glm::dvec3& a, const glm::dvec3& b)
{
    LineRecord r;
    r.a = a;
    r.b = b;
    r.colour = {255, 64, 64, 255};
    draw::setFixedText(r.layer, "DIM");
    r.ownColour = 0;
    r.dashStyle = 0;
    r.dashLength = 0.5f;
    lines.push_back(r);
}

double foldDeg(double deg)
{
    // Brings the angle into the range above -90 up to 90, so that text does not stand on its head:
    // 135 becomes -45 and -90 becomes 90. One step suffices for the -180 to 180 that atan2 gives.
    if (deg > 90) deg -= 180;
    else if (deg <= -90) deg += 180;
    return deg;
}

// Two routes: an aligned or point-label dimension without breaks is drawn here with ticks at its
// ends, the others take their segments and arrows from buildGeometry. The text height h also sizes
// the ticks and arrowheads.
void convertDimension(const Dimension& dim, const DimStyle& style, double h, DxfExportData& out)
{
    auto addText = [&](const glm::dvec3& pos, double rotDeg, const std::string& text) {
        if (text.empty()) return;
        DxfText t;
        t.position = pos;
        t.height = h;
        t.rotationDeg = rotDeg;
        t.text = text;
        t.layer = "DIM";
        out.texts.push_back(t);
    };
    if ((dim.kind == DimAligned || dim.kind == DimPointLabel) && dim.breaks.empty()) {
        glm::dvec3 d = dim.b - dim.a;
        double L = glm::length(d);
        if (L < 1e-9) return;
        glm::dvec3 u = d / L;
        glm::dvec3 p{u.y, -u.x, 0.0};  // u x (0, 0, 1)
        double pl = glm::length(p);
        // For a dimension along z the cross product vanishes and the x axis stands in. For u = (1,
        // 0, 0), p is (0, -1, 0).
        p = pl < 1e-6 ? glm::dvec3(1, 0, 0) : p / pl;
        glm::dvec3 A = dim.a + dim.off, B = dim.b + dim.off;
        addDimLine(out.lines, A, B);
        addDimLine(out.lines, A - h / 2 * p, A + h / 2 * p);
        addDimLine(out.lines, B - h / 2 * p, B + h / 2 * p);
        if (glm::length(dim.off) > 1e-9) {
            addDimLine(out.lines, dim.a, A);
            addDimLine(out.lines, dim.b, B);
        }
        addText((A + B) / 2.0 + 0.35 * h * p, foldDeg(std::atan2(u.y, u.x) * 180 / kPi),
                dim.formatText(L, style, 1));
        return;
    }
    DimGeometry g;
    if (!dim.buildGeometry(g)) return;
    for (const DimSegment& s : g.segments) addDimLine(out.lines, s.a, s.b);
    for (const DimArrow& a : g.arrows) {
        glm::dvec3 v = a.dir;
        glm::dvec3 q{v.y, -v.x, 0.0};
        if (glm::length(q) < 1e-6) q = {-v.z, 0.0, v.x};  // v x (0, 1, 0)
        q = unitIfLong(q);
        // Two strokes back from the tip; with h = 0.25 they end 0.2 behind it and 0.0625 to either
        // side.
        addDimLine(out.lines, a.tip, a.tip - 0.8 * h * v + 0.25 * h * q);
        addDimLine(out.lines, a.tip, a.tip - 0.8 * h * v - 0.25 * h * q);
    }
    addText(g.textPos, foldDeg(std::atan2(g.textDir.y, g.textDir.x) * 180 / kPi), dim.formatText(g.value, style, 1));
}

}  // namespace

double dxfDegrees(double radians)
{
    double d = std::fmod(radians * 180.0 / kPi, 360.0);
    if (d < 0) d += 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360, which belongs at 0.
    if (d >= 360.0) d -= 360.0;
    return d;
}

// Takes the state, layers and dimensions mutexes one after another, not nested, so the three parts
// may come from slightly different moments. Within the drawing the order matters: the block names
// and the set of definitions with a block must be complete before the first object is visited.
DxfExportData assembleDrawingDxf(VrShared& shared, bool includeDimensions, double textHeight,
                                 std::size_t* dimensionCount)
{
    DxfExportData data;
    {
        std::lock_guard lock(shared.stateMutex);
        shared.absorbLineEdits();
        float lts = shared.ltScale.load();
        // Written as a negation so that a NaN also ends up at 0.001.
        if (!(lts >= 0.001f)) lts = 0.001f;
        const std::unordered_set<std::uint32_t> used = shared.usedPointIds();
        const draw::Drawing& d = shared.drawing;
        Context ctx{d, used, lts, {}, {}, {}};
        const Frame identity;
        Out top{data.lines, data.circles, data.polylines, data.faces, data.texts};
        // Kept until the top-level objects are visited, so that points of exploded ones join the
        // set of their layer.
        PointLayerMap topMap;
        for (const draw::DrawPoint& p : d.points)
            if (p.ob == 0 && (p.f & draw::kPointStandalone) && !used.count(p.id))
                dxfAddPoint(p, identity, data.points, topMap);
        for (const draw::Entity& e : d.entities)
            if (e.ob == 0) dxfConvertEntity(ctx, e, identity, top);

        std::set<std::string> taken;
        for (const draw::Def& def : d.defs) {
            // A name that fills the whole field has no terminating zero, hence the bounded length.
            std::string base(def.nm, strnlen(def.nm, sizeof def.nm));
            base = base.empty() ? std::string("OBJECT") : dxfSanitizeName(base);
            std::string name = base;
            // With names that sanitising leaves alone, a second Door becomes Door_2, and a later
            // definition itself named Door_2 becomes Door_2_2.
            for (int n = 2; taken.count(name); ++n) name = base + "_" + std::to_string(n);
            taken.insert(name);
            ctx.blockNames[def.id] = name;
        }
        // Which definitions get a block: those with an instance. Known before any block is filled, so that
        // nested instances of later definitions become insertions too.
        std::vector<const draw::Object*> firstInstance;
        for (const draw::Def& def : d.defs) {
            const draw::Object* inst = nullptr;
            for (const draw::Object& o : d.objects)
                if (o.df == def.id && def.id != 0) {
                    inst = &o;
                    break;
                }
            firstInstance.push_back(inst);
            if (inst) ctx.defsWithBlock.insert(def.id);
        }
        // The first instance's content, taken back out of its own placement, stands for the
        // definition; instances are then insertions of it where dxfInsertFromObject allows.
        for (std::size_t i = 0; i < d.defs.size(); ++i) {
            const draw::Object* o = firstInstance[i];
            if (!o) continue;
            DxfBlock block;
            block.name = ctx.blockNames[d.defs[i].id];
            Frame frame;
            frame.identity = false;
            frame.origin = o->pv;
            frame.rotation = draw::rotationFromEulerDeg(o->rt);
            // A zero scale would divide by zero in toLocal, so it counts as 1; negative scales
            // stay, which keeps mirroring.
            for (int k = 0; k < 3; ++k) frame.scale[k] = std::fabs(o->sc[k]) <= 1e-12 ? 1.0 : o->sc[k];
            Out out{block.lines, block.circles, block.polylines, block.faces, block.texts};
            PointLayerMap map;
            for (const draw::Entity& e : d.entities)
                if (e.ob == o->id) dxfConvertEntity(ctx, e, frame, out);
            for (const draw::DrawPoint& p : d.points)
                if (p.ob == o->id && (p.f & draw::kPointStandalone) && !used.count(p.id))
                    dxfAddPoint(p, frame, block.points, map);
            for (const draw::Object& c : d.objects)
                if (c.pa == o->id && c.id != o->id)
                    dxfVisitObject(ctx, c, frame, out, block.inserts, block.points, map, 1);
            data.blocks.push_back(std::move(block));
        }
        for (const draw::Object& o : d.objects)
            if (o.pa == 0) dxfVisitObject(ctx, o, identity, top, data.inserts, data.points, topMap, 0);
    }
    {
        std::lock_guard lock(shared.layersMutex);
        data.layers = shared.layers;
    }
    if (data.layers.empty()) {
        Layer zero;
        draw::setFixedText(zero.name, "0");
        // Layer 0 is where layerOf puts entities without a layer name, so an empty list still gets
        // it.
        data.layers.push_back(zero);
    }
    std::size_t count = 0;
    if (includeDimensions) {
        std::lock_guard lock(shared.dimensionsMutex);
        count = shared.dimensions.size();
        for (const Dimension& dim : shared.dimensions) convertDimension(dim, shared.dimStyle, textHeight, data);
    }
    // The length of the dimension list, including any too short to draw; 0 when dimensions are
    // left out.
    if (dimensionCount) *dimensionCount = count;
    return data;
}

}  // namespace zelt
