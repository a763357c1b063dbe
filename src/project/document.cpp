// The project document's top level: header, cloud references, class table, layers, work planes, gradients,
// bookmarks and view, around the record families of the other files; and publishing what was read.
#include "project/project_document.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/contour_blob.h"
#include "cloud/pack/pack_reader.h"
#include "core/frame_gaps.h"
#include "project/document_io.h"
#include "project/json_find.h"
#include "project/project_file.h"
#include "scene/face_link.h"
#include "scene/geometry.h"
#include "scene/navigation_check.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

using namespace docio;

void member(std::string& out, const char* name)
{
    out += "  \"";
    out += name;
    out += "\": ";
}

void stringMember(std::string& out, const char* name, std::string_view value)
{
    member(out, name);
    appendQuoted(out, value);
    out += ",\n";
}

void stringList(std::string& out, const char* name, const std::vector<std::string>& items)
{
    member(out, name);
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        appendQuoted(out, items[i]);
    }
    out += "],\n";
}

void writeStops(std::string& out, const char* name, const std::vector<ColourStop>& stops)
{
    writeRecordArray(out, name, stops, [&](const ColourStop& s) {
        out += '{';
        numberField(out, "pos", s.pos);
        out += ",\"rgb\":[";
        appendNumber(out, s.r);
        out += ',';
        appendNumber(out, s.g);
        out += ',';
        appendNumber(out, s.b);
        out += "]}";
    });
}

void writeNav(std::string& out, const std::array<float, 16>& nav, float scale)
{
    out += "{\"nav\":[";
    for (int i = 0; i < 16; ++i) {
        if (i) out += ',';
        appendNumber(out, nav[std::size_t(i)], i % 5 == 0 ? 1.0 : 0.0);
    }
    out += ']';
    numberField(out, "scale", scale, 1.0);
    out += '}';
}

// Work planes keep their frame as a column-major 4 x 4 matrix: x axis, y axis, normal, origin.
glm::dvec3 frameColumn(const WorkPlane& w, int c)
{
    return {w.frame[std::size_t(4 * c)], w.frame[std::size_t(4 * c + 1)], w.frame[std::size_t(4 * c + 2)]};
}

double planeRoll(const WorkPlane& w)
{
    glm::dvec3 n = frameColumn(w, 2), x = frameColumn(w, 0);
    glm::dvec3 x0 = perpendicularUnit(n);
    glm::dvec3 y0 = glm::dvec3(n.y * x0.z - n.z * x0.y, n.z * x0.x - n.x * x0.z, n.x * x0.y - n.y * x0.x);
    double cx = x.x * x0.x + x.y * x0.y + x.z * x0.z, cy = x.x * y0.x + x.y * y0.y + x.z * y0.z;
    double deg = std::atan2(cy, cx) * 57.29577951308232;
    return std::fabs(deg) < 1e-9 || !std::isfinite(deg) ? 0.0 : deg;
}

WorkPlane planeFrom(const std::string& name, glm::dvec3 n, const glm::dvec3& p, double rollDeg)
{
    WorkPlane w;
    w.name = name;
    glm::dvec3 x0 = perpendicularUnit(n);
    glm::dvec3 y0 = glm::dvec3(n.y * x0.z - n.z * x0.y, n.z * x0.x - n.x * x0.z, n.x * x0.y - n.y * x0.x);
    double a = rollDeg / 57.29577951308232, c = std::cos(a), s = std::sin(a);
    glm::dvec3 x = rollDeg == 0 ? x0 : x0 * c + y0 * s, y = rollDeg == 0 ? y0 : y0 * c - x0 * s;
    const glm::dvec3 cols[4] = {x, y, n, p};
    for (int col = 0; col < 4; ++col) {
        for (int r = 0; r < 3; ++r) w.frame[std::size_t(4 * col + r)] = cols[col][r];
        w.frame[std::size_t(4 * col + 3)] = col == 3 ? 1.0 : 0.0;
    }
    return w;
}

std::string classTableText(const VrShared& scene)
{
    std::string t;
    for (int i = 0; i < 256; ++i) {
        bool own = scene.classFlags[std::size_t(i)] & 1;
        if (scene.classNames[std::size_t(i)].empty() && !own) continue;
        appendInt(t, i);
        t += '|';
        if (own) {
            const auto& c = scene.classColours[std::size_t(i)];
            appendInt(t, c[0]);
            t += ',';
            appendInt(t, c[1]);
            t += ',';
            appendInt(t, c[2]);
        }
        t += '|';
        // A line feed in a name would start a new line of the table.
        for (char ch : scene.classNames[std::size_t(i)]) t += ch == '\n' || ch == '\r' ? ' ' : ch;
        t += '\n';
    }
    return t;
}

}  // namespace

