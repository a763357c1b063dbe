// One push of the live CAD link: wipe what the previous push of the prefix left, make the layers, linetypes
// and block definitions, add every entity, all in one undo group of the CAD program.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "cad/cad_link.h"
#include "core/plural.h"
#include "platform/private_temp.h"

namespace zelt {

namespace {

// Replays a drawing export into the open document of the CAD program as a series of automation
// calls. The push finds the document, opens an undo mark and then lets one CadPush, which lives
// for that single push, wipe the old entities, make the layers and load the linetypes. Entities
// follow only after that, because they refer to layers and linetypes by name, and block
// definitions are made before the model's inserts that use them. An entity is first added and then
// given its layer, linetype or colour through further calls on the returned object. The steps
// share the counters, the cancelled mark and the loaded linetype names.
constexpr double kPi = 3.14159265358979323846;

// These two codes mean that the program is there but refuses calls for now, so the push reports it
// as busy and keeps the connection instead of calling it lost.
bool busyStatus(CadStatus s) { return s == kCadCallRejected || s == kCadRetryLater; }

double dot(const glm::dvec3& a, const glm::dvec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
glm::dvec3 cross(const glm::dvec3& a, const glm::dvec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// True only for a normal along +Z. A normal of (0, 0, -1) is not upright and goes through
// arbitraryX like a tilted one.
bool upright(const glm::dvec3& n) { return std::fabs(n.x) < 1e-12 && std::fabs(n.y) < 1e-12 && n.z > 0; }
// The arbitrary axis rule of DXF: derives the X axis of an entity's plane from its normal alone,
// so that both sides measure rotation from the same direction. Near the Z axis it takes Y cross n,
// otherwise Z cross n, since the cross product with a nearly parallel axis would vanish. For
// example (0, 0, 1) gives (1, 0, 0), (0, 0, -1) gives (-1, 0, 0) and (1, 0, 0) gives (0, 1, 0).
glm::dvec3 arbitraryX(const glm::dvec3& n)
{
    glm::dvec3 ax = (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64) ? glm::dvec3(n.z, 0, -n.x)
                                                                            : glm::dvec3(-n.y, n.x, 0);
    double l = std::sqrt(dot(ax, ax));
    // A zero normal has no direction; the world X axis avoids a division by zero.
    return l > 0 ? ax / l : glm::dvec3(1, 0, 0);
}

// Collects each pair once and keeps first-use order. Type 0 needs no linetype, and dash lengths
// closer than 1e-6 count as the same.
void addUse(std::vector<std::pair<std::uint8_t, float>>& uses, std::uint8_t type, float dash)
{
    if (type == 0) return;
    for (const auto& u : uses)
        if (u.first == type && std::fabs(u.second - dash) < 1e-6f) return;
    uses.emplace_back(type, dash);
}

}  // namespace

std::string cadLayerName(const std::string& prefix, const std::string& layer)
{
    // Only the layer part is sanitised. The prefix stays as given at the front, which the wipe
    // relies on when it selects by prefix.
    return prefix + dxfSanitizeName(layer);
}

std::string cadLinetypeFileText(const std::vector<std::pair<std::uint8_t, float>>& uses)
{
    // This table starts empty and meets the pairs in the order in which linetypes() later feeds
    // them to its own empty table, so that the names written here match the names loaded there.
    std::vector<DxfLinetypeDef> table;
    std::string text;
    for (const auto& [type, dash] : uses) {
        const std::string name = dxfLinetypeName(table, type, dash);
        if (name.empty()) continue;
        // Rounded to three decimals, so that half of it still fits the four decimals printed:
        // 0.12345 becomes 0.123, and its gap 0.0615.
        const double d = std::round(double(dash) * 1000.0) / 1000.0;
        char buf[160];
        // In a pattern line a positive number is a dash, a negative one a gap and 0 a dot. A dash
        // length of 0.5 gives "A,0.5000,-0.2500" for type 1, "A,0,-0.2000" for type 2 and
        // "A,0.5000,-0.1250,0,-0.1250" for the rest.
        if (type == 1) std::snprintf(buf, sizeof buf, "*%s,Dashed\nA,%.4f,%.4f\n", name.c_str(), d, -0.5 * d);
        else if (type == 2) std::snprintf(buf, sizeof buf, "*%s,Dotted\nA,0,%.4f\n", name.c_str(), -0.4 * d);
        else std::snprintf(buf, sizeof buf, "*%s,Dash-dot\nA,%.4f,%.4f,0,%.4f\n", name.c_str(), d, -0.25 * d, -0.25 * d);
        text += buf;
    }
    return text;
}

// The state of one push and its helpers.
struct CadPush {
    // The push builds this struct with a braced list, so the order of the members must match that
    // list. The link and the prefix are references and must outlive it.
    CadLink& link;
    const std::string& prefix;
    std::size_t wiped = 0, pushed = 0, total = 0;
    bool cancelled = false;
    // Names handed to the program by linetypes(); setLinetype assigns no others. It stays empty
    // when the linetype file could not be written.
    std::vector<std::string> loadedLinetypes;
    std::vector<DxfLinetypeDef> names;

    using Obj = std::shared_ptr<CadObject>;

    // A null rgb leaves the layer's colour alone. Otherwise the colour is reduced to an indexed
    // colour, which is what the "color" property takes.
    void ensureLayer(const Obj& layers, const std::string& name, const std::uint8_t* rgb)
    {
        Obj layer = dispCallObject(layers, "Add", {CadValue::string(name)});
        if (layer && rgb)
            dispInvoke(layer, "color", CadCall::PropertyPut, {CadValue::shortInt(aciFromRgb(rgb[0], rgb[1], rgb[2]))},
                       nullptr);
    }
    void setLinetype(const Obj& entity, std::uint8_t type, float dash)
    {
        const std::string name = dxfLinetypeName(names, type, dash);
        if (name.empty()) return;
        // An entity whose linetype was not loaded keeps the one it was created with, so a failed
        // linetype file costs the dashes and not the entities.
        for (const std::string& l : loadedLinetypes)
            if (l == name) {
                dispPutString(entity, "Linetype", name);
                return;
            }
    }
    // Returns false on a cancel request but does not set the cancelled mark; the caller must set
    // it, or the later loops would carry on.
    bool setProgress()
    {
        if (link.cancelFlag.load()) return false;
        progressStatus();
        return true;
    }
    void progressStatus()
    {
        // Reports at multiples of 500 pushed entities, for example "Live: pushing 500 / 1200...",
        // so that the status lock is not taken for each one.
        if (pushed > 0 && pushed % 500 == 0) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "Live: pushing %zu / %zu...", pushed, total);
            link.setStatus(buf);
        }
    }
    // Unlike setProgress this records the cancel in the cancelled mark, so a return from a nested
    // helper is also seen by the loops further out.
    bool stopCheck()
    {
        if (cancelled) return true;
        if (link.cancelFlag.load()) {
            cancelled = true;
            return true;
        }
        return false;
    }
    void putColour(const Obj& e, bool has, const DxfRgba& c)
    {
        if (has)
            dispInvoke(e, "color", CadCall::PropertyPut, {CadValue::shortInt(aciFromRgb(c[0], c[1], c[2]))}, nullptr);
    }
    Obj addLine(const Obj& target, const glm::dvec3& a, const glm::dvec3& b, CadStatus* s = nullptr)
    {
        return dispCallObject(target, "AddLine", {CadValue::at(a), CadValue::at(b)}, s);
    }
    Obj addCircle(const Obj& target, const DxfCircle& c)
    {
        if (c.isArc)
            return dispCallObject(target, "AddArc",
                                  {CadValue::at(c.centre), CadValue::number(c.radius),
                                   CadValue::number(c.startDeg * kPi / 180), CadValue::number(c.endDeg * kPi / 180)});
        return dispCallObject(target, "AddCircle", {CadValue::at(c.centre), CadValue::number(c.radius)});
    }

