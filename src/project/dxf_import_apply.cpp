/*
 * Turns the records of a read DXF into points, entities and objects of a drawing, and works out
 * the layers and sentences that go with them. dxfPlainLinesDrawing first welds the solid lines
 * outside inserts into a drawing of their own; dxfImportEdit then appends that drawing and runs
 * one ImportEdit method for each other kind of record. The inserts come before the kinds that look
 * up their object by insert index. Loose ends are shared through a DxfPointGrid filled with the
 * plain lines' points, ends inside an object through the drawing's weldPoint. Both functions must
 * be given the same import, or lines would go missing or come in twice.
 */
#include "project/dxf_import_apply.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "cad/cmd_text.h"
#include "scene/object_batch.h"
#include "scene/object_frame.h"
#include "scene/layer.h"

namespace zelt {
namespace {

std::int64_t cellOf(double v)
{
    const double c = std::floor(v / DxfPointGrid::kCell);
    // Far outside any drawing the cells wrap in 21 bits; the distance check keeps such points apart.
    return std::isfinite(c) ? std::int64_t(std::fmax(std::fmin(c, 4e18), -4e18)) : 0;
}

const std::uint8_t* rgbaOf(const DxfImport::Rgba& c) { return c.data(); }

// The drawing edit's state: the objects made for the inserts and the definitions by block name.
struct ImportEdit {
    draw::Drawing& d;
    const DxfImport& in;
    // Holds the ends outside objects only: the plain lines' points and those pointAt makes. Points
    // the drawing had before the import are not entered, so imported ends do not join them here.
    DxfPointGrid grid;
    // The object id by insert index, filled by inserts(); 0 means no object.
    std::vector<std::uint32_t> objectOfInsert;
    std::unordered_map<std::string, std::uint32_t> defOfBlock;

    // An index of -1, one past the list, or an insert whose object was not made gives 0, and the
    // record is then drawn outside objects.
    std::uint32_t objectFor(std::int32_t insert) const
    {
        return insert >= 0 && std::size_t(insert) < objectOfInsert.size() ? objectOfInsert[std::size_t(insert)] : 0;
    }
    // Records of an insert are made inside its object.
    struct Inside {
        draw::Drawing& d;
        Inside(draw::Drawing& drawing, std::uint32_t object) : d(drawing) { d.openObject = object; }
        // Goes back to 0, not to the object open before, so two of these must not be nested. Each
        // loop declares one before its first point, so that the points and the entity are both
        // made with the object open.
        ~Inside() { d.openObject = 0; }
    };
    // An end that other records may share. It relies on the caller's Inside: weldPoint gets no
    // object id, so the object must already be open in the drawing.
    std::uint32_t endPoint(const glm::dvec3& p, const std::string& layer, const DxfImport::Rgba& c, std::uint32_t object)
    {
        if (object) return d.weldPoint(p, 0.001, layer.c_str(), rgbaOf(c));
        return grid.pointAt(d, p, layer.c_str(), rgbaOf(c));
    }
    // A point for one record alone: it neither looks in the grid nor enters it, so later loose
    // ends at the same place do not join it.
    std::uint32_t newPoint(const glm::dvec3& p, const std::string& layer, const DxfImport::Rgba& c, std::uint8_t flags = draw::kPointColourByLayer)
    {
        return d.createPoint(p, layer.c_str(), rgbaOf(c), flags);
    }
    void dash(std::uint32_t entity, std::uint8_t style, float length)
    {
        // An id of 0 is an entity the drawing refused; there is nothing to style.
        if (!entity) return;
        if (draw::Entity* e = d.findEntity(entity)) {
            e->ds = style;
            e->dl = length;
        }
    }

