// The recent clouds: a landed cloud moves to the front of the list, which is saved at once.
#include "app/app.h"

#include "platform/atomic_file.h"

#include <algorithm>
#include <cstdio>

namespace zelt {

void CloudList::pushRecentFile(const std::string& path)
{
    std::erase(recentClouds, path);
    recentClouds.insert(recentClouds.begin(), path);
    if (recentClouds.size() > 8) recentClouds.resize(8);
    std::string text;
    for (const std::string& p : recentClouds) text += p + "\n";
    std::string error;
    if (!platform::replaceFileAtomically(recentCloudsPath, text, error)) std::fprintf(stderr, "[ui] %s\n", error.c_str());
}

void CloudList::noteLandedInRecent(const std::string& path)
{
    // Clouds the program made itself (duplicates) have no file of their own to open again.
    if (path.empty() || pathSharedEntry(path)) return;
    pushRecentFile(path);
}

void CloudList::selectCloudByRequest(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    selectCloud(index);
    app.shared.setStatus("Selected cloud: " + clouds[std::size_t(index)].name);
}

}  // namespace zelt
