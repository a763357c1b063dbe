/*
 * Writes the project file that accompanies an exported scan: one XML document, stored uncompressed
 * as the single entry of a ZIP archive. writeProjectFiles derives paths, ids and bounds from its
 * arguments, appends the elements in document order through Xml, and hands the finished text to
 * writeStoredZip. Xml does not check nesting, so the sequence of open and close calls is the
 * structure of the document. Elements refer to one another by id and by path, which is why those
 * strings are built once at the top and reused.
 */
#include "cloud/recap/recap_project.h"
#include "core/refusal.h"

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "cloud/pack/pack_bytes.h"
#include "platform/atomic_file.h"

namespace zelt::recap {
namespace {

namespace fs = std::filesystem;

using Attrs = std::initializer_list<std::pair<const char*, std::string>>;

// One element per line; every line ends with a line feed.
struct Xml {
    std::string text;
    // Attribute values are copied as they come, so text from outside, such as names and paths,
    // must go through xmlEscape first.
    void line(const char* tag, Attrs attrs, bool empty)
    {
        text += '<';
        text += tag;
        for (const auto& [k, v] : attrs) text += std::string(" ") + k + "=\"" + v + "\"";
        text += empty ? " />\n" : ">\n";
    }
    void open(const char* tag, Attrs attrs = {}) { line(tag, attrs, false); }
    void leaf(const char* tag, Attrs attrs = {}) { line(tag, attrs, true); }
    // The common form of a setting: an empty element whose one attribute is called Value.
    void value(const char* tag, std::string v) { leaf(tag, {{"Value", std::move(v)}}); }
    void close(const char* tag) { text += std::string("</") + tag + ">\n"; }
};

std::string g17(double v) { return formatDouble17(v); }

std::string dashId()
{
    std::string u, d;
    guidText(u, d);
    return d;
}
// This and dashId each make their own guidText call and keep one of the two spellings, so their
// results do not belong to the same id.
std::string underscoreId()
{
    std::string u, d;
    guidText(u, d);
    return u;
}

}  // namespace

// The CRC-32 that ZIP requires, in its reflected form with one table lookup per byte. The nine
// characters "123456789" give 0xCBF43926, and empty input gives 0. The table is built on the first
// call, and the language makes that initialisation safe across threads.
std::uint32_t crc32(const void* data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Eight shifts work out in advance what one input byte does to the register; the
            // constant is the polynomial with its bits reversed, which matches shifting to the
            // right.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Works character by character, so the ampersands it inserts are not escaped again within one
// call; a second call on the result would escape them. Apostrophes stay as they are, which suits
// the double quotes that Xml::line puts around values.
std::string xmlEscape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Ends with a line feed like the lines of Xml, because the caller appends it straight to the text.
std::string vertexXml(double x, double y, double z)
{
    return "<Vertex x=\"" + g17(x) + "\" y=\"" + g17(y) + "\" z=\"" + g17(z) + "\" />\n";
}

// Builds the archive in memory, so the checksum and sizes are known when the header in front of
// the data is written. The size fields have 32 bits and the name length 16, so the content must
// stay below 4 GiB and the name below 64 KiB.
bool writeStoredZip(const fs::path& path, const std::string& entryName, const std::string& content, std::string* err)
{
    pack::ByteWriter w;
    const std::uint32_t crc = crc32(content.data(), content.size());
    const auto size = static_cast<std::uint32_t>(content.size());
    const auto n = static_cast<std::uint16_t>(entryName.size());
    // ZIP fields are little-endian: 20 is written as the bytes 20 and 0.
    const auto u16 = [&](std::uint16_t v) { w.u8(std::uint8_t(v)), w.u8(std::uint8_t(v >> 8)); };
    // Local header, 30 bytes before the name. Method 0 means stored, so the compressed and
    // uncompressed sizes are the same number.
    w.u32(0x04034B50), u16(20), u16(0), u16(0), u16(0), u16(0), w.u32(crc), w.u32(size), w.u32(size), u16(n), u16(0);
    w.raw(entryName.data(), entryName.size());
    w.raw(content.data(), content.size());
    // Central directory entry, 46 bytes before the name. It must repeat the checksum, sizes and
    // name of the local header; the closing 0 is the offset of that header, which starts the file.
    w.u32(0x02014B50), u16(20), u16(20), u16(0), u16(0), u16(0), u16(0), w.u32(crc), w.u32(size), w.u32(size);
    u16(n), u16(0), u16(0), u16(0), u16(0), w.u32(0), w.u32(0);
    w.raw(entryName.data(), entryName.size());
    // End record: one entry, then the size and offset of the central directory. A name of 10
    // characters and 1000 bytes of content give a size of 56 and an offset of 1040. Both follow
    // from the fixed header lengths, so an extra field added above has to be counted here too.
    w.u32(0x06054B50), u16(0), u16(0), u16(1), u16(1), w.u32(46 + std::uint32_t(entryName.size()));
    w.u32(30 + std::uint32_t(entryName.size()) + size), u16(0);
    // A new file under a temporary name replaces the old one only once it is complete.
    platform::AtomicFileWriter out(path);
    std::string why;
    if (!out.open(why)) return refuse(err, "cannot write " + path.string());
    // The commit is reached only after a complete write; the caller gets the general sentence, not
    // the detail in why.
    if (!out.write(w.bytes, why) || !out.commit(why)) return refuse(err, "write failed (disk full?)");
    return true;
}

// Expects the scan as name + ".rcs" in the folder named after the project's stem plus " Support",
// the same place supportFolder looks on import. It neither creates that folder nor checks for the
// scan.
bool writeProjectFiles(const fs::path& rcp, const std::string& name, const RcsInfo& info, std::string* err)
{
    // shotId appears in ShotInfo and again in the nested GroupInfo, which ties the two together;
    // the other ids made here are each written once.
    const std::string projectId = dashId(), shotId = dashId(), layerId = underscoreId(), groupId = dashId(),
                      groupMapId = dashId(), innerMapId = dashId(), defaultMapId = dashId();
    const std::string stem = rcp.stem().string();
    const std::string support = stem + " Support";
    const std::string scanFile = name + ".rcs";
    // Project "site.rcp" and scan "scan" give ".\site Support\scan.rcs". Both paths are escaped
    // here, once, and then written as they are in two elements each.
    const std::string relative = xmlEscape(".\\" + support + "\\" + scanFile);
    const std::string absolute = xmlEscape(rcp.parent_path().string() + "\\" + support + "\\" + scanFile);
    const std::string nameText = xmlEscape(name);
    // Links the VoxelTreeRunTime element to the PCPid of ShotInfo, so both must use this string
    // with its braces.
    const std::string scanId = "{" + info.guid + "}";
    double lo[3], hi[3], padLo[3], padHi[3], half[3];
    for (int a = 0; a < 3; ++a) {
        // The bounds arrive relative to the centre. With centre 100 and bounds -2 to 4, lo is 98,
        // hi is 104, the padded range runs from 97.99 to 104.01 and half is 3. The padding serves
        // the limit box alone; the map bounds use lo and hi.
        lo[a] = info.center[a] + info.minRel[a];
        hi[a] = info.center[a] + info.maxRel[a];
        padLo[a] = lo[a] - 0.01;
        padHi[a] = hi[a] + 0.01;
        half[a] = (info.maxRel[a] - info.minRel[a]) * 0.5;
    }
    // Written in four places that must agree, hence one list. The array behind a named
    // initializer_list lives as long as the variable, so passing it repeatedly is fine, but a copy
    // must not outlive this function.
    const Attrs translation = {{"x", g17(info.center[0])}, {"y", g17(info.center[1])}, {"z", g17(info.center[2])}};
    const Attrs zeroXyz = {{"X", "0"}, {"Y", "0"}, {"Z", "0"}};

    Xml x;
    x.open("Autodesk", {{"Version", "1.0"}});
    x.leaf("ProjectId", {{"UUID", projectId}});
    x.open("Nodes");
    x.open("VoxelTreeRunTime", {{"Id", scanId}});
    x.leaf("Translation", translation);
    x.leaf("Rotation", {{"x", "0"}, {"y", "0"}, {"z", "0"}});
    x.leaf("Scale", {{"x", "1"}, {"y", "1"}, {"z", "1"}});
    // The same colour under upper-case and lower-case names, differing only in printed digits;
    // change both sets together.
    x.leaf("Color", {{"R", "0.629734992980957"},
                     {"G", "0.809832572937012"},
                     {"B", "0.874792814254761"},
                     {"r", "0.62973499298095703125"},
                     {"g", "0.80983257293701205182"},
                     {"b", "0.87479281425476096423"}});
    x.value("Visible", "1");
    x.value("Registered", "0");
    x.value("Selected", "0");
    x.value("NodeName", nameText);
    x.value("Group", "");
    x.value("Path", absolute);
    x.value("RelativePath", relative);
    x.value("NumPoints", std::to_string(info.pointCount));
    x.value("HasRGB", "1");
    x.value("HasNormals", "0");
    x.value("HasIntensity", info.hasIntensity ? "1" : "0");
    x.value("NormalizeIntensity", "1");
    // Goes with HasIntensity: 255 is the largest value of an intensity byte, and a scan without
    // intensity gets an empty range of 0 to 0.
    x.value("MaxIntensity", info.hasIntensity ? "255" : "0");
    x.value("MinIntensity", "0");
    x.value("RangeImageWidth", "0");
    x.value("RangeImageHeight", "0");
    x.value("IsLidarData", "1");
    x.value("LidarClassification", "0 ");
    x.close("VoxelTreeRunTime");
    x.close("Nodes");
    x.leaf("Measurements");
    x.open("PointCloudSegmentList");
    x.open("RegionManager");
    x.open("DefaultLayer");
    x.open("Layer", {{"Id", "{" + layerId + "}"}, {"Name", ""}, {"Index", "0"}, {"Visible", "1"}, {"Locked", "0"},
                     {"Removed", "0"}});
    x.leaf("Color", {{"R", "0"}, {"G", "0"}, {"B", "0"}});
    x.open("SelectionBounds");
    x.leaf("Min", zeroXyz);
    x.leaf("Max", zeroXyz);
    x.close("SelectionBounds");
    x.close("Layer");
    x.close("DefaultLayer");
    x.leaf("RegionArray");
    x.close("RegionManager");
    x.open("ClipManager");
    x.open("MultiSpatialFilter");
    x.value("OperationFlag", "0");
    x.leaf("AllSpatialFilters");
    x.close("MultiSpatialFilter");
    x.close("ClipManager");
    x.leaf("ClassificationManager");
    x.close("PointCloudSegmentList");
    x.leaf("ViewStates");
    x.leaf("ViewStates25D");
    x.open("LimitBoxes");
    x.open("LimitBox", {{"Visible", "0"}, {"NodeName", "Box"}, {"FirstTime", "0"}});
    // Each vertex names, per axis, the padded box's lower (0) or upper (1) value.
    static constexpr int kFaces[6][4][3] = {
        {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 1, 0}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}},
    };
    // Corner {0, 1, 0} takes the lower x, upper y and lower z. Each face keeps one axis constant
    // and lists its corners counter-clockwise as seen from outside the box, so reordering them
    // would turn the face inwards.
    for (const auto& face : kFaces) {
        x.open("Face");
        for (const auto& v : face)
            x.text += vertexXml(v[0] ? padHi[0] : padLo[0], v[1] ? padHi[1] : padLo[1], v[2] ? padHi[2] : padLo[2]);
        x.close("Face");
    }
    x.close("LimitBox");
    x.close("LimitBoxes");
    for (const char* tag : {"GeoReference", "GridOrigin", "LastActiveGeoReference"}) {
        x.open(tag);
        x.leaf("Origin", zeroXyz);
        x.close(tag);
    }
    x.open("CoordLabel");
    x.leaf("Label", {{"X", "x"}, {"Y", "y"}, {"Z", "z"}});
    x.close("CoordLabel");
    x.leaf("UnitType", {{"Value", "1"}, {"IsSurveyMode", "0"}});
    x.value("UnitPrecision", "3");
    x.value("AutoUnitAdapt", "1");
    // The identity matrix: the scan's translation alone places the points.
    x.leaf("GlobalTransformation", {{"m11", "1"}, {"m21", "0"}, {"m31", "0"}, {"m41", "0"}, {"m12", "0"}, {"m22", "1"},
                                    {"m32", "0"}, {"m42", "0"}, {"m13", "0"}, {"m23", "0"}, {"m33", "1"}, {"m43", "0"},
                                    {"m14", "0"}, {"m24", "0"}, {"m34", "0"}, {"m44", "1"}});
    x.value("CoordinateSystem", "");
    x.leaf("ShowAnnotations", {{"ShowMeasurements", "1"}, {"ShowNotes", "1"}, {"ShowTags", "1"}});
    x.value("ShowMirrorBall", "1");
    x.open("BackgroundColor");
    x.open("SimpleGradient");
    // Two equal stops make the gradient a uniform grey.
    for (int i = 0; i < 2; ++i)
        x.leaf("ColorRGBA", {{"r", "0.200000002980232"}, {"g", "0.200000002980232"}, {"b", "0.200000002980232"},
                             {"a", "1"}});
    x.close("SimpleGradient");
    x.close("BackgroundColor");
    x.open("ActiveColorRamp");
    x.value("Interpolation", "1");
    x.value("Width", "2048");
    x.value("Name", "DefaultActiveRamp");
    x.value("LabelRounding", "1");
    x.value("IntensityRangeStart", "0");
    x.value("IntensityRangeEnd", "100");
    x.value("ElevationRangeStart", "0");
    x.value("ElevationRangeEnd", "300");
    x.value("ElevationUpdateMode", "0");
    x.value("RangeMax", "300");
    x.value("RangeMin", "0");
    x.value("DisplayMode", "0");
    x.value("IsFixedStyle", "1");
    x.value("NumColors", "0");
    x.leaf("Colors");
    // Must match the number of label elements that follow, which divide the range from 0 to 1 into
    // thirds.
    x.value("NumLabels", "4");
    x.open("Labels");
    x.value("label_00", "0");
    x.value("label_01", "0.333333333333333");
    x.value("label_02", "0.666666666666667");
    x.value("label_03", "1");
    x.close("Labels");
    x.close("ActiveColorRamp");
    x.leaf("PreviewImage", {{"ImageSize", "0"}});
    x.open("ProjectMetaData", {{"MajorVersion", "1"}, {"MinorVersion", "6"}, {"PatchVersion", "0"},
                               {"OldestCompatibleReaderMajorVersion", "1"}, {"OldestCompatibleReaderMinorVersion", "0"},
                               {"OldestCompatibleReaderPatchVersion", "0"}});
    // The timestamp is constant text and does not come from the clock.
    x.leaf("SaveInformation", {{"Application", "ZELTA"}, {"ApplicationVersion", "native"},
                               {"Timestamp", "20260101T000000"}, {"UserId", "ZELTA"}, {"Count", "0"}});
    x.close("ProjectMetaData");
    x.open("Project", {{"ver", "1.0.0"}, {"app", "Autodesk ReCap"}, {"path", ""}, {"cache", ""}});
    x.open("ShotInfo", {{"name", nameText}, {"id", shotId}, {"PCPid", scanId}, {"path", absolute},
                        {"relativePath", relative}, {"rawScanPath", ""}, {"type", "UNSTRUCTURED"}});
    x.open("tform");
    x.leaf("T", translation);
    x.close("tform");
    x.open("OrientedBoundingBox");
    x.open("tform");
    x.leaf("T", translation);
    x.leaf("R", {{"xx", "1"}, {"xy", "0"}, {"xz", "0"}, {"yx", "0"}, {"yy", "1"}, {"yz", "0"}, {"zx", "0"}, {"zy", "0"},
                 {"zz", "1"}});
    // Half extents, not full ones: bounds from -2 to 4 give 3. The rotation above is the identity,
    // so the box stays parallel to the axes.
    x.leaf("S", {{"x", g17(half[0])}, {"y", g17(half[1])}, {"z", g17(half[2])}});
    x.close("tform");
    x.close("OrientedBoundingBox");
    x.open("ScanImportSettings");
    x.leaf("ScanImportTextSettings", {{"unitScale", "1"}});
    x.open("ScanImportFilterSettings");
    x.leaf("IntensityClip", {{"max", "100"}});
    x.close("ScanImportFilterSettings");
    x.leaf("ScanImportAdvancedSettings", {{"unitScale", "1"}, {"upDirection", "Z"}});
    x.close("ScanImportSettings");
    x.close("ShotInfo");
    x.open("GroupInfo", {{"name", "Default Group"}, {"id", groupId}});
    x.leaf("LaserRegInfo", {{"isReg", "0"}});
    x.open("map", {{"id", groupMapId}, {"name", "Map Default Group"}});
    x.leaf("bounds", {{"minx", g17(lo[0])}, {"miny", g17(lo[1])}, {"minz", g17(lo[2])}, {"maxx", g17(hi[0])},
                      {"maxy", g17(hi[1])}, {"maxz", g17(hi[2])}});
    x.close("map");
    // Nested in the default group on purpose: the group's map carries the real bounds, while this
    // inner element stands for the shot and repeats its translation.
    x.open("GroupInfo", {{"id", shotId}});
    x.leaf("LaserRegInfo", {{"isReg", "1"}, {"level", "FINE_ALIGNED"}, {"status", "OK"}});
    x.open("tform");
    x.leaf("T", translation);
    x.close("tform");
    x.open("map", {{"id", innerMapId}, {"name", ""}});
    // Minimum 1 above maximum -1 is an inverted box, which contains no point.
    x.leaf("bounds", {{"minx", "1"}, {"miny", "1"}, {"minz", "1"}, {"maxx", "-1"}, {"maxy", "-1"}, {"maxz", "-1"}});
    x.close("map");
    x.close("GroupInfo");
    x.close("GroupInfo");
    x.open("map", {{"id", defaultMapId}, {"name", "Default Map"}});
    x.leaf("bounds", {{"maxx", g17(hi[0])}, {"maxy", g17(hi[1])}, {"maxz", g17(hi[2])}});
    x.close("map");
    x.close("Project");
    x.close("Autodesk");

    // The entry gets a fresh id as its name, separate from ProjectId. A failure to write reaches
    // the caller with the text writeStoredZip put into err.
    return writeStoredZip(rcp, dashId() + ".xml", x.text, err);
}

}  // namespace zelt::recap
