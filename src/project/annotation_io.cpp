// Dimensions with their style, control points, faces and 3D surfaces in the project document.
#include <algorithm>
#include <iterator>

#include "project/document_io.h"

namespace zelt::docio {
namespace {

void appendNumbers(std::string& out, const double* v, std::size_t n)
{
    out += '[';
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        appendNumber(out, v[i]);
    }
    out += ']';
}

// Points are written without inner arrays: (1,2,3) and (4,5,6) become six numbers in a row, which
// toPoints cuts back into threes.
void appendPoints(std::string& out, const std::vector<glm::dvec3>& pts)
{
    out += '[';
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i) out += ',';
        for (int k = 0; k < 3; ++k) {
            if (k) out += ',';
            appendNumber(out, pts[i][k]);
        }
    }
    out += ']';
}

// Each segment adds six numbers, its first point and then its second, to one flat list;
// readSurfaces rebuilds the pairs by that order.
void appendSegments(std::string& out, const std::vector<std::array<glm::dvec3, 2>>& segs)
{
    out += '[';
    for (std::size_t i = 0; i < segs.size(); ++i) {
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 3; ++k) {
                if (i || e || k) out += ',';
                appendNumber(out, segs[i][std::size_t(e)][k]);
            }
    }
    out += ']';
}

// Every number of an array; an item that is not a finite number makes the whole list unusable (bad).
bool readList(JsonCursor& c, std::vector<double>& out)
{
    // A skipped item would shift every later coordinate by one place, so a single one is enough to
    // refuse the list.
    std::size_t skipped = 0;
    if (!c.readNumbers(out, &skipped)) return false;
    return skipped == 0;
}

// Takes whole triples only: 7 numbers give 2 points and the last number is ignored. Callers that
// need an exact multiple of three check it before the call.
std::vector<glm::dvec3> toPoints(const std::vector<double>& v)
{
    std::vector<glm::dvec3> pts(v.size() / 3);
    for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
    return pts;
}

// Entries that the list does not give keep what the caller put there. Seven numbers carry one
// value for the last three entries: a seventh number of 2 sets entries 6, 7 and 8 to 2.
void readPlacement(JsonCursor& c, std::array<double, 9>& placement)
{
    double v[9];
    int n = readFixed(c, v, 9);
    for (int i = 0; i < n; ++i) placement[std::size_t(i)] = v[i];
    if (n == 7) placement[7] = placement[8] = v[6];
}

// --- dimensions ---

void writeDimension(std::string& out, const Dimension& d)
{
    // Members that the kind does not use, or that hold nothing, are left out, and readDimensions
    // then keeps the defaults of a fresh Dimension.
    out += '{';
    vecField(out, "a", d.a);
    vecField(out, "b", d.b);
    vecField(out, "off", d.off);
    intField(out, "k", d.kind);
    if (d.kind > 1) {
        vecField(out, "dc", d.c);
        vecField(out, "dd", d.dir);
    }
    if (d.object != 0) {
        intField(out, "ob", d.object);
        appendKey(out, "ox");
        appendNumbers(out, d.placement.data(), 9);
    }
    if (d.kind > 6) {
        vecField(out, "dm", d.extra);
    }
    // References go out as a full list or not at all; the reader accepts them only when it gets
    // all five.
    bool anyRef = false;
    for (std::int32_t r : d.refs) anyRef = anyRef || r != 0;
    if (anyRef) {
        intListField(out, "rf", d.refs);
    }
    if (d.flags) {
        out += ",\"fl\":[";
        appendInt(out, d.flags);
        out += ']';
    }
    if (!d.breaks.empty()) {
        out += ",\"bg\":[";
        appendNumber(out, d.breakGap, 0.1);
        out += ']';
        appendKey(out, "bk");
        appendPoints(out, d.breaks);
    }
    textField(out, "nm", d.name);
    out += '}';
}

