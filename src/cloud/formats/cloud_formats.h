#pragma once
// The one table of cloud file formats: each extension with its kind, its converter to LAS, the name of the LAS
// that converter writes, the load job's texts for it, and a column per use. The uses differ on purpose: a dropped
// folder gives only the formats that open without asking anything (no text clouds, which need their columns
// chosen, no ReCap, read per project), the load job takes every row, octree paths say how each row
// reaches its octree folder, and the open flow lists what a user picks by name (an octree by its metadata.json).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "cloud/formats/ascii_layout.h"
#include "core/progress.h"

namespace zelt {

enum class CloudKind : std::uint8_t { las, laz, e57, ply, pts, ptx, text, recap, octree };

// How octree paths reach a row's octree folder.
enum class OctreeRoute : std::uint8_t {
    direct,        // the file's own octree folder
    convertedLas,  // the octree folder of the LAS its converter writes
    isOctree,      // the row is an octree folder already
};

// What a converter is given: the source, and for text clouds the decoder settings.
struct ConversionInput {
    std::filesystem::path source;
    const ascii::DecoderSettings* textSettings = nullptr;
};
// Writes the LAS (lasOut its path); text receives the notice on success and the reason on failure.
using CloudConverter = bool (*)(const ConversionInput& input, std::filesystem::path& lasOut, std::string* text,
                                const ProgressFn& progress);

struct CloudFormat {
    const char* extension;     // lower case, with its dot
    CloudKind kind;
    CloudConverter convert;    // null when the load job reads the file as it is or refuses it
    const char* lasSuffix;     // the converted LAS: the source's stem + this (null when not converted)
    const char* converting;    // the load job's status while converting
    const char* failure;       // the start of the load job's status when the conversion fails
    const char* refusal;       // the load job's whole status for a format this build does not read (or null)
    bool dropped;              // taken from a dropped folder
    bool loadJob;              // opened by the load job
    OctreeRoute octree;
    bool openFlow;             // picked by name in the open flow, and named in the load job's refusal
    std::uint64_t (*countPoints)(const std::filesystem::path&);  // from the header or a scan; null: unknown
};

std::span<const CloudFormat> cloudFormats();
// The row of the path's extension (any case), or null.
const CloudFormat* cloudFormatFor(const std::filesystem::path& path);
// The first row of a kind.
const CloudFormat& cloudFormatOf(CloudKind kind);
// The points a cloud file holds by its header or a scan of it, before anything is converted; 0 when the
// format has no count or the file cannot be read.
std::uint64_t sourcePointCount(const std::filesystem::path& path);
// The kind as a picked file is described to the user ("point cloud (LAS)" ... "octree").
const char* cloudKindName(CloudKind kind);

// The extension of octree folders.
inline constexpr const char* kOctreeFolderExtension = ".octree";

// The load job's sentence for a file it cannot open, naming every format of the open flow.
std::string unsupportedCloudText();

}  // namespace zelt