    // Adds one text and returns false if the program gave no entity, so that the caller counts
    // only real ones. The rotation comes from the text's axes when it has them, else from its
    // angle in degrees.
    bool pushText(const Obj& target, const DxfText& t)
    {
        Obj e = dispCallObject(target, "AddText",
                               {CadValue::string(t.text), CadValue::at(t.position), CadValue::number(t.height)});
        if (!e) return false;
        dispPutString(e, "Layer", cadLayerName(prefix, t.layer));
        putColour(e, t.hasColour, t.colour);
        if (t.hasAxes) {
            const glm::dvec3 n = t.normal;
            glm::dvec3 ax{1, 0, 0}, ay{0, 1, 0};
            // For an upright text the plane's axes are the world X and Y, so the Normal call can
            // be spared.
            if (!upright(n)) {
                ax = arbitraryX(n);
                dispInvoke(e, "Normal", CadCall::PropertyPut, {CadValue::at(n)}, nullptr);
                ay = cross(n, ax);
            }
            // The angle of the text's X axis within its plane, from its shares along ay and ax. An
            // upright text with xAxis (0, 1, 0) gives atan2(1, 0), a quarter turn. It is measured
            // from the axes of the normal, hence written after it.
            dispInvoke(e, "Rotation", CadCall::PropertyPut,
                       {CadValue::number(std::atan2(dot(t.xAxis, ay), dot(t.xAxis, ax)))}, nullptr);
        } else {
            dispInvoke(e, "Rotation", CadCall::PropertyPut, {CadValue::number(t.rotationDeg * kPi / 180)}, nullptr);
        }
        return true;
    }
    void pushFaces(const Obj& target, const std::vector<DxfFace>& faces)
    {
        for (const DxfFace& f : faces) {
            if (stopCheck()) return;
            progressStatus();
            const auto& c = f.corners;
            // Equal heights at all three corners, within 1e-9, allow a filled 2D solid, which lies
            // in a single plane parallel to XY; a corner at another height needs a 3D face.
            const bool flat = std::fabs(c[0].z - c[1].z) < 1e-9 && std::fabs(c[0].z - c[2].z) < 1e-9;
            // Both calls take four corners; repeating the third one makes a triangle.
            Obj e = dispCallObject(target, flat ? "AddSolid" : "Add3DFace",
                                   {CadValue::at(c[0]), CadValue::at(c[1]), CadValue::at(c[2]), CadValue::at(c[2])});
            if (!e) continue;
            dispPutString(e, "Layer", cadLayerName(prefix, f.layer));
            putColour(e, f.hasColour, f.colour);
            ++pushed;
        }
    }
    void pushInserts(const Obj& target, const std::vector<DxfInsert>& inserts)
    {
        for (const DxfInsert& in : inserts) {
            if (stopCheck()) return;
            progressStatus();
            // The axes are read by column: column 0 is the block's X direction, column 2 its
            // normal. The rotation is the angle of that X direction from the axis arbitraryX
            // gives, so a block turned a quarter about +Z has x = (0, 1, 0) and an angle of pi/2.
            const glm::dvec3 x{in.axes[0][0], in.axes[1][0], in.axes[2][0]};
            const glm::dvec3 n{in.axes[0][2], in.axes[1][2], in.axes[2][2]};
            const glm::dvec3 ax = arbitraryX(n), ay = cross(n, ax);
            const double angle = std::atan2(dot(x, ay), dot(x, ax));
            Obj e = dispCallObject(target, "InsertBlock",
                                   {CadValue::at(in.position), CadValue::string(prefix + in.block),
                                    CadValue::number(in.scale.x), CadValue::number(in.scale.y),
                                    CadValue::number(in.scale.z), CadValue::number(angle)});
            if (!e) continue;
            dispPutString(e, "Layer", cadLayerName(prefix, in.layer));
            putColour(e, in.hasColour, in.colour);
            if (!upright(n)) dispInvoke(e, "Normal", CadCall::PropertyPut, {CadValue::at(n)}, nullptr);
            // Written again once the normal is in place, because the angle is relative to the
            // plane that the normal defines.
            dispInvoke(e, "Rotation", CadCall::PropertyPut, {CadValue::number(angle)}, nullptr);
            ++pushed;
        }
    }

