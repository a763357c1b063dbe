// The drawing in the project document: counters, the four record stores and the flat line segments kept
// for documents without records.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "core/parallel.h"
#include "project/document_io.h"

namespace zelt::docio {
namespace {

// The layer goes out as its index in the layer table, not by name. A name that li does not find
// becomes index 0, so such an object comes back on the first layer.
void writeObject(std::string& out, const draw::Object& o, const LayerIndex& li)
{
    out += '{';
    intField(out, "id", o.id);
    vecField(out, "pv", o.pv);
    vecField(out, "rt", o.rt);
    vecField(out, "sc", o.sc);
    rgbaField(out, "rgba", o.rgba.data());
    intField(out, "li", li(o.li));
    intField(out, "f", o.f);
    intField(out, "pa", o.pa);
    intField(out, "df", o.df);
    intField(out, "ky", o.ky);
    // This array is opened by hand: the leading comma is part of the literal because "ky" has just
    // been written. Inside each attribute the field writers decide on commas themselves, so only
    // the separator between attributes is added here.
    out += ",\"at\":[";
    for (std::size_t i = 0; i < o.at.size(); ++i) {
        if (i) out += ',';
        out += '{';
        textField(out, "k", o.at[i].k, true);
        textField(out, "v", o.at[i].v, true);
        out += '}';
    }
    out += ']';
    textField(out, "nm", o.nm, true);
    // Zero stands for no source cloud and is left out. The reader then leaves the field at its
    // initial value.
    if (o.sourceCloud != 0) intField(out, "scl", std::int64_t(o.sourceCloud));
    out += '}';
}

void writeDef(std::string& out, const draw::Def& d)
{
    out += '{';
    intField(out, "id", d.id);
    intField(out, "nk", d.nk);
    // Sixteen hex digits and the terminating zero need 17 bytes, so 20 are enough. The value is
    // text because the reader takes numbers as doubles, which hold whole numbers exactly only up
    // to 2^53. For example, 255 is written as "00000000000000ff".
    char sg[20];
    std::snprintf(sg, sizeof sg, "%016" PRIx64, d.sg);
    out += ",\"sg\":\"";
    out += sg;
    out += "\",\"nm\":";
    appendQuoted(out, d.nm, true);
    out += '}';
}

void writePoint(std::string& out, const draw::DrawPoint& p, const LayerIndex& li)
{
    out += '{';
    intField(out, "id", p.id);
    vecField(out, "p", p.p);
    rgbaField(out, "rgba", p.rgba.data());
    intField(out, "li", li(p.li));
    intField(out, "f", p.f);
    // The object id, the key and the local position mean something only inside an object, so a
    // point with ob 0 writes none of them.
    if (p.ob != 0) {
        intField(out, "ob", p.ob);
        intField(out, "ky", p.ky);
        vecField(out, "lc", p.lc);
    }
    if (p.cd[0]) {
        textField(out, "cd", p.cd, true);
    }
    if (p.nm[0]) {
        textField(out, "nm", p.nm, true);
    }
    out += '}';
}

// Chooses two separate blocks in writeEntity: the text measures before "pts" and the text itself
// after it. A new kind that carries text has to be added here, or its text would not be saved.
bool isTextKind(int k) { return k == draw::KindText || k == draw::KindMText || k == draw::KindLeader; }

void writeEntity(std::string& out, const draw::Entity& e, const LayerIndex& li)
{
    out += '{';
    intField(out, "id", e.id);
    intField(out, "k", e.k);
    intField(out, "f", e.f);
    numberField(out, "r", e.r);
    vecField(out, "n", e.n);
    rgbaField(out, "rgba", e.rgba.data());
    intField(out, "li", li(e.li));
    if (e.ob != 0) {
        intField(out, "ob", e.ob);
        intField(out, "ky", e.ky);
    }
    // The fill flag, pattern, spacing and angle are written as one group, when there is a fill or
    // a pattern. With neither set, the spacing and angle are not stored.
    if (e.fl || e.hp) hatchFields(out, "fl", e.fl, e.hp, e.hs, e.ha);
    // Style and length are written together as soon as one differs from its plain value. Style 0
    // with length 0.8 writes both members; style 0 with length 0.5 writes neither.
    if (e.ds != 0 || e.dl != 0.5f) {
        intField(out, "ds", e.ds);
        numberField(out, "dl", e.dl, 0.5);
    }
    // Only an ellipse writes its ratio and its two angles. The reader does not look at the kind,
    // so it accepts these members in any entity and in any order.
    if (e.k == draw::KindEllipse) {
        numberField(out, "ra", e.ra, 1);
        numberField(out, "a0", e.a0);
        numberField(out, "a1", e.a1);
    }
    if (isTextKind(e.k)) {
        numberField(out, "th", e.th, 0.25);
        numberField(out, "ta", e.ta);
        intField(out, "jt", e.jt);
        numberField(out, "bw", e.bw);
    }
    intListField(out, "pts", e.pts);
    if (isTextKind(e.k)) {
        textField(out, "tx", e.tx, true);
    }
    out += '}';
}

// The colour of a drawing record that names none.
constexpr double kDrawingRgba[4] = {255, 234, 0, 255};

// The sentence is also the key under which ReadNotes counts. Points, entities, objects and
// definitions share it, so their skipped records add up to one line of the report.
const char* kSkippedRecords = "%zu drawing records without a valid id or position were left out";

// Fills p from one record and returns true only when the value was a record with a usable id and
// position. On false p may be half filled, so the caller must discard it. Each branch has to
// consume its member's value, or the cursor would not stand at the next key. The text argument is
// a buffer reused from record to record.
bool readPointRecord(JsonCursor& c, draw::DrawPoint& p, int& li, std::string& text)
{
    {
        bool hasId = false, hasPos = false;
        bool ok = forMembers(c, [&](const std::string& k) {
            if (k == "id") {
                double x;
                // Zero is refused because it means "no record" wherever ids are used as
                // references. The flag is assigned, not only raised, so if the key is repeated the
                // last value decides.
                hasId = c.readNumber(x) && asId(x, p.id) && p.id != 0;
            } else if (k == "p") {
                hasPos = readVec(c, p.p);
            } else if (k == "rgba") {
                readRgba(c, p.rgba.data(), 4, kDrawingRgba);
            } else if (k == "li") {
                double x;
                // Only the index is kept here. finishDrawing turns it into a name, since the layer
                // table is not available at this point. A value that is not a number leaves the
                // caller's 0, the first layer.
                if (c.readNumber(x)) li = asInt(x);
            } else if (k == "f") {
                double x;
                if (c.readNumber(x)) p.f = asByte(x);
            } else if (k == "ob") {
                double x;
                // An unusable object reference becomes 0, so the point is kept outside any object
                // instead of being lost.
                if (!(c.readNumber(x) && asId(x, p.ob))) p.ob = 0;
            } else if (k == "ky") {
                double x;
                if (c.readNumber(x)) p.ky = asInt(x);
            } else if (k == "lc") {
                readVecPart(c, p.lc);
            } else if (k == "cd") {
                if (c.readString(text)) copyFixed(p.cd, text);
            } else if (k == "nm") {
                if (c.readString(text)) copyFixed(p.nm, text);
            } else {
                c.skipValue();
            }
        });
        return ok && hasId && hasPos;
    }
}

// Works like readPointRecord, but requires an id and a kind. Faults in the kind or in the point
// list do not reject the record here; they are marked in the entity so that finishDrawing can deal
// with them and report them.
bool readEntityRecord(JsonCursor& c, draw::Entity& e, int& li, std::vector<double>& ids)
{
    {
        bool hasId = false, hasKind = false, badPts = false;
        bool ok = forMembers(c, [&](const std::string& k) {
            double x;
            if (k == "id") {
                hasId = c.readNumber(x) && asId(x, e.id) && e.id != 0;
            } else if (k == "k") {
                // A kind outside the known ones stays visible to the integrity check as invalid.
                if (c.readNumber(x)) {
                    hasKind = true;
                    // The range is tested before the conversion, because casting a double that
                    // does not fit the byte is undefined. A fraction is not rounded: 2.5 gives
                    // 255, as -1 does.
                    e.k = x >= 0 && x < draw::kEntityKindCount && x == std::floor(x) ? std::uint8_t(x) : 255;
                }
            } else if (k == "f") {
                if (c.readNumber(x)) e.f = asByte(x);
            } else if (k == "r") {
                if (c.readNumber(x)) e.r = x;
            } else if (k == "n") {
                readVecPart(c, e.n);
            } else if (k == "rgba") {
                readRgba(c, e.rgba.data(), 4, kDrawingRgba);
            } else if (k == "li") {
                if (c.readNumber(x)) li = asInt(x);
            } else if (k == "ob") {
                if (!(c.readNumber(x) && asId(x, e.ob))) e.ob = 0;
            } else if (k == "ky") {
                if (c.readNumber(x)) e.ky = asInt(x);
            } else if (readHatchMember(k, c, "fl", e.fl, e.hp, e.hs, e.ha)) {
            } else if (k == "ds") {
                if (c.readNumber(x)) e.ds = asByte(x);
            } else if (k == "dl") {
                // The upper limit lies just under the largest float, so the conversion cannot
                // overflow. Zero, negative and larger lengths leave the default.
                if (c.readNumber(x) && x > 0 && x < 3.4e38) e.dl = float(x);
            } else if (k == "ra") {
                if (c.readNumber(x) && x > 0) e.ra = x;
            } else if (k == "a0") {
                if (c.readNumber(x)) e.a0 = x;
            } else if (k == "a1") {
                if (c.readNumber(x)) e.a1 = x;
            } else if (k == "th") {
                if (c.readNumber(x) && x > 0) e.th = x;
            } else if (k == "ta") {
                if (c.readNumber(x)) e.ta = x;
            } else if (k == "jt") {
                // Limited to 0..15 while still a double, so the casts cannot overflow: -3 gives 0,
                // 7.9 gives 7 and 200 gives 15.
                if (c.readNumber(x)) e.jt = std::uint8_t(x < 0 ? 0 : x > 15 ? 15 : int(x));
            } else if (k == "bw") {
                if (c.readNumber(x) && x > 0) e.bw = x;
            } else if (k == "pts") {
                // Unusable items are taken out but remembered in badPts, because a shorter list
                // could pass as a different, valid shape. From [3, 4.5, 7] the list becomes 3, 7,
                // and the 0 added at the end of the record marks it as damaged.
                std::size_t skipped = 0;
                c.readNumbers(ids, &skipped);
                e.pts.clear();
                for (double id : ids) {
                    std::uint32_t u = 0;
                    if (asId(id, u)) e.pts.push_back(u);
                    else badPts = true;
                }
                badPts = badPts || skipped;
            } else if (k == "tx") {
                std::string text;
                c.readString(text);
                e.tx = text;
            } else {
                c.skipValue();
            }
        });
        // A point reference that is no id names no point: the integrity check then drops the entity.
        if (badPts) e.pts.push_back(0);
        return ok && hasId && hasKind;
    }
}


// The records of a large array are cut out first (a fast scan) and then read by several threads, each into
// its own part; the parts are joined in document order.
template <class Record, class ReadOne>
void readRecordArray(JsonCursor& c, std::vector<Record>& records, std::vector<int>& layers, ReadNotes& notes,
                     ReadOne readOne)
{
    if (!c.beginArray()) return;
    std::vector<std::string_view> texts;
    // The pieces cut out below are views into this text, not copies. They are used only inside
    // this function, while the text is still there.
    const std::string_view all = c.text();
    while (c.nextItem()) {
        std::size_t start = c.offset();
        c.skipValue();
        texts.push_back(all.substr(start, c.offset() - start));
    }
    // If the scan broke off, nothing is added, not even the records already cut out. The cursor
    // stays failed for the caller to see.
    if (c.failed()) return;
    struct Part {
        std::vector<Record> records;
        std::vector<int> layers;
        std::size_t skipped = 0;
    };
    // At most eight threads are asked for, whatever the machine has.
    const std::uint64_t threads = parallelWorkerCount(texts.size(), std::min<std::uint64_t>(hardwareThreads(), 8));
    // One part per chunk, and at least one. Each chunk writes only to its own part, so the threads
    // need no lock.
    std::vector<Part> parts(std::size_t(threads < 1 ? 1 : threads));
    parallelFor(texts.size(), threads, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        Part& part = parts[std::size_t(chunk)];
        part.records.reserve(std::size_t(end - begin));
        part.layers.reserve(std::size_t(end - begin));
        // The cursor and the scratch buffer belong to the chunk and are reused for its records,
        // which saves an allocation per record.
        JsonCursor rc(std::string_view{});
        auto scratch = readOne.makeScratch();
        for (std::uint64_t i = begin; i < end; ++i) {
            rc.reset(texts[std::size_t(i)]);
            // A new record and index for each text, so a member that is absent gets its default
            // and not the value of the record before.
            Record rec;
            int li = 0;
            if (readOne(rc, rec, li, scratch)) {
                // The record and its layer index are stored together or not at all. finishDrawing
                // pairs them by position, so the two lists must stay equally long.
                part.records.push_back(std::move(rec));
                part.layers.push_back(li);
            } else {
                ++part.skipped;
            }
        }
    });
    // Records already in the list are counted too: if the document repeats the member, the second
    // array is appended to the first.
    std::size_t total = records.size();
    for (const Part& p : parts) total += p.records.size();
    records.reserve(total);
    layers.reserve(total);
    for (Part& p : parts) {
        std::move(p.records.begin(), p.records.end(), std::back_inserter(records));
        layers.insert(layers.end(), p.layers.begin(), p.layers.end());
        // Notes are added only here, after the parallel part, because ReadNotes has no lock. Parts
        // that skipped 2 and 3 records give a count of 5.
        if (p.skipped) notes.drop(kSkippedRecords, p.skipped);
    }
}

// Gives readRecordArray the two things it needs for a record type: a scratch buffer for each chunk
// and the call that reads one record. Points need a string buffer, entities a list of numbers.
struct PointReader {
    std::string makeScratch() const { return {}; }
    bool operator()(JsonCursor& c, draw::DrawPoint& p, int& li, std::string& text) const
    {
        return readPointRecord(c, p, li, text);
    }
};
struct EntityReader {
    std::vector<double> makeScratch() const { return {}; }
    bool operator()(JsonCursor& c, draw::Entity& e, int& li, std::vector<double>& ids) const
    {
        return readEntityRecord(c, e, li, ids);
    }
};

void readPoints(JsonCursor& c, DrawingRead& r, ReadNotes& notes)
{
    readRecordArray(c, r.drawing.points, r.pointLayer, notes, PointReader{});
}

void readEntities(JsonCursor& c, DrawingRead& r, ReadNotes& notes)
{
    readRecordArray(c, r.drawing.entities, r.entityLayer, notes, EntityReader{});
}

// Reads the objects one after another on the calling thread, unlike points and entities. Only the
// id is required; other damaged members fall back to a default.
void readObjects(JsonCursor& c, DrawingRead& r, ReadNotes& notes)
{
    if (!c.beginArray()) return;
    std::string text;
    while (c.nextItem()) {
        draw::Object o;
        bool hasId = false;
        int li = 0;
        bool ok = forMembers(c, [&](const std::string& k) {
            double v[3];
            double x;
            if (k == "id") {
                hasId = c.readNumber(x) && asId(x, o.id) && o.id != 0;
            } else if (k == "pv" || k == "rt") {
                readVecPart(c, k == "pv" ? o.pv : o.rt);
            } else if (k == "sc") {
                bool bad = false;
                int n = readFixed(c, v, 3, &bad);
                // One or two numbers make a uniform scale from the first: [2] gives 2, 2, 2. An
                // empty array or a value of another type leaves the scale as it was.
                if (n == 1 || n == 2) v[1] = v[2] = v[0];
                if (n >= 1)
                    for (int i = 0; i < 3; ++i) o.sc[i] = std::isfinite(v[i]) && std::fabs(v[i]) > 1e-12 ? v[i] : 1.0;
            } else if (k == "rgba") {
                readRgba(c, o.rgba.data(), 4, kDrawingRgba);
            } else if (k == "li") {
                if (c.readNumber(x)) li = asInt(x);
            } else if (k == "f") {
                if (c.readNumber(x)) o.f = asByte(x);
            } else if (k == "pa") {
                if (!(c.readNumber(x) && asId(x, o.pa))) o.pa = 0;
            } else if (k == "df") {
                if (!(c.readNumber(x) && asId(x, o.df))) o.df = 0;
            } else if (k == "ky") {
                if (c.readNumber(x)) o.ky = asInt(x);
            } else if (k == "scl") {
                std::uint32_t id = 0;
                // Read through a local id, so an unusable value leaves the field untouched.
                if (c.readNumber(x) && asId(x, id)) o.sourceCloud = id;
            } else if (k == "at") {
                o.at.clear();
                if (c.beginArray()) {
                    while (c.nextItem()) {
                        draw::ObjectAttribute a;
                        std::string key;
                        // An item that is not a record has been skipped by beginObject, so the
                        // loop can go straight on to the next one.
                        if (!c.beginObject()) continue;
                        while (c.nextMember(key)) {
                            if (key == "k") c.readString(a.k);
                            else if (key == "v") c.readString(a.v);
                            else c.skipValue();
                        }
                        o.at.push_back(std::move(a));
                    }
                }
            } else if (k == "nm") {
                if (c.readString(text)) copyFixed(o.nm, text);
            } else {
                c.skipValue();
            }
        });
        if (!ok || !hasId) {
            notes.drop(kSkippedRecords);
            continue;
        }
        // As with points, the object and its layer index are appended together to keep the two
        // lists in step.
        r.drawing.objects.push_back(std::move(o));
        r.objectLayer.push_back(li);
    }
}

void readDefs(JsonCursor& c, DrawingRead& r, ReadNotes& notes)
{
    if (!c.beginArray()) return;
    std::string text;
    while (c.nextItem()) {
        draw::Def d;
        bool hasId = false;
        bool ok = forMembers(c, [&](const std::string& k) {
            double x;
            if (k == "id") {
                hasId = c.readNumber(x) && asId(x, d.id) && d.id != 0;
            } else if (k == "nk") {
                if (c.readNumber(x) && x >= 1) d.nk = asInt(x);
            } else if (k == "sg") {
                if (c.readString(text)) {
                    std::uint64_t sg = 0;
                    // The signature must have 1 to 16 digits, because more would push the first
                    // ones out of the 64 bits. Both letter cases count: "1F" is 1 * 16 + 15 = 31.
                    // Anything else gives 0.
                    bool hex = !text.empty() && text.size() <= 16;
                    for (char ch : text) {
                        int h = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
                        if (h < 0) hex = false;
                        else sg = sg * 16 + std::uint64_t(h);
                    }
                    d.sg = hex ? sg : 0;
                }
            } else if (k == "nm") {
                if (c.readString(text)) copyFixed(d.nm, text);
            } else {
                c.skipValue();
            }
        });
        if (!ok || !hasId) {
            notes.drop(kSkippedRecords);
            continue;
        }
        r.drawing.defs.push_back(d);
    }
}

// Called by finishDrawing when the drawing has to come from its segments. A line is kept only when
// both ends were read; a missing colour or layer falls back to the values set below.
void readLines(JsonCursor& c, DrawingRead& r)
{
    if (!c.beginArray()) return;
    while (c.nextItem()) {
        DrawingRead::Line line{{0, 0, 0}, {0, 0, 0}, {255, 234, 0}, 0};
        bool hasA = false, hasB = false;
        forMembers(c, [&](const std::string& k) {
            if (k == "a" || k == "b") {
                (k == "a" ? hasA : hasB) = readVec(c, k == "a" ? line.a : line.b);
            } else if (k == "rgba") {
                readRgba(c, line.rgb, 3, kDrawingRgba);
            } else if (k == "li") {
                double x;
                if (c.readNumber(x)) line.li = asInt(x);
            } else {
                c.skipValue();
            }
        });
        if (hasA && hasB) r.lines.push_back(line);
    }
}

// An index outside the table, such as -1 or 5 with three layers, gives the first layer. The result
// points into the table, so it is good only while the table is unchanged.
const char* layerNameAt(const std::vector<Layer>& layers, int index)
{
    if (layers.empty()) return "0";
    return index >= 0 && std::size_t(index) < layers.size() ? layers[std::size_t(index)].name : layers[0].name;
}

// Takes out the records that the integrity check names; repairs references to missing objects instead of
// dropping what lies in them. Returns how many records were dropped, or -1 when nothing could be mended.
long repairDrawing(draw::Drawing& d, const std::vector<draw::CheckProblem>& problems, ReadNotes& notes)
{
    std::unordered_set<std::uint32_t> dropPoints, dropEntities, dropObjects;
    bool dupes = false;
    bool repaired = false;
    for (const draw::CheckProblem& pr : problems) {
        const std::string& m = pr.message;
        auto has = [&](const char* s) { return m.find(s) != std::string::npos; };
        // The problems are told apart by the words of their messages, and the first match wins. A
        // change of wording in the integrity check has to be repeated here, or that problem is no
        // longer mended.
        if (has("duplicate or zero")) {
            dupes = true;
        } else if (has(" in a missing object")) {
            // rfind with position 0 tests whether the message starts with this word. Messages that
            // do not are taken to be about a point.
            if (m.rfind("entity ", 0) == 0) {
                if (draw::Entity* e = d.findEntity(pr.id)) e->ob = 0;
            } else if (draw::DrawPoint* p = d.findPoint(pr.id)) {
                p->ob = 0;
            }
            notes.add("%zu drawing records named an object that does not exist and were kept outside any object");
            repaired = true;
        } else if (has("orphan point") || has("non-finite")) {
            dropPoints.insert(pr.id);
        } else if (m.rfind("bad ", 0) == 0) {
            dropEntities.insert(pr.id);
        } else if (has("stale") || has("past nextId")) {
            repaired = true;  // the index rebuild below mends these
        }
    }
    std::size_t before = d.points.size() + d.entities.size() + d.objects.size();
    if (dupes) {
        // Keep the first record of each id across all three stores, drop the later ones and zero ids.
        std::unordered_set<std::uint32_t> seen;
        // insert gives false for an id already seen. Points go first, then entities, then objects,
        // so if a point and an entity share id 7 the point stays and the entity goes.
        auto keep = [&](std::uint32_t id) { return id != 0 && seen.insert(id).second; };
        std::erase_if(d.points, [&](const draw::DrawPoint& p) { return !keep(p.id); });
        std::erase_if(d.entities, [&](const draw::Entity& e) { return !keep(e.id); });
        std::erase_if(d.objects, [&](const draw::Object& o) { return !keep(o.id); });
    }
    std::erase_if(d.points, [&](const draw::DrawPoint& p) { return dropPoints.count(p.id) != 0; });
    std::erase_if(d.entities, [&](const draw::Entity& e) { return dropEntities.count(e.id) != 0; });
    std::erase_if(d.objects, [&](const draw::Object& o) { return dropObjects.count(o.id) != 0; });
    // Erasing moves the remaining records, so the index must be rebuilt before records are looked
    // up by id again.
    d.rebuildIndex();
    std::size_t after = d.points.size() + d.entities.size() + d.objects.size();
    // With nothing dropped and nothing repaired, another pass would meet the same problems, so -1
    // tells finishDrawing to stop. A pass that only repaired returns 0 and the loop goes on.
    if (after == before && !repaired) return -1;
    return long(before - after);
}

}  // namespace

