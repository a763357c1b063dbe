// The recent clouds: a landed cloud moves to the front of the list in its file (re-read first, as other
// running copies share it).
#include "app/app.h"
#include "app/clouds/list.h"
#include "scene/vr_shared.h"

#include "ui/recent_list.h"

namespace zelt {

void CloudList::pushRecentFile(const std::string& path)
{
    if (path.empty()) return;
    recentClouds = ui::pushRecentEntry(recentCloudsPath, path, ui::kRecentCloudsMax);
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
