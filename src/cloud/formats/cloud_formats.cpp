/*
 * Answers questions about cloud files from one constant table, so a format's extension, kind,
 * converter and texts stay together in its row. Thin adapters give the format readers one
 * signature, which lets a row hold a plain function pointer. A path reaches its row through its
 * lower-cased extension, and the point count then goes through that row's counter. Lookup by kind
 * returns the first matching row, and the refusal sentence is built by walking the rows, so row
 * order shows in results.
 */
#include "cloud/formats/cloud_formats.h"

#include "cloud/formats/ascii_convert.h"
#include "cloud/e57/e57_convert.h"
#include "cloud/e57/e57_scans.h"
#include "cloud/formats/las_reader.h"
#include "cloud/formats/ply_reader.h"
#include "cloud/recap/recap_import.h"
#include "cloud/formats/pts_reader.h"
#include "core/text_case.h"

#include <vector>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Reads only the source from the input; the text settings play no part here.
bool convertE57(const ConversionInput& in, fs::path& las, std::string* text, const ProgressFn& progress)
{
    return e57::convertToLas(in.source, las, text, progress);
}

bool convertPly(const ConversionInput& in, fs::path& las, std::string* text, const ProgressFn& progress)
{
    return ply::convertToLas(in.source, las, text, progress);
}

// Serves both the ".pts" and ".ptx" rows. They differ in kind and LAS suffix, so site.pts and
// site.ptx do not share a converted LAS.
bool convertPts(const ConversionInput& in, fs::path& las, std::string* text, const ProgressFn& progress)
{
    return pts::convertToLas(in.source, las, text, progress);
}

bool convertRecap(const ConversionInput& in, fs::path& las, std::string* text, const ProgressFn& progress)
{
    return recap::convertToLas(in.source, las, text, progress);
}

bool convertText(const ConversionInput& in, fs::path& las, std::string* text, const ProgressFn& progress)
{
    // A text cloud has no fallback layout: without settings the conversion ends here, before the
    // source is read and with the LAS path untouched.
    if (!in.textSettings) {
        if (text) *text = "no decoder settings";
        return false;
    }
    return ascii::convertToLas(in.source, *in.textSettings, las, text, progress);
}

constexpr const char* kRecapFailed = "ReCap import failed: ";
constexpr const char* kImportFailed = "Import failed: ";

using K = CloudKind;
using R = OctreeRoute;

// The rows in the order the refusal sentence names them.
constexpr CloudFormat kFormats[] = {
    // extension kind     converter    LAS name     converting status              failure start
    //   refusal        dropped loadJob octree          openFlow  countPoints
    {".las", K::las, nullptr, nullptr, nullptr, nullptr, nullptr, true, true, R::direct, true, lasPointCount},
    {".laz", K::laz, nullptr, nullptr, nullptr, nullptr, nullptr, true, true, R::direct, true, lasPointCount},
    {".e57", K::e57, convertE57, ".e57.las", "Reading E57 scans...", kImportFailed, nullptr, true, true,
     R::convertedLas, true, e57::countPoints},
    {".ply", K::ply, convertPly, ".ply.las", "Reading PLY vertices...", kImportFailed, nullptr, true, true,
     R::convertedLas, true, ply::countPoints},
    {".pts", K::pts, convertPts, ".pts.las", "Reading scan points...", kImportFailed, nullptr, true, true,
     R::convertedLas, true, pts::countPoints},
    {".ptx", K::ptx, convertPts, ".ptx.las", "Reading scan points...", kImportFailed, nullptr, true, true,
     R::convertedLas, true, pts::countPoints},
    {".txt", K::text, convertText, ".ascii.las", "Decoding ASCII points...", "ASCII import failed: ", nullptr, false,
     true, R::convertedLas, true, ascii::countPoints},
    {".xyz", K::text, convertText, ".ascii.las", "Decoding ASCII points...", "ASCII import failed: ", nullptr, false,
     true, R::convertedLas, true, ascii::countPoints},
    {".csv", K::text, convertText, ".ascii.las", "Decoding ASCII points...", "ASCII import failed: ", nullptr, false,
     true, R::convertedLas, true, ascii::countPoints},
    {".asc", K::text, convertText, ".ascii.las", "Decoding ASCII points...", "ASCII import failed: ", nullptr, false,
     true, R::convertedLas, true, ascii::countPoints},
    {".rcp", K::recap, convertRecap, ".rcp.las", "Reading ReCap scans...", kRecapFailed, nullptr, false, true,
     R::convertedLas, true, recap::countPoints},
    {".rcs", K::recap, convertRecap, ".rcs.las", "Reading ReCap scans...", kRecapFailed, nullptr, false, true,
     R::convertedLas, true, recap::countPoints},
    {kOctreeFolderExtension, K::octree, nullptr, nullptr, nullptr, nullptr, nullptr, false, true, R::isOctree,
     false, nullptr},
};

}  // namespace