    // Deletes the entities on layers whose name starts with the prefix. It must run before
    // anything is added, or it would take the new entities too. An entity drawn by hand on such a
    // layer goes as well, and an empty prefix would match every layer.
    void wipe(const Obj& doc)
    {
        Obj sets = dispGetObject(doc, "SelectionSets");
        if (!sets) return;
        Obj set = dispCallObject(sets, "Add", {CadValue::string("ZELTA_SYNC")});
        // Add can fail because a set of that name is still in the drawing, so the existing one is
        // looked up by name and reused.
        if (!set) {
            const std::int32_t count = dispGetInt(sets, "Count", 0);
            for (std::int32_t i = 0; i < count && !set; ++i) {
                Obj item = dispItem(sets, i);
                if (item && dispGetString(item, "Name") == "ZELTA_SYNC") set = item;
            }
        }
        if (!set) return;
        // A reused set may still hold entities from before; they must not be deleted with the new
        // selection.
        dispCall(set, "Clear");
        CadValue types, values;
        // The filter is a pair of parallel arrays, group codes and their values: DXF code 8, the
        // layer name, against the prefix followed by a wildcard. With the prefix "ZELTA-" the
        // value is "ZELTA-*".
        types.kind = CadValue::Kind::ShortArray;
        types.shorts = {8};
        values.kind = CadValue::Kind::VariantArray;
        values.variants = {CadValue::string(prefix + "*")};
        dispCall(set, "Select", {CadValue::shortInt(5), CadValue::missing(), CadValue::missing(), types, values});
        const std::int32_t count = dispGetInt(set, "Count", 0);
        for (std::int32_t i = 0; i < count; ++i) {
            Obj item = dispItem(set, i);
            if (item && cadSucceeded(dispCall(item, "Delete"))) ++wiped;
        }
        dispCall(set, "Clear");
        // Deletes the selection set itself, not its entities, so that the next push can add the
        // name again.
        dispCall(set, "Delete");
    }

