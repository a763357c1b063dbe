/*
 * Converts PTS and PTX text scans into a LAS file in passes over the source, each of which opens
 * it afresh. convertToLas first runs scanFile for the expected point count, the notice and, for
 * PTX, the intensity range; PTS gets its range from a separate pass. One intensity scale is then
 * chosen, and readPoints streams each row through rowToPoint into the LAS sink. The passes share
 * nextContentLine and parseNumbers, so they agree on which lines count and how a row is split.
 * Scanning and reading walk PTX blocks by the same layout, so a change to one must be made in the
 * other.
 */
#include "cloud/formats/pts_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/converter_lines.h"
#include "platform/file.h"

namespace pts {
namespace fs = std::filesystem;
using zelt::LineReader;

namespace {


// Rounds to the nearest integer and limits to 0..255. The test is written as !(v > 0) so that NaN
// also gives 0 instead of reaching the cast.
std::uint16_t round255(double v)
{
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<std::uint16_t>(std::round(v));
}

// NaN passes through unchanged, since both comparisons are false; round255 then turns it into 0.
double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// In a 4x4 matrix stored row by row the diagonal sits at indices 0, 5, 10 and 15, hence the test
// on i % 5.
bool isIdentity(const double m[16])
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - ((i % 5) == 0 ? 1.0 : 0.0)) > 1e-12) return false;
    return true;
}

// Only the file name goes into the message, not the folder or the system's error. text may be null
// when the caller wants no reason.
bool openFile(const fs::path& path, zelt::platform::File& f, std::string* text)
{
    std::string error;
    if (f.open(path, zelt::platform::FileMode::Read, error)) return true;
    if (text) *text = "cannot open " + path.filename().string();
    return false;
}

// The number of values in a row decides its layout: 4 is x y z intensity, 6 is x y z r g b, 7 or
// more is x y z intensity r g b. Five values give a position only.
bool hasIntensity(int k) { return k == 4 || k >= 7; }

}  // namespace

IntensityScale intensityScaleFor(double lo, double hi)
{
    if (lo >= -1 && hi <= 1) return IntensityScale::unit;
    if (lo < -1) return IntensityScale::signed12;
    if (hi <= 255) return IntensityScale::byte;
    if (hi <= 4095) return IntensityScale::unsigned12;
    return IntensityScale::unsigned16;
}

// Maps a value to 0..255 on the chosen scale. For example 0.5 on unit gives 127.5, rounded to 128;
// on signed12, -2048 gives 0, 0 gives 128 and 2047 gives 255. Values outside the scale are limited
// to its ends.
std::uint16_t intensityTo8bit(double v, IntensityScale s)
{
    switch (s) {
    case IntensityScale::unit: return round255(clamp01(v) * 255);
    case IntensityScale::signed12: return round255(clamp01((v + 2048) / 4095) * 255);
    case IntensityScale::byte: return round255(v);
    case IntensityScale::unsigned12: return round255(clamp01(v / 4095) * 255);
    case IntensityScale::unsigned16: return round255(clamp01(v / 65535) * 255);
    }
    return 0;
}

bool isPtx(const fs::path& path)
{
    const zelt::CloudFormat* format = zelt::cloudFormatFor(path);
    return format && format->kind == zelt::CloudKind::ptx;
}

fs::path lasPathBeside(const fs::path& source)
{
    return zelt::convertedLasBeside(source,
                                    zelt::cloudFormatOf(isPtx(source) ? zelt::CloudKind::ptx : zelt::CloudKind::pts).lasSuffix);
}

fs::path cachedCloudPath(const fs::path& source) { return zelt::cachedCloudPathFor(lasPathBeside(source)); }

// For PTX this reads through the blocks and counts grid cells, misses included; for PTS it takes
// the declared count or an estimate from the first line. A failed scan gives 0.
std::uint64_t countPoints(const fs::path& path)
{
    ScanInfo info;
    return scanFile(path, info, nullptr) ? info.expectedPoints : 0;
}

// Skips blank lines and returns false at the end of the file or on a read error. An overlong line
// still returns true with tooLong set, because it takes up a row of the grid or list; callers must
// check the flag before parsing.
bool nextContentLine(LineReader& in, std::string_view& line, bool& tooLong)
{
    for (;;) {
        const auto st = in.next(line);
        if (st == LineReader::Status::end || st == LineReader::Status::error) return false;
        tooLong = st == LineReader::Status::tooLong;
        if (tooLong || !zelt::isBlankLine(line)) return true;
    }
}