    void inserts()
    {
        // Filled with 0 first, so that an early return below leaves the remaining inserts without
        // an object instead of leaving the list short.
        objectOfInsert.assign(in.inserts.size(), 0);
        // The names taken, learnt once: a file of many inserts costs each insert, not each times the objects.
        draw::ObjectCreationIndex names;
        names.learnFor(d, FlatKeyTable<>());
        for (std::size_t i = 0; i < in.inserts.size(); ++i) {
            const DxfImport::Insert& ins = in.inserts[i];
            draw::Object o;
            o.id = d.takeId();
            // No id could be had: stop making objects, but let the other kinds still be added.
            if (!o.id) return;
            o.rgba = {255, 234, 0, 255};
            draw::setFixedText(o.nm, names.takeName(ins.block.c_str()).c_str());
            draw::setFixedText(o.li, ins.layer.c_str());
            const double* m = ins.transform.m;
            // The pivot is the block's base point taken through the insert's transform, stored row
            // by row with the shift in m[3], m[7] and m[11]. With no rotation, a shift of (10, 0,
            // 0) and base (1, 2, 0), the pivot is (11, 2, 0).
            o.pv = {m[0] * ins.base.x + m[1] * ins.base.y + m[2] * ins.base.z + m[3],
                    m[4] * ins.base.x + m[5] * ins.base.y + m[6] * ins.base.z + m[7],
                    m[8] * ins.base.x + m[9] * ins.base.y + m[10] * ins.base.z + m[11]};
            const draw::Mat3 r{{{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}}};
            glm::dvec3 degrees{0.0}, scale{1.0};
            // A matrix that cannot be split into rotation and scale leaves the object unrotated at
            // scale 1; its pivot still comes from the full transform. Both values are set again
            // because the failed call may have written to them.
            if (!draw::decomposeRotationScale(r, &ins.mirror, degrees, scale)) {
                degrees = glm::dvec3(0.0);
                scale = glm::dvec3(1.0);
            }
            o.rt = degrees;
            o.sc = scale;
            // A parent counts only if it stands earlier in the list, as only then is its id known.
            // Insert 2 with parent 0 gets that object's id; with parent 2 or 5 it gets 0.
            o.pa = ins.parent >= 0 && std::size_t(ins.parent) < i ? objectOfInsert[std::size_t(ins.parent)] : 0;
            auto def = defOfBlock.find(ins.block);
            // addDef runs once for each block name: three inserts of one block make three objects
            // with the same definition id.
            if (def == defOfBlock.end()) def = defOfBlock.emplace(ins.block, d.addDef(ins.block.c_str())).first;
            o.df = def->second;
            d.addObjectRecord(o);
            objectOfInsert[i] = o.id;
        }
    }

    void lines()
    {
        for (std::size_t i = 0; i < in.lines.size(); ++i) {
            const LineRecord& l = in.lines[i];
            // lineInsert may be shorter than lines; a line past its end counts as outside inserts.
            const std::int32_t insert = i < in.lineInsert.size() ? in.lineInsert[i] : -1;
            // This test must stay the exact match of the one in dxfPlainLinesDrawing. If they
            // differ, a line is added twice or not at all.
            if (insert < 0 && l.dashStyle == 0) continue;  // in the plain-lines drawing already
            const std::uint32_t object = objectFor(insert);
            Inside inside(d, object);
            const DxfImport::Rgba c{l.colour[0], l.colour[1], l.colour[2], 255};
            const std::string layer = l.layer;
            const std::uint32_t a = endPoint(l.a, layer, c, object), b = endPoint(l.b, layer, c, object);
            // A refused line (an end not made, or both ends on one point) takes its unused ends away.
            dash(d.addLine(a, b, layer.c_str(), rgbaOf(c)), l.dashStyle, l.dashLength);
        }
    }

    void polylines()
    {
        for (const DxfImport::Polyline& p : in.polylines) {
            const std::uint32_t object = objectFor(p.insert);
            Inside inside(d, object);
            std::vector<std::uint32_t> ids;
            // Vertices go through endPoint one by one, so two vertices within 1 mm of each other
            // can yield the same id twice in the list.
            for (const glm::dvec3& v : p.points) ids.push_back(endPoint(v, p.layer, p.colour, object));
            dash(d.addPolyline(std::move(ids), p.closed, p.layer.c_str(), rgbaOf(p.colour)), p.lineType, p.dashLength);
        }
    }

    void splines()
    {
        for (const DxfImport::Polyline& s : in.splines) {
            // Left before a point is made, so a spline too short to draw leaves no stray points
            // behind.
            if (s.points.size() < 2) continue;
            const std::uint32_t object = objectFor(s.insert);
            Inside inside(d, object);
            std::vector<std::uint32_t> ids;
            for (std::size_t k = 0; k < s.points.size(); ++k) {
                // Only the first and last points may be shared with other records. Of five points,
                // 0 and 4 are welded while 1, 2 and 3 stay the spline's own, so that moving a
                // neighbour's end cannot pull on its inside.
                const bool end = k == 0 || k + 1 == s.points.size();
                ids.push_back(end ? endPoint(s.points[k], s.layer, s.colour, object) : newPoint(s.points[k], s.layer, s.colour));
            }
            dash(d.addSpline(std::move(ids), s.closed, s.layer.c_str(), rgbaOf(s.colour)), s.lineType, s.dashLength);
        }
    }

