#include "cloud/scans/scan_grid_build.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>
#include <vector>

#include "cloud/octree/octree_format.h"
#include "cloud/octree/octree_reader.h"
#include "cloud/octree/octree_source.h"
#include "core/text_case.h"
#include "platform/file.h"
#include "platform/utf8_path.h"

namespace zelt::sg {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t kKeyBias = 1048576;  // 2^20
constexpr std::int64_t kKeyLow = -(kKeyBias - 1);
constexpr std::int64_t kKeyHigh = kKeyBias - 2;
constexpr std::uint64_t kChunk = 1048576;
constexpr const char* kNoPoint =
    "no point of the cloud lies on the E57's scan (another scan, or moved before saving?)";

bool inKeyRange(std::int64_t v) { return v >= kKeyLow && v <= kKeyHigh; }

std::uint64_t packKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return (std::uint64_t(x + kKeyBias) << 42) | (std::uint64_t(y + kKeyBias) << 21) | std::uint64_t(z + kKeyBias);
}

std::int32_t cellOf(const e57::GridPoint& p) { return std::int32_t((std::uint32_t(p.row) << 16) | p.column); }

// v rotated by the conjugate of the unit quaternion (w, x, y, z): from the world into the scanner's frame.
void rotateInverse(const double q[4], double v[3])
{
    const double qx = -q[1], qy = -q[2], qz = -q[3], w = q[0];
    const double tx = 2 * (qy * v[2] - qz * v[1]);
    const double ty = 2 * (qz * v[0] - qx * v[2]);
    const double tz = 2 * (qx * v[1] - qy * v[0]);
    const double ox = v[0] + w * tx + (qy * tz - qz * ty);
    const double oy = v[1] + w * ty + (qz * tx - qx * tz);
    const double oz = v[2] + w * tz + (qx * ty - qy * tx);
    v[0] = ox, v[1] = oy, v[2] = oz;
}

bool fail(std::string* err, const std::string& text)
{
    if (err) *err = text;
    return false;
}

void setProgress(Ctl* ctl, float value)
{
    if (ctl) ctl->progress.store(value);
}

bool cancelled(const Ctl* ctl) { return ctl && ctl->cancel.load(); }

void appendFixed(std::string& out, double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ptr);
}

std::string headerLine(const AttachResult& r, const e57::ScanGrid& grid)
{
    std::string s = "ZELTGRID1 " + std::to_string(r.rows) + " " + std::to_string(r.columns) + " " +
                    (r.azimuthAlongRows ? "1 " : "0 ") + (r.azimuthIncreasing ? "1 " : "0 ") +
                    (r.elevationIncreasing ? "1 " : "0 ") + std::to_string(r.placed) + " " +
                    std::to_string(r.points);
    for (double t : grid.translation) {
        s += ' ';
        appendFixed(s, t);
    }
    s += '\n';
    return s;
}

// Steps shared by both entry points: read the scan, index it, place every record of "points.bin" chunk by
// chunk, and hand each chunk's entries to the sink. `prepare` runs once the point count is known.
enum class Placed { ok, failed };

struct Job {
    const std::string& e57Path;
    const OctreeSource& source;
    const double* cloudMin;
    const double* latticeOrigin;
    AttachResult& result;
    std::string* err;
    Ctl* ctl;
    e57::ScanGrid grid;
};

bool readScan(Job& job)
{
    std::string text;
    auto progress = [&job](float f) { setProgress(job.ctl, 0.4f * f); };
    if (!e57::readScanGrid(pathFromUtf8(job.e57Path), job.latticeOrigin, job.grid, &text, progress))
        return fail(job.err, text.empty() ? "cannot read the scan grid" : text);
    if (cancelled(job.ctl)) return fail(job.err, "cancelled");
    job.result.rows = job.grid.rows;
    job.result.columns = job.grid.columns;
    return true;
}