// Returns how many numbers were read, at most 8. Callers tell count lines (1), matrix rows (at
// least 4) and point rows (at least 3) apart by this number.
int parseNumbers(std::string_view line, double out[8]) { return zelt::readNumbers(line, out, 8); }

// Builds a point from the k values of a row; with fewer than 3 it returns false and leaves p
// untouched. p is reset first because the caller reuses one point for all rows, and a row without
// colour would otherwise keep the previous row's.
bool rowToPoint(const double* v, int k, IntensityScale scale, Pt& p)
{
    if (k < 3) return false;
    p = Pt{};
    p.x = v[0];
    p.y = v[1];
    p.z = v[2];
    auto channel = [](double c) -> std::uint16_t {
        if (!(c > 0)) return 0;
        return static_cast<std::uint16_t>(std::min(c, 255.0));  // truncated toward zero
    };
    if (hasIntensity(k)) p.intensity = intensityTo8bit(v[3], scale);
    if (k == 6 || k >= 7) {
        // Colour follows the position directly in a 6-value row, but comes after the intensity in
        // longer ones.
        const int c = k == 6 ? 3 : 4;
        p.red = channel(v[c]);
        p.green = channel(v[c + 1]);
        p.blue = channel(v[c + 2]);
        p.hasColour = true;
    }
    return true;
}

bool scanFile(const fs::path& path, ScanInfo& info, std::string* text)
{
    info = ScanInfo{};
    info.ptx = isPtx(path);
    zelt::platform::File f;
    if (!openFile(path, f, text)) return false;
    LineReader in(f);
    std::string_view line;
    bool tooLong = false;
    double v[8];
    if (info.ptx) {
        bool have = nextContentLine(in, line, tooLong);
        // A block opens with two lines of one number each, columns then rows. Anything else ends
        // the walk, and the blocks found so far stand.
        while (have && !tooLong && parseNumbers(line, v) == 1) {
            const double cols = v[0];
            if (!nextContentLine(in, line, tooLong) || tooLong || parseNumbers(line, v) != 1) break;
            const double rows = v[0];
            // The negated comparisons also reject NaN, and the upper limit keeps the conversion to
            // integers and their product within 64 bits.
            if (!(cols >= 1) || !(rows >= 1) || cols * rows > 1e15) break;
            bool ended = false;
            // Steps over the eight header lines before the grid: four for the scanner's pose and
            // four for the transform.
            for (int i = 0; i < 8 && !ended; ++i) ended = !nextContentLine(in, line, tooLong);
            const auto cells = static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows);
            for (std::uint64_t c = 0; c < cells && !ended; ++c) {
                if (!nextContentLine(in, line, tooLong)) {
                    ended = true;
                    break;
                }
                if (tooLong) continue;
                const int k = parseNumbers(line, v);
                if (k >= 3 && hasIntensity(k)) {
                    // The first value seeds both ends; starting from the default would pull that
                    // default into a range such as 300..900.
                    if (!info.hasIntensity) info.intensityMin = info.intensityMax = v[3];
                    info.hasIntensity = true;
                    info.intensityMin = std::min(info.intensityMin, v[3]);
                    info.intensityMax = std::max(info.intensityMax, v[3]);
                }
            }
            // The full grid is added even when the file ends inside it: a block of 100 by 50 adds
            // 5000 whatever is present.
            info.expectedPoints += cells;
            ++info.blocks;
            have = !ended && nextContentLine(in, line, tooLong);
        }
        if (info.blocks == 0) {
            if (text) *text = "no PTX scan blocks found";
            return false;
        }
        if (info.blocks >= 2) info.notice = std::to_string(info.blocks) + " scans, each placed by its own transform";
        return true;
    }
    if (!nextContentLine(in, line, tooLong)) {
        if (text) *text = "empty PTS file";
        return false;
    }
    if (!tooLong && parseNumbers(line, v) == 1) {
        info.expectedPoints = v[0] > 0 ? static_cast<std::uint64_t>(v[0]) : 0;
    } else {
        // Without a count line the number is estimated from the file size and the first line's
        // length plus its line break: 3,000,000 bytes with a first line of 29 characters gives
        // 100,000.
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        info.expectedPoints = ec ? 0 : size / (line.size() + 1);
    }
    if (info.expectedPoints == 0) {
        if (text) *text = "the PTS file holds no points";
        return false;
    }
    return true;
}