void writeDrawingStore(std::string& out, const draw::Drawing& d, const LayerIndex& li)
{
    out += "  \"drawNextId\": ";
    appendInt(out, d.nextId);
    out += ",\n  \"drawPtNo\": ";
    appendInt(out, d.drawPtNo);
    out += ",\n  \"drawPtPrefix\": ";
    appendQuoted(out, d.drawPtPrefix);
    out += ",\n  \"drawPtCode\": ";
    appendQuoted(out, d.drawPtCode);
    out += ",\n";

    writeRecordArray(out, "drawObjects", d.objects, [&](const auto& o) { writeObject(out, o, li); });
    writeRecordArray(out, "drawDefs", d.defs, [&](const auto& o) { writeDef(out, o); });
    writeRecordArray(out, "drawPoints", d.points, [&](const auto& o) { writePoint(out, o, li); });
    writeRecordArray(out, "drawEntities", d.entities, [&](const auto& o) { writeEntity(out, o, li); });

    // The segments are derived from the entities and repeat them as plain lines. The reader uses
    // them only when there are no records or the records cannot be mended.
    std::vector<draw::Segment> segments;
    d.tessellate(segments);
    // writeRecordArray does not fit here because construction segments are left out. The flag, not
    // the index, tells which line is the first one written, and at the end whether the array is
    // empty.
    beginRecordArray(out, "lines");
    bool first = true;
    for (const draw::Segment& s : segments) {
        if (s.construction) continue;
        recordSeparator(out, first);
        first = false;
        const draw::Entity* e = d.findEntity(s.entity);
        static constexpr std::uint8_t kWhite[4] = {255, 255, 255, 255};
        out += '{';
        vecField(out, "a", s.a);
        vecField(out, "b", s.b);
        rgbaField(out, "rgba", e ? e->rgba.data() : kWhite);
        intField(out, "li", e ? li(e->li) : 0);
        out += '}';
    }
    endRecordArray(out, first);
}