// Reads each record into a fresh Dimension and keeps it only when points a and b were both read
// and the kind is known. Members may come in any order, and unknown ones are skipped so that the
// cursor reaches the next member.
void readDimensions(JsonCursor& c, std::vector<Dimension>& dims, ReadNotes& notes)
{
    if (!c.beginArray()) return;
    std::vector<double> list;
    std::string text;
    while (c.nextItem()) {
        Dimension d;
        bool hasA = false, hasB = false;
        bool ok = forMembers(c, [&](const std::string& k) {
            double v[5];
            double x;
            if (k == "a" || k == "b") {
                (k == "a" ? hasA : hasB) = readVec(c, k == "a" ? d.a : d.b);
            } else if (k == "off") {
                readVec(c, d.off);
            } else if (k == "k") {
                if (c.readNumber(x)) d.kind = asInt(x);
            } else if (k == "dc") {
                readVecPart(c, d.c);
            } else if (k == "dd") {
                readVecPart(c, d.dir);
            } else if (k == "ob") {
                if (c.readNumber(x)) d.object = asInt(x);
            } else if (k == "ox") {
                readPlacement(c, d.placement);
            } else if (k == "dm") {
                readVecPart(c, d.extra);
            } else if (k == "rf") {
                // Fewer than five numbers leave all refs as they were, so a partial list does not
                // mix with the defaults.
                if (readFixed(c, v, 5) == 5)
                    for (int i = 0; i < 5; ++i) d.refs[std::size_t(i)] = asInt(v[i]);
            } else if (k == "fl") {
                if (readFixed(c, v, 1) == 1) d.flags = asByte(v[0]);
            } else if (k == "bg") {
                if (readFixed(c, v, 1) == 1 && v[0] > 0) d.breakGap = v[0];
            } else if (k == "bk") {
                if (readList(c, list)) d.breaks = toPoints(list);
            } else if (k == "nm") {
                if (c.readString(text)) copyFixed(d.name, text);
            } else {
                c.skipValue();
            }
        });
        if (!ok || !hasA || !hasB) {
            notes.drop("%zu dimensions without their two points were left out");
            continue;
        }
        // The range check comes after the whole record is read, since k may stand anywhere in it;
        // only kinds 0 to kDimensionKindCount - 1 go on.
        if (d.kind < 0 || d.kind >= kDimensionKindCount) {
            notes.drop("%zu dimensions of an unknown kind were left out");
            continue;
        }
        // Kinds 0 and 1 get a fixed c and dir whatever the record said; these are the members
        // writeDimension omits for them.
        if (d.kind <= 1) d.c = glm::dvec3(0.0), d.dir = {1, 0, 0};
        dims.push_back(d);
    }
}

// The list is positional and must match the order in writeDimensions. Five to nine numbers set the
// first five values only, ten set them all, and fewer than five change nothing.
void readDimStyle(JsonCursor& c, DimStyle& s)
{
    double v[10];
    int n = readFixed(c, v, 10);
    // Compares as double before the cast, because converting a double outside int's range is
    // undefined: for decimals, 1e20 gives 8 and 2.9 gives 2.
    auto clampInt = [](double x, int lo, int hi) { return x < lo ? lo : x > hi ? hi : int(x); };
    if (n >= 5) {
        s.decimals = clampInt(v[0], 0, 8);
        s.angleDecimals = clampInt(v[1], 0, 6);
        if (v[2] > 0) s.dxfTextHeight = v[2];
        if (v[3] > 0) s.arrowSize = v[3];
        if (v[4] > 0) s.baselineSpacing = v[4];
    }
    if (n >= 10) {
        s.toleranceMode = clampInt(v[5], 0, 3);
        s.upperTolerance = v[6];
        s.lowerTolerance = v[7];
        if (v[8] > 0) s.centreMark = v[8];
        if (v[9] > 0) s.breakGap = v[9];
    }
}

// --- control points ---

void writeControlPoint(std::string& out, const ControlPoint& p)
{
    out += '{';
    vecField(out, "w", p.known);
    intField(out, "hw", p.hasKnown ? 1 : 0);
    intField(out, "use", p.used ? 1 : 0);
    out += ",\"obs\":[";
    for (std::size_t i = 0; i < p.picks.size(); ++i) {
        if (i) out += ',';
        out += '{';
        vecField(out, "p", p.picks[i].position);
        textField(out, "c", p.picks[i].cloudKey);
        out += '}';
    }
    out += ']';
    textField(out, "nm", p.name);
    out += '}';
}