    void arcs()
    {
        for (const DxfImport::Arc& a : in.arcs) {
            const std::uint32_t object = objectFor(a.insert);
            Inside inside(d, object);
            std::uint32_t e = 0;
            if (a.fullCircle) {
                // A full circle has no ends to meet other records, so its three points are its
                // own.
                const std::uint32_t p0 = newPoint(a.start, a.layer, a.colour), p1 = newPoint(a.mid, a.layer, a.colour),
                                    p2 = newPoint(a.end, a.layer, a.colour);
                e = d.addCircle3P(p0, p1, p2, a.layer.c_str(), rgbaOf(a.colour));
            } else {
                // Start and end can join neighbouring lines; the middle point only gives the arc
                // its bend and stays unshared.
                const std::uint32_t s = endPoint(a.start, a.layer, a.colour, object);
                const std::uint32_t m = newPoint(a.mid, a.layer, a.colour);
                const std::uint32_t t = endPoint(a.end, a.layer, a.colour, object);
                e = d.addArc(s, m, t, a.layer.c_str(), rgbaOf(a.colour));
            }
            dash(e, a.lineType, a.dashLength);
        }
    }

    void points()
    {
        for (const DxfImport::Point& p : in.points) {
            Inside inside(d, objectFor(p.insert));
            // A DXF point is an object in its own right, so it is made even where a line end
            // already lies, and is flagged as standing alone.
            const std::uint32_t id = newPoint(p.pos, p.layer, p.colour, draw::kPointStandalone | draw::kPointColourByLayer);
            if (draw::DrawPoint* dp = d.findPoint(id)) draw::setFixedText(dp->nm, p.name.c_str());
        }
    }

    void texts()
    {
        for (const DxfImport::Text& t : in.texts) {
            Inside inside(d, objectFor(t.insert));
            // The anchor is the text's own point, so two texts at one place can be moved apart.
            const std::uint32_t anchor = newPoint(t.pos, t.layer, t.colour);
            d.addText(t.mtext ? draw::KindMText : draw::KindText, anchor, t.text, t.height, textAngleOf(t.normal, t.xAxis),
                      t.normal, t.align, t.width, t.layer.c_str(), rgbaOf(t.colour));
        }
    }

    void ellipses()
    {
        for (const DxfImport::Ellipse& e : in.ellipses) {
            Inside inside(d, objectFor(e.insert));
            // Only the centre and the major axis end become points; the minor axis follows from
            // the ratio and the normal, and the parameters bound the drawn part.
            const std::uint32_t c = newPoint(e.center, e.layer, e.colour), m = newPoint(e.majorEnd, e.layer, e.colour);
            dash(d.addEllipse(c, m, e.ratio, e.normal, e.startParam, e.endParam, e.layer.c_str(), rgbaOf(e.colour)),
                 e.lineType, e.dashLength);
        }
    }

    void xlines()
    {
        for (const DxfImport::XLine& x : in.xlines) {
            Inside inside(d, objectFor(x.insert));
            const std::uint32_t a = newPoint(x.base, x.layer, x.colour), b = newPoint(x.through, x.layer, x.colour);
            d.addConstructionLine(x.ray ? draw::KindRay : draw::KindXLine, a, b, x.layer.c_str(), rgbaOf(x.colour));
        }
    }

    void leaders()
    {
        for (const DxfImport::Leader& l : in.leaders) {
            Inside inside(d, objectFor(l.insert));
            std::vector<std::uint32_t> ids;
            // The vertices keep the file's order and are not welded, even to the geometry the
            // leader points at.
            for (const glm::dvec3& v : l.vertices) ids.push_back(newPoint(v, l.layer, l.colour));
            d.addLeader(std::move(ids), "", l.arrowSize, l.normal, l.layer.c_str(), rgbaOf(l.colour));
        }
    }
};

// A layer name as the layer table keeps it.
std::string tableName(const char* name)
{
    // Going through the fixed field cuts the name just as storing it does. Comparing the uncut
    // name would never match a long name's stored layer, and each of its records would add
    // another.
    Layer l;
    draw::setFixedText(l.name, name);
    return l.name;
}

}  // namespace

// Packs 21 bits of each cell number into one key: x from bit 42, y from bit 21, z from bit 0. Cell
// -1 becomes 2097151, and cells 2097152 apart on an axis, about 2.1 km, share a key.
std::uint64_t DxfPointGrid::cellKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    const std::uint64_t mask = (1u << 21) - 1;
    return ((std::uint64_t(x) & mask) << 42) | ((std::uint64_t(y) & mask) << 21) | (std::uint64_t(z) & mask);
}