    // Makes the layers of the layer table first and then those named by the records, so that a
    // layer missing from the table still exists before an entity is put on it.
    void layers(const Obj& doc, const DxfExportData& d)
    {
        Obj layers = dispGetObject(doc, "Layers");
        if (!layers) return;
        auto rgbOf = [](const DxfRgba& c, std::uint8_t* out) {
            out[0] = c[0], out[1] = c[1], out[2] = c[2];
            return out;
        };
        // One buffer serves all the calls below; each ensureLayer has used it up before the next
        // rgbOf overwrites it.
        std::uint8_t rgb[3];
        for (const Layer& l : d.layers) {
            std::uint8_t c[3] = {l.r, l.g, l.b};
            ensureLayer(layers, cadLayerName(prefix, l.name), c);
        }
        if (prefix == "ZELTA-") ensureLayer(layers, cadLayerName(prefix, "DIM"), nullptr);
        // Lines and faces hand their own colour to the layer; the other kinds pass null and leave
        // its colour as it is.
        auto scope = [&](const std::vector<LineRecord>& lines, const std::vector<DxfCircle>& circles,
                         const std::vector<DxfPolyline>& polylines, const std::vector<DxfText>& texts,
                         const std::vector<DxfPoints>& points, const std::vector<DxfFace>& faces,
                         const std::vector<DxfInsert>& inserts, bool blockOrder) {
            for (const LineRecord& l : lines) ensureLayer(layers, cadLayerName(prefix, l.layer), rgbOf(l.colour, rgb));
            for (const DxfCircle& c : circles) ensureLayer(layers, cadLayerName(prefix, c.layer), nullptr);
            for (const DxfPolyline& p : polylines) ensureLayer(layers, cadLayerName(prefix, p.layer), nullptr);
            auto textsStep = [&] {
                for (const DxfText& t : texts) ensureLayer(layers, cadLayerName(prefix, t.layer), nullptr);
            };
            auto pointsStep = [&] {
                for (const DxfPoints& p : points) ensureLayer(layers, cadLayerName(prefix, p.layer), nullptr);
            };
            // Keeps layer creation in step with the order in which entities are added: blocks add
            // points before texts, the model adds texts before points.
            if (blockOrder) pointsStep(), textsStep();
            else textsStep(), pointsStep();
            for (const DxfFace& f : faces) ensureLayer(layers, cadLayerName(prefix, f.layer), rgbOf(f.colour, rgb));
            for (const DxfInsert& i : inserts) ensureLayer(layers, cadLayerName(prefix, i.layer), nullptr);
        };
        scope(d.lines, d.circles, d.polylines, d.texts, d.points, d.faces, d.inserts, false);
        for (const DxfBlock& b : d.blocks)
            scope(b.lines, b.circles, b.polylines, b.texts, b.points, b.faces, b.inserts, true);
    }