bool placeAll(Job& job, const ScanIndex& index, std::uint64_t n,
              const std::function<bool(const std::uint32_t*, std::size_t)>& sink, bool& sinkFailed)
{
    OctreeReader reader(&job.source);
    std::vector<OctPoint> records;
    std::vector<std::uint32_t> entries;
    for (std::uint64_t first = 0; first < n; first += kChunk) {
        const std::size_t count = std::size_t(std::min(kChunk, n - first));
        records.resize(count);
        entries.assign(count, 0xFFFFFFFFu);
        if (!reader.read(octree_file::points, first * 16, records.data(), count * 16ull))
            return fail(job.err, "points.bin is short");
        for (std::size_t i = 0; i < count; ++i) {
            const OctPoint& p = records[i];
            if (std::isnan(p.x)) continue;
            const double world[3] = {double(p.x) + job.cloudMin[0], double(p.y) + job.cloudMin[1],
                                     double(p.z) + job.cloudMin[2]};
            bool exact = false;
            const std::int32_t cell = index.find(world, &exact);
            if (cell < 0) continue;
            entries[i] = std::uint32_t(cell >> 16) | (std::uint32_t(cell & 0xFFFF) << 16);
            ++job.result.placed;
            if (exact) ++job.result.exact;
        }
        if (!sink(entries.data(), count)) {
            sinkFailed = true;
            return fail(job.err, "write failed (disk full?)");
        }
        setProgress(job.ctl, 0.4f + 0.55f * float(double(first + count) / double(n)));
        if (cancelled(job.ctl)) return fail(job.err, "cancelled");
    }
    return true;
}

void finishFlags(Job& job)
{
    const Orientation o = gridOrientation(job.grid);
    job.result.azimuthAlongRows = o.azimuthAlongRows;
    job.result.azimuthIncreasing = o.azimuthIncreasing;
    job.result.elevationIncreasing = o.elevationIncreasing;
}

void removeQuietly(const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

bool ScanIndex::build(const e57::ScanGrid& grid)
{
    grid_ = &grid;
    keys_.clear();
    keys_.reserve(grid.points.size() * 2);
    for (std::size_t i = 0; i < grid.points.size(); ++i) {
        const e57::GridPoint& p = grid.points[i];
        if (p.row == 0xFFFF || !inKeyRange(p.x) || !inKeyRange(p.y) || !inKeyRange(p.z)) continue;
        keys_.emplace(packKey(p.x, p.y, p.z), std::uint32_t(i));
    }
    return !keys_.empty();
}

std::int32_t ScanIndex::find(const double world[3], bool* exact) const
{
    if (exact) *exact = false;
    if (!grid_) return -1;
    double mm[3];
    std::int64_t k[3];
    for (int a = 0; a < 3; ++a) {
        mm[a] = (world[a] - grid_->origin[a]) * 1000.0;
        if (!(std::fabs(mm[a]) < 1e12)) return -1;
        k[a] = std::llround(mm[a]);
        if (!inKeyRange(k[a])) return -1;
    }
    auto it = keys_.find(packKey(k[0], k[1], k[2]));
    if (it != keys_.end()) {
        if (exact) *exact = true;
        return cellOf(grid_->points[it->second]);
    }
    double best = 2.25;
    std::int32_t found = -1;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                if (!dx && !dy && !dz) continue;
                const std::int64_t x = k[0] + dx, y = k[1] + dy, z = k[2] + dz;
                if (!inKeyRange(x) || !inKeyRange(y) || !inKeyRange(z)) continue;
                auto n = keys_.find(packKey(x, y, z));
                if (n == keys_.end()) continue;
                const e57::GridPoint& p = grid_->points[n->second];
                const double ex = p.x - mm[0], ey = p.y - mm[1], ez = p.z - mm[2];
                const double d2 = ex * ex + ey * ey + ez * ez;
                if (d2 < best) {
                    best = d2;
                    found = cellOf(p);
                }
            }
    return found;
}