bool putLaterContours(std::string& document, const LaterContours& later)
{
    if (!later.set || later.set->lines.empty()) return true;
    // Base64 holds no quote, backslash, bracket or brace, so the blob goes in unescaped.
    const std::string blob = writeContourBlob(*later.set);
    if (blob.empty()) return false;
    std::string text;
    member(text, "contourSet");
    text += '"';
    text += blob;
    text += "\",\n";
    if (later.set->sourceCloud != 0) stringMember(text, "contourCloud", std::to_string(later.set->sourceCloud));
    document.insert(std::min(later.at, document.size()), text);
    return true;
}

std::string& saveProjectJson(std::string& out, VrShared& scene, const ProjectSaveInputs& in)
{
    out.clear();
    out += "{\n  \"version\": 1,\n";
    if (in.autosave) out += "  \"autosave\": 1,\n";
    if (in.info && !in.info->empty()) {
        const ProjectInfo& m = *in.info;
        member(out, "meta");
        const std::pair<const char*, const std::string*> fields[] = {{"project", &m.project}, {"client", &m.client},
                                                                     {"site", &m.site},       {"job", &m.job},
                                                                     {"surveyor", &m.surveyor}, {"notes", &m.notes}};
        out += '{';
        for (const auto& f : fields) {
            appendKey(out, f.first);
            appendQuoted(out, *f.second);
        }
        out += "},\n";
    }
    if (in.thumbnail && !in.thumbnail->empty()) {
        member(out, "thumb");
        out += '"';
        out += base64Encode(*in.thumbnail);
        out += "\",\n";
    }
    {
        std::lock_guard lock(scene.classMutex);
        std::string table = classTableText(scene);
        if (!table.empty()) stringMember(out, "classTable", table);
        std::string locks;
        for (int i = 0; i < 256; ++i)
            if (scene.classLocks[std::size_t(i)].load()) {
                if (!locks.empty()) locks += ',';
                appendInt(locks, i);
            }
        if (!locks.empty()) stringMember(out, "classLocks", locks);
        if (scene.globalShiftSet.load()) {
            char shift[128];
            double s[3];
            for (int i = 0; i < 3; ++i) {
                s[i] = scene.globalShift[std::size_t(i)].load();
                if (!std::isfinite(s[i])) s[i] = 0;
            }
            std::snprintf(shift, sizeof shift, "%.6f %.6f %.6f", s[0], s[1], s[2]);
            stringMember(out, "globalShift", shift);
        }
    }
    if (!in.analysisSettings.empty()) stringMember(out, "betaPanel", in.analysisSettings);
    {
        LaterContours contours;
        {
            std::lock_guard lock(scene.contoursMutex);
            contours.set = scene.contours;
        }
        contours.at = out.size();
        if (in.laterContours) *in.laterContours = std::move(contours);
        else putLaterContours(out, contours);
    }

    const std::filesystem::path folder = projectFolder(in.projectPath);
    stringMember(out, "cloud", in.cloudPath);
    if (!in.cloudPath.empty()) stringMember(out, "cloudrel", relativeCloudPath(folder, in.cloudPath));
    if (in.cloudPaths && !in.cloudPaths->empty()) {
        stringList(out, "cloudlist", *in.cloudPaths);
        std::vector<std::string> rel;
        for (const std::string& p : *in.cloudPaths) rel.push_back(relativeCloudPath(folder, p));
        stringList(out, "cloudlistrel", rel);
    }
    if (in.cloudStates && !in.cloudStates->empty()) stringList(out, "cloudxf", *in.cloudStates);
    if (!in.packPath.empty()) {
        stringMember(out, "pack", in.packPath);
        stringMember(out, "packrel", relativeCloudPath(folder, in.packPath));
    }
    stringMember(out, "layout", in.layout);
    stringMember(out, "sections", in.sections);
    stringMember(out, "panels", in.panels);

    std::vector<Layer> layers;
    {
        std::lock_guard lock(scene.layersMutex);
        layers = scene.layers;
    }
    writeLayers(out, layers);
    const LayerIndex li(layers);
    {
        std::lock_guard layerLock(scene.layersMutex);
        std::lock_guard stateLock(scene.stateMutex);
        scene.absorbLineEdits();
        writeDrawingStore(out, scene.drawing, li);
    }
    {
        std::lock_guard lock(scene.workPlanesMutex);
        beginRecordArray(out, "workPlanes");
        for (std::size_t i = 0; i < scene.workPlanes.size(); ++i) {
            const WorkPlane& w = scene.workPlanes[i];
            recordSeparator(out, i == 0);
            out += '{';
            textField(out, "name", w.name);
            vecField(out, "n", frameColumn(w, 2));
            vecField(out, "p", frameColumn(w, 3));
            numberField(out, "roll", planeRoll(w));
            out += ",\"slabOn\":";
            out += w.slabOn ? "1" : "0";
            numberField(out, "slabOffset", std::isfinite(w.slabOffset) ? double(w.slabOffset) : 0.0);
            numberField(out, "slabThick", std::isfinite(w.slabThick) && w.slabThick > 0 ? double(w.slabThick) : 1.0);
            out += ",\"locked\":";
            out += w.locked ? "1" : "0";
            out += ",\"frame\":2}";
        }
        endRecordArray(out, scene.workPlanes.empty());
        member(out, "activePlane");
        appendInt(out, scene.activePlane);
        out += ",\n";
    }
    {
        std::lock_guard lock(scene.rampMutex);
        static const std::vector<ColourStop> none;
        writeStops(out, "gradStops", scene.gradientPresets.empty() ? none : scene.gradientPresets.front().stops);
        writeStops(out, "skyStops", scene.skyStops);
    }
    {
        std::lock_guard lock(scene.dimensionsMutex);
        writeDimensions(out, scene.dimStyle, scene.dimensions);
    }
    {
        std::lock_guard lock(scene.controlPointsMutex);
        writeControlPoints(out, scene.controlPoints);
    }
    {
        std::lock_guard layerLock(scene.layersMutex);
        std::lock_guard lock(scene.facesMutex);
        writeFaces(out, scene.faces, li);
    }
    {
        std::lock_guard layerLock(scene.layersMutex);
        std::lock_guard lock(scene.surfacesMutex);
        writeSurfaces(out, scene.surfaces);
    }
    {
        std::lock_guard lock(scene.bookmarksMutex);
        writeRecordArray(out, "bookmarks", scene.bookmarks, [&](const Bookmark& b) { writeNav(out, b.nav, b.scale); });
    }
    {
        std::lock_guard lock(scene.navigationMutex);
        member(out, "view");
        writeNav(out, scene.navigation, scene.navigationScale);
        out += ",\n";
    }
    writeSettings(out, scene);
    return out;
}