void readControlPoints(JsonCursor& c, std::vector<ControlPoint>& points)
{
    if (!c.beginArray()) return;
    while (c.nextItem()) {
        ControlPoint p;
        // A record without hw or use counts as having known coordinates and being used; only an
        // explicit 0 turns either off.
        p.hasKnown = true;
        p.used = true;
        bool ok = forMembers(c, [&](const std::string& k) {
            double x;
            if (k == "w") {
                readVec(c, p.known);
            } else if (k == "hw") {
                if (c.readNumber(x)) p.hasKnown = x != 0;
            } else if (k == "use") {
                if (c.readNumber(x)) p.used = x != 0;
            } else if (k == "obs") {
                if (!c.beginArray()) return;
                while (c.nextItem()) {
                    ControlPointPick pick;
                    bool hasP = false;
                    forMembers(c, [&](const std::string& ok2) {
                        if (ok2 == "p") {
                            hasP = readVec(c, pick.position);
                        } else if (ok2 == "c") {
                            c.readString(pick.cloudKey);
                        } else {
                            c.skipValue();
                        }
                    });
                    // A pick without a readable position is dropped, but the control point stays.
                    if (hasP) p.picks.push_back(std::move(pick));
                }
            } else if (k == "nm") {
                c.readString(p.name);
            } else {
                c.skipValue();
            }
        });
        // A record that could not be read through is left out without a note, as this reader is
        // given no ReadNotes.
        if (!ok) continue;
        // The number counts the points kept so far: with two in the list, an unnamed one becomes
        // CP3.
        if (p.name.empty()) p.name = "CP" + std::to_string(points.size() + 1);
        points.push_back(std::move(p));
    }
}

// --- faces ---

void writeFace(std::string& out, const Face& f, const LayerIndex& li)
{
    out += '{';
    appendKey(out, "v");
    appendPoints(out, f.vertices);
    vecField(out, "n", f.normal);
    rgbaField(out, "rgba", f.colour.data());
    // A face holds its layer by name but the file holds an index, which li looks up;
    // finishAnnotations turns the index back into a name.
    intField(out, "li", li(f.layer));
    if (!f.fill || f.hatch) hatchFields(out, "hf", f.fill, f.hatch, f.hatchSpacing, f.hatchAngle);
    // fc is written only for a face with its own colour, and its 1 is the reverse of
    // colourByLayer.
    if (!f.colourByLayer) out += ",\"fc\":1";
    if (f.objectId) {
        intField(out, "ob", f.objectId);
    }
    out += '}';
}

void readFaces(JsonCursor& c, AnnotationsRead& r, ReadNotes& notes)
{
    if (!c.beginArray()) return;
    std::vector<double> list;
    while (c.nextItem()) {
        Face f;
        bool hasV = false;
        int li = 0;
        bool ok = forMembers(c, [&](const std::string& k) {
            double x;
            if (k == "v") {
                // A face needs at least three corners, so 9 numbers, and whole triples; a list of
                // 10 makes it invalid.
                hasV = readList(c, list) && list.size() >= 9 && list.size() % 3 == 0;
                if (hasV) f.vertices = toPoints(list);
            } else if (k == "n") {
                readVec(c, f.normal);
            } else if (k == "rgba") {
                readRgba(c, f.colour.data(), 4, {200, 200, 210, 255});
            } else if (k == "li") {
                if (c.readNumber(x)) li = asInt(x);
            } else if (readHatchMember(k, c, "hf", f.fill, f.hatch, f.hatchSpacing, f.hatchAngle, 1e-4f)) {
            } else if (k == "fc") {
                if (c.readNumber(x)) f.colourByLayer = x == 0;
            } else if (k == "ob") {
                std::uint32_t id = 0;
                if (c.readNumber(x) && asId(x, id)) f.objectId = id;
            } else {
                c.skipValue();
            }
        });
        if (!ok || !hasV) {
            notes.drop("%zu faces without valid corners were left out");
            continue;
        }
        r.faces.push_back(std::move(f));
        // faces and faceLayer grow together: finishAnnotations looks up the layer of face i at
        // index i, so a dropped face must add to neither.
        r.faceLayer.push_back(li);
    }
}