bool readDrawingMember(const std::string& key, JsonCursor& c, DrawingRead& r, ReadNotes& notes)
{
    double x;
    std::string text;
    if (key == "drawNextId") {
        // Counters and texts are only noted here. finishDrawing applies them after the records are
        // in place, so the order of the members in the document does not matter.
        if (c.readNumber(x) && x >= 0) r.hasNextId = true, r.nextId = x;
    } else if (key == "drawPtNo") {
        if (c.readNumber(x)) r.hasPtNo = true, r.ptNo = x;
    } else if (key == "drawPtPrefix") {
        r.hasPrefix = c.readString(r.prefix);
    } else if (key == "drawPtCode") {
        r.hasCode = c.readString(r.code);
    } else if (key == "drawObjects") {
        readObjects(c, r, notes);
    } else if (key == "drawDefs") {
        readDefs(c, r, notes);
    } else if (key == "drawPoints") {
        // Set by the member's presence, not its content: an empty "drawPoints" array means an
        // empty drawing, and the line segments are then not used.
        r.recordsPresent = true;
        readPoints(c, r, notes);
    } else if (key == "drawEntities") {
        r.recordsPresent = true;
        readEntities(c, r, notes);
    } else if (key == "lines") {
        // Only the extent of the value is kept, because parsing it is usually wasted work. The
        // view points into the document text, which must stay alive until finishDrawing has run.
        std::size_t start = c.offset();
        c.skipValue();
        r.linesText = c.text().substr(start, c.offset() - start);
    } else {
        // The value has not been read in this case, so the caller still has to read or skip it.
        return false;
    }
    return true;
}