// ------------------------------------------------------------------------------------------------ reading

namespace {

struct StoredPlane {
    std::string name = "Plane";
    glm::dvec3 n{0, 0, 1}, p{0, 0, 0};
    double roll = 0;
    bool slabOn = false, locked = false;
    double slabOffset = 0, slabThick = 1;
};

struct TopRead {
    std::string layout, cloud, cloudrel, pack, packrel, sections, panels, classTable, classLocks, globalShift,
        betaPanel, contourSet, contourCloud;
    bool hasGlobalShift = false, hasMeta = false;
    ProjectInfo meta;
    std::vector<std::string> cloudlist, cloudlistrel, cloudxf;
    std::vector<Layer> layers;
    DrawingRead drawing;
    AnnotationsRead annotations;
    std::vector<StoredPlane> planes;
    int activePlane = -1;
    std::vector<ColourStop> grad, sky;
    std::vector<Bookmark> bookmarks;
    bool hasView = false;
    Bookmark view;
    SettingsRead settings;
};

// Each function below reads one top-level member from its own scope (the member's text, see
// jsonMemberScopes), so no search walks the rest of the document.

bool floatRange(const std::vector<double>& v)
{
    for (double x : v)
        if (std::fabs(x) > 3.4028234663852886e38) return false;
    return true;
}

void readStops(std::string_view scope, const char* name, std::vector<ColourStop>& out)
{
    out.clear();
    for (std::string_view record : jsonSplitRecords(jsonArrayText(scope, name))) {
        const std::vector<double> v = parseNumbers(record);
        if (v.size() < 4 || !floatRange(v)) continue;
        out.push_back({float(v[0]), float(v[1]), float(v[2]), float(v[3])});
    }
}

// The 16 matrix values and the scale: at least 17 numbers, each within a float.
bool readNav(std::string_view text, Bookmark& b)
{
    const std::vector<double> v = parseNumbers(text);
    if (v.size() < 17 || !floatRange({v.begin(), v.begin() + 17})) return false;
    for (std::size_t i = 0; i < 16; ++i) b.nav[i] = float(v[i]);
    b.scale = float(v[16]);
    return true;
}

void readPlanes(std::string_view scope, std::vector<StoredPlane>& out)
{
    for (std::string_view record : jsonSplitRecords(jsonArrayText(scope, "workPlanes"))) {
        StoredPlane w;
        const std::vector<double> n = parseNumbers(jsonArrayText(record, "n")), p = parseNumbers(jsonArrayText(record, "p"));
        if (n.size() < 3 || p.size() < 3) continue;
        w.n = {n[0], n[1], n[2]};
        w.p = {p[0], p[1], p[2]};
        const std::string name = jsonString(record, "name");
        if (!name.empty()) w.name = fixedText(name, 47);
        w.roll = jsonNumber(record, "roll", 0);
        w.slabOn = jsonNumber(record, "slabOn", 0) != 0;
        w.locked = jsonNumber(record, "locked", 0) != 0;
        double slabOffset = jsonNumber(record, "slabOffset", 0);
        const double thick = jsonNumber(record, "slabThick", 1);
        if (thick > 0) w.slabThick = thick;
        if (jsonNumber(record, "frame", 0) < 2) {
            bool flip = w.n.z < -1e-6 || (std::fabs(w.n.z) <= 1e-6 && w.n.y < -1e-6) ||
                        (std::fabs(w.n.z) <= 1e-6 && std::fabs(w.n.y) <= 1e-6 && w.n.x < 0);
            if (flip) w.n = -w.n, slabOffset = -slabOffset;
        }
        w.slabOffset = slabOffset;
        out.push_back(w);
    }
}

// A member of one of the record families, read through a cursor on its value.
template <class Read>
void readFamilyMember(const std::unordered_map<std::string_view, std::string_view>& scopes, const char* name, Read&& read)
{
    auto it = scopes.find(name);
    std::string_view value;
    if (it == scopes.end() || !jsonMemberValue(it->second, name, value)) return;
    JsonCursor c(value);
    read(std::string(name), c);
}

void readTop(std::string_view doc, TopRead& r, ReadNotes& notes, const ProgressFn& progress)
{
    const auto scopes = jsonMemberScopes(doc);
    const auto at = [&](const char* name) {
        auto it = scopes.find(name);
        return it == scopes.end() ? std::string_view{} : it->second;
    };
    const auto str = [&](const char* name) { return jsonString(at(name), name); };
    r.layout = str("layout");
    r.cloud = str("cloud");
    r.cloudrel = str("cloudrel");
    r.pack = str("pack");
    r.packrel = str("packrel");
    r.sections = str("sections");
    r.panels = str("panels");
    r.classTable = str("classTable");
    r.classLocks = str("classLocks");
    std::string_view value;
    r.hasGlobalShift = jsonMemberValue(at("globalShift"), "globalShift", value) && !value.empty() && value[0] == '"';
    r.globalShift = str("globalShift");
    r.betaPanel = str("betaPanel");
    r.contourSet = str("contourSet");
    r.contourCloud = str("contourCloud");
    jsonStringList(at("cloudlist"), "cloudlist", r.cloudlist);
    jsonStringList(at("cloudxf"), "cloudxf", r.cloudxf);
    // Entries keep their positions: an empty relative path stands for "none".
    r.cloudlistrel.clear();
    if (jsonMemberValue(at("cloudlistrel"), "cloudlistrel", value)) {
        JsonCursor c(value);
        std::string s;
        if (c.beginArray())
            while (c.nextItem()) {
                c.readString(s);
                r.cloudlistrel.push_back(s);
            }
    }
    if (jsonMemberValue(at("meta"), "meta", value) && !value.empty() && value[0] == '{') {
        const std::string_view meta = jsonObjectText(at("meta"), "meta");
        const std::pair<const char*, std::string*> fields[] = {{"project", &r.meta.project}, {"client", &r.meta.client},
                                                                {"site", &r.meta.site},       {"job", &r.meta.job},
                                                                {"surveyor", &r.meta.surveyor}, {"notes", &r.meta.notes}};
        for (const auto& [key, field] : fields) {
            *field = jsonString(meta, key);
            r.hasMeta = r.hasMeta || jsonMemberValue(meta, key, value);
        }
    }

    reportProgress(progress, 0.05f, "Layers...");
    readLayers(jsonArrayText(at("layers"), "layers"), r.layers, notes);

    reportProgress(progress, 0.1f, "Lines...");
    for (const char* name : {"drawNextId", "drawPtNo", "drawPtPrefix", "drawPtCode", "drawObjects", "drawDefs",
                             "drawPoints", "drawEntities", "lines"})
        readFamilyMember(scopes, name, [&](const std::string& key, JsonCursor& c) { readDrawingMember(key, c, r.drawing, notes); });

    const auto annotation = [&](const char* name) {
        readFamilyMember(scopes, name, [&](const std::string& key, JsonCursor& c) {
            readAnnotationMember(key, c, r.annotations, notes, progress);
        });
    };
    reportProgress(progress, 0.15f, "Dimensions...");
    for (const char* name : {"dimstyle", "dimsuffix", "dimensions"}) annotation(name);
    reportProgress(progress, 0.16f, "Control points...");
    annotation("controlpoints");
    reportProgress(progress, 0.2f, "Faces...");
    annotation("faces");
    annotation("surfaces");

    reportProgress(progress, 0.96f, "Bookmarks and settings...");
    for (std::string_view record : jsonSplitRecords(jsonArrayText(at("bookmarks"), "bookmarks"))) {
        Bookmark b;
        if (readNav(record, b)) r.bookmarks.push_back(b);
    }
    r.hasView = readNav(jsonObjectText(at("view"), "view"), r.view);
    readStops(at("gradStops"), "gradStops", r.grad);
    readStops(at("skyStops"), "skyStops", r.sky);
    readFamilyMember(scopes, "settings", [&](const std::string&, JsonCursor& c) { readSettings(c, r.settings, notes); });
    readPlanes(at("workPlanes"), r.planes);
    r.activePlane = asInt(jsonNumber(at("activePlane"), "activePlane", -1));
}

void applyClasses(VrShared& scene, const TopRead& r, ReadNotes& notes)
{
    std::lock_guard lock(scene.classMutex);
    for (int i = 0; i < 256; ++i) {
        scene.classNames[std::size_t(i)].clear();
        scene.classFlags[std::size_t(i)] &= std::uint8_t(~1u);
    }
    std::size_t start = 0;
    const std::string& t = r.classTable;
    while (start < t.size()) {
        std::size_t end = t.find('\n', start);
        if (end == std::string::npos) end = t.size();
        std::string line = t.substr(start, end - start);
        start = end + 1;
        std::size_t bar1 = line.find('|');
        std::size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string::npos) continue;
        char* e = nullptr;
        std::string num = line.substr(0, bar1);
        long cls = std::strtol(num.c_str(), &e, 10);
        if (e == num.c_str() || cls < 0 || cls > 255) continue;
        std::string colour = line.substr(bar1 + 1, bar2 - bar1 - 1);
        int commas = 0;
        for (char ch : colour) commas += ch == ',';
        if (commas == 2) {
            long rgb[3] = {0, 0, 0};
            const char* p = colour.c_str();
            for (int k = 0; k < 3; ++k) {
                rgb[k] = std::strtol(p, &e, 10);
                p = std::strchr(p, ',');
                p = p ? p + 1 : "";
            }
            for (int k = 0; k < 3; ++k)
                scene.classColours[std::size_t(cls)][std::size_t(k)] = std::uint8_t(rgb[k] < 0 ? 0 : rgb[k] > 255 ? 255 : rgb[k]);
            scene.classFlags[std::size_t(cls)] |= 1;
        }
        scene.classNames[std::size_t(cls)] = line.substr(bar2 + 1);
    }
    ++scene.classRevision;
    for (auto& l : scene.classLocks) l.store(0);
    double s[3];
    if (r.hasGlobalShift && std::sscanf(r.globalShift.c_str(), "%lf %lf %lf", &s[0], &s[1], &s[2]) == 3 &&
        std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2])) {
        for (int i = 0; i < 3; ++i) scene.globalShift[std::size_t(i)].store(s[i]);
        scene.globalShiftSet.store(1);
    } else {
        for (auto& v : scene.globalShift) v.store(0.0);
        scene.globalShiftSet.store(0);
    }
    // Class numbers are read one per comma-separated field; only 0..255 name a class.
    std::size_t ignored = 0;
    const std::string& locks = r.classLocks;
    for (std::size_t p = 0; p < locks.size();) {
        std::size_t end = locks.find(',', p);
        if (end == std::string::npos) end = locks.size();
        std::string field = locks.substr(p, end - p);
        p = end + 1;
        char* e = nullptr;
        long v = std::strtol(field.c_str(), &e, 10);
        if (e == field.c_str()) continue;
        if (v < 0 || v > 255) {
            ++ignored;
            continue;
        }
        scene.classLocks[std::size_t(v)].store(1);
    }
    std::int32_t locked = 0;
    for (const auto& l : scene.classLocks) locked += l.load() ? 1 : 0;
    scene.lockedClassCount.store(locked);
    if (ignored) notes.add("%zu class locks outside the classes 0 to 255 were ignored", ignored);
}