// --- surfaces ---

void writeSurface(std::string& out, const Surface3d& s)
{
    out += '{';
    appendKey(out, "v");
    // The vertices before smoothing are stored when there are any, because readSurfaces puts what
    // it reads into baseVertices and smooths again; storing the smoothed ones would smooth them
    // twice.
    appendPoints(out, s.baseVertices.empty() ? s.vertices : s.baseVertices);
    intListField(out, "t", s.triangles);
    intListField(out, "e", s.boundaryEdges);
    rgbaField(out, "rgba", s.rgba.data());
    vecField(out, "pp", s.planePoint);
    vecField(out, "pn", s.planeNormal);
    intField(out, "li", s.layer);
    const SurfaceContours& k = s.contours;
    // The position is the meaning here: readSurfaces takes v[0] to v[10] in this order, so a value
    // inserted in the middle would shift all that follow.
    const double ctr[11] = {k.show ? 1.0 : 0.0, k.majorStep, k.minorStep, k.startZ, double(k.smoothPasses),
                            k.labels ? 1.0 : 0.0, k.majorThickness, k.minorThickness, k.customColours ? 1.0 : 0.0,
                            double(k.majorColour), double(k.minorColour)};
    appendKey(out, "ctr");
    appendNumbers(out, ctr, 11);
    intField(out, "lb", s.boundaryLocked ? 1 : 0);
    intField(out, "hs", s.heightSmoothPasses);
    numberField(out, "czo", s.contourDatumShift);
    numberField(out, "gsp", s.gridSpacing);
    intField(out, "bst", s.breakStart);
    numberField(out, "bsd", s.snapDistance);
    numberField(out, "csr", s.contourSmoothing, 0.25);
    numberField(out, "cml", s.contourMinLength);
    appendKey(out, "bk");
    appendSegments(out, s.breakLines);
    appendKey(out, "bnd");
    appendSegments(out, s.boundaryLines);
    appendKey(out, "po");
    appendPoints(out, s.parkedPoints);
    appendKey(out, "ep");
    appendPoints(out, s.edgePoints);
    if (s.sourceObject) {
        intField(out, "sob", s.sourceObject);
        appendKey(out, "sox");
        appendNumbers(out, s.sourcePlacement.data(), 9);
    }
    // The 4 bit is reversed, so that 0 means a visible, unlocked surface with faces and no
    // wireframe. Hidden with wireframe and faces gives 1 + 8 = 9.
    int flags = (s.hidden ? 1 : 0) | (s.locked ? 2 : 0) | (s.facesShown ? 0 : 4) | (s.wireframe ? 8 : 0);
    intField(out, "sfl", flags);
    if (s.sourceCloud != 0) intField(out, "scl", std::int64_t(s.sourceCloud));
    if (!s.name.empty()) {
        textField(out, "snm", s.name, true);
    }
    out += '}';
}

// Index groups whose every index is a whole number in 0..count-1; the others are counted as dropped.
template <std::size_t N>
std::vector<std::array<std::uint32_t, N>> indexGroups(const std::vector<double>& v, std::size_t count,
                                                      std::size_t& dropped)
{
    std::vector<std::array<std::uint32_t, N>> out;
    out.reserve(v.size() / N);
    for (std::size_t i = 0; i + N <= v.size(); i += N) {
        std::array<std::uint32_t, N> g;
        bool ok = true;
        for (std::size_t k = 0; k < N; ++k) {
            double x = v[i + k] + 0.5;  // written as integers; hand-edited fractions round to the nearest
            // Written as a negated range test so that NaN fails too. With count 10, an index of
            // 9.4 becomes 9.9 and passes as 9, while 9.6 becomes 10.1 and drops its whole group.
            if (!(x >= 0.0 && x < double(count))) {
                ok = false;
                break;
            }
            g[k] = std::uint32_t(x);
        }
        if (ok) out.push_back(g);
        else ++dropped;
    }
    // Left-over numbers count as one dropped group: 7 numbers with N = 3 give two triangles and
    // one drop. dropped is added to and not reset, so one counter can serve several calls.
    dropped += (v.size() % N) ? 1 : 0;
    return out;
}

