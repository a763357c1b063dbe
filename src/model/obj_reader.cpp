/*
 * Reads OBJ text into one mesh per object or group, with materials from its MTL libraries. readObj
 * loads the whole file, counts lines to reserve memory, then walks the statements in order,
 * keeping all progress in one ObjReadState. File vertices go into one shared list, and faces and
 * lines copy the ones they use into the current object under local numbers. Materials are shared
 * by name between "usemtl" and the libraries, so either may come first. Axis conversion waits
 * until the end, because the comment that decides it may stand anywhere in the file.
 */
#include "model/obj_mesh.h"

#include <cstdlib>
#include <cstring>

#include "model/mesh_exchange_file.h"
#include "model/mesh_exchange_text.h"

namespace zelt {

namespace {

// One mesh under construction. Faces and edges hold indices into this object's own vertices, not
// the file's numbering, and faceMaterials runs parallel to faces.
struct ObjMeshBuilder {
    std::string name;
    std::vector<glm::dvec3> vertices;
    std::vector<std::vector<std::int32_t>> faces;
    std::vector<std::array<std::int32_t, 2>> edges;
    std::vector<std::int32_t> faceMaterials;
};

struct ObjReadState {
    std::string path;
    std::vector<glm::dvec3> fileVertices;
    std::vector<ObjMeshBuilder> objects;
    // By file vertex: the object that took it last (its place in objects plus one) and its vertex there. Only the
    // last object takes faces, so one flat list serves them all, where a map per object would hold a node a vertex.
    std::vector<std::pair<std::uint32_t, std::int32_t>> localOf;
    // Index into the contents' materials, or -1 before any "usemtl". It belongs to the file, not
    // the object, so it carries over into the next "o" or "g".
    std::int32_t material = -1;
    std::map<std::string, std::int32_t> materialIndexByName;
    // Set when a face or line word names no vertex read so far; reading goes on and the caller
    // gets a note at the end.
    bool badReference = false;
    // The file's vertex and face lines, counted before it is read: the first object's lists are made to hold
    // them all (most files hold one), not grown through copies of themselves.
    std::size_t vertexLines = 0, faceLines = 0;
};

// Adding may move the objects in memory, so a reference from objCurrentMesh must not be held
// across this call.
void addObject(ObjReadState& s, std::string name)
{
    s.objects.push_back({std::move(name), {}, {}, {}, {}});
    if (s.objects.size() > 1) return;
    ObjMeshBuilder& first = s.objects.back();
    first.vertices.reserve(s.vertexLines);
    first.faces.reserve(s.faceLines);
    first.faceMaterials.reserve(s.faceLines);
}

ObjMeshBuilder& objCurrentMesh(ObjReadState& s)
{
    // Faces or lines ahead of any "o" or "g" get an object named after the file.
    if (s.objects.empty()) addObject(s, pathStem(s.path));
    return s.objects.back();
}

// Gives the object's own index for a file vertex, copying the vertex in on first use. The index
// must come from resolveVertex, and object must be the last one. If object 1 took file vertex 5
// and object 2 now asks for it, the stored 1 differs from 2, so object 2 gets its own copy.
std::int32_t objLocalVertex(ObjReadState& s, ObjMeshBuilder& object, std::int64_t fileIndex)
{
    const auto taker = std::uint32_t(s.objects.size());  // object is the last
    // Vertices may be added between faces, so the list catches up here. New entries hold taker 0,
    // which matches no object because takers count from 1.
    if (std::size_t(fileIndex) >= s.localOf.size()) s.localOf.resize(s.fileVertices.size(), {0, 0});
    auto& [takenBy, local] = s.localOf[std::size_t(fileIndex)];
    if (takenBy != taker) {
        takenBy = taker;
        local = std::int32_t(object.vertices.size());
        object.vertices.push_back(s.fileVertices[std::size_t(fileIndex)]);
    }
    return local;
}

// Cuts the next word off the front of rest; an empty word means only blanks were left, which ends
// the callers' loops. The word is a view into the caller's text.
std::string_view nextWord(std::string_view& rest)
{
    std::size_t i = 0;
    while (i < rest.size() && isExchangeBlank(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !isExchangeBlank(rest[j])) ++j;
    const std::string_view word = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return word;
}

// Trailing and inner blanks stay, so "o My House" keeps its two-word name.
std::string_view skipLeadingBlanks(std::string_view s)
{
    while (!s.empty() && isExchangeBlank(s.front())) s.remove_prefix(1);
    return s;
}

// The file vertex a face or line word names, or -1 for a bad reference.
std::int64_t resolveVertex(std::string_view word, std::size_t count)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    std::int64_t n = 0;
    bool digits = false;
    // Reading stops at the first non-digit, so "5/2/3" gives vertex 5 and its texture and normal
    // indices are ignored.
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        digits = true;
        // Digits past this size are dropped to keep n from overflowing; the number is by then far
        // beyond any vertex count and fails the range test.
        if (n < (std::int64_t(1) << 40)) n = n * 10 + (word[i] - '0');
    }
    if (!digits || n == 0) return -1;
    // Positive numbers count from 1, negative ones back from the latest vertex: with 8 vertices
    // read, "3" gives 2 and "-1" gives 7. A vertex that comes later in the file is out of range
    // here.
    const std::int64_t index = negative ? std::int64_t(count) - n : n - 1;
    return (index >= 0 && index < std::int64_t(count)) ? index : -1;
}

// One bad corner drops the whole face. Neighbouring repeats are merged and a closing repeat of the
// first corner is removed, so "f 3 3 4 5 3" becomes a triangle; what has fewer than three corners
// left is dropped without a note.
void readFace(ObjReadState& s, std::string_view rest)
{
    ObjMeshBuilder& object = objCurrentMesh(s);
    std::vector<std::int32_t> face;
    for (std::string_view w = nextWord(rest); !w.empty(); w = nextWord(rest)) {
        const std::int64_t v = resolveVertex(w, s.fileVertices.size());
        if (v < 0) {
            s.badReference = true;
            return;
        }
        const std::int32_t local = objLocalVertex(s, object, v);
        if (face.empty() || face.back() != local) face.push_back(local);
    }
    while (face.size() >= 2 && face.back() == face.front()) face.pop_back();
    if (face.size() < 3) return;
    object.faces.push_back(std::move(face));
    // Pushed together with the face, and only for faces that are kept, so both lists stay the same
    // length.
    object.faceMaterials.push_back(s.material);
}

// Turns a polyline into separate edges: "l 1 2 3" gives 1-2 and 2-3. A repeated vertex makes no
// edge, and a bad word ends the line but keeps the edges made before it.
void readLine(ObjReadState& s, std::string_view rest)
{
    ObjMeshBuilder& object = objCurrentMesh(s);
    std::int32_t previous = -1;
    for (std::string_view w = nextWord(rest); !w.empty(); w = nextWord(rest)) {
        const std::int64_t v = resolveVertex(w, s.fileVertices.size());
        if (v < 0) {
            s.badReference = true;
            return;
        }
        const std::int32_t q = objLocalVertex(s, object, v);
        if (previous >= 0 && previous != q) object.edges.push_back({previous, q});
        previous = q;
    }
}

void startObject(ObjReadState& s, std::string_view name)
{
    addObject(s, name.empty() ? pathStem(s.path) : std::string(name));
}

std::int32_t materialIndex(MeshFileContents& contents, std::map<std::string, std::int32_t>& byName,
                           const std::string& name)
{
    // A name gets its entry at first mention, whether from "usemtl" or "newmtl". Entries are only
    // appended, so indices already stored with faces stay valid.
    const auto it = byName.find(name);
    if (it != byName.end()) return it->second;
    MeshMaterial m;
    m.name = name;
    contents.materials.push_back(m);
    const std::int32_t index = std::int32_t(contents.materials.size() - 1);
    byName.emplace(name, index);
    return index;
}

void readComment(std::string_view line, MeshFileContents& contents)
{
    if (line.find("Exported by ZELTA") != std::string_view::npos) contents.writtenByZelta = true;
    const std::size_t mark = line.find("LOCAL ORIGIN");
    if (mark == std::string_view::npos) return;
    const std::size_t colon = line.find(':', mark);
    if (colon == std::string_view::npos) return;
    std::string_view rest = line.substr(colon + 1);
    // Read into a local first, so that an origin with fewer than three readable numbers leaves the
    // contents untouched. Text between the mark and the colon is ignored.
    std::array<double, 3> o{};
    for (double& v : o)
        if (!readExchangeNumber(rest, v)) return;
    contents.origin = o;
    contents.hasOrigin = true;
}

}  // namespace

