#include "cloud/scans/scan_grid.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace zelt {
namespace {

// Splits at any run of white space.
std::string_view nextToken(std::string_view& text)
{
    std::size_t b = 0;
    while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    std::size_t e = b;
    while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
    const std::string_view token = text.substr(b, e - b);
    text.remove_prefix(e);
    return token;
}

template <class T>
bool parse(std::string_view token, T& out)
{
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    auto r = std::from_chars(token.data(), token.data() + token.size(), out);
    return r.ec == std::errc() && r.ptr == token.data() + token.size() && !token.empty();
}

}  // namespace

bool readGridTxt(const std::string& text, sg::GridInfo* info)
{
    std::string_view rest(text);
    if (nextToken(rest) != "ZELTGRID1") return false;
    sg::GridInfo g;
    int flags[3] = {0, 0, 0};
    if (!parse(nextToken(rest), g.rows) || !parse(nextToken(rest), g.cols)) return false;
    for (int& f : flags)
        if (!parse(nextToken(rest), f)) return false;
    if (!parse(nextToken(rest), g.placed) || !parse(nextToken(rest), g.points)) return false;
    for (double& s : g.scanner)
        if (!parse(nextToken(rest), s)) return false;
    if (g.rows < 1 || g.rows > 65535 || g.cols < 1 || g.cols > 65535) return false;
    g.azimuthAlongRows = flags[0] != 0;
    g.azimuthIncreasing = flags[1] != 0;
    g.elevationIncreasing = flags[2] != 0;
    if (info) *info = g;
    return true;
}

}  // namespace zelt

#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_reader.h"
#include "cloud/octree/octree_source.h"

namespace zelt {

bool loadScanGrid(LoadedOctree* cloud, std::string* error)
{
    if (!cloud) return false;
    cloud->gridCells.clear();
    cloud->gridInfo = sg::GridInfo{};
    auto fail = [&](const char* text) {
        if (error) *error = text;
        return false;
    };
    if (cloud->points.empty()) return false;
    std::shared_ptr<OctreeSource> source = cloud->source;
    if (!source) {
        if (cloud->sourcePath.empty()) return false;
        source = OctreeSource::forFolder(cloud->sourcePath);
    }
    std::string text;
    sg::GridInfo info;
    if (!source->readAll(octree_file::gridText, text) || !readGridTxt(text, &info)) return false;
    const std::uint64_t pointsBytes = source->size(octree_file::points);
    if (pointsBytes == 0 || source->size(octree_file::grid) != 4 * (pointsBytes / 16))
        return fail("grid.bin does not match points.bin");
    std::vector<std::int32_t> cells(cloud->points.size(), -1);
    OctreeReader reader(source.get());
    std::uint64_t sum = 0;
    for (const LoadedNode& n : cloud->loadedNodes) {
        if (std::uint64_t(n.first) + n.count > cells.size()) return fail("node ranges do not match the points");
        if (n.count && !reader.read(octree_file::grid, 4 * n.fileFirst, cells.data() + n.first, 4ull * n.count))
            return fail("grid.bin is short");
        sum += n.count;
    }
    if (sum != cells.size()) return fail("node ranges do not cover the points");
    cloud->gridCells = std::move(cells);
    cloud->gridInfo = info;
    return true;
}

}  // namespace zelt
