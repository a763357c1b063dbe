#pragma once
// Pieces of the project document writer and reader that the record families share. Internal to the
// project folder.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/progress.h"
#include "project/json_cursor.h"
#include "project/json_text.h"
#include "scene/control_point.h"
#include "scene/dimension.h"
#include "scene/drawing.h"
#include "scene/layer.h"
#include "scene/line_record.h"
#include "scene/surface3d.h"

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::docio {

// Layer name to its first index in the layer table, 0 for names not in it.
class LayerIndex {
public:
    explicit LayerIndex(const std::vector<Layer>& layers);
    int operator()(const char* name) const;

private:
    std::unordered_map<std::string, int> index_;
};

// Problems the reader mended, counted by sentence, for the report.
struct ReadNotes {
    std::map<std::string, std::size_t> counts;  // sentence with %zu for the count
    std::size_t dropped = 0;
    bool changed = false;
    void add(const std::string& sentence, std::size_t n = 1) { counts[sentence] += n; }
    void drop(const std::string& sentence, std::size_t n = 1)
    {
        add(sentence, n);
        dropped += n;
        changed = true;
    }
};

// Array of numbers into out[0..max): the count of numbers read (extra items are read and dropped). An item
// that is not a finite number makes *bad true. A value that is not an array gives -1.
int readFixed(JsonCursor& c, double* out, int max, bool* bad = nullptr);
// Reads one record's members through fn(key), the cursor at each member's value; a value that is not a
// record is skipped and gives false.
template <class Fn>
bool forMembers(JsonCursor& c, Fn&& fn)
{
    if (!c.beginObject()) return false;
    std::string key;
    while (c.nextMember(key)) fn(key);
    return true;
}
// An array of three finite numbers (extra items dropped) into v: true. Anything else leaves v and gives false.
bool readVec(JsonCursor& c, glm::dvec3& v);
// As many coordinates of v as the array has numbers (up to three); the others keep their values.
void readVecPart(JsonCursor& c, glm::dvec3& v);
// Up to four numbers over the defaults, each as a byte, into rgba[0..count).
void readRgba(JsonCursor& c, std::uint8_t* rgba, int count, const double (&defaults)[4]);
// A whole number in the 32-bit unsigned range (ids): false for anything else.
bool asId(double v, std::uint32_t& out);
// Truncated toward zero and limited to the 32-bit signed range.
std::int32_t asInt(double v);
std::uint8_t asByte(double v);  // rounded, clamped to 0..255
// A fixed text field from a string: up to its first zero byte, bytes that are not UTF-8 as their Latin-1
// characters (as the writer puts them), cut to size - 1 bytes without splitting a character.
void copyFixed(char* field, std::size_t size, std::string_view text);
template <std::size_t N>
void copyFixed(char (&field)[N], std::string_view text)
{
    copyFixed(field, N, text);
}

// Writers of the small forms.
void appendVec(std::string& out, const glm::dvec3& v);
void appendRgba(std::string& out, const std::uint8_t* rgba);
void appendKey(std::string& out, const char* key);  // "key": (inside a record, after a comma when needed)
// One member of a record: its key (as appendKey) and its value.
void intField(std::string& out, const char* key, std::int64_t value);
void numberField(std::string& out, const char* key, double value, double fallback = 0.0);
void vecField(std::string& out, const char* key, const glm::dvec3& v);
void rgbaField(std::string& out, const char* key, const std::uint8_t* rgba);
void textField(std::string& out, const char* key, std::string_view text, bool bracketSafe = false);
// Whole numbers in brackets: every value of the list (for groups of indices, every value of every group).
template <class Ints>
void intListField(std::string& out, const char* key, const Ints& values)
{
    appendKey(out, key);
    out += '[';
    bool first = true;
    const auto one = [&](std::int64_t v) {
        if (!first) out += ',';
        first = false;
        appendInt(out, v);
    };
    for (const auto& v : values) {
        if constexpr (std::is_integral_v<std::decay_t<decltype(v)>>) one(std::int64_t(v));
        else
            for (const auto& w : v) one(std::int64_t(w));
    }
    out += ']';
}
// The fill and hatch members that drawing entities and faces share: the fill flag under its record's key,
// then "hp", "hs" and "ha". Reading: true when k was one of them; a spacing is kept when it is above 0, or
// raised to minSpacing when that is given.
void hatchFields(std::string& out, const char* fillKey, bool fill, std::uint8_t pattern, float spacing, float angle);
bool readHatchMember(const std::string& k, JsonCursor& c, const char* fillKey, std::uint8_t& fill,
                     std::uint8_t& pattern, float& spacing, float& angle, float minSpacing = 0.0f);
// The array line "  "name": [" with its records, one per line, and "  ],".
void beginRecordArray(std::string& out, const char* name);
void recordSeparator(std::string& out, bool first);
void endRecordArray(std::string& out, bool empty);
// A whole record array: writeOne(record) appends each record's text.
template <class List, class WriteOne>
void writeRecordArray(std::string& out, const char* name, const List& records, WriteOne&& writeOne)
{
    beginRecordArray(out, name);
    for (std::size_t i = 0; i < records.size(); ++i) {
        recordSeparator(out, i == 0);
        writeOne(records[i]);
    }
    endRecordArray(out, records.empty());
}

// --- record families: writers (append members) and readers (cursor at the member's value) ---
void writeLayers(std::string& out, const std::vector<Layer>& layers);
// The records of the layer array's text; names are made non-empty and unique (with a note when renamed).
void readLayers(std::string_view arrayText, std::vector<Layer>& layers, ReadNotes& notes);

// The drawing as read, before its layer indices are turned into names.
struct DrawingRead {
    draw::Drawing drawing;
    std::vector<int> pointLayer, entityLayer, objectLayer;
    bool recordsPresent = false;
    bool hasNextId = false;
    double nextId = 0;
    bool hasPtNo = false;
    double ptNo = 0;
    bool hasPrefix = false, hasCode = false;
    std::string prefix, code;
    struct Line {
        glm::dvec3 a, b;
        std::uint8_t rgb[3];
        int li;
    };
    std::vector<Line> lines;
    // The "lines" member's text, parsed only when the document has no records to read.
    std::string_view linesText;
};
void writeDrawingStore(std::string& out, const draw::Drawing& drawing, const LayerIndex& li);
// Returns true when the member was one of the drawing store's.
bool readDrawingMember(const std::string& key, JsonCursor& c, DrawingRead& read, ReadNotes& notes);
// Turns indices into names, renumbers huge ids, drops damaged records (or falls back to the lines when no
// record survives the repair), and makes point layers follow their entities.
void finishDrawing(DrawingRead& read, const std::vector<Layer>& layers, ReadNotes& notes);
// The display line records of a drawing (for a join store; the scene publishes its own).
std::vector<LineRecord> lineRecordsOf(const draw::Drawing& drawing);

struct AnnotationsRead {
    DimStyle style;
    std::vector<Dimension> dimensions;
    std::vector<ControlPoint> controlPoints;
    std::vector<Face> faces;
    std::vector<int> faceLayer;
    std::vector<Surface3d> surfaces;
};
void writeDimensions(std::string& out, const DimStyle& style, const std::vector<Dimension>& dims);
void writeControlPoints(std::string& out, const std::vector<ControlPoint>& points);
void writeFaces(std::string& out, const std::vector<Face>& faces, const LayerIndex& li);
void writeSurfaces(std::string& out, const std::vector<Surface3d>& surfaces);
bool readAnnotationMember(const std::string& key, JsonCursor& c, AnnotationsRead& read, ReadNotes& notes,
                          const ProgressFn& progress);
void finishAnnotations(AnnotationsRead& read, const std::vector<Layer>& layers, ReadNotes& notes);

// The settings block: written from the table of persisted settings, read into a key/value map first and
// applied once the layer count is known.
void writeSettings(std::string& out, const VrShared& scene);
struct SettingsRead {
    bool present = false;
    std::unordered_map<std::string, double> values;  // members holding a finite number
};
void readSettings(JsonCursor& c, SettingsRead& read, ReadNotes& notes);
void applySettings(const SettingsRead& read, VrShared& scene, std::size_t layerCount, ReadNotes& notes);

}  // namespace zelt::docio