void DxfPointGrid::enter(std::uint32_t id, const glm::dvec3& p)
{
    cells_[cellKey(cellOf(p.x), cellOf(p.y), cellOf(p.z))].push_back(id);
}

std::uint32_t DxfPointGrid::pointAt(draw::Drawing& drawing, const glm::dvec3& p, const char* layer, const std::uint8_t* rgba)
{
    const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
    std::uint32_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    // A point within 1 mm is at most one cell away on each axis, so these 27 cells are enough.
    // Points at x 0.0009 and 0.0011 lie in cells 0 and 1 though only 0.2 mm apart.
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                auto it = cells_.find(cellKey(cx + dx, cy + dy, cz + dz));
                if (it == cells_.end()) continue;
                for (std::uint32_t id : it->second) {
                    const draw::DrawPoint* q = drawing.findPoint(id);
                    if (!q) continue;
                    const glm::dvec3 v = q->p - p;
                    const double d2 = v.x * v.x + v.y * v.y + v.z * v.z;
                    // Squared distances: 1e-6 is 0.001 times 0.001. The second test takes equality
                    // too, so the last one visited wins a tie.
                    if (d2 <= 1e-6 && d2 <= bestD) {
                        bestD = d2;
                        best = id;
                    }
                }
            }
    // The point found keeps its own layer and colour; the ones passed in serve only a new point.
    if (best) return best;
    const std::uint32_t id = drawing.createPoint(p, layer, rgba, draw::kPointColourByLayer);
    if (id) enter(id, p);
    return id;
}

std::size_t dxfObjectCount(const DxfImport& in)
{
    // Counts records read, not entities made: a spline of one point is counted though splines()
    // passes over it.
    return in.lines.size() + in.polylines.size() + in.splines.size() + in.arcs.size() + in.points.size() +
           in.texts.size() + in.ellipses.size() + in.xlines.size() + in.leaders.size();
}

draw::Drawing dxfPlainLinesDrawing(const DxfImport& in)
{
    std::vector<LineRecord> plain;
    for (std::size_t i = 0; i < in.lines.size(); ++i) {
        const std::int32_t insert = i < in.lineInsert.size() ? in.lineInsert[i] : -1;
        if (insert < 0 && in.lines[i].dashStyle == 0) plain.push_back(in.lines[i]);
    }
    // Made opaque here, as lines() does for the lines it adds.
    for (LineRecord& l : plain) l.colour[3] = 255;
    return draw::drawingFromLines(plain, 0.001);
}

bool dxfImportEdit(draw::Drawing& d, const DxfImport& in, const draw::Drawing& plain, bool replace,
                   const std::function<bool(const char*)>& goOn)
{
    const auto step = [&](const char* name) { return !goOn || goOn(name); };
    // Emptied before the first step is asked for, so a refusal at that step already leaves a
    // replaced drawing empty.
    if (replace) {
        d.clear();
        d.rebuildIndex();
    }
    if (!step(kDxfStepAddPlainLines)) return false;
    // Marks where the appended points begin. With 100 points before and 40 plain ones added,
    // entries 100 to 139 go into the grid; their ids are read from the drawing itself, after the
    // append.
    const std::size_t before = d.points.size();
    d.append(plain, glm::dvec3(0.0));
    ImportEdit edit{d, in, {}, {}, {}};
    edit.grid.reserve(d.points.size() - before);
    for (std::size_t i = before; i < d.points.size(); ++i) edit.grid.enter(d.points[i].id, d.points[i].p);
    using Records = void (ImportEdit::*)();
    // With the plain lines these ten make the eleven of kDxfEditSteps; a new kind must raise that
    // number too, or the job's progress runs past 1. Inserts must stay first.
    static constexpr std::pair<const char*, Records> kinds[] = {
        {kDxfStepInserts, &ImportEdit::inserts},     {kDxfStepLines, &ImportEdit::lines},
        {kDxfStepPolylines, &ImportEdit::polylines}, {kDxfStepSplines, &ImportEdit::splines},
        {kDxfStepArcs, &ImportEdit::arcs},           {kDxfStepPoints, &ImportEdit::points},
        {kDxfStepTexts, &ImportEdit::texts},         {kDxfStepEllipses, &ImportEdit::ellipses},
        {kDxfStepXLines, &ImportEdit::xlines},       {kDxfStepLeaders, &ImportEdit::leaders},
    };
    for (const auto& [name, records] : kinds) {
        if (!step(name)) {
            d.openObject = 0;
            return false;
        }
        (edit.*records)();
    }
    // An object the caller had open stays open if no record used Inside, so it is closed here in
    // any case.
    d.openObject = 0;
    return true;
}