// Works in two passes: the first cuts the array into one text view per surface, the second parses
// each view, checks it and rebuilds the display mesh. Index lists are resolved only after the
// whole record is read, because they need the vertex count.
void readSurfaces(JsonCursor& c, std::vector<Surface3d>& surfaces, ReadNotes& notes, const ProgressFn& progress)
{
    if (!c.beginArray()) return;
    // Cut the records out first, so that the progress can say "i of n".
    std::vector<std::string_view> records;
    while (c.nextItem()) {
        std::size_t start = c.offset();
        c.skipValue();
        // The view points into the cursor's text, so that text must stay in place until the second
        // pass ends.
        records.push_back(c.text().substr(start, c.offset() - start));
    }
    if (c.failed()) return;
    std::vector<double> list, tri, edge;
    std::string text;
    JsonCursor outer(std::string_view{});
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (progress) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "Surface %zu of %zu...", index + 1, records.size());
            // The bar runs from 0.25 to just under 0.95: the third of four surfaces shows 0.25 +
            // 0.7 * 2 / 4 = 0.6.
            progress(float(0.25 + 0.7 * double(index) / double(records.size())), msg);
        }
        outer.reset(records[index]);
        // From here c hides the parameter and means the cursor over this one record, so a broken
        // record does not disturb the reading of the next.
        JsonCursor& c = outer;
        Surface3d s;
        bool hasV = false, hasSob = false, hasSfl = false;
        // Held apart until the record is complete, as sox may come before sob; it is used only
        // with a non-zero source object.
        std::array<double, 9> sox{0, 0, 0, 0, 0, 0, 1, 1, 1};
        // The buffers are shared by all records, so without this a surface lacking t or e would
        // take over the triangles or edges of the one before.
        tri.clear();
        edge.clear();
        bool ok = forMembers(c, [&](const std::string& k) {
            double v[11];
            double x;
            if (k == "v") {
                hasV = readList(c, list) && list.size() >= 9 && list.size() % 3 == 0;
                if (hasV) s.baseVertices = toPoints(list);
            } else if (k == "t") {
                std::size_t skipped = 0;
                c.readNumbers(tri, &skipped);
                if (skipped) notes.add("%zu surface triangle indices that were not numbers were ignored", skipped);
            } else if (k == "e") {
                std::size_t skipped = 0;
                c.readNumbers(edge, &skipped);
            } else if (k == "rgba") {
                readRgba(c, s.rgba.data(), 4, {180, 200, 210, 255});
            } else if (k == "pp" || k == "pn") {
                readVec(c, k == "pp" ? s.planePoint : s.planeNormal);
            } else if (k == "li") {
                if (c.readNumber(x)) s.layer = asInt(x);
            } else if (k == "ctr") {
                int n = readFixed(c, v, 11);
                SurfaceContours& t = s.contours;
                // The contour list is read in steps: 5 numbers give the basic settings, 6 add the
                // labels, 11 add thicknesses and colours. What the list does not reach keeps its
                // default.
                if (n >= 5) {
                    t.show = v[0] != 0;
                    t.majorStep = v[1] > 0 ? v[1] : 5.0;
                    t.minorStep = v[2] > 0 ? v[2] : 1.0;
                    t.startZ = v[3];
                    t.smoothPasses = asInt(v[4]);
                }
                if (n >= 6) t.labels = v[5] != 0;
                if (n >= 11) {
                    // The limit lies just under the largest float, so the cast stays in range;
                    // anything outside falls back to the default thickness.
                    t.majorThickness = v[6] > 0 && v[6] < 3.4e38 ? float(v[6]) : 2.0f;
                    t.minorThickness = v[7] > 0 && v[7] < 3.4e38 ? float(v[7]) : 1.0f;
                    t.customColours = v[8] != 0;
                    // Colours must fit in 24 bits: 16777215 is kept, 16777216 gives the default.
                    t.majorColour = v[9] >= 0 && v[9] <= 0xFFFFFF ? std::uint32_t(v[9]) : 0xFFC850;
                    t.minorColour = v[10] >= 0 && v[10] <= 0xFFFFFF ? std::uint32_t(v[10]) : 0xA0B4C8;
                }
            } else if (k == "lb") {
                if (c.readNumber(x)) s.boundaryLocked = x != 0;
            } else if (k == "hs") {
                if (c.readNumber(x)) s.heightSmoothPasses = x < 0 ? 0 : x > 8 ? 8 : int(x);
            } else if (k == "czo") {
                if (c.readNumber(x)) s.contourDatumShift = x;
            } else if (k == "gsp") {
                if (c.readNumber(x)) s.gridSpacing = x;
            } else if (k == "bst") {
                if (c.readNumber(x)) s.breakStart = asInt(x);
            } else if (k == "bsd") {
                if (c.readNumber(x)) s.snapDistance = x;
            } else if (k == "csr") {
                if (c.readNumber(x) && x > 0 && x < 3.4e38) s.contourSmoothing = float(x);
            } else if (k == "cml") {
                if (c.readNumber(x) && std::fabs(x) < 3.4e38) s.contourMinLength = float(x);
            } else if (k == "bk" || k == "bnd") {
                auto& dst = k == "bk" ? s.breakLines : s.boundaryLines;
                // A segment takes six numbers, so 12 make two segments; a length that is not a
                // multiple of six leaves the list as it was.
                if (readList(c, list) && list.size() >= 6 && list.size() % 6 == 0) {
                    dst.resize(list.size() / 6);
                    for (std::size_t i = 0; i < dst.size(); ++i)
                        for (int e = 0; e < 2; ++e)
                            dst[i][std::size_t(e)] = {list[6 * i + 3 * e], list[6 * i + 3 * e + 1], list[6 * i + 3 * e + 2]};
                }
            } else if (k == "po" || k == "ep") {
                if (readList(c, list) && list.size() >= 3 && list.size() % 3 == 0)
                    (k == "po" ? s.parkedPoints : s.edgePoints) = toPoints(list);
            } else if (k == "sob") {
                std::uint32_t id = 0;
                if (c.readNumber(x) && asId(x, id)) s.sourceObject = id, hasSob = id != 0;
            } else if (k == "sox") {
                readPlacement(c, sox);
            } else if (k == "sfl") {
                if (c.readNumber(x)) {
                    hasSfl = true;
                    int f = asInt(x);
                    s.hidden = f & 1, s.locked = f & 2, s.facesShown = !(f & 4), s.wireframe = f & 8;
                }
            } else if (k == "snm") {
                if (c.readString(text)) s.name = text.substr(0, 63);
            } else if (k == "scl") {
                std::uint32_t id = 0;
                if (c.readNumber(x) && asId(x, id)) s.sourceCloud = id;
            } else {
                c.skipValue();
            }
        });
        (void)hasSfl;
        if (!ok || !hasV) {
            notes.drop("%zu surfaces without valid vertices were left out");
            continue;
        }
        if (hasSob) s.sourcePlacement = sox;
        // Indices refer to the stored base vertices, so their count is the limit. Both calls share
        // dropped, and the note gives one total for triangles and edges.
        std::size_t count = s.baseVertices.size(), dropped = 0;
        s.triangles = indexGroups<3>(tri, count, dropped);
        s.boundaryEdges = indexGroups<2>(edge, count, dropped);
        if (dropped) notes.drop("%zu surface triangles or edges naming vertices that do not exist were left out", dropped);
        // breakStart and parkedPoints have a use only with break lines; without any they go back
        // to -1 and empty.
        if (s.breakLines.empty()) {
            s.breakStart = -1;
            s.parkedPoints.clear();
        } else if (s.breakStart < -1 || s.breakStart > std::int32_t(count)) {
            // The accepted range is -1 to count inclusive: with 50 vertices, 50 passes while 51
            // becomes 50.
            notes.add("%zu surfaces had a break-line vertex count outside their vertices; it was reset");
            notes.changed = true;
            s.breakStart = std::int32_t(count);
        }
        // Stored are the base vertices; the display vertices come from them with the surface's own smoothing.
        s.vertices.clear();
        s.smooth();
        surfaces.push_back(std::move(s));
    }
}

}  // namespace

