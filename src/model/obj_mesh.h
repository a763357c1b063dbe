#pragma once
// Wavefront OBJ with its MTL material library: written one "o" object per export mesh and one material per
// layer, in program axes (Z up); read with "v", "f"/"fo", "l", "o", "g", "usemtl", "mtllib" and the two
// comments this program writes (its mark and the local origin).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/mesh_exchange.h"

namespace zelt {

// Writes the MTL file and the OBJ file together: both are replaced, or neither.
bool writeObj(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
              MeshExportReport* report = nullptr, std::string* error = nullptr);
// True whenever the file could be opened; error is set only when it could not.
bool readObj(const std::string& path, const MeshReadOptions& options, MeshFileContents& contents, std::string& error);
// Adds the library's materials (or colours the ones already named); a missing file changes nothing.
void readMtl(const std::string& path, MeshFileContents& contents, std::map<std::string, std::int32_t>& materialIndexByName);

// Blanks, control bytes and '"', '#', '/', '\' become '_'; an empty text gives the fallback.
std::string objSafeName(const std::string& text, const std::string& fallback);

}  // namespace zelt
