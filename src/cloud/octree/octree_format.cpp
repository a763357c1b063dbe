/*
 * Writes the octree description as JSON text and reads it back. Formatting appends one key per
 * line through small helpers that render values as raw text. Parsing does not build a JSON tree:
 * it finds each key by its quoted name, cuts out the raw value and converts it strictly. The two
 * sides therefore depend on each other's layout, and a change to how a value is written must still
 * suit the reader.
 */
#include "cloud/octree/octree_format.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "cloud/octree/octree_metadata.h"
#include "core/json_value.h"

namespace zelt {
namespace {

std::string fixed6(double v)
{
    // The longest finite double in this form has a sign, 309 digits, a point and six decimals, 317
    // characters in all, so 400 is enough. to_chars ignores the locale, so the decimal mark is
    // always a point.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

// The value goes in as it stands, so callers must quote and escape strings themselves. The final
// key passes last to leave out the comma, which JSON does not allow before the closing brace.
void key(std::string& out, const char* name, const std::string& value, bool last = false)
{
    out += "  \"";
    out += name;
    out += "\": ";
    out += value;
    out += last ? "\r\n" : ",\r\n";
}

std::string triple(const double v[3])
{
    return "[" + fixed6(v[0]) + ", " + fixed6(v[1]) + ", " + fixed6(v[2]) + "]";
}

// The raw value text of a key: from after the colon to the comma or line end (an array to its "]").
bool valueOf(std::string_view text, std::string_view name, std::string_view& value)
{
    // The quotes are part of the search, so a name matches only as a whole. The first match in the
    // text wins.
    const std::string quoted = "\"" + std::string(name) + "\"";
    const auto k = text.find(quoted);
    if (k == std::string_view::npos) return false;
    auto p = text.find(':', k + quoted.size());
    if (p == std::string_view::npos) return false;
    ++p;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    std::size_t end;
    if (p < text.size() && text[p] == '[') {
        end = text.find(']', p);
        if (end == std::string_view::npos) return false;
        ++end;
    } else {
        // A plain value ends at the first comma, even one inside a quoted string, so this suits
        // numbers, true or false and the magic, but not free text.
        end = text.find_first_of(",\r\n}", p);
        if (end == std::string_view::npos) end = text.size();
    }
    value = text.substr(p, end - p);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return true;
}

template <class T>
bool number(std::string_view v, T& out)
{
    auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    // The whole text must be used up: "12x" fails, and so does "1.5" read into an integer, which
    // stops at the point.
    return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

bool tripleOf(std::string_view v, double out[3])
{
    if (v.size() < 2 || v.front() != '[' || v.back() != ']') return false;
    v = v.substr(1, v.size() - 2);
    // Spaces and commas before each number are skipped, so "[1,2,3]" and "[1.000000, 2.000000,
    // 3.000000]" both work. A fourth number is left over and fails the final test. On failure, out
    // may already hold the first components.
    for (int a = 0; a < 3; ++a) {
        while (!v.empty() && (v.front() == ' ' || v.front() == ',')) v.remove_prefix(1);
        auto r = std::from_chars(v.data(), v.data() + v.size(), out[a]);
        if (r.ec != std::errc()) return false;
        v.remove_prefix(static_cast<std::size_t>(r.ptr - v.data()));
    }
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return v.empty();
}

}  // namespace

std::string formatOctreeMetadata(const OctreeMetadata& m)
{
    std::string out = "{\r\n";
    key(out, "magic", std::string("\"") + kOctreeMagic + "\"");
    key(out, "version", std::to_string(kOctreeVersion));
    key(out, "sourcePointCount", std::to_string(m.sourcePointCount));
    key(out, "pointCount", std::to_string(m.pointCount));
    key(out, "nodeCount", std::to_string(m.nodeCount));
    key(out, "maxLevel", std::to_string(m.maxLevel));
    key(out, "gridResolution", std::to_string(m.gridResolution));
    key(out, "hasColor", m.hasColor ? "true" : "false");
    key(out, "cloudMin", triple(m.cloudMin));
    key(out, "cloudMax", triple(m.cloudMax));
    key(out, "cubeSize", fixed6(m.cubeSize));
    // This and the next size are literals that must agree with the sizes asserted for OctPoint and
    // OctNode.
    key(out, "pointStride", "16");
    key(out, "nodeRecordSize", "40");
    key(out, "pointsFile", "\"points.bin\"");
    key(out, "hierarchyFile", "\"hierarchy.bin\"");
    key(out, "hasClass", "true");
    // A full coordinate system wins over a lone unit, so at most one of the two is written. These
    // flags also decide which key is last: with a unit alone and no note, classFile keeps its
    // comma and lengthUnit drops it.
    const bool stated = !m.coordinateSystem.empty(), unitAlone = !stated && !m.lengthUnit.empty();
    const bool noted = !m.coordinateNote.empty();
    key(out, "classFile", "\"class.bin\"", !stated && !unitAlone && !noted);
    if (stated) key(out, "coordinateSystem", jsonQuote(m.coordinateSystem), !noted);
    // The factor is written exactly, not with six decimals: a foot of 0.3048006096 metres would
    // otherwise become 0.304801.
    if (unitAlone)
        key(out, "lengthUnit", "[" + jsonQuote(m.lengthUnit) + ", " + jsonNumberExact(m.metresPerUnit) + "]", !noted);
    if (noted) key(out, "coordinateNote", jsonQuote(m.coordinateNote), true);
    out += "}\r\n";
    return out;
}

bool parseOctreeMetadata(const std::string& text, OctreeMetadata& m, std::string& error)
{
    // Everything is reset first, so no value from an earlier use of m survives. After a failure m
    // holds the keys read up to that point.
    m = OctreeMetadata{};
    std::string_view v;
    auto missing = [&](const char* name) {
        error = std::string("metadata.json has no readable \"") + name + "\"";
        return false;
    };
    // valueOf leaves the quotes on a string, so they are part of the comparison. The literal must
    // stay equal to kOctreeMagic, which the writer uses.
    if (!valueOf(text, "magic", v) || v != "\"ZELTOCT1\"") return missing("magic");
    if (!valueOf(text, "sourcePointCount", v) || !number(v, m.sourcePointCount)) return missing("sourcePointCount");
    if (!valueOf(text, "pointCount", v) || !number(v, m.pointCount)) return missing("pointCount");
    if (!valueOf(text, "nodeCount", v) || !number(v, m.nodeCount)) return missing("nodeCount");
    if (!valueOf(text, "maxLevel", v) || !number(v, m.maxLevel)) return missing("maxLevel");
    if (!valueOf(text, "gridResolution", v) || !number(v, m.gridResolution)) return missing("gridResolution");
    if (!valueOf(text, "hasColor", v) || (v != "true" && v != "false")) return missing("hasColor");
    m.hasColor = v == "true";
    if (!valueOf(text, "cloudMin", v) || !tripleOf(v, m.cloudMin)) return missing("cloudMin");
    if (!valueOf(text, "cloudMax", v) || !tripleOf(v, m.cloudMax)) return missing("cloudMax");
    if (!valueOf(text, "cubeSize", v) || !number(v, m.cubeSize)) return missing("cubeSize");
    // These last entries are written only when the source gives cause, so their absence is not
    // reported as an error.
    m.coordinateSystem = readOctreeCoordinateSystem(text);
    readOctreeLengthUnit(text, m.lengthUnit, m.metresPerUnit);
    m.coordinateNote = readOctreeCoordinateNote(text);
    return true;
}

}  // namespace zelt