Orientation gridOrientation(const e57::ScanGrid& grid)
{
    Orientation out;
    const std::int64_t rows = grid.rows, cols = grid.columns;
    if (rows < 1 || cols < 1) return out;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> az(std::size_t(rows * cols), nan), el(std::size_t(rows * cols), nan);
    for (const e57::GridPoint& p : grid.points) {
        if (p.row == 0xFFFF || p.row >= rows || p.column >= cols) continue;
        double v[3] = {p.x * 0.001 + grid.origin[0] - grid.translation[0],
                       p.y * 0.001 + grid.origin[1] - grid.translation[1],
                       p.z * 0.001 + grid.origin[2] - grid.translation[2]};
        rotateInverse(grid.rotation, v);
        const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (d < 1e-6) continue;
        const std::size_t c = std::size_t(p.row) * std::size_t(cols) + p.column;
        az[c] = float(std::atan2(v[1], v[0]));
        el[c] = float(std::asin(std::clamp(v[2] / d, -1.0, 1.0)));
    }
    struct Totals {
        std::uint64_t pairs = 0;
        double absAz = 0, absEl = 0, az = 0, el = 0;
    } along[2];  // 0: along rows (next row), 1: along columns (next column)
    auto usable = [&](std::size_t c) { return !std::isnan(az[c]) && std::fabs(el[c]) <= 1.0f; };
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::size_t i = std::size_t(r * cols + c);
            if (!usable(i)) continue;
            for (int dir = 0; dir < 2; ++dir) {
                if (dir == 0 ? r + 1 >= rows : c + 1 >= cols) continue;
                const std::size_t j = dir == 0 ? i + std::size_t(cols) : i + 1;
                if (!usable(j)) continue;
                double da = double(az[j]) - double(az[i]);
                while (da > M_PI) da -= 2 * M_PI;
                while (da < -M_PI) da += 2 * M_PI;
                const double de = double(el[j]) - double(el[i]);
                Totals& t = along[dir];
                ++t.pairs;
                t.absAz += std::fabs(da);
                t.absEl += std::fabs(de);
                t.az += da;
                t.el += de;
            }
        }
    if (!along[0].pairs || !along[1].pairs) return out;
    const double spreadRows = (along[0].absAz - along[0].absEl) / double(along[0].pairs);
    const double spreadCols = (along[1].absAz - along[1].absEl) / double(along[1].pairs);
    out.azimuthAlongRows = spreadRows > spreadCols;
    const Totals& azAxis = along[out.azimuthAlongRows ? 0 : 1];
    const Totals& elAxis = along[out.azimuthAlongRows ? 1 : 0];
    out.azimuthIncreasing = azAxis.az > 0;
    out.elevationIncreasing = elAxis.el > 0;
    return out;
}

bool parseCloudMin(const std::string& text, double out[3])
{
    if (text.size() <= 9) return false;
    const std::size_t key = text.find("\"cloudMin\"");
    if (key == std::string::npos) return false;
    const std::size_t open = text.find('[', key);
    if (open == std::string::npos) return false;
    const std::size_t close = text.find(']', open);
    if (close == std::string::npos) return false;
    std::string inner = text.substr(open + 1, close - open - 1);
    std::replace(inner.begin(), inner.end(), ',', ' ');
    const char* p = inner.data();
    const char* end = p + inner.size();
    double v[3];
    for (double& d : v) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
        if (p < end && *p == '+') ++p;
        auto r = std::from_chars(p, end, d);
        if (r.ec != std::errc() || !std::isfinite(d)) return false;
        p = r.ptr;
    }
    std::copy(v, v + 3, out);
    return true;
}

bool readCloudMin(const std::string& folder, double out[3])
{
    std::string text, error;
    if (!platform::readWholeFile(pathFromUtf8(folder) / "metadata.json", text, error)) return false;
    return parseCloudMin(text, out);
}

bool findLasOffset(const std::string& folder, double out[3])
{
    std::error_code ec;
    fs::directory_iterator it(pathFromUtf8(folder), ec), end;
    // A listing that fails part-way counts as a folder without a LAS file.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        if (lowerExtension(it->path()) != ".las") continue;
        platform::File f;
        std::string error;
        unsigned char header[227];
        if (!f.open(it->path(), platform::FileMode::Read, error) || !f.readAt(0, header, sizeof header, error))
            continue;
        if (header[0] != 'L' || header[1] != 'A' || header[2] != 'S' || header[3] != 'F') continue;
        for (int a = 0; a < 3; ++a) std::memcpy(&out[a], header + 155 + 8 * a, 8);
        return true;
    }
    return false;
}

std::string findSourceE57(const std::string& sourcePath, const std::string& octreeFolder)
{
    std::error_code ec;
    const fs::path source = pathFromUtf8(sourcePath);
    if (!sourcePath.empty() && lowerExtension(source) == ".e57" && fs::exists(source, ec))
        return sourcePath;
    fs::path folder = pathFromUtf8(octreeFolder);
    if (!folder.has_filename()) folder = folder.parent_path();
    const std::string last = utf8Of(folder.filename());
    const std::string suffix = ".e57.octree";
    if (last.size() > 11 && lowerAscii(last).compare(last.size() - suffix.size(), suffix.size(), suffix) == 0) {
        const fs::path candidate = folder.parent_path() / pathFromUtf8(last.substr(0, last.size() - 7));
        if (fs::exists(candidate, ec)) return utf8Of(candidate);
    }
    return {};
}