    // Gathers the line types in use in the model and in the blocks, writes them to one temporary
    // file and loads them by name, since the program reads linetype definitions only from a file.
    void linetypes(const Obj& doc, const DxfExportData& d)
    {
        std::vector<std::pair<std::uint8_t, float>> uses;
        auto collect = [&](const std::vector<LineRecord>& lines, const std::vector<DxfCircle>& circles,
                           const std::vector<DxfPolyline>& polylines) {
            for (const LineRecord& l : lines) addUse(uses, l.dashStyle, l.dashLength);
            for (const DxfCircle& c : circles) addUse(uses, c.lineType, c.dashLength);
            for (const DxfPolyline& p : polylines) addUse(uses, p.lineType, p.dashLength);
        };
        collect(d.lines, d.circles, d.polylines);
        for (const DxfBlock& b : d.blocks) collect(b.lines, b.circles, b.polylines);
        if (uses.empty()) return;
        std::filesystem::path file;
        std::string error;
        // Without the file the push goes on, with lines in their default linetype; the reason goes
        // to stderr only.
        if (!platform::writePrivateTempFile("zelta_linetypes.lin", cadLinetypeFileText(uses), &file, error)) {
            std::fprintf(stderr, "[push] %s\n", error.c_str());
            return;
        }
        Obj ltypes = dispGetObject(doc, "Linetypes");
        for (const auto& [type, dash] : uses) {
            const std::string name = dxfLinetypeName(names, type, dash);
            if (name.empty()) continue;
            dispCall(ltypes, "Load", {CadValue::string(name), CadValue::string(file.string())});
            // Recorded whatever Load returned, so that a linetype the drawing already has from an
            // earlier push is still assigned.
            loadedLinetypes.push_back(name);
        }
    }

