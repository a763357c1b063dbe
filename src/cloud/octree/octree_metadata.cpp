/*
 * Picks single values out of the metadata text by searching for their quoted keys, without parsing
 * the document as a whole. The origin and grid resolution are scanned as plain numbers, while the
 * coordinate system, note and length unit go through the JSON parser, one line at a time. Outputs
 * passed by pointer or reference are written only once a value has been accepted, so a caller's
 * defaults survive a missing or malformed key; loadOctree presets the origin to NaN and tests for
 * that afterwards.
 */
#include "cloud/octree/octree_metadata.h"

#include <cctype>
#include <charconv>

#include "core/json_value.h"

namespace zelt {
namespace {

// The cast matters: std::isspace is undefined for negative values, which a plain char holding a
// UTF-8 byte can have.
const char* skipBlanks(const char* p, const char* end)
{
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

}  // namespace

// The result speaks for the origin alone; a missing or rejected grid resolution does not change
// it.
bool readOctreeMetadata(const std::string& text, double* origin, int* gridResolution)
{
    bool found = false;
    if (text.size() >= 10 && origin) {
        const auto k = text.find("\"cloudMin\"");
        const auto open = k == std::string::npos ? k : text.find('[', k);
        const auto close = open == std::string::npos ? open : text.find(']', open);
        if (close != std::string::npos) {
            std::string inner = text.substr(open + 1, close - open - 1);
            for (char& c : inner)
                if (c == ',') c = ' ';
            // Parsed aside first, so an array with fewer than three numbers leaves the caller's
            // origin untouched.
            double v[3];
            const char* p = inner.data();
            const char* end = inner.data() + inner.size();
            int got = 0;
            for (; got < 3; ++got) {
                p = skipBlanks(p, end);
                // std::from_chars accepts a minus sign but not a leading plus.
                if (p < end && *p == '+') ++p;
                auto r = std::from_chars(p, end, v[got]);
                if (r.ec != std::errc()) break;
                p = r.ptr;
            }
            if (got == 3) {
                origin[0] = v[0];
                origin[1] = v[1];
                origin[2] = v[2];
                found = true;
            }
        }
    }
    if (text.size() > 15 && gridResolution) {
        const auto k = text.find("\"gridResolution\"");
        const auto colon = k == std::string::npos ? k : text.find(':', k);
        if (colon != std::string::npos) {
            const std::string window = text.substr(colon + 1, 32);
            const char* p = skipBlanks(window.data(), window.data() + window.size());
            int value = 0;
            auto r = std::from_chars(p, window.data() + window.size(), value);
            // Parsing stops at the first non-digit, so " 128," gives 128; 4 or 1024 falls outside
            // the range and keeps the caller's value.
            if (r.ec == std::errc() && value >= 8 && value <= 512) *gridResolution = value;
        }
    }
    return found;
}

namespace {

// The JSON value of a key written on a line of its own.
bool lineValue(const std::string& text, const char* name, JsonValue& value)
{
    const std::string key = std::string("\"") + name + "\"";
    const auto k = text.find(key);
    const auto colon = k == std::string::npos ? k : text.find(':', k + key.size());
    if (colon == std::string::npos) return false;
    const auto end = text.find_first_of("\r\n", colon);
    // Without a line break after the colon, the npos count takes the rest of the text.
    const std::string_view line = std::string_view(text).substr(colon + 1, end == std::string::npos ? end : end - colon - 1);
    return JsonValue::parse(line, value);
}

std::string lineString(const std::string& text, const char* name)
{
    JsonValue value;
    if (!lineValue(text, name, value) || value.kind != JsonKind::String) return {};
    return value.stringValue;
}

}  // namespace

std::string readOctreeCoordinateSystem(const std::string& text) { return lineString(text, "coordinateSystem"); }

std::string readOctreeCoordinateNote(const std::string& text) { return lineString(text, "coordinateNote"); }

bool readOctreeLengthUnit(const std::string& text, std::string& name, double& metres)
{
    JsonValue value;
    // The size is tested before the items are indexed, and the negated comparison turns away NaN
    // as well as zero and negative factors.
    if (!lineValue(text, "lengthUnit", value) || value.kind != JsonKind::Array || value.items.size() != 2 ||
        value.items[0].kind != JsonKind::String || value.items[1].kind != JsonKind::Number ||
        !(value.items[1].numberValue > 0))
        return false;
    name = value.items[0].stringValue;
    metres = value.items[1].numberValue;
    return true;
}

}  // namespace zelt
