// The full-detail region and the listed regions of a cloud in its project state line: written with the line,
// read back when the project's cloud is first loaded, and handed to the cloud's slot once it has landed.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zelt {
namespace {

// Reads a float at text[at...], skipping blanks; the C library's reading, as the writer's "%f" wrote it.
bool readFloat(const std::string& text, std::size_t& at, float& out)
{
    const char* start = text.c_str() + at;
    char* end = nullptr;
    const float v = std::strtof(start, &end);
    // strtof leaves end at the start when it finds no number; at and out then keep their values.
    if (end == start) return false;
    at += std::size_t(end - start);
    out = v;
    return true;
}

bool readUnsigned(const std::string& text, std::size_t& at, unsigned long long& out)
{
    const char* start = text.c_str() + at;
    while (*start == ' ') ++start;
    // strtoull would accept a minus sign and wrap the value round, so the first character must be
    // a digit.
    if (*start < '0' || *start > '9') return false;
    char* end = nullptr;
    out = std::strtoull(start, &end, 10);
    at = std::size_t(end - text.c_str());
    return true;
}

// Expects the three minima, then the three maxima. NaN, which strtof accepts, and a minimum above
// its maximum are refused; equal limits pass. On failure box is untouched, though at may have
// moved on.
bool readBox(const std::string& text, std::size_t& at, LoadRegion& box)
{
    float v[6];
    for (float& f : v)
        if (!readFloat(text, at, f) || std::isnan(f)) return false;
    for (int k = 0; k < 3; ++k)
        if (v[k] > v[k + 3]) return false;
    box = LoadRegion{};
    box.active = true;
    for (int k = 0; k < 3; ++k) box.min[k] = v[k], box.max[k] = v[k + 3];
    return true;
}

}  // namespace

// The leading blank belongs to the key that parseStateRegion searches for. An inactive region adds
// nothing to the line.
std::string stateRegionText(const LoadRegion& region)
{
    if (!region.active) return {};
    char text[256];
    std::snprintf(text, sizeof text, " region %.6f %.6f %.6f %.6f %.6f %.6f", region.min[0], region.min[1], region.min[2],
                  region.max[0], region.max[1], region.max[2]);
    return text;
}

// Writes the count first, then six limits and the point count for each region, the order
// parseStateRegions reads.
std::string stateRegionsText(const std::vector<AutoRegion>& regions)
{
    if (regions.empty()) return {};
    std::string out = " regions " + std::to_string(regions.size());
    char text[256];
    for (const AutoRegion& a : regions) {
        const LoadRegion& r = a.region;
        std::snprintf(text, sizeof text, " %.4f %.4f %.4f %.4f %.4f %.4f %llu", r.min[0], r.min[1], r.min[2], r.max[0],
                      r.max[1], r.max[2], static_cast<unsigned long long>(a.points));
        out += text;
    }
    return out;
}

bool parseStateRegion(const std::string& line, LoadRegion& out)
{
    if (line.size() <= 7) return false;
    // The blank after the word keeps this from matching the " regions " list in the same line.
    const std::size_t key = line.find(" region ");
    if (key == std::string::npos) return false;
    std::size_t at = key + 8;
    LoadRegion box;
    if (!readBox(line, at, box)) return false;
    out = box;
    return true;
}

bool parseStateRegions(const std::string& line, std::vector<AutoRegion>& out)
{
    if (line.size() <= 8) return false;
    const std::size_t key = line.find(" regions ");
    if (key == std::string::npos) return false;
    std::size_t at = key + 9;
    unsigned long long count = 0;
    // The count is limited before memory is reserved, so a damaged line cannot ask for a huge
    // block.
    if (!readUnsigned(line, at, count) || count < 1 || count > 100000) return false;
    std::vector<AutoRegion> read;
    read.reserve(std::size_t(count));
    for (unsigned long long i = 0; i < count; ++i) {
        AutoRegion a;
        unsigned long long points = 0;
        // One bad entry rejects the whole list, and out keeps what it held.
        if (!readBox(line, at, a.region) || !readUnsigned(line, at, points)) return false;
        a.points = points;
        read.push_back(a);
    }
    out = std::move(read);
    return true;
}

// Returns the region for the load and keeps it with the list in stateLineRegions, where
// takeStateLineRegions finds them after the landing.
LoadRegion FullDetailPart::regionFromStateLine(const std::string& path)
{
    const auto& lines = app.cloudList.pendingStateLines;
    const auto line = lines.find(path);
    if (line == lines.end()) return {};
    auto& kept = stateLineRegions[path];
    parseStateRegion(line->second, kept.first);
    parseStateRegions(line->second, kept.second);
    const LoadRegion region = kept.first;  // a copy: the entry goes when it holds nothing
    if (!region.active && kept.second.empty()) stateLineRegions.erase(path);
    return region;
}

// An entry waits until a slot with its path has an octree. A region or list the slot already has
// is kept, and the entry is dropped either way.
void FullDetailPart::takeStateLineRegions()
{
    for (auto it = stateLineRegions.begin(); it != stateLineRegions.end();) {
        const CloudSlot* landed = nullptr;
        for (const CloudSlot& slot : app.cloudList.clouds)
            if (slot.sourcePath == it->first && slot.octree) landed = &slot;
        if (!landed) {
            ++it;
            continue;
        }
        if (it->second.first.active && !requestedRegions.count(landed->id)) requestedRegions[landed->id] = it->second.first;
        if (!it->second.second.empty() && !regionLists.count(landed->id)) regionLists[landed->id] = std::move(it->second.second);
        it = stateLineRegions.erase(it);
    }
}

}  // namespace zelt
