#pragma once
// Mesh PLY, written only: binary little-endian, one merged vertex list (doubles, with the mesh colour per
// vertex when materials are on) and one triangle list.
#include <string>
#include <vector>

#include "model/mesh_exchange.h"

namespace zelt {

bool writePly(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
              MeshExportReport* report = nullptr, std::string* error = nullptr);

}  // namespace zelt