// Reads the whole PTS file for its lowest and highest intensity. If no row carries one it returns
// false and leaves lo and hi alone, so the caller's defaults hold. The count line drops out by
// itself, having fewer than 3 values.
bool ptsIntensityRange(const fs::path& path, double& lo, double& hi)
{
    zelt::platform::File f;
    if (!openFile(path, f, nullptr)) return false;
    LineReader in(f);
    std::string_view line;
    bool tooLong = false, any = false;
    double v[8];
    while (nextContentLine(in, line, tooLong)) {
        if (tooLong) continue;
        const int k = parseNumbers(line, v);
        if (k < 3 || !hasIntensity(k)) continue;
        if (!any) lo = hi = v[3];
        any = true;
        lo = std::min(lo, v[3]);
        hi = std::max(hi, v[3]);
    }
    return any;
}

// Streams the points to the sink with their line numbers. Returns false if the file cannot be
// opened, a PTS file is empty, the sink stops or the user cancels; a file that ends early still
// returns true with the points read so far.
bool readPoints(const fs::path& path, bool ptx, IntensityScale scale, const PointSink& sink,
                const std::function<void(std::uint64_t)>& progress, std::uint64_t& unreadable,
                std::uint64_t& firstUnreadable, std::string* text, const zelt::CancelFlag* cancel)
{
    unreadable = firstUnreadable = 0;
    zelt::platform::File f;
    if (!openFile(path, f, text)) return false;
    LineReader in(f);
    std::string_view line;
    bool tooLong = false;
    double v[8];
    std::uint64_t done = 0;
    Pt p;
    auto bad = [&] {
        if (unreadable++ == 0) firstUnreadable = in.lineNumber();
    };
    // Counts every row handled, including misses and unreadable ones, so that progress matches the
    // cell count from scanFile. Cancellation is polled and progress reported once per 65,536 rows
    // to keep the cost per row low.
    auto tick = [&]() -> bool {
        if ((++done & 0xFFFF) == 0) {
            if (zelt::cancelled(cancel)) {
                if (text) *text = zelt::kCancelled;
                return false;
            }
            if (progress) progress(done);
        }
        return true;
    };
    if (!ptx) {
        if (!nextContentLine(in, line, tooLong)) {
            if (text) *text = "empty PTS file";
            return false;
        }
        bool first = true;
        do {
            const int k = tooLong ? 0 : parseNumbers(line, v);
            // Only the first content line may be a count; a lone number further down is recorded
            // as unreadable. The continue jumps to the loop condition, which fetches the next
            // line, so the count is neither ticked nor passed on.
            if (first && k == 1) {
                first = false;
                continue;  // the count line
            }
            first = false;
            if (rowToPoint(v, k, scale, p)) {
                if (!sink(p, in.lineNumber())) return false;
            } else {
                bad();
            }
            if (!tick()) return false;
        } while (nextContentLine(in, line, tooLong));
        if (progress) progress(done);
        return true;
    }
    while (nextContentLine(in, line, tooLong)) {
        if (tooLong || parseNumbers(line, v) != 1) break;
        const double cols = v[0];
        if (!nextContentLine(in, line, tooLong) || tooLong || parseNumbers(line, v) != 1) break;
        const double rows = v[0];
        if (!(cols >= 1) || !(rows >= 1) || cols * rows > 1e15) break;
        bool ended = false;
        for (int i = 0; i < 4 && !ended; ++i) ended = !nextContentLine(in, line, tooLong);
        double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        bool matrixOk = true;
        for (int r = 0; r < 4 && !ended && matrixOk; ++r) {
            if (!nextContentLine(in, line, tooLong)) {
                ended = true;
                break;
            }
            double row[8];
            if (tooLong || parseNumbers(line, row) < 4) {
                matrixOk = false;  // this line is consumed; the block's points stay as they are
                break;
            }
            for (int c = 0; c < 4; ++c) m[r * 4 + c] = row[c];
        }
        if (ended) break;
        // Rows accepted before the bad one are already in m, so the whole identity is put back
        // rather than applying a mixed matrix.
        if (!matrixOk) {
            const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            std::copy(id, id + 16, m);
        }
        const bool identity = isIdentity(m);
        const auto cells = static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows);
        for (std::uint64_t c = 0; c < cells; ++c) {
            if (!nextContentLine(in, line, tooLong)) return true;  // the file ends inside the block
            const int k = tooLong ? 0 : parseNumbers(line, v);
            if (!rowToPoint(v, k, scale, p)) {
                bad();
            } else if (!(p.x == 0 && p.y == 0 && p.z == 0)) {
                // Points are row vectors multiplied by the matrix, so the translation is in the
                // fourth row: with an identity rotation and a last row of 10 20 30 1, the point
                // (1, 2, 3) becomes (11, 22, 33). A cell at exactly 0 0 0 is a miss and is tested
                // before this step, as the translation would make it look like a real point.
                if (!identity) {
                    // The old coordinates are copied because each result needs all three of them.
                    const double x = p.x, y = p.y, z = p.z;
                    p.x = x * m[0] + y * m[4] + z * m[8] + m[12];
                    p.y = x * m[1] + y * m[5] + z * m[9] + m[13];
                    p.z = x * m[2] + y * m[6] + z * m[10] + m[14];
                }
                if (!sink(p, in.lineNumber())) return false;
            }
            if (!tick()) return false;
        }
    }
    if (progress) progress(done);
    return true;
}

