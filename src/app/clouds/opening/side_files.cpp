// The files kept beside a cloud's source: its scanner position, scan time and point names, read when the cloud
// lands.
#include <array>

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "cloud/formats/ascii_convert.h"
#include "cloud/formats/ascii_layout.h"
#include "cloud/formats/converter.h"
#include "cloud/cloud_side_files.h"
#include "cloud/e57/e57_convert.h"
#include "cloud/e57/e57_grid.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_source.h"
#include "core/text_case.h"
#include "platform/file.h"

namespace zelt {

namespace {

// The base of a cloud's side records: an E57's converted LAS, else the source itself.
std::filesystem::path sideFileBase(const std::string& sourcePath)
{
    const std::filesystem::path source = pathFromUtf8(sourcePath);
    if (lowerExtension(source) == ".e57") return e57::cachedCloudPath(source);
    return source;
}

}  // namespace

bool CloudList::readScannerPosition(const std::string& sourcePath, const LoadedOctree* octree, std::array<double, 3>& out)
{
    std::string text;
    // A pack keeps the record inside; a duplicate carries its original's record along.
    if (octree && octree->source && (octree->source->isPack() || octree->source->override(octree_file::station))) {
        if (!octree->source->readAll(octree_file::station, text)) return false;
    } else {
        std::filesystem::path record = sideFileBase(sourcePath);
        record += ".station.txt";
        std::string error;
        if (!platform::readWholeFile(record, text, error)) return false;
    }
    return parseStationText(text, out);
}

void CloudList::loadCloudPointNames(CloudSlot& slot)
{
    if (!slot.octree) return;
    std::vector<ascii::PointName> read;
    bool answered = false;
    const std::shared_ptr<OctreeSource>& source = slot.octree->source;
    std::string text;
    if (source && source->readAll(octree_file::names, text)) {
        answered = ascii::parsePointNames(text, read);
    } else if (source && source->isPack()) {
        return;  // a saved project's cloud has its names inside the pack or none
    }
    const std::filesystem::path path = pathFromUtf8(slot.sourcePath);
    if (!answered && ascii::isTextCloud(path)) answered = ascii::readPointNames(path, read);
    if (!answered) answered = ascii::readNamesFile(pointNamesPath(path), read);
    if (!answered) return;
    // The files hold the source's own coordinates; the slot keeps the cloud's local ones.
    for (const ascii::PointName& n : read)
        slot.pointNames.push_back(PointName{n.x + slot.shift[0] - slot.octree->cloudMin[0], n.y + slot.shift[1] - slot.octree->cloudMin[1],
                                            n.z + slot.shift[2] - slot.octree->cloudMin[2], n.name});
}

void CloudList::takeSideFiles(CloudSlot& slot)
{
    loadCloudPointNames(slot);
    std::array<double, 3> station{};
    if (readScannerPosition(slot.sourcePath, slot.octree.get(), station)) {
        for (int a = 0; a < 3; ++a) slot.pivot[a] = slot.shift[a] + station[std::size_t(a)] - slot.octree->cloudMin[a];
        slot.pivotAtScanner = true;
    }
    double seconds = 0;
    std::string utc;
    if (e57::scanTime(pathFromUtf8(slot.sourcePath), &seconds, &utc)) {
        slot.scanTime = seconds;
        slot.scanTimeText = utc;
    }
}

}  // namespace zelt
