/*
 * Converts drawing data to and from JSON text. The write side appends to one growing string: a
 * record array is opened, each record is preceded by a separator, its fields go in between braces,
 * and the array is closed. The read side pulls short number arrays and hatch members from a
 * cursor, while layers are read by looking up keys in each record's text. Numbers from the input
 * pass through range checks or clamps before they are narrowed to integers or bytes.
 */
#include "project/document_io.h"

#include <cstring>
#include <unordered_set>

#include "project/json_find.h"

namespace zelt::docio {

LayerIndex::LayerIndex(const std::vector<Layer>& layers)
{
    // try_emplace keeps the first entry, so if a name occurs twice it resolves to the lower index.
    for (std::size_t i = 0; i < layers.size(); ++i) index_.try_emplace(std::string(layers[i].name), int(i));
}

int LayerIndex::operator()(const char* name) const
{
    auto it = index_.find(name);
    // An unknown name falls back to index 0, so the caller can't tell it from a real match on the
    // first layer.
    return it == index_.end() ? 0 : it->second;
}

// Returns -1 when the value is not an array, otherwise the count of numbers stored, capped at max.
// Slots past that count stay untouched, which lets callers preload defaults. Items that aren't
// numbers take no slot, so later numbers move up; bad, if given, reports that this happened.
int readFixed(JsonCursor& c, double* out, int max, bool* bad)
{
    if (!c.beginArray()) {
        return -1;
    }
    int n = 0;
    while (c.nextItem()) {
        double v;
        if (c.readNumber(v)) {
            // Surplus numbers are still read, so the loop runs to the array's end, but they are
            // not stored.
            if (n < max) out[n] = v;
            ++n;
        } else if (bad) {
            *bad = true;
        }
    }
    return n < max ? n : max;
}

bool readVec(JsonCursor& c, glm::dvec3& v)
{
    double x[3];
    bool bad = false;
    // v changes only on success. An array of five numbers also passes, since the count is capped
    // at 3.
    if (readFixed(c, x, 3, &bad) != 3 || bad) return false;
    v = {x[0], x[1], x[2]};
    return true;
}

void readVecPart(JsonCursor& c, glm::dvec3& v)
{
    double x[3];
    int n = readFixed(c, x, 3);
    // With -1 for a non-array the loop doesn't run and v keeps its old components; [7] replaces x
    // alone.
    for (int i = 0; i < n; ++i) v[i] = x[i];
}

void readRgba(JsonCursor& c, std::uint8_t* rgba, int count, const double (&defaults)[4])
{
    double d[4] = {defaults[0], defaults[1], defaults[2], defaults[3]};
    readFixed(c, d, 4);
    for (int i = 0; i < count; ++i) rgba[i] = asByte(d[i]);
}

bool asId(double v, std::uint32_t& out)
{
    // The negated range test also rejects NaN, and it must come before the cast, which is
    // undefined for values outside the target range.
    if (!(v >= 0.0 && v <= 4294967295.0) || v != std::floor(v)) return false;
    out = std::uint32_t(v);
    return true;
}

std::int32_t asInt(double v)
{
    // NaN fails the comparison and gives 0; values at or below the minimum saturate. The final
    // cast truncates, so -2.7 becomes -2.
    if (!(v > -2147483648.0)) return v < 0 ? INT32_MIN : 0;
    if (v >= 2147483647.0) return INT32_MAX;
    return std::int32_t(v);
}

std::uint8_t asByte(double v)
{
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    // Rounds to nearest: 127.5 gives 128. Values here are below 255, so adding 0.5 cannot overflow
    // the byte.
    return std::uint8_t(v + 0.5);
}

void copyFixed(char* field, std::size_t size, std::string_view text)
{
    // One byte is held back for the terminator, so size must be at least 1. Zeroing the whole tail
    // leaves no stale bytes behind a shorter text.
    const std::string s = fixedText(text, size - 1);
    std::memcpy(field, s.data(), s.size());
    std::memset(field + s.size(), 0, size - s.size());
}

void appendVec(std::string& out, const glm::dvec3& v)
{
    out += '[';
    appendNumber(out, v.x);
    out += ',';
    appendNumber(out, v.y);
    out += ',';
    appendNumber(out, v.z);
    out += ']';
}

void appendRgba(std::string& out, const std::uint8_t* rgba)
{
    out += '[';
    for (int i = 0; i < 4; ++i) {
        if (i) out += ',';
        appendInt(out, rgba[i]);
    }
    out += ']';
}

void appendKey(std::string& out, const char* key)
{
    // The last character decides the comma, so out must not be empty and a record must begin with
    // '{'. The key is written unescaped.
    if (out.back() != '{') out += ',';
    out += '"';
    out += key;
    out += "\":";
}

void intField(std::string& out, const char* key, std::int64_t value)
{
    appendKey(out, key);
    appendInt(out, value);
}

void numberField(std::string& out, const char* key, double value, double fallback)
{
    appendKey(out, key);
    appendNumber(out, value, fallback);
}

void vecField(std::string& out, const char* key, const glm::dvec3& v)
{
    appendKey(out, key);
    appendVec(out, v);
}

void rgbaField(std::string& out, const char* key, const std::uint8_t* rgba)
{
    appendKey(out, key);
    appendRgba(out, rgba);
}

void textField(std::string& out, const char* key, std::string_view text, bool bracketSafe)
{
    appendKey(out, key);
    appendQuoted(out, text, bracketSafe);
}

void hatchFields(std::string& out, const char* fillKey, bool fill, std::uint8_t pattern, float spacing, float angle)
{
    intField(out, fillKey, fill ? 1 : 0);
    intField(out, "hp", pattern);
    numberField(out, "hs", spacing, 0.25);
    numberField(out, "ha", angle, 45);
}

// Returns true once the key is recognised, even if its value was unusable and the old setting
// stays; false leaves the member to the caller.
bool readHatchMember(const std::string& k, JsonCursor& c, const char* fillKey, std::uint8_t& fill,
                     std::uint8_t& pattern, float& spacing, float& angle, float minSpacing)
{
    double x;
    if (k == fillKey) {
        if (c.readNumber(x)) fill = x != 0;
    } else if (k == "hp") {
        if (c.readNumber(x)) pattern = std::uint8_t(x < 0 ? 0 : x > 2 ? 2 : int(x));
    } else if (k == "hs") {
        // The limit lies just under the largest float, so the narrowing stays finite. A positive
        // minSpacing raises smaller values to it; otherwise zero and negative spacings are
        // ignored.
        if (c.readNumber(x) && x < 3.4e38) {
            if (minSpacing > 0) spacing = float(x < minSpacing ? minSpacing : x);
            else if (x > 0) spacing = float(x);
        }
    } else if (k == "ha") {
        if (c.readNumber(x) && std::fabs(x) < 3.4e38) angle = float(x);
    } else {
        return false;
    }
    return true;
}

void beginRecordArray(std::string& out, const char* name)
{
    out += "  \"";
    out += name;
    out += "\": [\n";
}

void recordSeparator(std::string& out, bool first)
{
    if (!first) out += ",\n";
    out += "    ";
}

void endRecordArray(std::string& out, bool empty)
{
    if (!empty) out += '\n';
    // The trailing comma is unconditional, so another member has to follow in the enclosing
    // object.
    out += "  ],\n";
}

// --- layers ---

void writeLayers(std::string& out, const std::vector<Layer>& layers)
{
    beginRecordArray(out, "layers");
    bool first = true;
    for (const Layer& l : layers) {
        recordSeparator(out, first);
        first = false;
        out += '{';
        textField(out, "name", l.name);
        const std::uint8_t rgba[4] = {l.r, l.g, l.b, l.a};
        rgbaField(out, "rgba", rgba);
        intField(out, "visible", l.visible ? 1 : 0);
        intField(out, "locked", l.locked ? 1 : 0);
        // Written only when set, matching the reader's default of 0 for an absent key.
        if (l.collapsed) out += ",\"collapsed\":1";
        out += '}';
    }
    endRecordArray(out, layers.empty());
}

void readLayers(std::string_view arrayText, std::vector<Layer>& layers, ReadNotes& notes)
{
    layers.clear();
    for (std::string_view record : jsonSplitRecords(arrayText)) {
        Layer l;
        jsonFixedString(record, "name", l.name);
        const std::vector<double> rgba = parseNumbers(jsonArrayText(record, "rgba"));
        std::uint8_t* channel[4] = {&l.r, &l.g, &l.b, &l.a};
        // Missing channels become 255: [10,20] reads as 10, 20, 255, 255.
        for (std::size_t i = 0; i < 4; ++i) *channel[i] = i < rgba.size() ? asByte(rgba[i]) : 255;
        l.visible = jsonNumber(record, "visible", 1) != 0;
        l.locked = jsonNumber(record, "locked", 0) != 0;
        l.collapsed = jsonNumber(record, "collapsed", 0) != 0;
        layers.push_back(l);
    }
    // Records name their layer by its index, and a save finds the index again by the name: two layers of one
    // name would put the second one's records on the first.
    std::unordered_set<std::string> used;
    std::size_t renamed = 0;
    for (Layer& l : layers) {
        const std::string base = l.name[0] ? l.name : "0";
        std::string name = base;
        // Tries suffixes from 2 until the name is free. Layers "Wall", "Wall", "Wall (2)" end as
        // "Wall", "Wall (2)", "Wall (2) (2)", because the second has already taken the third's
        // name.
        for (int k = 2; used.count(name); ++k) {
            const std::string suffix = " (" + std::to_string(k) + ")";
            // The base is shortened, not the suffix; otherwise long names would lose the part that
            // makes them distinct when copied into the fixed field.
            name = fixedText(base, sizeof l.name - 1 - suffix.size()) + suffix;
        }
        if (name != base) ++renamed;
        copyFixed(l.name, name);
        used.insert(name);
    }
    if (renamed) {
        notes.add("%zu layers had the name of an earlier layer and were renamed", renamed);
        notes.changed = true;
    }
}

}  // namespace zelt::docio