bool convertToLas(const fs::path& source, fs::path& lasOut, std::string* text, const zelt::ProgressFn& progress,
                  const zelt::CancelFlag* cancel)
{
    zelt::Conversion run(lasOut, text);
    ScanInfo info;
    std::string why;
    // The scan runs even when an existing result can be reused, since its notice is returned in
    // that case too.
    if (!scanFile(source, info, &why)) return run.fail(why);
    run.prepare(source, lasPathBeside(source));
    if (run.reusable()) return run.succeed(info.notice);
    // The intensity mapping is decided once for the whole file, so that one file's values stay in order.
    double lo = 0, hi = 255;
    if (info.ptx) {
        if (info.hasIntensity) lo = info.intensityMin, hi = info.intensityMax;
    } else {
        // The result can be ignored: without intensities lo and hi stay at 0 and 255, which
        // selects the byte scale.
        ptsIntensityRange(source, lo, hi);
    }
    const IntensityScale scale = intensityScaleFor(lo, hi);

    zelt::LasFileSink sink(info.ptx ? "ZELTA-PTX" : "ZELTA-PTS");
    if (!run.openSink(sink, "cannot write beside the source file (read-only folder?)")) return false;
    const zelt::ConvertProgress prog(progress, info.ptx ? "Reading PTX scans" : "Reading PTS points");
    prog(0);
    // At least 1, so that the division in the progress callback is always defined.
    const double total = static_cast<double>(std::max<std::uint64_t>(info.expectedPoints, 1));
    std::string stopText;
    std::uint64_t unreadable = 0, firstUnreadable = 0;
    // stopText is shared by the point callback and readPoints, so whichever of them stops the run
    // leaves its reason there for run.fail.
    const bool ok = readPoints(
        source, info.ptx, scale,
        [&](const Pt& p, std::uint64_t lineNo) { return zelt::addConvPoint(sink, p, "line", lineNo, stopText); },
        [&](std::uint64_t done) { prog(done / total); }, unreadable, firstUnreadable, &stopText, cancel);
    if (!ok) {
        sink.abandon();
        return run.fail(stopText);
    }
    const std::uint64_t written = sink.count(), skipped = sink.skippedCount();
    if (!run.commit(sink)) return false;
    // Completion is reported only once the commit has succeeded.
    prog(1);
    std::string notice = info.notice;
    if (info.ptx && written < info.expectedPoints)
        notice = zelt::joinNotices(std::to_string(info.expectedPoints - written) + " grid cells were misses (dropped)",
                                   info.notice);
    if (unreadable > 0)
        notice = zelt::joinNotices(notice, std::to_string(unreadable) + " line(s) could not be read (the first at "
                                               "line " + std::to_string(firstUnreadable) + ")");
    return run.succeed(zelt::joinNotices(notice, zelt::skippedPointsNotice(skipped)));
}

}  // namespace pts
