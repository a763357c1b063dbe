#pragma once
// What the mesh files (OBJ with MTL, glTF and GLB, STL, PLY) exchange with the program: the records a writer
// takes and reports, the records a reader fills, and the two entry points that pick the format by the file's
// extension. Program space is right-handed, Z up, metres. A file may record a local origin (whole metres
// subtracted from every vertex before writing) that the reading side adds back.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/coordinate_system.h"
#include "model/mod_mesh.h"

namespace zelt {

using MeshRgba = std::array<std::uint8_t, 4>;  // R, G, B, A

// One exported object, surface or face. vertices: x, y, z flat; triangles: three corner indices each; faces:
// the polygons as the object has them (the OBJ writer writes these, the others the triangles).
struct ExportMesh {
    std::string name;
    std::string layer;
    MeshRgba rgba{255, 255, 255, 255};
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
    std::vector<std::vector<std::int32_t>> faces;

    std::size_t vertexCount() const { return vertices.size() / 3; }
    std::size_t triangleCount() const { return triangles.size() / 3; }
};

struct MeshExportOptions {
    bool shiftToLocalOrigin = false;  // subtract exportLocalOrigin and record it in the file
    bool writeMaterials = false;
    std::array<double, 3> offset{0.0, 0.0, 0.0};  // subtracted from every vertex first; never recorded
    CoordinateSystem system;  // of the coordinates written, named in the file beside the origin; empty: none
};

struct MeshExportReport {
    std::uint32_t meshes = 0;
    std::int32_t vertices = 0;
    std::int32_t triangles = 0;
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    std::string warning;
};

struct MeshMaterial {
    std::string name;
    MeshRgba rgba{200, 200, 210, 255};
    bool hasColour = false;
};

struct ImportedMesh {
    std::string name;
    ModMesh mesh;
    std::vector<std::int32_t> faceMaterials;  // per face, an index into MeshFileContents::materials or -1
};

struct MeshFileContents {
    std::vector<MeshMaterial> materials;
    std::vector<ImportedMesh> meshes;
    bool hasOrigin = false;
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    bool writtenByZelta = false;
    std::string formatName;  // "OBJ", "STL", "GLB" or "glTF"
    std::string note;
};

struct MeshReadOptions {
    double scale = 1.0;       // file unit to metres
    std::int32_t upAxis = -1; // -1 automatic, 0 Z up, 1 Y up (OBJ and STL; glTF is always Y up)
    bool applyOrigin = true;
    bool weld = true;
};

// Writes one file of the type its extension names (obj, stl, ply, glb, any case). True when written; on failure
// the file that was there before is left as it was.
bool writeMeshFile(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
                   MeshExportReport* report = nullptr, std::string* error = nullptr);
// Reads an obj, gltf, glb or stl file. True when it holds at least one mesh; on failure contents is empty.
bool readMeshFile(const std::string& path, const MeshReadOptions& options, MeshFileContents& contents,
                  std::string& error);

// The floor of the lowest corner of all vertices when on, else (0, 0, 0).
std::array<double, 3> exportLocalOrigin(const std::vector<ExportMesh>& meshes, bool on);
// Some vertex lies more than 100000 from the point on one axis.
bool farFromOrigin(const std::vector<ExportMesh>& meshes, const std::array<double, 3>& point);
void fillExportCounts(const std::vector<ExportMesh>& meshes, MeshExportReport* report);
// What a writer reports once its file is written: the counts, the origin it subtracted and, when farWarning is
// not null, that warning where some vertex lies far from that origin.
void reportExport(const std::vector<ExportMesh>& meshes, const std::array<double, 3>& origin, const char* farWarning,
                  MeshExportReport* report);
// Every corner of the mesh's complete triangles indexes one of its vertices.
bool exportTrianglesInRange(const ExportMesh& mesh);
// Merges vertices of equal coordinates (-0.0 and +0.0 alike, NaN never), drops the faces and edges that
// collapse.
void weldMeshVertices(ImportedMesh& mesh);
// The file name's extension, lower-cased; empty when the name has no dot.
std::string meshFileExtension(const std::string& path);
std::uint8_t colourByte(double channel);
bool hasExportTriangles(const std::vector<ExportMesh>& meshes);
// The path up to and including its last slash or backslash; empty when it has none.
std::string directoryOf(const std::string& path);
// The file name without its folder and without its last extension.
std::string pathStem(const std::string& path);

}  // namespace zelt