// The span views a constant array with static lifetime, so callers may keep it and pointers to its
// rows.
std::span<const CloudFormat> cloudFormats() { return kFormats; }

std::uint64_t sourcePointCount(const fs::path& path)
{
    // The second test is needed for the octree row, whose counter is null. A result of 0 therefore
    // covers an unknown extension and a format without a counter as well as a counter's own 0.
    const CloudFormat* format = cloudFormatFor(path);
    return format && format->countPoints ? format->countPoints(path) : 0;
}

const CloudFormat* cloudFormatFor(const fs::path& path)
{
    // The comparison below is exact and includes the dot, so it matches only because the extension
    // is lower-cased here and the table's extensions are written in lower case.
    const std::string ext = lowerExtension(path);
    for (const CloudFormat& f : kFormats)
        if (ext == f.extension) return &f;
    return nullptr;
}

// For a kind with several rows this gives the first: text yields the ".txt" row and recap the
// ".rcp" row with its ".rcp.las" suffix. Where the exact extension matters, as for an ".rcs" file,
// look up by path instead.
const CloudFormat& cloudFormatOf(CloudKind kind)
{
    for (const CloudFormat& f : kFormats)
        if (f.kind == kind) return f;
    // Each CloudKind has a row, so only a value outside the enum gets here; the return type is a
    // reference and needs some row.
    return kFormats[0];
}

const char* cloudKindName(CloudKind kind)
{
    switch (kind) {
    case K::las:
    case K::laz: return "point cloud (LAS)";
    case K::e57: return "point cloud (E57)";
    case K::ply: return "point cloud (PLY)";
    case K::pts:
    case K::ptx: return "point cloud (Cyclone text)";
    case K::text: return "point cloud (text)";
    case K::recap: return "point cloud (ReCap)";
    case K::octree: return "octree";
    }
    return "point cloud";
}

std::string unsupportedCloudText()
{
    // The text extensions make one choice (".txt / .xyz"); the last choice follows "or".
    std::vector<std::string> choices{"metadata.json"};
    // Holds the last row that was listed, not merely visited. Joining looks only at this
    // neighbour, so the text rows must stay together in the table to form one choice.
    const CloudFormat* previous = nullptr;
    for (const CloudFormat& f : kFormats) {
        // The octree row is left out here because "metadata.json", already first in the list,
        // stands for it.
        if (!f.openFlow) continue;
        if (previous && previous->kind == CloudKind::text && f.kind == CloudKind::text)
            choices.back() += std::string(" / ") + f.extension;
        else choices.emplace_back(f.extension);
        previous = &f;
    }
    std::string text = "Unsupported file. Pick a ";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The table gives ten choices, so " or " comes before index 9: "metadata.json, .las, ...
        // .txt / .xyz / .csv / .asc, .rcp or .rcs".
        if (i > 0) text += i + 1 == choices.size() ? " or " : ", ";
        text += choices[i];
    }
    return text + " file.";
}

}  // namespace zelt
