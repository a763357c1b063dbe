/*
 * Reads the single gridded scan of an E57 file back as points with row and column, and finds out
 * when a cloud was scanned. readScanGrid picks the scan from the scan list, opens the file again
 * for its XML and streams the points through a sink that poses, quantises and indexes them.
 * scanTime asks the time sidecar first and goes to the E57 only when that gives nothing, then
 * writes the sidecar so that the next call is quick.
 */
#include "cloud/e57/e57_grid.h"

#include <cmath>
#include <sstream>

#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/converter.h"
#include "cloud/formats/converter_lines.h"
#include "cloud/e57/e57_convert.h"
#include "cloud/e57/e57_scans.h"
#include "cloud/formats/las_writer.h"
#include "platform/file.h"

namespace e57 {
namespace fs = std::filesystem;

bool readScanGrid(const fs::path& path, const double* origin, ScanGrid& out, std::string* error,
                  const std::function<void(float)>& progress)
{
    auto fail = [&](std::string msg) {
        if (error) *error = std::move(msg);
        return false;
    };
    out = ScanGrid{};
    FileInfo info;
    if (!readScanList(path, info, error)) return false;
    // All gridded scans are counted but just the first index is kept, so the two refusals below
    // can tell "none" from "several". Usable scans without a grid do not matter here.
    int gridded = -1, count = 0;
    for (std::size_t i = 0; i < info.scans.size(); ++i) {
        const ScanInfo& s = info.scans[i];
        if (s.usable && s.hasRowColumn && s.gridRows > 0 && s.gridColumns > 0) {
            ++count;
            if (gridded < 0) gridded = static_cast<int>(i);
        }
    }
    if (count == 0) return fail("this E57 has no scan grid (no row / column index)");
    if (count > 1) return fail("this E57 holds several gridded scans -- one cloud stands for one scan");
    const ScanInfo& scan = info.scans[gridded];
    // Rows and columns are stored in 16 bits. With at most 65535 of each, the highest real index
    // is 65534, which leaves 65535 free to mark a point outside the grid.
    if (scan.gridRows > 65535 || scan.gridColumns > 65535) return fail("the scan grid is too large");
    Reader reader;
    XmlNode root;
    if (!openE57(path, reader, root, error)) return false;
    const XmlNode* data3D = root.child("data3D");
    if (!data3D || data3D->children.size() <= std::size_t(gridded)) return fail("the E57 file holds no 3D scans");
    const XmlNode& node = data3D->children[gridded];
    const XmlNode* points = node.child("points");
    const XmlNode* proto = points ? points->child("prototype") : nullptr;
    std::vector<ProtoField> fields;
    if (!proto || !readPrototypeField(*proto, fields, nullptr)) return fail("unreadable point prototype");
    const double fileOffset = points->attrNumber("fileOffset", 0);
    if (!(fileOffset > 0)) return fail("the scan has no point data");
    out.rows = scan.gridRows;
    out.columns = scan.gridColumns;
    for (int k = 0; k < 4; ++k) out.rotation[k] = scan.rotation[k];
    for (int k = 0; k < 3; ++k) out.translation[k] = scan.translation[k];
    // Without an origin from the caller, the first valid point rounded down becomes the origin,
    // the rule convertToLas uses for its LAS offset. A caller who needs coordinates that match a
    // given cloud has to pass that cloud's origin.
    bool haveOrigin = origin != nullptr;
    if (origin)
        for (int k = 0; k < 3; ++k) out.origin[k] = origin[k];
    // The decoder has already refused counts the file cannot hold; reserve no more than that.
    bool outside = false;
    std::string why;
    const auto sink = [&](const Pt& p) {
        if (!p.valid) return;
        double x = p.x, y = p.y, z = p.z;
        applyPose(scan.rotation, scan.translation, x, y, z);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
        if (!haveOrigin) {
            out.origin[0] = std::floor(x);
            out.origin[1] = std::floor(y);
            out.origin[2] = std::floor(z);
            haveOrigin = true;
        }
        GridPoint g;
        const double v[3] = {x, y, z};
        std::int32_t q[3];
        for (int k = 0; k < 3; ++k) {
            // Out-of-range values keep the low 32 bits, as the stored layout says.
            if (!zelt::quantiseLasCoordinate(v[k], out.origin[k], q[k])) {
                // fmod brings the value into a range the integer casts can hold before the low 32
                // bits are taken. A scaled value of 4294967301 becomes 5, and 3000000000 becomes
                // -1294967296.
                const double r = std::round((v[k] - out.origin[k]) / zelt::kLasScale);
                q[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(r, 4294967296.0))));
            }
        }
        g.x = q[0];
        g.y = q[1];
        g.z = q[2];
        // Indices are made relative to the first row and column, so a grid that starts at 1 is
        // stored from 0. The subtraction is done in 64 bits and cannot overflow. A point outside
        // the grid is kept with the marker, so each valid, finite point still has its entry.
        const std::int64_t r = std::int64_t(p.row) - scan.firstRow, c = std::int64_t(p.column) - scan.firstColumn;
        if (r < 0 || c < 0 || r >= scan.gridRows || c >= scan.gridColumns) {
            g.row = g.column = 65535;
            outside = true;
        } else {
            g.row = static_cast<std::uint16_t>(r);
            g.column = static_cast<std::uint16_t>(c);
        }
        out.points.push_back(g);
    };
    const double total = double(std::max<std::uint64_t>(scan.pointCount, 1));
    const auto hook = [&](std::uint64_t done) {
        if (progress) progress(static_cast<float>(std::min(1.0, double(done) / total)));
        return true;
    };
    if (!readCompressedVector(reader, static_cast<std::uint64_t>(fileOffset), fields, scan.pointCount,
                              readLimits(node), sink, hook, &why, nullptr))
        return fail(why);
    // This text is a notice, not a failure: the function can still return true with error filled,
    // so callers must go by the return value.
    if (outside && error) *error = "some points carry a row or column outside the declared grid";
    return !out.points.empty();
}