// Has to run after the whole document is read, since it needs the final layer table and may need
// the saved lines. The steps inside depend on their order: names, index, counters, renumbering,
// then check and repair.
void finishDrawing(DrawingRead& r, const std::vector<Layer>& layers, ReadNotes& notes)
{
    draw::Drawing& d = r.drawing;
    auto fromLines = [&] {
        if (!r.linesText.empty()) {
            JsonCursor lc(r.linesText);
            readLines(lc, r);
        }
        std::vector<draw::FlatLine> flat(r.lines.size());
        for (std::size_t i = 0; i < r.lines.size(); ++i) {
            flat[i].a = r.lines[i].a;
            flat[i].b = r.lines[i].b;
            flat[i].colour = {r.lines[i].rgb[0], r.lines[i].rgb[1], r.lines[i].rgb[2], 255};
            copyFixed(flat[i].layer, layerNameAt(layers, r.lines[i].li));
        }
        // Replaces the whole drawing, including counters and texts set earlier. With no "lines"
        // member the list is empty and so nothing is rebuilt.
        d = draw::drawingFromLines(flat, 0.001);
    };
    if (!r.recordsPresent) {
        fromLines();
    } else {
        // The layer indices match the records by position, so the names must be filled in before a
        // repair erases any record.
        for (std::size_t i = 0; i < d.points.size(); ++i) copyFixed(d.points[i].li, layerNameAt(layers, r.pointLayer[i]));
        for (std::size_t i = 0; i < d.entities.size(); ++i)
            copyFixed(d.entities[i].li, layerNameAt(layers, r.entityLayer[i]));
        for (std::size_t i = 0; i < d.objects.size(); ++i)
            copyFixed(d.objects[i].li, layerNameAt(layers, r.objectLayer[i]));
        d.rebuildIndex();
        // The stored counter can only raise the next id, so a value that is too low does not lead
        // to ids being given twice. It is limited before the cast: 5000000000 becomes 4294967295.
        if (r.hasNextId && r.nextId > double(d.nextId))
            d.nextId = r.nextId >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(r.nextId);
        if (r.hasPtNo && r.ptNo >= 1) d.drawPtNo = asInt(r.ptNo);
        if (r.hasPrefix) copyFixed(d.drawPtPrefix, r.prefix);
        if (r.hasCode) copyFixed(d.drawPtCode, r.code);
        if (d.idsNeedRenumbering()) {
            d.renumberIds();
            notes.add("the drawing's ids were too large and were renumbered");
            notes.changed = true;
        }
        std::vector<draw::CheckProblem> problems = d.checkProblems();
        // Kept from the first check, so that all passes report under the same sentence and their
        // counts add up.
        std::string firstProblem = problems.empty() ? std::string() : problems.front().message;
        // One repair can uncover another fault, for instance when a dropped entity leaves its
        // points orphaned, so the check is repeated. The limit of eight passes guarantees an end.
        for (int pass = 0; pass < 8 && !problems.empty(); ++pass) {
            long dropped = repairDrawing(d, problems, notes);
            if (dropped < 0) break;
            if (dropped > 0) notes.drop("%zu damaged drawing records were left out (first fault: " + firstProblem + ")",
                                        std::size_t(dropped));
            // Also set when the pass dropped nothing but mended references, since the drawing then
            // differs from the document as well.
            notes.changed = true;
            problems = d.checkProblems();
        }
        if (!problems.empty()) {
            // Counted before fromLines replaces the drawing, because afterwards the lost records
            // can no longer be counted.
            std::size_t records = d.points.size() + d.entities.size() + d.objects.size();
            notes.drop("the drawing could not be mended (" + problems.front().message +
                           "); it was rebuilt from its line segments as plain lines, and %zu records were lost",
                       records);
            fromLines();
        }
    }
    d.fixPointLayers();
}

// Tessellates like the "lines" array of the document, but keeps the construction segments and
// marks them. A segment whose entity is not found keeps the default colour, layer and dash style.
std::vector<LineRecord> lineRecordsOf(const draw::Drawing& d)
{
    std::vector<draw::Segment> segments;
    d.tessellate(segments);
    std::vector<LineRecord> lines;
    lines.reserve(segments.size());
    for (const draw::Segment& s : segments) {
        LineRecord l;
        l.a = s.a;
        l.b = s.b;
        if (const draw::Entity* e = d.findEntity(s.entity)) {
            for (int i = 0; i < 4; ++i) l.colour[i] = e->rgba[i];
            // Copies the whole fixed field, including the bytes after the name, so the layer field
            // of the entity must be at least as large as that of the line record.
            std::memcpy(l.layer, e->li, sizeof l.layer);
            l.dashStyle = e->ds;
        }
        l.dashLength = 0.5f;
        l.construction = s.construction;
        lines.push_back(l);
    }
    return lines;
}

}  // namespace zelt::docio