    // Fills an emptied or new block definition through the same Add calls as the model space,
    // which both objects offer. A polyline becomes separate lines, one per pair of neighbouring
    // points.
    void blockContent(const Obj& def, const DxfBlock& b)
    {
        for (const LineRecord& l : b.lines)
            if (Obj e = addLine(def, l.a, l.b)) {
                dispPutString(e, "Layer", cadLayerName(prefix, l.layer));
                setLinetype(e, l.dashStyle, l.dashLength);
            }
        for (const DxfCircle& c : b.circles)
            if (Obj e = addCircle(def, c)) {
                dispPutString(e, "Layer", cadLayerName(prefix, c.layer));
                setLinetype(e, c.lineType, c.dashLength);
            }
        for (const DxfPolyline& p : b.polylines)
            for (std::size_t i = 0; i + 1 < p.points.size(); ++i)
                if (Obj e = addLine(def, p.points[i], p.points[i + 1])) {
                    dispPutString(e, "Layer", cadLayerName(prefix, p.layer));
                    setLinetype(e, p.lineType, p.dashLength);
                }
        for (const DxfPoints& s : b.points)
            for (const glm::dvec3& q : s.xyz)
                if (Obj e = dispCallObject(def, "AddPoint", {CadValue::at(q)}))
                    dispPutString(e, "Layer", cadLayerName(prefix, s.layer));
        for (const DxfText& t : b.texts) pushText(def, t);
        pushFaces(def, b.faces);
        pushInserts(def, b.inserts);
    }
};

// Returns false only when the document or its model space cannot be had, which means the
// connection is lost. A busy program and a cancelled push return true, as the link itself is still
// good.
bool CadLink::push(const DxfExportData& d, const std::string& prefix)
{
    using Obj = std::shared_ptr<CadObject>;
    const auto start = std::chrono::steady_clock::now();
    CadStatus s = kCadOk;
    Obj doc = dispGetObject(application, "ActiveDocument", &s);
    if (!doc) {
        // Nothing has been changed yet at this point, so there is no undo mark to close.
        if (busyStatus(s)) {
            setStatus(std::string(programNameOrDefault()) + " is busy (command in progress) -- will retry on the next change.");
            return true;
        }
        setStatus(std::string("Lost ") + programNameOrDefault() + " -- Connect again once it is running.");
        return false;
    }
    // Opens the group that makes the whole push one undo step. Each return below must close it
    // with EndUndoMark first.
    dispCall(doc, "StartUndoMark");
    CadPush p{*this, prefix, 0, 0, 0, false, {}, {}};
    p.wipe(doc);
    p.layers(doc, d);
    p.linetypes(doc, d);
    Obj model = dispGetObject(doc, "ModelSpace");
    if (!model) {
        dispCall(doc, "EndUndoMark");
        setStatus("Lost the drawing mid-sync -- Connect again.");
        return false;
    }
    p.total = d.lines.size() + d.circles.size() + d.texts.size();
    for (const DxfPoints& set : d.points) p.total += set.xyz.size();
    // A polyline of 4 points counts as 3 lines. The size check also keeps the unsigned subtraction
    // from wrapping for an empty one.
    for (const DxfPolyline& pl : d.polylines)
        if (pl.points.size() >= 2) p.total += pl.points.size() - 1;

    for (const LineRecord& l : d.lines) {
        if (!p.setProgress()) {
            p.cancelled = true;
            break;
        }
        CadStatus ls = kCadOk;
        Obj e = p.addLine(model, l.a, l.b, &ls);
        // A program that turns busy ends the push early. The lines added so far stay on layers
        // with the prefix, so the wipe of the next push removes them.
        if (busyStatus(ls)) {
            dispCall(doc, "EndUndoMark");
            setStatus(std::string(programNameOrDefault()) + " went busy mid-sync -- will retry on the next change.");
            return true;
        }
        if (!e) continue;
        dispPutString(e, "Layer", cadLayerName(prefix, l.layer));
        p.setLinetype(e, l.dashStyle, l.dashLength);
        ++p.pushed;
    }
    for (const DxfCircle& c : d.circles) {
        if (p.cancelled) break;
        if (!p.setProgress()) {
            p.cancelled = true;
            break;
        }
        if (Obj e = p.addCircle(model, c)) {
            dispPutString(e, "Layer", cadLayerName(prefix, c.layer));
            p.setLinetype(e, c.lineType, c.dashLength);
            ++p.pushed;
        }
    }
    for (const DxfPolyline& pl : d.polylines) {
        // The break in the inner loop leaves only the current polyline; the cancelled mark then
        // skips the remaining ones here.
        if (p.cancelled || pl.points.size() < 2) continue;
        for (std::size_t i = 0; i + 1 < pl.points.size(); ++i) {
            if (p.stopCheck()) break;
            p.progressStatus();
            if (Obj e = p.addLine(model, pl.points[i], pl.points[i + 1])) {
                dispPutString(e, "Layer", cadLayerName(prefix, pl.layer));
                p.setLinetype(e, pl.lineType, pl.dashLength);
                ++p.pushed;
            }
        }
    }
    if (!p.cancelled) p.pushFaces(model, d.faces);
    if (!d.blocks.empty()) {
        if (Obj blocks = dispGetObject(doc, "Blocks")) {
            // Two passes: all definitions are made first and filled afterwards, because a block's
            // content may insert another block by name, whatever their order in the list.
            std::vector<Obj> defs;
            for (const DxfBlock& b : d.blocks) {
                const std::string name = prefix + b.name;
                Obj def = dispCallObject(blocks, "Item", {CadValue::string(name)});
                if (def) {
                    const std::int32_t count = dispGetInt(def, "Count", 0);
                    // Runs from the last item to the first, because a deletion moves the later
                    // items down; going upwards would skip every second one.
                    for (std::int32_t i = count - 1; i >= 0; --i)
                        if (Obj item = dispItem(def, i)) dispCall(item, "Delete");
                } else {
                    def = dispCallObject(blocks, "Add", {CadValue::at({0, 0, 0}), CadValue::string(name)});
                }
                // A definition that could not be made is stored as null, which keeps this list
                // parallel to d.blocks.
                defs.push_back(def);
            }
            for (std::size_t i = 0; i < d.blocks.size(); ++i) {
                if (p.cancelled) break;
                if (defs[i]) p.blockContent(defs[i], d.blocks[i]);
            }
        }
    }
    // Comes after the blocks, since InsertBlock finds a definition by its prefixed name.
    if (!p.cancelled) p.pushInserts(model, d.inserts);
    for (const DxfText& t : d.texts) {
        if (p.cancelled) break;
        if (!p.setProgress()) {
            p.cancelled = true;
            break;
        }
        if (p.pushText(model, t)) ++p.pushed;
    }
    for (const DxfPoints& set : d.points) {
        if (p.cancelled) break;
        for (const glm::dvec3& q : set.xyz) {
            if (p.stopCheck()) break;
            p.progressStatus();
            if (Obj e = dispCallObject(model, "AddPoint", {CadValue::at(q)})) {
                dispPutString(e, "Layer", cadLayerName(prefix, set.layer));
                ++p.pushed;
            }
        }
    }
    dispCall(doc, "EndUndoMark");
    char buf[160];
    // A cancelled push still closes its undo group, so a single undo takes back both the wipe and
    // the entities added so far.
    if (p.cancelled) {
        std::snprintf(buf, sizeof buf, "Push cancelled at %zu / %zu (one Ctrl+Z in %s reverts).", p.pushed, p.total,
                      programNameOrDefault());
    } else {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::snprintf(buf, sizeof buf, "Live: %zu entit%s pushed (%zu wiped) in %.1f s.", p.pushed,
                      plural(p.pushed, "y", "ies"), p.wiped, seconds);
    }
    setStatus(buf);
    return true;
}

}  // namespace zelt