void writeDimensions(std::string& out, const DimStyle& s, const std::vector<Dimension>& dims)
{
    // readDimStyle reads these ten by position, so the two must be changed together.
    const double style[10] = {double(s.decimals), double(s.angleDecimals), s.dxfTextHeight, s.arrowSize,
                              s.baselineSpacing, double(s.toleranceMode), s.upperTolerance, s.lowerTolerance,
                              s.centreMark, s.breakGap};
    out += "  \"dimstyle\": ";
    appendNumbers(out, style, 10);
    out += ",\n  \"dimsuffix\": ";
    appendQuoted(out, s.suffix);
    out += ",\n";
    writeRecordArray(out, "dimensions", dims, [&](const Dimension& d) { writeDimension(out, d); });
}

void writeControlPoints(std::string& out, const std::vector<ControlPoint>& points)
{
    writeRecordArray(out, "controlpoints", points, [&](const ControlPoint& p) { writeControlPoint(out, p); });
}

void writeFaces(std::string& out, const std::vector<Face>& faces, const LayerIndex& li)
{
    writeRecordArray(out, "faces", faces, [&](const Face& f) { writeFace(out, f, li); });
}

void writeSurfaces(std::string& out, const std::vector<Surface3d>& surfaces)
{
    // The temporary preview mesh is never saved.
    if (std::none_of(surfaces.begin(), surfaces.end(), [](const Surface3d& s) { return s.preview; })) {
        // With no preview in the list it is written in place, which avoids copying every surface.
        writeRecordArray(out, "surfaces", surfaces, [&](const Surface3d& s) { writeSurface(out, s); });
        return;
    }
    std::vector<Surface3d> kept;
    std::copy_if(surfaces.begin(), surfaces.end(), std::back_inserter(kept), [](const Surface3d& s) { return !s.preview; });
    writeRecordArray(out, "surfaces", kept, [&](const Surface3d& s) { writeSurface(out, s); });
}

