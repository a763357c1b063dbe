// What the registration asks of the cloud set: locking a bundle as one, where a cloud's scanner stands in the
// frame, and whether a cloud's source is an unlevelled tusk_convert E57.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/e57/e57_scans.h"
#include "registration/reg_pair.h"

namespace zelt {

// An id outside every bundle changes nothing. Members without a loaded slot are skipped, and links
// already set stay set.
void CloudList::lockBundle(std::uint64_t id)
{
    const CloudBundles b = computeBundles();
    const auto it = b.bundleOf.find(id);
    if (it == b.bundleOf.end()) return;
    for (std::uint64_t member : b.lists[std::size_t(it->second)])
        if (const int i = loadedSlotForId(member); i >= 0) clouds[std::size_t(i)].bundleLinked = true;
}

// On false, out is left as it was.
bool CloudList::scannerPositionWorld(int index, std::array<double, 3>& out)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return false;
    const CloudSlot& slot = clouds[std::size_t(index)];
    std::array<double, 3> record{};
    if (!readScannerPosition(slot.sourcePath, slot.octree.get(), record)) return false;
    std::array<double, 3> local{};
    // Brings the recorded position into the cloud's local frame before the pose is applied: record
    // 481.5 with shift 20 and cloudMin 500 gives 1.5.
    for (int a = 0; a < 3; ++a) local[std::size_t(a)] = record[std::size_t(a)] + slot.shift[a] - slot.octree->cloudMin[a];
    out = transformPoint(slot.pose, local);
    return true;
}

bool CloudList::sourceIsTuskE57(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size()) return false;
    const std::string& path = clouds[std::size_t(index)].sourcePath;
    // The answer is kept per path, a false one too, so later calls do not open the file again.
    if (auto known = tuskE57BySource.find(path); known != tuskE57BySource.end()) return known->second;
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    bool tusk = false;
    e57::FileInfo info;
    // The extension is tested first so that other files are not opened. The check for scans is
    // needed because all_of is true for an empty list.
    if (ext == ".e57" && e57::readScanList(path, info, nullptr) && !info.scans.empty() &&
        info.libraryVersion.find("tusk_convert") != std::string::npos)
        tusk = std::all_of(info.scans.begin(), info.scans.end(), [](const e57::ScanInfo& s) {
            // Either sign passes, but one scan off by more than the tolerance, such as 0.9999,
            // makes the whole answer false.
            return std::fabs(std::fabs(s.rotation[0]) - 1) < 1e-9;
        });
    tuskE57BySource[path] = tusk;
    return tusk;
}

}  // namespace zelt