// Takes the first line alone, which belongs to the first scan that had a time. gps and utc may be
// null and are set only on success.
bool readTimeSidecar(const fs::path& lasPath, double* gps, std::string* utc)
{
    std::string bytes, e;
    if (!zelt::platform::readWholeFile(fs::path(lasPath.string() + ".time.txt"), bytes, e)) return false;
    const std::string_view line = std::string_view(bytes).substr(0, bytes.find('\n'));
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size();) {
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= 0x20) ++i;
        // The cast to unsigned matters in these loops: where char is signed, bytes above 0x7F
        // would be negative and count as blanks. A carriage return is at most 0x20 and so
        // separates words as well.
        std::size_t j = i;
        while (j < line.size() && static_cast<unsigned char>(line[j]) > 0x20) ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    double start = 0, end = 0, flag = 0;
    // End and clock flag are parsed just to reject a damaged line. The fourth word must be present
    // but is not checked, and a missing fifth word is made up for from the start time.
    if (words.size() < 4 || !zelt::readFiniteNumber(words[0].data(), words[0].data() + words[0].size(), start) ||
        !zelt::readFiniteNumber(words[1].data(), words[1].data() + words[1].size(), end) ||
        !zelt::readFiniteNumber(words[2].data(), words[2].data() + words[2].size(), flag) || !(start > 0))
        return false;
    if (gps) *gps = start;
    if (utc) *utc = words.size() >= 5 ? std::string(words[4]) : gpsTimeText(start);
    return true;
}

bool scanTime(const fs::path& source, double* gps, std::string* utc)
{
    const zelt::CloudFormat* format = zelt::cloudFormatFor(source);
    const bool isE57 = format && format->kind == zelt::CloudKind::e57;
    // For an E57 the sidecar lies beside the cached LAS; for other files the source is itself the
    // cloud the sidecar belongs to, and without a sidecar there is nowhere else to look.
    const fs::path las = isE57 ? cachedCloudPath(source) : source;
    if (readTimeSidecar(las, gps, utc)) return true;
    if (!isE57) return false;
    FileInfo info;
    if (!readScanList(source, info, nullptr)) return false;
    for (const auto& s : info.scans) {
        if (!s.usable) continue;
        // The first usable scan decides, with the same fallback to the creation time as
        // writeTimeSidecar. That keeps this answer equal to the first line of the sidecar written
        // below, which later calls read.
        const double t = s.hasTime ? s.acquisitionStart : info.creationTime;
        if (!(t > 0)) return false;
        std::error_code ec;
        // The folder may not exist if the file was never converted. Errors here and in the sidecar
        // write are ignored, because the time is already known and is returned either way.
        fs::create_directories(las.parent_path(), ec);
        writeTimeSidecar(las, info);
        if (gps) *gps = t;
        if (utc) *utc = gpsTimeText(t);
        return true;
    }
    return false;
}

}  // namespace e57
