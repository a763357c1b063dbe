#include "cloud/octree_paths.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace zelt {
namespace {

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::filesystem::path>& registry()
{
    static std::map<std::string, std::filesystem::path> r;
    return r;
}

std::string lowerExtension(const std::filesystem::path& p)
{
    std::string e = utf8Of(p.extension());
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

}  // namespace

std::string pathKey(const std::filesystem::path& path)
{
    // Stored paths may carry backslashes; both separators name the same folder.
    std::string text = utf8Of(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string key = utf8Of(pathFromUtf8(text).lexically_normal());
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

void mapCloudToOctree(const std::filesystem::path& usualFolder, const std::filesystem::path& workFolder)
{
    std::lock_guard lock(registryMutex());
    registry()[pathKey(usualFolder)] = workFolder;
}

void unmapCloudOctree(const std::filesystem::path& usualFolder)
{
    std::lock_guard lock(registryMutex());
    registry().erase(pathKey(usualFolder));
}

std::filesystem::path octreeBaseDir(const std::filesystem::path& octreeFolder)
{
    std::lock_guard lock(registryMutex());
    auto it = registry().find(pathKey(octreeFolder));
    return it == registry().end() ? octreeFolder : it->second;
}

std::filesystem::path octreePathFor(const std::filesystem::path& cloudPath)
{
    const std::filesystem::path holder = cloudPath.parent_path();
    if (lowerExtension(holder) == ".octree") return holder;
    std::filesystem::path folder = cloudPath;
    folder.replace_extension(".octree");
    return octreeBaseDir(folder);
}

std::filesystem::path octreeDirForSource(const std::filesystem::path& source)
{
    std::string name = utf8Of(source.filename());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string ext = lowerExtension(source);
    if (name == "metadata.json" || ext == ".octree") return {};
    if (ext == ".las" || ext == ".laz") return octreePathFor(source);
    static const char* const kConverted[] = {".rcp", ".rcs", ".e57", ".ply", ".pts", ".ptx",
                                             ".txt", ".xyz", ".csv", ".asc"};
    if (std::find(std::begin(kConverted), std::end(kConverted), ext) != std::end(kConverted)) {
        std::filesystem::path las = source;
        las += ".las";
        return octreePathFor(las);
    }
    return {};
}

}  // namespace zelt