// Handles one member and returns true when the key is one of its own. On false the value has not
// been read, so the cursor still stands before it and the caller can deal with it.
bool readAnnotationMember(const std::string& key, JsonCursor& c, AnnotationsRead& r, ReadNotes& notes,
                          const ProgressFn& progress)
{
    std::string text;
    if (key == "dimstyle") readDimStyle(c, r.style);
    else if (key == "dimsuffix") {
        if (c.readString(text)) copyFixed(r.style.suffix, text);
    } else if (key == "dimensions") readDimensions(c, r.dimensions, notes);
    else if (key == "controlpoints") readControlPoints(c, r.controlPoints);
    else if (key == "faces") readFaces(c, r, notes);
    else if (key == "surfaces") readSurfaces(c, r.surfaces, notes, progress);
    else return false;
    return true;
}

// Call it once the layers and the faces are both read, since it turns stored layer indices into
// names. An index outside the layers goes to 0: with 3 layers, 3 and -1 both become 0. With no
// layers at all, a face gets the name "0".
void finishAnnotations(AnnotationsRead& r, const std::vector<Layer>& layers, ReadNotes&)
{
    for (std::size_t i = 0; i < r.faces.size(); ++i) {
        int li = r.faceLayer[i];
        if (li < 0 || std::size_t(li) >= layers.size()) li = 0;
        copyFixed(r.faces[i].layer, layers.empty() ? "0" : layers[std::size_t(li)].name);
    }
    // Surfaces keep the index itself, so only its range is corrected.
    for (Surface3d& s : r.surfaces)
        if (s.layer < 0 || std::size_t(s.layer) >= layers.size()) s.layer = 0;
}

}  // namespace zelt::docio