int addMissingDxfLayers(std::vector<Layer>& layers, const DxfImport& in)
{
    int added = 0;
    // Searches the growing list, so a name is added once and the first record to use it sets the
    // layer's colour. If a red line and then a green arc are on a missing layer, one red layer is
    // added.
    const auto need = [&](const char* name, const std::uint8_t* rgb, bool white) {
        const std::string n = tableName(name);
        for (const Layer& l : layers)
            if (n == l.name) return;
        Layer l;
        draw::setFixedText(l.name, n.c_str());
        l.r = white ? 255 : rgb[0];
        l.g = white ? 255 : rgb[1];
        l.b = white ? 255 : rgb[2];
        l.a = 255;
        l.visible = 1;
        l.locked = 0;
        l.collapsed = 0;
        layers.push_back(l);
        ++added;
    };
    for (const LineRecord& l : in.lines) need(l.layer, l.colour.data(), false);
    for (const auto& a : in.arcs) need(a.layer.c_str(), a.colour.data(), false);
    for (const auto& p : in.polylines) need(p.layer.c_str(), p.colour.data(), false);
    for (const auto& s : in.splines) need(s.layer.c_str(), s.colour.data(), false);
    for (const auto& p : in.points) need(p.layer.c_str(), p.colour.data(), false);
    for (const auto& t : in.texts) need(t.layer.c_str(), t.colour.data(), false);
    for (const auto& e : in.ellipses) need(e.layer.c_str(), e.colour.data(), false);
    for (const auto& x : in.xlines) need(x.layer.c_str(), x.colour.data(), false);
    for (const auto& l : in.leaders) need(l.layer.c_str(), l.colour.data(), false);
    // Last, so that a layer takes the colour of geometry on it if there is some; white is for
    // layers only inserts use. The null colour is never read, as white is set.
    for (const auto& i : in.inserts) need(i.layer.c_str(), nullptr, true);
    return added;
}

std::vector<std::string> dxfImportSummary(const DxfImport& in)
{
    std::vector<std::string> out;
    std::size_t circles = 0;
    // Circles and arcs share one list: 7 entries with 2 full circles are reported as 2 circles and
    // 5 arcs.
    for (const auto& a : in.arcs) circles += a.fullCircle ? 1 : 0;
    char text[320];
    std::snprintf(text, sizeof text, "Read %zu line(s), %zu polyline(s), %zu spline(s), %zu circle(s), %zu arc(s), %zu point(s);",
                  in.lines.size(), in.polylines.size(), in.splines.size(), circles, in.arcs.size() - circles,
                  in.points.size());
    out.emplace_back(text);
    if (!in.inserts.empty()) {
        // Points at names inside the import, which stays unchanged here, so no name is copied to
        // count the distinct blocks.
        std::vector<const std::string*> blocks;
        for (const auto& i : in.inserts)
            if (std::none_of(blocks.begin(), blocks.end(), [&](const std::string* b) { return *b == i.block; }))
                blocks.push_back(&i.block);
        std::snprintf(text, sizeof text,
                      "%zu block insert(s) of %zu block(s) come in as objects (an insert of a block a linked copy).",
                      in.inserts.size(), blocks.size());
        out.emplace_back(text);
    }
    // What the reader left out is said too, so that nothing goes missing unnoticed.
    for (const auto& [kind, count] : in.skipped) out.push_back("Left out: " + std::to_string(count) + " " + kind);
    return out;
}

std::string dxfImportMessage(bool append, std::size_t objects, int layersAdded, int placementMode)
{
    std::string s = (append ? "Appended " : "Imported ") + std::to_string(objects) + " object(s)";
    if (layersAdded > 0) s += " (+" + std::to_string(layersAdded) + " layer(s))";
    // Other modes add nothing: 5 objects imported with no new layers and mode 0 read "Imported 5
    // object(s)".
    if (placementMode == 1) s += ", converted from AutoCAD placement";
    else if (placementMode == 2) s += ", the global shift added";
    return s;
}

}  // namespace zelt