void readMtl(const std::string& path, MeshFileContents& contents, std::map<std::string, std::int32_t>& byName)
{
    std::string bytes;
    if (!readExchangeFile(path, bytes)) return;
    std::int32_t current = -1;
    std::string_view all(bytes);
    while (!all.empty()) {
        const std::size_t lf = all.find('\n');
        std::string_view line = all.substr(0, lf);
        all.remove_prefix(lf == std::string_view::npos ? all.size() : lf + 1);
        std::string_view rest = line;
        const std::string_view statement = nextWord(rest);
        if (statement.empty()) continue;
        if (statement == "newmtl") {
            current = materialIndex(contents, byName, std::string(trimExchangeBlanks(rest)));
            continue;
        }
        // Statements ahead of the first "newmtl" have no material to go to.
        if (current < 0) continue;
        // Looked up anew for each line, since adding a material can move the list.
        MeshMaterial& m = contents.materials[std::size_t(current)];
        if (statement == "Kd") {
            for (int c = 0; c < 3; ++c) {
                double v = 0.8;
                readExchangeNumber(rest, v);
                m.rgba[c] = colourByte(v);
            }
            m.hasColour = true;
        } else if (statement == "d") {
            double a = 1.0;
            readExchangeNumber(rest, a);
            m.rgba[3] = colourByte(a);
        } else if (statement == "Tr") {
            double t = 1.0;
            readExchangeNumber(rest, t);
            // "Tr" is transparency, the opposite of "d": 0.25 is stored as an opacity of 0.75.
            // When a material has both, the later line wins.
            m.rgba[3] = colourByte(1.0 - t);
        }
    }
}

