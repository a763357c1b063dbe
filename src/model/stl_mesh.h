#pragma once
// STL: written binary (float32, relative to the local origin recorded in the 80-byte header), read binary or
// ASCII, one mesh per file without shared vertices (readMeshFile's weld joins them).
#include <string>
#include <vector>

#include "model/mesh_exchange.h"

namespace zelt {

bool writeStlBinary(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
                    MeshExportReport* report = nullptr, std::string* error = nullptr);
bool readStl(const std::string& path, const MeshReadOptions& options, MeshFileContents& contents, std::string& error);

}  // namespace zelt