bool attach(const std::string& e57Path, const std::string& octreeFolder, AttachResult& result, std::string* err,
            Ctl* ctl)
{
    result = AttachResult{};
    double cloudMin[3];
    if (!readCloudMin(octreeFolder, cloudMin)) return fail(err, "the octree has no metadata.json");
    double lasOffset[3];
    const bool hasOffset = findLasOffset(octreeFolder, lasOffset);
    const auto source = OctreeSource::forFolder(octreeFolder);
    Job job{e57Path, *source, cloudMin, hasOffset ? lasOffset : nullptr, result, err, ctl, {}};
    if (!readScan(job)) return false;
    ScanIndex index;
    index.build(job.grid);

    const std::uint64_t bytes = source->size(octree_file::points);
    if (bytes < 16) return fail(err, "the octree has no points.bin");
    const std::uint64_t n = bytes / 16;
    result.points = n;

    const fs::path folder = pathFromUtf8(octreeFolder);
    const fs::path binTmp = folder / "grid.bin.tmp", txtTmp = folder / "grid.txt.tmp";
    platform::File out;
    std::string error;
    if (!out.open(binTmp, platform::FileMode::CreateTruncate, error))
        return fail(err, "cannot write grid.bin (read-only folder?)");
    bool sinkFailed = false;
    const bool placedOk = placeAll(
        job, index, n,
        [&](const std::uint32_t* e, std::size_t count) { return out.write(e, count * 4, error); }, sinkFailed);
    if (!placedOk) {
        out.close();
        removeQuietly(binTmp);
        return false;
    }
    if (!out.close(error)) {
        removeQuietly(binTmp);
        return fail(err, "write failed (disk full?)");
    }
    if (result.placed == 0) {
        removeQuietly(binTmp);
        return fail(err, kNoPoint);
    }
    finishFlags(job);

    // The header goes to a temporary name first as well, so a failure before the two renames leaves the old
    // pair as it was; the old header goes before the new "grid.bin" arrives, so no old header ever describes it.
    platform::File header;
    const std::string line = headerLine(result, job.grid);
    if (!header.open(txtTmp, platform::FileMode::CreateTruncate, error) || !header.write(line, error) ||
        !header.close(error)) {
        header.close();
        removeQuietly(txtTmp);
        removeQuietly(binTmp);
        return fail(err, "cannot write grid.txt");
    }
    std::error_code ec;
    fs::remove(folder / "grid.txt", ec);
    if (ec || !platform::renameFile(binTmp, folder / "grid.bin", error)) {
        removeQuietly(txtTmp);
        removeQuietly(binTmp);
        return fail(err, "could not move grid.bin into place");
    }
    if (!platform::renameFile(txtTmp, folder / "grid.txt", error)) {
        removeQuietly(txtTmp);
        return fail(err, "cannot write grid.txt");
    }
    setProgress(ctl, 1.0f);
    return true;
}

bool attachSource(const std::string& e57Path, const OctreeSource& source, const double* latticeOrigin,
                  AttachResult& result, std::string* err, Ctl* ctl, std::string& gridBin, std::string& gridTxt)
{
    result = AttachResult{};
    std::string metadata;
    double cloudMin[3];
    if (!source.readAll(octree_file::metadata, metadata) || !parseCloudMin(metadata, cloudMin))
        return fail(err, "the octree has no metadata.json");
    Job job{e57Path, source, cloudMin, latticeOrigin, result, err, ctl, {}};
    if (!readScan(job)) return false;
    ScanIndex index;
    index.build(job.grid);
    const std::uint64_t n = source.size(octree_file::points) / 16;
    if (n == 0) return fail(err, "the octree has no points.bin");
    result.points = n;
    std::string bin;
    try {
        bin.resize(std::size_t(4 * n));
    } catch (const std::bad_alloc&) {
        return fail(err, "not enough memory for grid.bin");
    }
    std::size_t at = 0;
    bool sinkFailed = false;
    const bool placedOk = placeAll(
        job, index, n,
        [&](const std::uint32_t* e, std::size_t count) {
            std::memcpy(bin.data() + at, e, count * 4);
            at += count * 4;
            return true;
        },
        sinkFailed);
    if (!placedOk) return false;
    if (result.placed == 0) return fail(err, kNoPoint);
    finishFlags(job);
    gridBin = std::move(bin);
    gridTxt = headerLine(result, job.grid);
    setProgress(ctl, 1.0f);
    return true;
}

}  // namespace zelt::sg