void applyGradient(VrShared& scene, const std::vector<ColourStop>& stops)
{
    if (stops.size() < 2) return;
    std::lock_guard lock(scene.rampMutex);
    for (const GradientPreset& g : scene.gradientPresets) {
        if (g.stops.size() != stops.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < stops.size() && same; ++i) {
            const ColourStop &a = g.stops[i], &b = stops[i];
            same = std::fabs(a.pos - b.pos) <= 1e-4 && std::fabs(a.r - b.r) <= 1e-4 && std::fabs(a.g - b.g) <= 1e-4 &&
                   std::fabs(a.b - b.b) <= 1e-4;
        }
        if (same) return;
    }
    auto used = [&](const std::string& name) {
        for (const GradientPreset& g : scene.gradientPresets)
            if (g.name == name) return true;
        return false;
    };
    std::string name = "From project";
    for (int k = 2; used(name) && k <= 99; ++k) name = "From project " + std::to_string(k);
    scene.gradientPresets.push_back({name, stops});
}

std::string noteText(const std::string& sentence, std::size_t count)
{
    std::string s = sentence;
    std::size_t at = s.find("%zu");
    if (at != std::string::npos) s.replace(at, 3, std::to_string(count));
    if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s + ".";
}

}  // namespace

bool loadProjectText(std::string_view text, const std::string& path, VrShared& scene,
                     const ProjectLoadRequest& req, std::string& error, ProjectLoadReport* report,
                     const std::shared_ptr<pack::PackFile>& openedPack)
{
    TopRead r;
    ReadNotes notes;
    if (req.join && !req.joinStore) {
        error = "joining " + path + " needs a join store";
        return false;
    }
    // The searches below read whatever text they get, so the text is checked first: damaged JSON is refused,
    // and a document cut short (an interrupted copy or write) is closed after its last whole member or
    // record and read as what it holds.
    std::string closed;
    {
        JsonCursor check(text);
        if (!check.atEnd()) check.skipValue();
        if (check.failed()) {
            const std::size_t at = check.errorOffset();
            const bool atTheEnd = text.find_first_of(" \t\r\n,:{}[]\"", at) == std::string_view::npos;
            std::size_t kept = 0;
            if (check.failedTooDeep()) {
                error = path + " is not a readable project document (it is nested too deeply: more than " +
                        std::to_string(JsonCursor::kMaxDepth) + " levels at byte " + std::to_string(at) + ").";
                return false;
            }
            if (!atTheEnd || !jsonCloseCutText(text, closed, &kept)) {
                error = path + " is not a readable project document (it is not valid JSON near byte " +
                        std::to_string(at) + ").";
                return false;
            }
            // Cut before its first whole member, the file holds no project at all.
            if (text.substr(0, kept).find_first_not_of(" \t\r\n{") == std::string_view::npos) {
                error = path + pack::kTooShortText;
                return false;
            }
            notes.add("the project file ends early; what it holds up to byte %zu was read", kept);
            notes.changed = true;
            text = closed;
        }
    }
    readTop(text, r, notes, req.progress);
    if (r.layers.empty()) {
        Layer l;
        docio::copyFixed(l.name, "0");
        r.layers.push_back(l);
    }
    finishDrawing(r.drawing, r.layers, notes);
    finishAnnotations(r.annotations, r.layers, notes);

    // Cloud and pack references.
    const std::filesystem::path folder = projectFolder(path);
    ProjectLoadReport local;
    ProjectLoadReport& rep = report ? *report : local;
    auto consent = [&](const std::string& rel, const std::string& abs) {
        if (!pathNeedsConsent(folder, rel, abs)) return false;
        rep.pathsNeedingConsent.push_back(abs.empty() ? rel : abs);
        return true;
    };
    std::shared_ptr<pack::PackFile> pk = openedPack;
    if ((!pk || pk->toc.clouds.empty()) && (!r.pack.empty() || !r.packrel.empty()) && !consent(r.packrel, r.pack)) {
        std::filesystem::path p = chooseCloudPath(folder, r.packrel, r.pack);
        if (pack::isPackFile(p.string())) {
            std::string ignored;
            if (auto other = pack::PackFile::open(p.string(), &ignored)) pk = other;
        }
    }
    if (req.pack) *req.pack = pk;
    if (req.cloudPath) {
        if (packHasCloud(pk, r.cloud)) *req.cloudPath = r.cloud;
        else if (consent(r.cloudrel, r.cloud)) req.cloudPath->clear();
        else *req.cloudPath = chooseCloudPath(folder, r.cloudrel, r.cloud).string();
    }
    if (req.cloudPaths) {
        req.cloudPaths->clear();
        for (std::size_t i = 0; i < r.cloudlist.size(); ++i) {
            const std::string& abs = r.cloudlist[i];
            std::string rel = i < r.cloudlistrel.size() ? r.cloudlistrel[i] : std::string();
            if (packHasCloud(pk, abs)) req.cloudPaths->push_back(abs);
            else if (consent(rel, abs)) req.cloudPaths->push_back(std::string());
            else req.cloudPaths->push_back(chooseCloudPath(folder, rel, abs).string());
        }
    }
    if (req.cloudStates) *req.cloudStates = r.cloudxf;
    if (req.layout) *req.layout = r.layout;
    if (req.sections) *req.sections = r.sections;
    if (req.panels) *req.panels = r.panels;
    if (req.info) *req.info = r.hasMeta ? r.meta : ProjectInfo{};
    if (req.analysisSettings && !req.join) *req.analysisSettings = r.betaPanel;

    if (!req.join) applyClasses(scene, r, notes);
    applyGradient(scene, r.grad);

    if (req.join) {
        reportProgress(req.progress, 0.99f, "Publishing...");
        JoinStore& js = *req.joinStore;
        js.layers = std::move(r.layers);
        js.lines = lineRecordsOf(r.drawing.drawing);
        js.drawing = std::move(r.drawing.drawing);
        js.faces = std::move(r.annotations.faces);
        js.surfaces = std::move(r.annotations.surfaces);
        js.dimensions = std::move(r.annotations.dimensions);
        js.controlPoints = std::move(r.annotations.controlPoints);
        reportProgress(req.progress, 1.0f, "Read.");
    } else {
        std::shared_ptr<ContourLines> contours;
        if (!r.contourSet.empty()) {
            std::string why;
            contours = readContourBlob(r.contourSet, &why);
            if (!contours) std::fprintf(stderr, "[project] contours not read: %s\n", why.c_str());
            std::uint32_t id = 0;
            if (contours && asId(std::strtod(r.contourCloud.c_str(), nullptr), id)) contours->sourceCloud = id;
        }
        reportProgress(req.progress, 0.99f, "Publishing...");
        const std::size_t layerCount = r.layers.size();
        {
            std::lock_guard lock(scene.layersMutex);
            scene.layers = std::move(r.layers);
            ++scene.layerRevision;
        }
        scene.openObjectId.store(0);
        // The drawing's publication and the faces' index are worked out here, on the reader's own copies, and each
        // put in under the locks, which the frames take every turn, only as long as the put-in takes. A mesh's faces
        // come without corner ids, and finding them by position in the frame that lands the project held that
        // frame for most of a second.
        const double readyStarted = steadySeconds();
        ReadyDrawing ready = scene.makeDrawingReady(std::move(r.drawing.drawing), req.beforeStep);
        std::vector<Face>& faces = r.annotations.faces;
        std::optional<FacePointIndex> index;
        if (req.linkFaces && ready.made) {
            if (req.beforeStep) req.beforeStep(kIndexPointsStep);
            index.emplace(ready.drawing, facesWantCornerSearch(faces));
        }
        const double putStarted = steadySeconds();
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(scene.stateMutex);
            // Published there when the scene's fields changed meanwhile: the index is then made from it again.
            if (!scene.putReadyDrawingLocked(ready)) index.reset();
            generation = scene.drawingGeneration;
        }
        const double linkStarted = steadySeconds();
        ready = ReadyDrawing{};  // the drawing the project replaced
        if (req.linkFaces) {
            if (req.beforeStep) req.beforeStep(kLinkFacesStep);
            publishLinkedFaces(scene, std::move(faces), std::move(index), generation);
        } else {
            {
                std::lock_guard lock(scene.facesMutex);
                std::swap(scene.faces, faces);
            }
            scene.facesRevision.fetch_add(1);
        }
        if (req.linkFaces)
            std::fprintf(stderr,
                         "[project] the drawing made ready in %.0f ms on the reader and put in in %.0f ms; its faces "
                         "linked in %.0f ms\n",
                         (putStarted - readyStarted) * 1000.0, (linkStarted - putStarted) * 1000.0,
                         (steadySeconds() - linkStarted) * 1000.0);
        scene.setContourLines(std::move(contours));
        {
            std::lock_guard lock(scene.surfacesMutex);
            scene.surfaces = std::move(r.annotations.surfaces);
        }
        scene.surfacesRevision.fetch_add(1);
        {
            std::lock_guard lock(scene.dimensionsMutex);
            scene.dimensions = std::move(r.annotations.dimensions);
            scene.dimStyle = r.annotations.style;
            ++scene.dimensionRevision;
        }
        {
            std::lock_guard lock(scene.controlPointsMutex);
            scene.controlPoints = std::move(r.annotations.controlPoints);
        }
        scene.controlPointsRevision.fetch_add(1);
        {
            std::lock_guard lock(scene.bookmarksMutex);
            scene.bookmarks = std::move(r.bookmarks);
            scene.bookmarkCount = scene.bookmarks.size();
        }
        scene.bookmarksRevision.fetch_add(1);
        {
            std::lock_guard lock(scene.rampMutex);
            std::vector<ColourStop> sky;
            for (const ColourStop& s : r.sky)
                if (sky.size() < 5) sky.push_back(s);
            if (sky.size() >= 2) scene.skyStops = std::move(sky);
        }
        const int activePlane =
            r.activePlane >= 0 && std::size_t(r.activePlane) < r.planes.size() ? r.activePlane : -1;
        {
            std::lock_guard lock(scene.workPlanesMutex);
            scene.workPlanes.clear();
            for (const StoredPlane& w : r.planes) {
                WorkPlane plane = planeFrom(w.name, w.n, w.p, w.roll);
                plane.slabOn = w.slabOn ? 1 : 0;
                plane.slabOffset = float(w.slabOffset);
                plane.slabThick = float(w.slabThick);
                plane.locked = w.locked ? 1 : 0;
                scene.workPlanes.push_back(plane);
            }
            scene.activePlane = activePlane;
        }
        const bool planeOn = activePlane >= 0;
        if (planeOn) {
            const StoredPlane& w = r.planes[std::size_t(activePlane)];
            std::lock_guard lock(scene.workPlaneMutex);
            scene.workPlaneNormal = {float(w.n.x), float(w.n.y), float(w.n.z)};
            scene.workPlaneOrigin = {float(w.p.x), float(w.p.y), float(w.p.z)};
            scene.workPlaneRoll = float(w.roll);
        }
        scene.workPlaneOn.store(planeOn ? 1 : 0);
        if (scene.vrRunning.load()) (planeOn ? scene.vrWorkPlaneSetCounter : scene.vrWorkPlaneClearedCounter).fetch_add(1);
        applySettings(r.settings, scene, layerCount, notes);
        if (r.hasView && !usableNavigation(r.view.nav, r.view.scale)) {
            std::fprintf(stderr, "[project] the stored VR view is not usable (not finite, singular or scale <= 0) -- "
                                 "kept the current one\n");
        } else if (r.hasView) {
            {
                // The request is what the VR session takes over; the current navigation takes it as well, so
                // that a save made before any session runs keeps the project's view.
                std::lock_guard lock(scene.navigationMutex);
                scene.navigationRequest = r.view.nav;
                scene.navigationRequestScale = r.view.scale;
                scene.navigation = r.view.nav;
                scene.navigationScale = r.view.scale;
            }
            if (r.view.scale > 0) scene.cloudScale.store(r.view.scale);
            scene.navigationRequestCounter.fetch_add(1);
        }
    }

    // The pack of the document, or the one it names, may be an older save than the last.
    if ((openedPack && openedPack->olderSaveOpened) || (pk && pk->olderSaveOpened)) {
        notes.add(pack::kOlderSaveOpenedNote);
        notes.changed = true;  // the file on disk is not what was last saved
    }
    for (const auto& [sentence, count] : notes.counts) {
        std::string s = noteText(sentence, count);
        rep.notes.push_back(s);
        std::fprintf(stderr, "[project] %s: %s\n", path.c_str(), s.c_str());
    }
    rep.changed = rep.changed || notes.changed;
    rep.droppedRecords += notes.dropped;
    return true;
}

bool loadProjectJson(const std::string& path, VrShared& scene, const ProjectLoadRequest& request,
                     std::string& error, ProjectLoadReport* report)
{
    reportProgress(request.progress, 0.0f, "Reading the project file...");
    std::string text;
    std::shared_ptr<pack::PackFile> pk;
    if (!readProjectText(path, text, &pk, error)) return false;
    return loadProjectText(text, path, scene, request, error, report, pk);
}

}  // namespace zelt
