/*
 * Turns cloud and source paths into octree folder paths, looking each derived folder up in one
 * process-wide map. Lookups and changes go through pathKey, so differently spelled paths meet in
 * one entry, and one mutex covers the map. A redirection affects only calls made after it is
 * registered; paths returned earlier stay as they were.
 */
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"

#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/converter.h"
#include "core/text_case.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace zelt {
namespace {

std::mutex& octreeDirRegistryMutex()
{
    // Function-local statics are built on first use, so code running during static initialisation
    // can call in too.
    static std::mutex m;
    return m;
}

// The octree path registry: the path key of a cloud's usual octree folder to the folder used instead.
std::map<std::string, std::filesystem::path>& octreeDirRegistry()
{
    static std::map<std::string, std::filesystem::path> r;
    return r;
}

}  // namespace

std::string pathKey(const std::filesystem::path& path)
{
    // Stored paths may carry backslashes; both separators name the same folder.
    std::string text = utf8Of(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    // A trailing slash survives lexically_normal, so the loop below strips it: "/d/x/../a.octree/"
    // becomes "/d/a.octree". A lone "/" stays.
    std::string key = utf8Of(pathFromUtf8(text).lexically_normal());
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

void mapCloudToOctree(const std::filesystem::path& usualFolder, const std::filesystem::path& workFolder)
{
    std::lock_guard lock(octreeDirRegistryMutex());
    octreeDirRegistry()[pathKey(usualFolder)] = workFolder;
}

void unmapCloudOctree(const std::filesystem::path& usualFolder)
{
    std::lock_guard lock(octreeDirRegistryMutex());
    octreeDirRegistry().erase(pathKey(usualFolder));
}

std::filesystem::path octreeBaseDir(const std::filesystem::path& octreeFolder)
{
    std::lock_guard lock(octreeDirRegistryMutex());
    auto it = octreeDirRegistry().find(pathKey(octreeFolder));
    // One step only: the folder found is not looked up again. It is copied while the lock is held.
    return it == octreeDirRegistry().end() ? octreeFolder : it->second;
}

std::filesystem::path octreePathFor(const std::filesystem::path& cloudPath)
{
    const std::filesystem::path holder = cloudPath.parent_path();
    // A path inside an octree folder already names the real place, so the registry is not asked.
    if (lowerExtension(holder) == kOctreeFolderExtension) return holder;
    std::filesystem::path folder = cloudPath;
    folder.replace_extension(kOctreeFolderExtension);
    return octreeBaseDir(folder);
}

std::filesystem::path octreeDirForSource(const std::filesystem::path& source)
{
    if (lowerFileName(source) == "metadata.json") return {};
    const CloudFormat* format = cloudFormatFor(source);
    if (!format) return {};
    switch (format->octree) {
    case OctreeRoute::direct: return octreePathFor(source);
    case OctreeRoute::isOctree: return {};
    // The derived LAS path decides the folder, so redirections for converted sources must be
    // registered under that name.
    case OctreeRoute::convertedLas: return octreePathFor(convertedLasBeside(source, format->lasSuffix));
    }
    return {};
}

}  // namespace zelt