bool readObj(const std::string& path, const MeshReadOptions& options, MeshFileContents& contents, std::string& error)
{
    std::string bytes;
    if (!readExchangeFile(path, bytes)) {
        error = "cannot open " + path;
        return false;
    }
    contents.formatName = "OBJ";
    ObjReadState s;
    s.path = path;
    for (std::size_t at = 0; at + 1 < bytes.size();) {
        // The blank after the letter keeps "vn" and "vt" lines out of the count. The counts only
        // size the reservations, so a line missed here, such as an indented one, is still read
        // below.
        if (isExchangeBlank(bytes[at + 1])) {
            s.vertexLines += bytes[at] == 'v';
            s.faceLines += bytes[at] == 'f';
        }
        const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (!lf) break;
        at = std::size_t(static_cast<const char*>(lf) - bytes.data()) + 1;
    }
    s.fileVertices.reserve(s.vertexLines);
    const std::string folder = directoryOf(path);
    std::string joined;
    std::string_view all(bytes);
    auto takeLine = [&all]() {
        const std::size_t lf = all.find('\n');
        std::string_view line = all.substr(0, lf);
        all.remove_prefix(lf == std::string_view::npos ? all.size() : lf + 1);
        // The carriage return goes first, so that a continuation backslash is also found in files
        // with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    while (!all.empty()) {
        std::string_view line = takeLine();
        if (!line.empty() && line.back() == '\\') {
            // A line ending in a backslash goes on in the next one; on the last line the backslash is dropped.
            joined.assign(line.substr(0, line.size() - 1));
            while (!all.empty()) {
                joined.append(takeLine());
                if (joined.empty() || joined.back() != '\\') break;
                joined.pop_back();
            }
            // The view points into joined, which is refilled only by a later continued line, so it
            // holds for this statement.
            line = joined;
        }
        if (line.empty()) continue;
        if (line[0] == '#') {
            readComment(line, contents);
            continue;
        }
        std::string_view rest = line;
        const std::string_view statement = nextWord(rest);
        if (statement == "v") {
            glm::dvec3 p(0.0);
            // Just three numbers are taken; a weight or vertex colour behind them is ignored.
            for (int a = 0; a < 3; ++a) readExchangeNumber(rest, p[a]);
            s.fileVertices.push_back(p);
        } else if (statement == "f" || statement == "fo") {
            readFace(s, rest);
        } else if (statement == "l") {
            readLine(s, rest);
        } else if (statement == "o") {
            startObject(s, skipLeadingBlanks(rest));
        } else if (statement == "g") {
            const std::string_view name = skipLeadingBlanks(rest);
            // A group renames an object that has no faces or edges yet, and otherwise starts a new
            // one. "o House", "g Walls" and then faces give one mesh named Walls; with faces
            // between the two lines there are two meshes.
            if (!s.objects.empty() && s.objects.back().faces.empty() && s.objects.back().edges.empty()) {
                if (!name.empty()) s.objects.back().name = std::string(name);
            } else {
                startObject(s, name);
            }
        } else if (statement == "usemtl") {
            // Cut at blanks like the library's "newmtl" names, so "usemtl Road " finds the colour of Road.
            s.material = materialIndex(contents, s.materialIndexByName, std::string(trimExchangeBlanks(rest)));
        } else if (statement == "mtllib") {
            // A library outside the file's folder is skipped like a missing one.
            std::string mtl;
            if (nameInsideFolder(folder, std::string(skipLeadingBlanks(rest)), mtl))
                readMtl(mtl, contents, s.materialIndexByName);
        }
    }
    if (s.badReference) contents.note = "some faces pointed at vertices the file does not have (left out)";
    // An upAxis of 1 forces the conversion, a negative one converts unless this program's mark was
    // found, and other values leave the coordinates alone.
    const bool convert = options.upAxis == 1 || (options.upAxis < 0 && !contents.writtenByZelta);
    for (ObjMeshBuilder& b : s.objects) {
        // Objects that got neither faces nor edges are dropped, so a file of bare vertices yields
        // no mesh and still succeeds.
        if (b.faces.empty() && b.edges.empty()) continue;
        ImportedMesh m;
        m.name = std::move(b.name);
        m.mesh.vertices = std::move(b.vertices);
        // Turns Y up into Z up by a rotation, which keeps the faces' winding: (1, 2, 3) becomes
        // (1, -3, 2).
        if (convert)
            for (glm::dvec3& v : m.mesh.vertices) v = glm::dvec3(v.x, -v.z, v.y);
        m.mesh.faces = std::move(b.faces);
        m.mesh.edges = std::move(b.edges);
        m.faceMaterials = std::move(b.faceMaterials);
        contents.meshes.push_back(std::move(m));
    }
    return true;
}

}  // namespace zelt
