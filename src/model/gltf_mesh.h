#pragma once
// glTF 2.0: the JSON form and the binary GLB container are read (glTF's Y up turned into Z up, node transforms
// applied); GLB is written, one glTF mesh per export record with triangles, the local origin in the asset's
// extras under "ZELTA_origin".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"
#include "model/mesh_exchange.h"

namespace zelt {

// The state of one read.
struct GltfReader {
    JsonValue document;
    std::vector<std::string> buffers;
    std::string baseDir;
    std::string error;
    // Values the read's accessors gave so far: one budget for the whole file, however often an accessor is named.
    std::uint64_t valuesRead = 0;
    // Of them, the zeros of accessors without a buffer view: values no byte of the file holds.
    std::uint64_t zeroValuesRead = 0;
};

using GltfMatrix = std::array<double, 16>;  // column-major, translation in 12..14

// Tells GLB from glTF JSON by the first bytes, not by the extension.
bool readGlb(const std::string& path, const MeshReadOptions& options, MeshFileContents& contents, std::string& error);
bool readGltf(const std::string& path, std::string_view json, const std::string* bin, const MeshReadOptions& options,
              MeshFileContents& contents, std::string& error);
// Fills values with count x components doubles; on failure reader.error says why. Every read counts against the
// reader's budget, also one of zeros (no buffer view): past it the read is refused before anything is allocated.
bool readGltfAccessor(GltfReader& reader, std::int32_t index, std::vector<double>& values, int& components);
GltfMatrix gltfNodeMatrix(const JsonValue& node);

bool writeGlb(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
              MeshExportReport* report = nullptr, std::string* error = nullptr);
// GLB lengths are 32-bit: the whole file (12 + 8 + json + 8 + bin bytes) must stay below 4 GiB.
bool glbSizesFit(std::uint64_t jsonBytes, std::uint64_t binBytes);
std::string gltfEscape(std::string_view text);
std::string glbNumber(double value);

}  // namespace zelt
