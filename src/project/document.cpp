// The project document's top level: header, cloud references, class table, layers, work planes, gradients,
// bookmarks and view, around the record families of the other files; and publishing what was read.
#include "project/project_document.h"

#include <cstdio>
#include <cstring>

#include "analysis/contour_blob.h"
#include "cloud/pack_reader.h"
#include "project/document_io.h"
#include "project/project_file.h"
#include "scene/geometry.h"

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
        out += "{\"pos\":";
        appendNumber(out, s.pos);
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
    out += "],\"scale\":";
    appendNumber(out, scale, 1.0);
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

std::string& saveProjectJson(std::string& out, VrShared& scene, const ProjectSaveInputs& in)
{
    out.clear();
    out += "{\n  \"version\": 1,\n";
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
        std::shared_ptr<const ContourLines> contours;
        {
            std::lock_guard lock(scene.contoursMutex);
            contours = scene.contours;
        }
        if (contours && !contours->lines.empty()) {
            // Base64 holds no quote, backslash, bracket or brace, so the blob goes in unescaped.
            const std::string blob = writeContourBlob(*contours);
            if (!blob.empty()) {
                member(out, "contourSet");
                out += '"';
                out += blob;
                out += "\",\n";
            }
        }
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
            out += "{\"name\":";
            appendQuoted(out, w.name);
            out += ",\"n\":";
            appendVec(out, frameColumn(w, 2));
            out += ",\"p\":";
            appendVec(out, frameColumn(w, 3));
            out += ",\"roll\":";
            appendNumber(out, planeRoll(w));
            out += ",\"slabOn\":";
            out += w.slabOn ? "1" : "0";
            out += ",\"slabOffset\":";
            appendNumber(out, std::isfinite(w.slabOffset) ? double(w.slabOffset) : 0.0);
            out += ",\"slabThick\":";
            appendNumber(out, std::isfinite(w.slabThick) && w.slabThick > 0 ? double(w.slabThick) : 1.0);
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
        betaPanel, contourSet;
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

void readStringList(JsonCursor& c, std::vector<std::string>& out)
{
    out.clear();
    if (!c.beginArray()) return;
    std::string s;
    while (c.nextItem())
        if (c.readString(s) && !s.empty()) out.push_back(s);
}

void readStops(JsonCursor& c, std::vector<ColourStop>& out)
{
    out.clear();
    if (!c.beginArray()) return;
    std::string key;
    while (c.nextItem()) {
        ColourStop s;
        int got = 0;
        if (!c.beginObject()) continue;
        while (c.nextMember(key)) {
            double v[3];
            if (key == "pos") {
                double x;
                if (c.readNumber(x)) s.pos = float(x), got |= 1;
            } else if (key == "rgb") {
                bool bad = false;
                if (readFixed(c, v, 3, &bad) == 3 && !bad) s.r = float(v[0]), s.g = float(v[1]), s.b = float(v[2]), got |= 2;
            } else {
                c.skipValue();
            }
        }
        if (got == 3) out.push_back(s);
    }
}

bool readNav(JsonCursor& c, Bookmark& b)
{
    bool hasNav = false, hasScale = false;
    if (!c.beginObject()) return false;
    std::string key;
    while (c.nextMember(key)) {
        if (key == "nav") {
            double v[16];
            bool bad = false;
            hasNav = readFixed(c, v, 16, &bad) == 16 && !bad;
            for (int i = 0; i < 16 && hasNav; ++i) hasNav = std::fabs(v[i]) <= 3.4028234663852886e38;
            if (hasNav)
                for (int i = 0; i < 16; ++i) b.nav[std::size_t(i)] = float(v[i]);
        } else if (key == "scale") {
            double x;
            hasScale = c.readNumber(x) && std::fabs(x) <= 3.4028234663852886e38;
            if (hasScale) b.scale = float(x);
        } else {
            c.skipValue();
        }
    }
    return hasNav && hasScale;
}

void readPlanes(JsonCursor& c, std::vector<StoredPlane>& out)
{
    if (!c.beginArray()) return;
    std::string key;
    while (c.nextItem()) {
        StoredPlane w;
        bool hasN = false, hasP = false;
        double frame = 0, slabOffset = 0;
        if (!c.beginObject()) continue;
        while (c.nextMember(key)) {
            double x;
            if (key == "name") {
                std::string s;
                if (c.readString(s) && !s.empty()) w.name = s.substr(0, 47);
            } else if (key == "n" || key == "p") {
                (key == "n" ? hasN : hasP) = readVec(c, key == "n" ? w.n : w.p);
            } else if (key == "roll") {
                if (c.readNumber(x)) w.roll = x;
            } else if (key == "frame") {
                if (c.readNumber(x)) frame = x;
            } else if (key == "slabOffset") {
                if (c.readNumber(x) && std::isfinite(x)) slabOffset = x;
            } else if (key == "slabThick") {
                if (c.readNumber(x) && std::isfinite(x) && x > 0) w.slabThick = x;
            } else if (key == "slabOn" || key == "locked") {
                if (c.readNumber(x)) (key == "slabOn" ? w.slabOn : w.locked) = x != 0;
            } else {
                c.skipValue();
            }
        }
        if (!hasN || !hasP) continue;
        if (frame < 2) {
            const glm::dvec3& n = w.n;
            bool flip = n.z < -1e-6 || (std::fabs(n.z) <= 1e-6 && n.y < -1e-6) ||
                        (std::fabs(n.z) <= 1e-6 && std::fabs(n.y) <= 1e-6 && n.x < 0);
            if (flip) w.n = -w.n, slabOffset = -slabOffset;
        }
        w.slabOffset = slabOffset;
        out.push_back(w);
    }
}

void readTop(JsonCursor& c, TopRead& r, ReadNotes& notes, const ProgressFn& progress)
{
    if (!c.beginObject()) return;
    std::string key;
    while (c.nextMember(key)) {
        double x;
        if (readDrawingMember(key, c, r.drawing, notes)) continue;
        if (readAnnotationMember(key, c, r.annotations, notes, progress)) continue;
        if (key == "layout") c.readString(r.layout);
        else if (key == "cloud") c.readString(r.cloud);
        else if (key == "cloudrel") c.readString(r.cloudrel);
        else if (key == "pack") c.readString(r.pack);
        else if (key == "packrel") c.readString(r.packrel);
        else if (key == "sections") c.readString(r.sections);
        else if (key == "panels") c.readString(r.panels);
        else if (key == "classTable") c.readString(r.classTable);
        else if (key == "classLocks") c.readString(r.classLocks);
        else if (key == "globalShift") r.hasGlobalShift = c.readString(r.globalShift);
        else if (key == "betaPanel") c.readString(r.betaPanel);
        else if (key == "contourSet") c.readString(r.contourSet);
        else if (key == "cloudlist") readStringList(c, r.cloudlist);
        else if (key == "cloudlistrel") {
            // Entries keep their positions: an empty relative path stands for "none".
            r.cloudlistrel.clear();
            if (c.beginArray()) {
                std::string s;
                while (c.nextItem()) {
                    c.readString(s);
                    r.cloudlistrel.push_back(s);
                }
            }
        } else if (key == "cloudxf") readStringList(c, r.cloudxf);
        else if (key == "meta") {
            if (c.beginObject()) {
                std::string k2;
                while (c.nextMember(k2)) {
                    std::string* dst = k2 == "project" ? &r.meta.project : k2 == "client" ? &r.meta.client
                                     : k2 == "site" ? &r.meta.site : k2 == "job" ? &r.meta.job
                                     : k2 == "surveyor" ? &r.meta.surveyor : k2 == "notes" ? &r.meta.notes : nullptr;
                    if (dst) c.readString(*dst), r.hasMeta = true;
                    else c.skipValue();
                }
            }
        } else if (key == "layers") {
            reportProgress(progress, 0.05f, "Layers...");
            readLayers(c, r.layers, notes);
        } else if (key == "workPlanes") readPlanes(c, r.planes);
        else if (key == "activePlane") {
            if (c.readNumber(x)) r.activePlane = asInt(x);
        } else if (key == "gradStops") readStops(c, r.grad);
        else if (key == "skyStops") readStops(c, r.sky);
        else if (key == "bookmarks") {
            if (c.beginArray())
                while (c.nextItem()) {
                    Bookmark b;
                    if (readNav(c, b)) r.bookmarks.push_back(b);
                }
        } else if (key == "view") r.hasView = readNav(c, r.view);
        else if (key == "settings") readSettings(c, r.settings, notes);
        else c.skipValue();  // "version", "thumb" and members of newer versions
    }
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
    JsonCursor c(text);
    reportProgress(req.progress, 0.1f, "Lines...");
    if (c.peek() == JsonCursor::Kind::Object) readTop(c, r, notes, req.progress);
    else if (!c.atEnd()) c.skipValue();
    if (c.failed()) {
        error = path + " is not a readable project document (it is not valid JSON near byte " +
                std::to_string(c.errorOffset()) + ").";
        return false;
    }
    if (req.join && !req.joinStore) {
        error = "joining " + path + " needs a join store";
        return false;
    }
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
    reportProgress(req.progress, 0.96f, "Bookmarks and settings...");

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
        std::shared_ptr<const ContourLines> contours;
        if (!r.contourSet.empty()) {
            std::string why;
            contours = readContourBlob(r.contourSet, &why);
            if (!contours) std::fprintf(stderr, "[project] contours not read: %s\n", why.c_str());
        }
        reportProgress(req.progress, 0.99f, "Publishing...");
        const std::size_t layerCount = r.layers.size();
        {
            std::lock_guard lock(scene.layersMutex);
            scene.layers = std::move(r.layers);
            ++scene.layerRevision;
        }
        scene.openObjectId.store(0);
        {
            std::lock_guard lock(scene.stateMutex);
            scene.drawing = std::move(r.drawing.drawing);
            scene.drawing.openObject = 0;
            scene.publishDrawing();
        }
        scene.setContourLines(std::move(contours));
        {
            std::lock_guard lock(scene.facesMutex);
            scene.faces = std::move(r.annotations.faces);
        }
        scene.facesRevision.fetch_add(1);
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
        {
            std::lock_guard lock(scene.bookmarksMutex);
            scene.bookmarks = std::move(r.bookmarks);
            scene.bookmarkCount = scene.bookmarks.size();
        }
        {
            std::lock_guard lock(scene.rampMutex);
            std::vector<ColourStop> sky;
            for (const ColourStop& s : r.sky)
                if (sky.size() < 5) sky.push_back(s);
            if (sky.size() >= 2) scene.skyStops = std::move(sky);
        }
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
            int active = r.activePlane;
            if (active < 0 || std::size_t(active) >= scene.workPlanes.size()) active = -1;
            scene.activePlane = active;
        }
        applySettings(r.settings, scene, layerCount, notes);
        if (r.hasView) {
            std::lock_guard lock(scene.navigationMutex);
            scene.navigation = r.view.nav;
            scene.navigationScale = r.view.scale;
        }
    }

    // The pack of the document, or the one it names, may be an older save than the last.
    if ((openedPack && openedPack->olderSaveOpened) || (pk && pk->olderSaveOpened))
        notes.add(pack::kOlderSaveOpenedNote);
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
