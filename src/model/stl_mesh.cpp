/*
 * Writes meshes as one binary STL file and reads binary or ASCII STL into a single mesh. The
 * writer moves coordinates to a local origin and records that origin in the header text, where
 * readHeader finds it again. The reader stores the origin in the contents beside the mesh and
 * leaves the vertices relative to it. Whether a file is binary is decided by its size alone, and
 * whatever does not match goes to readAsciiStl.
 */
#include "model/stl_mesh.h"

#include <cmath>
#include <cstring>

#include "core/refusal.h"
#include "model/mesh_exchange_file.h"
#include "model/mesh_exchange_text.h"
#include "model/mesh_system_text.h"

namespace zelt {

namespace {

constexpr const char* kFarText = "STL stores float32: these coordinates lose precision. Enable 'Shift to local origin'.";
// Shared by writer and reader: readHeader compares it character by character, so changing it would
// leave the origin in already written files unread. It must also keep starting with the word that
// readHeader tests first.
constexpr const char* kOriginPrefix = "ZELTA binary STL; add origin ";

// Narrows to float32 and moves p on by four bytes. The copy goes through memcpy because the
// 50-byte records leave many floats unaligned.
void putFloat(char*& p, double v)
{
    const float f = float(v);
    std::memcpy(p, &f, 4);
    p += 4;
}

float getFloat(const char* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Takes the header text up to the first zero byte, at most 80 bytes. A header from another program
// changes nothing in the contents. The caller must have checked that the file is long enough.
void readHeader(const std::string& bytes, MeshFileContents& contents)
{
    const std::size_t end = std::min<std::size_t>(80, bytes.find('\0') == std::string::npos ? 80 : bytes.find('\0'));
    const std::string_view header(bytes.data(), end);
    if (header.size() < 5 || header.substr(0, 5) != "ZELTA") return;
    contents.writtenByZelta = true;
    if (header.substr(0, std::strlen(kOriginPrefix)) != kOriginPrefix) return;
    std::string_view rest = header.substr(std::strlen(kOriginPrefix));
    // Parsed into a local array first, so a header with fewer than three readable numbers leaves
    // no partial origin behind. Text after the third number is ignored, which lets the writer
    // append the coordinate system there.
    std::array<double, 3> o{};
    for (double& v : o)
        if (!readExchangeNumber(rest, v)) return;
    contents.origin = o;
    contents.hasOrigin = true;
}

// The ASCII form: only the words "vertex" (three numbers follow) and "endloop" count.
bool readAsciiStl(const std::string& bytes, ImportedMesh& mesh)
{
    std::string_view rest(bytes);
    std::vector<glm::dvec3> loop;
    // Returns the next word between blanks and removes it from rest. An empty word means the end
    // of the text and stops the loop below.
    auto word = [&rest]() {
        std::size_t i = 0;
        while (i < rest.size() && isExchangeBlank(rest[i])) ++i;
        std::size_t j = i;
        while (j < rest.size() && !isExchangeBlank(rest[j])) ++j;
        const std::string_view w = rest.substr(i, j - i);
        rest.remove_prefix(j);
        return w;
    };
    for (std::string_view w = word(); !w.empty(); w = word()) {
        if (w == "vertex") {
            glm::dvec3 p;
            bool ok = true;
            for (int a = 0; a < 3 && ok; ++a) {
                const std::string_view number = word();
                std::string_view t = number;
                // The whole word must be a number, so trailing characters make it fail.
                ok = readExchangeNumber(t, p[a]) && t.empty();
            }
            // A bad coordinate ends the reading. Faces completed before it are kept and the open
            // loop is dropped.
            if (!ok) break;
            loop.push_back(p);
        } else if (w == "endloop") {
            // A loop with more than three points becomes one face with that many corners; a
            // shorter one is discarded.
            if (loop.size() >= 3) {
                std::vector<std::int32_t> face;
                for (const glm::dvec3& p : loop) {
                    face.push_back(std::int32_t(mesh.mesh.vertices.size()));
                    mesh.mesh.vertices.push_back(p);
                }
                mesh.mesh.faces.push_back(std::move(face));
            }
            loop.clear();
        }
    }
    return !mesh.mesh.faces.empty();
}

}  // namespace

// Checks everything first, builds the complete file in memory and writes it in one go. The index
// check has to come before the record loop, which reads vertices without testing.
bool writeStlBinary(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
                    MeshExportReport* report, std::string* error)
{
    if (!hasExportTriangles(meshes)) return refuse(error, "nothing to export (no triangles)");
    const std::array<double, 3> o = exportLocalOrigin(meshes, options.shiftToLocalOrigin);
    std::uint64_t count = 0;
    for (const ExportMesh& m : meshes) {
        if (!exportTrianglesInRange(m)) return refuse(error, "triangle index out of range");
        count += m.triangleCount();
    }
    // The format stores the triangle count in 32 bits.
    if (count > 0xFFFFFFFFull) return refuse(error, "too many triangles for an STL file");

    // 80 header bytes, 4 for the count and 50 per triangle, so two triangles take 184 bytes. The
    // zero fill also ends the header text and supplies the attribute words.
    std::string file(84 + 50 * std::size_t(count), '\0');
    std::string header;
    if (options.shiftToLocalOrigin) {
        header = kOriginPrefix;
        for (int a = 0; a < 3; ++a) {
            if (a) header += ' ';
            appendFixedDigits(header, o[a], 3);
        }
    } else {
        header = "ZELTA binary STL; real-world coordinates";
    }
    // The header holds 79 bytes of text: the system goes in only when it fits whole beside the origin.
    if (const std::string system = "; " + meshSystemCompact(options.system);
        !options.system.empty() && header.size() + system.size() <= 79)
        header += system;
    std::memcpy(file.data(), header.data(), std::min<std::size_t>(header.size(), 79));
    const std::uint32_t count32 = std::uint32_t(count);
    std::memcpy(file.data() + 80, &count32, 4);
    char* p = file.data() + 84;
    for (const ExportMesh& m : meshes)
        for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
            glm::dvec3 c[3];
            for (int k = 0; k < 3; ++k) {
                const std::size_t v = 3 * std::size_t(m.triangles[t + k]);
                // The origin is subtracted in double, before the narrowing to float. Near 500000 a
                // float32 moves in steps of about 0.03, so 500000.123 would lose its millimetres,
                // while 0.123 keeps them.
                c[k] = glm::dvec3(m.vertices[v] - o[0], m.vertices[v + 1] - o[1], m.vertices[v + 2] - o[2]);
            }
            const glm::dvec3 e1 = c[1] - c[0], e2 = c[2] - c[0];
            glm::dvec3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // The normal follows the vertex order. A triangle with practically no area gets an
            // upward normal instead of a division by zero.
            n = length > 1e-18 ? n / length : glm::dvec3(0, 0, 1);
            for (int a = 0; a < 3; ++a) putFloat(p, n[a]);
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a) putFloat(p, c[k][a]);
            p += 2;  // the attribute word stays 0
        }
    if (!writeExchangeFile(path, file, error)) return false;
    // Reported only once the file has been written.
    reportExport(meshes, o, kFarText, report);
    return true;
}

