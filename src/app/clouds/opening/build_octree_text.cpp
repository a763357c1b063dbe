/*
 * Turns a cloud file's path, point count and free disk space into the sentences shown before its
 * octree is built. The path's format gives a kind, and that kind picks both the introduction and
 * the bytes counted per point. The caller works out the byte estimate first and hands it back in,
 * so the size line and the room warning rest on one figure. Nothing here touches the disk or keeps
 * state, so the question can ask for the same texts again every frame.
 */
#include "app/clouds/opening/build_octree_text.h"

#include "cloud/formats/cloud_formats.h"
#include "core/text_case.h"
#include "platform/utf8_path.h"

#include <cstdio>

namespace zelt {

// A path whose format is not recognised counts as LAS, as does each format the switch does not
// name.
BuildSourceKind buildSourceKindOf(const std::string& path)
{
    const CloudFormat* format = cloudFormatFor(pathFromUtf8(path));
    if (!format) return BuildSourceKind::las;
    switch (format->kind) {
    case CloudKind::recap: return BuildSourceKind::recap;
    case CloudKind::e57:
    case CloudKind::ply:
    case CloudKind::pts:
    case CloudKind::ptx:
    case CloudKind::text: return BuildSourceKind::decoded;
    default: return BuildSourceKind::las;
    }
}

// 100 million points give about 1.71e9 bytes as LAS, shown as "1.6 GB", and about 4.31e9 with the
// LAS copy, shown as "4.0 GB".
double buildEstimateBytes(BuildSourceKind kind, std::uint64_t points)
{
    const double n = double(points);
    return kind == BuildSourceKind::las ? n * 17.0 * 1.005 + 65536.0 : n * (26.0 + 17.0 * 1.005) + 65536.0;
}

// Rounding shows at the edges: 65536 bytes read "0 MB", and one byte under 2^30 reads "1024 MB".
std::string buildSizeText(double bytes)
{
    char text[48];
    if (bytes >= 1073741824.0) std::snprintf(text, sizeof text, "%.1f GB", bytes / 1073741824.0);
    else std::snprintf(text, sizeof text, "%.0f MB", bytes / 1048576.0);
    return text;
}

BuildOctreeText buildOctreeText(const std::string& source, std::uint64_t points, double bytes, double freeBytes)
{
    BuildOctreeText t;
    const BuildSourceKind kind = buildSourceKindOf(source);
    switch (kind) {
    case BuildSourceKind::recap:
        t.intro = "This ReCap project has not been opened here yet. ZELTA reads the .rcs scans into a LAS copy, then "
                  "builds the octree from it -- minutes on a large cloud, once; every later open of the project is "
                  "then fast.";
        break;
    case BuildSourceKind::decoded:
        t.intro = "This file has not been opened here yet. ZELTA decodes its points into a LAS copy, then builds "
                  "the octree from it -- minutes on a large cloud, once; every later open of the file is then fast.";
        break;
    case BuildSourceKind::las:
        t.intro = "This survey has no octree yet (or an outdated one). ZELTA converts the LAS once -- it can take "
                  "minutes on a large cloud -- and every later open of the survey is then fast.";
        break;
    }
    // Without a count the estimate would be the fixed 64 KiB alone, so size and space stay empty
    // and the level stays 0.
    if (points == 0) {
        t.note = "(Could not read the file's header, so no size estimate -- the conversion may still work.)";
        return t;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%.1f M points -> about %s on disk.", double(points) / 1e6, buildSizeText(bytes).c_str());
    t.size = text;
    if (kind == BuildSourceKind::recap) {
        t.note = "That includes the LAS copy of the scans. Building briefly uses about the same again in temporary "
                 "files, freed as it finishes. The ReCap project itself is never modified.";
    } else {
        // The source is named by its own kind: an E57 or a text file is as untouched as a LAS.
        std::string extension = lowerAscii(pathFromUtf8(source).extension().string());
        if (extension.empty()) extension = ".las";
        t.note = "Building briefly uses about the same again in temporary files, freed as it finishes. The original " +
                 extension + " is untouched.";
    }
    // A negative value means the free space could not be read. For a 10 GB estimate, 9 GB free is
    // level 2, 10 to just under 20 is level 1, and 20 or more is level 0.
    if (freeBytes >= 0) {
        const std::string f = buildSizeText(freeBytes);
        if (freeBytes < bytes) {
            t.space = "Only " + f + " free on that drive -- the octree itself will NOT fit.";
            t.spaceLevel = 2;
        } else if (freeBytes < 2 * bytes) {
            t.space = f + " free on that drive -- tight once the temporary files are counted.";
            t.spaceLevel = 1;
        } else {
            t.space = "Free space there: " + f + ".";
        }
    }
    return t;
}

}  // namespace zelt
