#include "project/document_io.h"

#include <cstring>

namespace zelt::docio {

LayerIndex::LayerIndex(const std::vector<Layer>& layers)
{
    for (std::size_t i = 0; i < layers.size(); ++i) index_.try_emplace(std::string(layers[i].name), int(i));
}

int LayerIndex::operator()(const char* name) const
{
    auto it = index_.find(name);
    return it == index_.end() ? 0 : it->second;
}

int readFixed(JsonCursor& c, double* out, int max, bool* bad)
{
    if (!c.beginArray()) {
        return -1;
    }
    int n = 0;
    while (c.nextItem()) {
        double v;
        if (c.readNumber(v)) {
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
    if (readFixed(c, x, 3, &bad) != 3 || bad) return false;
    v = {x[0], x[1], x[2]};
    return true;
}

void readVecPart(JsonCursor& c, glm::dvec3& v)
{
    double x[3];
    int n = readFixed(c, x, 3);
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
    if (!(v >= 0.0 && v <= 4294967295.0) || v != std::floor(v)) return false;
    out = std::uint32_t(v);
    return true;
}

std::int32_t asInt(double v)
{
    if (!(v > -2147483648.0)) return v < 0 ? INT32_MIN : 0;
    if (v >= 2147483647.0) return INT32_MAX;
    return std::int32_t(v);
}

std::uint8_t asByte(double v)
{
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return std::uint8_t(v + 0.5);
}

void copyFixed(char* field, std::size_t size, std::string_view text)
{
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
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
    if (out.back() != '{') out += ',';
    out += '"';
    out += key;
    out += "\":";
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
        out += "{\"name\":";
        appendQuoted(out, l.name);
        const std::uint8_t rgba[4] = {l.r, l.g, l.b, l.a};
        out += ",\"rgba\":";
        appendRgba(out, rgba);
        out += ",\"visible\":";
        appendInt(out, l.visible ? 1 : 0);
        out += ",\"locked\":";
        appendInt(out, l.locked ? 1 : 0);
        if (l.collapsed) out += ",\"collapsed\":1";
        out += '}';
    }
    endRecordArray(out, layers.empty());
}

void readLayers(JsonCursor& c, std::vector<Layer>& layers, ReadNotes& notes)
{
    layers.clear();
    if (!c.beginArray()) return;
    std::string key, text;
    while (c.nextItem()) {
        if (!c.beginObject()) {
            notes.add("%zu layer entries that are not records were skipped");
            continue;
        }
        Layer l;
        copyFixed(l.name, "0");
        while (c.nextMember(key)) {
            if (key == "name") {
                if (c.readString(text) && !text.empty()) copyFixed(l.name, text);
            } else if (key == "rgba") {
                double v[4] = {255, 255, 255, 255};
                readFixed(c, v, 4);
                l.r = asByte(v[0]), l.g = asByte(v[1]), l.b = asByte(v[2]), l.a = asByte(v[3]);
            } else if (key == "visible" || key == "locked" || key == "collapsed") {
                double v = 0;
                if (c.readNumber(v)) (key == "visible" ? l.visible : key == "locked" ? l.locked : l.collapsed) = v != 0;
            } else {
                c.skipValue();
            }
        }
        layers.push_back(l);
    }
}

}  // namespace zelt::docio