bool readStl(const std::string& path, const MeshReadOptions& options, MeshFileContents& contents, std::string& error)
{
    std::string bytes;
    if (!readExchangeFile(path, bytes)) {
        error = "cannot open " + path;
        return false;
    }
    contents.formatName = "STL";
    ImportedMesh mesh;
    mesh.name = pathStem(path);
    // Stays 0 for a file too short to hold a count, which is then read as ASCII.
    std::uint32_t count = 0;
    if (bytes.size() >= 84) std::memcpy(&count, bytes.data() + 80, 4);
    // In 64 bits: a small file declaring a huge count must not wrap into a match.
    const bool binary = bytes.size() >= 84 && std::uint64_t(bytes.size()) == 84 + 50 * std::uint64_t(count);
    // A count of 2 needs exactly 184 bytes. The first word is no guide, since a binary header may
    // also begin with "solid".
    if (binary) {
        readHeader(bytes, contents);
        mesh.mesh.vertices.reserve(3 * std::size_t(count));
        mesh.mesh.faces.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const char* r = bytes.data() + 84 + 50 * i;
            const std::int32_t first = std::int32_t(mesh.mesh.vertices.size());
            // Skips the 12 bytes of the stored normal, then reads three corners of 12 bytes each.
            // Every triangle gets its own three vertices, so its face is three consecutive
            // indices.
            for (int k = 0; k < 3; ++k)
                mesh.mesh.vertices.push_back(glm::dvec3(getFloat(r + 12 + 12 * k), getFloat(r + 16 + 12 * k),
                                                        getFloat(r + 20 + 12 * k)));
            mesh.mesh.faces.push_back({first, first + 1, first + 2});
        }
    } else if (!readAsciiStl(bytes, mesh)) {
        error = "STL: no triangles found";
        return false;
    }
    // Turns a Y-up mesh to Z-up by a quarter turn about X: (1, 2, 3) becomes (1, -3, 2). Being a
    // rotation, it keeps the winding of the faces.
    if (options.upAxis == 1)
        for (glm::dvec3& v : mesh.mesh.vertices) v = glm::dvec3(v.x, -v.z, v.y);
    // One entry per face, filled only now that the number of faces is final.
    mesh.faceMaterials.assign(mesh.mesh.faces.size(), -1);
    contents.meshes.push_back(std::move(mesh));
    return true;
}

}  // namespace zelt
