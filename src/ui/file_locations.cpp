/*
 * Classifies files by name and decides whether a cloud's octree folder can be used in place of the
 * cloud. octreeFolderFor maps the path to its folder, then tests the metadata version, class.bin
 * and the file times, stopping at the first test that fails. Its file-system queries use the
 * error_code forms, so a failure becomes a return value instead of an exception.
 */
#include "ui/file_locations.h"

#include "cloud/formats/cloud_formats.h"
#include "cloud/octree/octree_paths.h"
#include "core/text_case.h"
#include "platform/file.h"
#include "platform/file_error.h"
#include "platform/utf8_path.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace zelt::ui {
namespace fs = std::filesystem;

const char* fileKindName(const fs::path& path)
{
    // Tested before the table, where its .json extension would make it a legacy project.
    if (lowerFileName(path) == "metadata.json") return "octree";
    static const std::array<std::pair<const char*, const char*>, 3> documents{{
        {".zelta", "project"},
        {".json", "project (legacy)"},
        {".dxf", "drawing"},
    }};
    const std::string ext = lowerExtension(path);
    for (const auto& [e, kind] : documents)
        if (ext == e) return kind;
    // Clouds come from the one format table; an octree is recognised by its metadata.json, not its folder name.
    const CloudFormat* cloud = cloudFormatFor(path);
    if (cloud && cloud->kind != CloudKind::octree) return cloudKindName(cloud->kind);
    return "not recognised";
}

bool isTextCloudExt(const std::string& ext)
{
    for (const CloudFormat& f : cloudFormats())
        if (f.kind == CloudKind::text && ext == f.extension) return true;
    return false;
}

int octreeMetadataVersion(const fs::path& metadataJson)
{
    std::string text, error;
    // The quoted key alone takes 9 characters, so a shorter text cannot hold it.
    if (!platform::readWholeFile(metadataJson, text, error) || text.size() < 9) return 0;
    const std::size_t key = text.find("\"version\"");
    if (key == std::string::npos) return 0;
    const std::size_t colon = text.find(':', key);
    if (colon == std::string::npos) return 0;
    // A text scan, not a JSON parse: the number ends at the first non-digit, so both 2 and 2.1
    // give 2.
    return std::atoi(text.c_str() + colon + 1);
}

namespace {

// Whether a path exists; a failure other than not-found is a sentence, never an exception.
bool existsChecked(const fs::path& path, bool& exists, std::string& error)
{
    std::error_code ec;
    exists = fs::exists(path, ec);
    // True means the answer is known, not that the path exists; a missing file is an answer too.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        error = platform::fileErrorText("Cannot tell whether " + utf8Of(path) + " exists.", ec.value());
        return false;
    }
    return true;
}

}  // namespace

bool octreeFolderFor(const fs::path& cloudPath, fs::path* folderOut, std::string& error)
{
    // After a false result, an empty error means no usable octree, and a filled one that the disk
    // could not tell.
    error.clear();
    const fs::path folder = octreePathFor(cloudPath);
    if (folderOut) *folderOut = folder;
    bool has = false;
    if (!existsChecked(folder / "metadata.json", has, error) || !has) return false;
    // An unreadable metadata.json reads as version 0 and is refused here as well.
    if (octreeMetadataVersion(folder / "metadata.json") < 2) return false;
    if (!existsChecked(folder / "class.bin", has, error) || !has) return false;
    // Current unless points.bin is more than a second older than its source (both times readable).
    std::error_code ecPoints, ecSource;
    const auto pointsTime = fs::last_write_time(folder / "points.bin", ecPoints);
    const auto sourceTime = fs::last_write_time(cloudPath, ecSource);
    if (ecPoints || ecSource) return true;
    // A source one second newer than points.bin still passes; one two seconds newer does not.
    return pointsTime + std::chrono::seconds(1) >= sourceTime;
}

void copyNamesSidecar(const fs::path& cloudPath, const fs::path& octreeFolder)
{
    fs::path sidecar = cloudPath;
    sidecar.replace_extension(".names");
    std::error_code ec;
    if (!fs::exists(sidecar, ec)) return;
    // Without overwrite_existing, a names.txt from an earlier copy would stay in place.
    fs::copy_file(sidecar, octreeFolder / "names.txt", fs::copy_options::overwrite_existing, ec);
}

}  // namespace zelt::ui
