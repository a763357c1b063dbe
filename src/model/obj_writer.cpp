/*
 * Builds an OBJ text and, when materials are wanted, an MTL text, both whole in memory, then hands
 * them over together for writing. A refused index therefore ends the export before any file is
 * touched. Materials follow layers, not meshes: one name list, parallel to the mesh list, feeds
 * both the MTL entries and the usemtl lines.
 */
#include "model/obj_mesh.h"

#include "core/refusal.h"
#include "model/mesh_exchange_file.h"
#include "model/mesh_exchange_text.h"
#include "model/mesh_system_text.h"

namespace zelt {

// The fallback replaces an empty text only: two spaces are not empty and become "__".
std::string objSafeName(const std::string& text, const std::string& fallback)
{
    if (text.empty()) return fallback;
    std::string s = text;
    // Without the cast, the bytes of a non-ASCII UTF-8 letter are negative where char is signed,
    // pass the <= 0x20 test and turn into underscores.
    for (char& c : s)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '#' || c == '/' || c == '\\') c = '_';
    return s;
}

namespace {

// The material name of each mesh: its layer (its name without one) made safe, and made unique when two
// different layers come out as the same safe name ("_2", "_3", ...).
std::vector<std::string> materialNames(const std::vector<ExportMesh>& meshes)
{
    std::map<std::string, std::string> byLayer;  // the layer as given -> its written name
    std::map<std::string, bool> taken;
    std::vector<std::string> names;
    names.reserve(meshes.size());
    for (const ExportMesh& m : meshes) {
        const std::string& raw = m.layer.empty() ? m.name : m.layer;
        auto it = byLayer.find(raw);
        if (it == byLayer.end()) {
            const std::string safe = objSafeName(raw, "material");
            std::string name = safe;
            // Layers "A B" and "A_B" both come out as "A_B", so the second one met is written
            // "A_B_2". Each candidate is tested, as a layer may itself be called "A_B_2".
            for (int k = 2; taken.count(name); ++k) name = safe + "_" + std::to_string(k);
            taken[name] = true;
            it = byLayer.emplace(raw, name).first;
        }
        names.push_back(it->second);
    }
    return names;
}

std::string mtlPathOf(const std::string& objPath)
{
    // Only the file name's extension is replaced: a dot in a folder name is not an extension.
    const std::string dir = directoryOf(objPath);
    // Relies on directoryOf returning the leading part of the path, separator included: "a.b/roof"
    // leaves "roof", which has no dot, and gives "a.b/roof.mtl".
    const std::string name = objPath.substr(dir.size());
    const std::size_t dot = name.rfind('.');
    return dir + (dot == std::string::npos ? name : name.substr(0, dot)) + ".mtl";
}

}  // namespace

bool writeObj(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
              MeshExportReport* report, std::string* error)
{
    if (meshes.empty()) return refuse(error, "nothing to export");
    const std::array<double, 3> o = exportLocalOrigin(meshes, options.shiftToLocalOrigin);
    const std::vector<std::string> materials = options.writeMaterials ? materialNames(meshes) : std::vector<std::string>();
    const std::string mtlPath = mtlPathOf(path);

    std::vector<ExchangeFileText> files;
    if (options.writeMaterials) {
        std::map<std::string, const ExportMesh*> first;
        // emplace keeps an existing entry, so the first mesh of a material sets its colour and
        // later ones with another colour change nothing.
        for (std::size_t i = 0; i < meshes.size(); ++i) first.emplace(materials[i], &meshes[i]);
        std::string mtl = "# ZELTA material library\n";
        for (const auto& [name, m] : first) {
            mtl += "newmtl " + name + "\nKd ";
            for (int c = 0; c < 3; ++c) {
                if (c) mtl += ' ';
                appendSignificant(mtl, m->rgba[c] / 255.0, 6);
            }
            mtl += "\nd ";
            appendSignificant(mtl, m->rgba[3] / 255.0, 6);
            mtl += "\n\n";
        }
        files.push_back({mtlPath, std::move(mtl)});
    }

    std::string obj;
    std::size_t estimate = 128;
    for (const ExportMesh& m : meshes) estimate += m.vertices.size() * 14 + m.triangles.size() * 8;
    obj.reserve(estimate);
    obj += "# Exported by ZELTA\n";
    if (options.shiftToLocalOrigin) {
        obj += "# LOCAL ORIGIN (add these back for real-world coordinates): ";
        for (int a = 0; a < 3; ++a) {
            if (a) obj += ' ';
            appendFixedDigits(obj, o[a], 6);
        }
        obj += '\n';
    } else {
        obj += "# Real-world coordinates (no origin shift)\n";
    }
    if (!options.system.empty()) {
        obj += "# COORDINATE SYSTEM: " + coordinateSystemSummary(options.system) + "\n";
        obj += "# COORDINATE SYSTEM WKT: " + meshSystemWkt(options.system) + "\n";
    }
    if (options.writeMaterials) obj += "mtllib " + pathStem(path) + ".mtl\n";
    // OBJ counts vertices from 1 through the whole file. After a first mesh of 4 vertices base is
    // 5, so corner 0 of the second mesh is written as 5.
    std::uint64_t base = 1;
    for (std::size_t mi = 0; mi < meshes.size(); ++mi) {
        const ExportMesh& m = meshes[mi];
        const std::size_t nv = m.vertexCount();
        if (nv == 0) continue;
        obj += "o " + objSafeName(m.name, "mesh") + "\n";
        if (options.writeMaterials) obj += "usemtl " + materials[mi] + "\n";
        for (std::size_t v = 0; v < nv; ++v) {
            obj += "v ";
            for (int a = 0; a < 3; ++a) {
                if (a) obj += ' ';
                // The origin comes off in double precision before the rounding to 12 digits, so
                // large map coordinates keep more of their fine digits.
                appendSignificant(obj, m.vertices[3 * v + a] - o[a], 12);
            }
            obj += '\n';
        }
        // Polygons win over triangles: the triangle list is written only for a mesh without any
        // faces.
        if (!m.faces.empty()) {
            for (const std::vector<std::int32_t>& f : m.faces) {
                if (f.size() < 3) continue;
                obj += 'f';
                for (std::int32_t i : f) {
                    // The cast to unsigned catches negative indices too: -1 becomes 4294967295,
                    // which is not below nv.
                    if (std::uint32_t(i) >= nv) return refuse(error, "polygon index out of range");
                    obj += ' ';
                    obj += std::to_string(std::uint64_t(std::uint32_t(i)) + base);
                }
                obj += '\n';
            }
        } else {
            for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
                obj += 'f';
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t i = m.triangles[t + k];
                    if (i >= nv) return refuse(error, "triangle index out of range");
                    obj += ' ';
                    obj += std::to_string(std::uint64_t(i) + base);
                }
                obj += '\n';
            }
        }
        base += nv;
    }
    files.push_back({path, std::move(obj)});
    if (!writeExchangeFiles(files, error)) return false;
    // The report is filled only once the files are written; a failed export leaves it untouched.
    reportExport(meshes, o, nullptr, report);
    return true;
}

}  // namespace zelt
