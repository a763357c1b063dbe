/*
 * Turns a text point cloud into a LAS file with an optional file of point names, and reads such
 * names back. convertToLas reads the text in chunks, cuts each at its last line break and shares
 * the whole lines among threads running decodePiece; the pieces then go to one sink in file order.
 * At first the points pass singly through feed, which may hold them back until the automatic
 * scales are known. Once the sink holds points, its offset and the scales are fixed and the
 * threads encode the records themselves. Names are collected in a temporary file that goes in
 * place only after the LAS.
 */
#include "cloud/formats/ascii_convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "cloud/formats/converter.h"
#include "cloud/formats/converter_lines.h"
#include "cloud/formats/las_writer.h"
#include "core/parallel.h"
#include "platform/file.h"

namespace ascii {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkBytes = 32u << 20;   // bytes read and decoded at a time
constexpr std::size_t kPieceBytes = 512u << 10;  // least work per decoding thread
// Automatic scales are settled from this many points and not looked at again, whatever values come
// later.
constexpr std::size_t kAutoScalePoints = 4096;
constexpr const char* kNoPointsDecoded = "no points decoded (check the separator and the X / Y / Z columns)";

// Which column holds each role: the last column for X to Class, the first for Name; -1 when none.
struct Columns {
    int col[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // One more than the highest column used by X to Class. The name column is not counted, so a
    // line lacking only its name is still a point.
    int needed = 0;
    bool colour = false;
    bool intensity = false;
};

// Relies on the roles X to Class being consecutive values that index col. With X in columns 0 and
// 3, column 3 is read and a line needs at least 4 fields.
Columns mapColumns(const DecoderSettings& s)
{
    Columns c;
    for (int i = 0; i < static_cast<int>(s.roles.size()); ++i) {
        const int r = s.roles[i];
        if (r >= X && r <= Class) {
            c.col[r] = i;
            c.needed = std::max(c.needed, i + 1);
        } else if (r == Name && c.col[Name] < 0) {
            c.col[Name] = i;
        }
    }
    // Colour is used only with all three channels; a lone red column is ignored but still counts
    // in needed.
    c.colour = c.col[R] >= 0 && c.col[G] >= 0 && c.col[B] >= 0;
    c.intensity = c.col[Intensity] >= 0;
    return c;
}

// One point as read, with intensity and colour still in the file's own scale.
struct Decoded {
    double x, y, z;
    double intensity, red, green, blue;
    std::uint8_t classification;
    std::uint32_t line;  // line index inside its piece, from 0
    // A place in the piece's names, kept as an offset because that string may move in memory as it
    // grows.
    std::uint32_t nameOffset, nameLength;
};

// Once the offset and the scales are fixed, the decoding threads build the records themselves.
struct Encoding {
    bool on = false;
    // Taken from the sink, and subtracted from each coordinate before it is encoded.
    double offset[3] = {0, 0, 0};
    int colorScale = Byte, intenScale = Byte;
};

// One thread's share of the lines. Pieces are reused from range to range, so their vectors keep
// their capacity. begin and end point into the read buffer and hold only until its tail is moved.
// The line indices mean something only when overflow or unreadable is set.
struct Piece {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<Decoded> points;  // with Encoding on: only the named points
    std::vector<unsigned char> records;
    std::uint64_t recordCount = 0;
    // Bounds of the encoded points in full coordinates, without the offset taken off; with no
    // record they stay inverted at 1e300 and -1e300.
    double lo[3], hi[3];
    bool overflow = false;
    std::uint64_t overflowLine = 0;  // line index inside the piece
    std::string names;
    std::uint64_t lines = 0;
    std::uint64_t unreadable = 0;
    std::uint64_t firstUnreadable = 0;  // line index inside the piece
};

// Without colour columns the point is grey by its intensity, and without intensity a plain 200.
// Coordinates are passed on in full; decodePiece takes the offset off itself when it encodes.
zelt::LasPointIn toLasPoint(const Decoded& d, const Columns& cols, int colorScale, int intenScale)
{
    zelt::LasPointIn p;
    p.x = d.x;
    p.y = d.y;
    p.z = d.z;
    // Auto counts as Byte here. After decide() it remains only for a role that has no columns.
    const std::uint8_t i8 = cols.intensity ? scaleTo8(d.intensity, intenScale == Auto ? Byte : intenScale) : 0;
    std::uint8_t r = 200, g = 200, b = 200;
    if (cols.colour) {
        const int cs = colorScale == Auto ? Byte : colorScale;
        r = scaleTo8(d.red, cs);
        g = scaleTo8(d.green, cs);
        b = scaleTo8(d.blue, cs);
    } else if (cols.intensity) {
        r = g = b = i8;
    }
    // Times 257 stretches 8 bits over 16 exactly: 0 stays 0, 200 becomes 51400 and 255 becomes
    // 65535.
    p.intensity = static_cast<std::uint16_t>(i8 * 257u);
    p.red = static_cast<std::uint16_t>(r * 257u);
    p.green = static_cast<std::uint16_t>(g * 257u);
    p.blue = static_cast<std::uint16_t>(b * 257u);
    p.classification = d.classification;
    return p;
}

// Decodes the lines of one piece and touches nothing but that piece, so threads can run it side by
// side. With enc off the points are kept for feed; with enc on they become LAS records and only
// named points are kept.
void decodePiece(Piece& piece, const DecoderSettings& s, const Columns& c, const Encoding& enc)
{
    piece.points.clear();
    piece.names.clear();
    piece.records.clear();
    piece.recordCount = 0;
    piece.overflow = false;
    for (int a = 0; a < 3; ++a) piece.lo[a] = 1e300, piece.hi[a] = -1e300;
    piece.lines = piece.unreadable = 0;
    std::vector<std::string_view> fields;
    const char* p = piece.begin;
    while (p < piece.end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', piece.end - p));
        const char* lineEnd = nl ? nl : piece.end;
        std::string_view line(p, lineEnd - p);
        p = nl ? nl + 1 : piece.end;
        // Each line is counted, blank and unreadable ones too, so that the numbers in messages
        // match the file.
        const std::uint64_t index = piece.lines++;
        auto unreadable = [&] {
            if (piece.unreadable++ == 0) piece.firstUnreadable = index;
        };
        if (line.size() > zelt::kMaxLineBytes) {
            unreadable();
            continue;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (zelt::isBlankLine(line)) continue;
        splitFields(line, s, fields);
        // Checked before any field is fetched, as the columns below index fields directly.
        if (static_cast<int>(fields.size()) < c.needed) {
            unreadable();
            continue;
        }
        Decoded d{};
        if (!parseNumber(fields[c.col[X]], s.comma, &d.x) || !parseNumber(fields[c.col[Y]], s.comma, &d.y) ||
            !parseNumber(fields[c.col[Z]], s.comma, &d.z)) {
            unreadable();
            continue;
        }
        if (c.intensity && !parseNumber(fields[c.col[Intensity]], s.comma, &d.intensity)) {
            unreadable();
            continue;
        }
        if (c.colour && (!parseNumber(fields[c.col[R]], s.comma, &d.red) ||
                         !parseNumber(fields[c.col[G]], s.comma, &d.green) ||
                         !parseNumber(fields[c.col[B]], s.comma, &d.blue))) {
            unreadable();
            continue;
        }
        if (c.col[Class] >= 0) {
            double v;
            // A class that is no number leaves 0 and does not cost the point.
            if (parseNumber(fields[c.col[Class]], s.comma, &v))
                d.classification = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
        }
        d.line = static_cast<std::uint32_t>(index);
        d.nameLength = 0;
        const int nc = c.col[Name];
        // needed leaves the name column out, so its presence is tested here.
        if (nc >= 0 && nc < static_cast<int>(fields.size()) && !fields[nc].empty()) {
            d.nameOffset = static_cast<std::uint32_t>(piece.names.size());
            d.nameLength = static_cast<std::uint32_t>(fields[nc].size());
            piece.names.append(fields[nc]);
        }
        if (!enc.on) {
            piece.points.push_back(d);
            continue;
        }
        // The conversion will stop at the first overflow, so the remaining lines are no longer
        // encoded.
        if (piece.overflow) continue;
        zelt::LasPointIn rel = toLasPoint(d, c, enc.colorScale, enc.intenScale);
        rel.x -= enc.offset[0];
        rel.y -= enc.offset[1];
        rel.z -= enc.offset[2];
        const std::size_t at = piece.records.size();
        // The record is encoded in place at the end and cut off again on failure, which keeps
        // records a whole number of records long.
        piece.records.resize(at + zelt::kLasRecordSize);
        if (!zelt::encodeLasRecord(rel, piece.records.data() + at)) {
            piece.records.resize(at);
            piece.overflow = true;
            piece.overflowLine = index;
            continue;
        }
        const double v[3] = {d.x, d.y, d.z};
        for (int a = 0; a < 3; ++a) piece.lo[a] = std::min(piece.lo[a], v[a]), piece.hi[a] = std::max(piece.hi[a], v[a]);
        ++piece.recordCount;
        // The coordinates are in the record by now; the point is kept only for the names file.
        if (d.nameLength) piece.points.push_back(d);
    }
}

// Appends "%.4f " three times and the name, locale-free.
void appendNameLine(std::string& out, const Decoded& d, std::string_view name)
{
    char buf[64];
    for (double v : {d.x, d.y, d.z}) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
        out.append(buf, r.ptr);
        out += ' ';
    }
    out.append(name);
    out += '\n';
}

}  // namespace

// Examples: Unit 0.5 gives 128, Word 65535 gives 255, and SignedTwelve maps -2048 to 0, 0 to 128
// and 2047 to 255. Other scales are only rounded and limited.
std::uint8_t scaleTo8(double v, int scale)
{
    double r = v;
    switch (scale) {
    case Unit: r = v * 255; break;
    case Word: r = v / 257; break;
    case SignedTwelve: r = (v + 2048) * 255 / 4095; break;
    default: break;
    }
    r = std::round(r);
    // Negated so that NaN gives 0 as well; the cast below then sees only 1 to 254.
    if (!(r > 0)) return 0;
    return r >= 255 ? 255 : static_cast<std::uint8_t>(r);
}

fs::path cachedCloudPath(const fs::path& source) { return zelt::cachedCloudPathFor(lasPathBeside(source)); }

// Returns early when the existing LAS was made from this source with equal settings. Otherwise the
// LAS goes through the sink, and the names and settings follow once it is committed. Each failure
// after the names file is opened must call dropNames, or the temporary file stays behind.
bool convertToLas(const fs::path& source, const DecoderSettings& settings, fs::path& lasOut, std::string* info,
                  const zelt::ProgressFn& progress, const zelt::CancelFlag* cancel)
{
    zelt::Conversion run(lasOut, info);
    const auto fail = [&](const std::string& reason) { return run.fail(reason); };
    std::string problem;
    if (!checkSettings(settings, &problem)) return fail("decoder settings incomplete: " + problem);
    // Another text cloud of the stem owns the derived files: converting would replace its LAS and octree.
    if (const std::string owner = convertedFilesOwner(source); !owner.empty())
        return fail(convertedFilesTakenText(source, owner));

    // Done before the reuse check, which looks for the settings file in the octree folder only.
    moveSidecarsIntoOctreeFolder(source);
    run.prepare(source, lasPathBeside(source));
    const fs::path& target = run.target();
    std::error_code ec;

    // Reuse only a conversion made from this source with the same settings. Text clouds of one stem share the
    // derived files, so the settings file beside the LAS must name this source (or, written earlier, none).
    {
        const auto size = fs::file_size(target, ec);
        // A LAS with nothing beyond its header is not reused. A size that cannot be read does not
        // decide by itself.
        const bool bigEnough = ec || size > zelt::kLasHeaderSize;
        DecoderSettings stored;
        std::string specText, why;
        const bool sameSource = zelt::platform::readWholeFile(specPathInOctree(source), specText, why) &&
                                settingsTextIsFor(specText, source) && parseSettingsText(specText, stored);
        // Both settings are compared as settingsLine writes them, so the layout of the stored file
        // does not matter.
        if (run.reusable() && bigEnough && sameSource && settingsLine(stored) == settingsLine(settings))
            return run.succeed({});
    }

    const Columns cols = mapColumns(settings);
    const fs::path namesTarget = namesPathInOctree(source);
    fs::path namesTemp;
    zelt::platform::File names;
    bool namesOk = false;
    // Names are an extra: if their file cannot be created or written, the points are still
    // converted.
    if (cols.col[Name] >= 0) {
        namesTemp = zelt::uniqueTempPath(namesTarget);
        std::string error;
        if (names.open(namesTemp, zelt::platform::FileMode::CreateTruncate, error)) {
            // The leading # makes parsePointNames pass over this line.
            const std::string first = "# ZELTA point names for " + source.filename().string() + "  (x y z name)\n";
            namesOk = names.write(first, error);
        } else {
            namesTemp.clear();
        }
    }
    // Closed first, because some systems refuse to remove an open file.
    auto dropNames = [&] {
        names.close();
        if (!namesTemp.empty()) fs::remove(namesTemp, ec);
    };

    zelt::platform::File in;
    std::string openError;
    if (!in.open(source, zelt::platform::FileMode::Read, openError)) {
        dropNames();
        return fail("cannot open the file");
    }
    std::uint64_t fileSize = fs::file_size(source, ec);
    // An unknown size counts as huge, which selects the full chunk size below.
    if (ec) fileSize = ~std::uint64_t(0);

    zelt::LasFileSink sink("ZELTA-ASCII");
    if (!run.openSink(sink, "cannot write beside the source file (read-only folder?)")) {
        dropNames();
        return false;
    }
    const zelt::ConvertProgress prog(progress, "Decoding ASCII points");
    prog(0);

    // Auto scales are decided from the first points, buffered until then.
    int colorScale = settings.color, intenScale = settings.inten;
    // An automatic scale holds points back only when its columns exist.
    bool buffering = (colorScale == Auto && cols.colour) || (intenScale == Auto && cols.intensity);
    std::vector<Decoded> pending;
    // Starting at 0 means that a low end below 0 shows a negative value was really seen.
    double cLo = 0, cHi = 0, iLo = 0, iHi = 0;
    std::string stopText;
    std::uint64_t keptNames = 0;
    std::uint64_t pendingLineBase = 0;
    // The file line of each point in pending, at the same position, for the overflow message.
    std::vector<std::uint64_t> pendingLines;

    // Adds one point to the sink; false means stopText is set and the conversion has to end.
    auto emit = [&](const Decoded& d, std::uint64_t lineNo) -> bool {
        const zelt::LasPointIn p = toLasPoint(d, cols, colorScale, intenScale);
        switch (sink.add(p)) {
        case zelt::LasFileSink::Add::overflow: stopText = zelt::overflowText("line " + std::to_string(lineNo)); return false;
        case zelt::LasFileSink::Add::full: stopText = zelt::kTooLargeForLas; return false;
        default: return true;
        }
    };
    // Guesses from the range seen: colours up to 1 are Unit, up to 255 Byte, above that Word.
    // Intensities from -2048 to 2047 with a negative among them are SignedTwelve. A scale given in
    // the settings is left alone.
    auto decide = [&] {
        if (colorScale == Auto && cols.colour) colorScale = (cHi <= 1 && cLo >= 0) ? Unit : (cHi <= 255 ? Byte : Word);
        if (intenScale == Auto && cols.intensity) {
            if (iLo < 0 && iLo >= -2048 && iHi <= 2047) intenScale = SignedTwelve;
            else if (iHi <= 1 && iLo >= 0) intenScale = Unit;
            else if (iHi <= 255) intenScale = Byte;
            else intenScale = Word;
        }
    };
    // The scales must be decided before the first emit, since toLasPoint would take Auto as Byte.
    auto flushPending = [&]() -> bool {
        decide();
        buffering = false;
        for (std::size_t i = 0; i < pending.size(); ++i)
            if (!emit(pending[i], pendingLines[i])) return false;
        pending.clear();
        pendingLines.clear();
        return true;
    };
    (void)pendingLineBase;
    // While buffering, widens the ranges and holds the point back; the point that fills the buffer
    // releases all of them in order.
    auto feed = [&](const Decoded& d, std::uint64_t lineNo) -> bool {
        if (!buffering) return emit(d, lineNo);
        if (cols.colour)
            for (double v : {d.red, d.green, d.blue}) cLo = std::min(cLo, v), cHi = std::max(cHi, v);
        if (cols.intensity) iLo = std::min(iLo, d.intensity), iHi = std::max(iHi, d.intensity);
        pending.push_back(d);
        pendingLines.push_back(lineNo);
        if (pending.size() >= kAutoScalePoints) return flushPending();
        return true;
    };

    // Small files get a small buffer (and still a few chunks); the buffer is never zeroed.
    const std::size_t chunkBytes =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(fileSize / 4, 1u << 16, kChunkBytes));
    // Room for an unfinished line of up to kMaxLineBytes in front of a full chunk; longer
    // leftovers are dropped in the loop, so a read always fits.
    std::unique_ptr<char[]> bufOwner(new char[chunkBytes + zelt::kMaxLineBytes + 1]);
    char* const bufData = bufOwner.get();
    // Bytes of the unfinished last line, kept at the head of the buffer for the next read.
    std::size_t carry = 0;
    bool eof = false, skippingLong = false;
    std::uint64_t lineNo = 0;  // lines consumed before the range being decoded
    std::uint64_t bytesRead = 0, lastReport = 0;
    std::uint64_t unreadable = 0, firstUnreadable = 0;
    // Counts down across ranges, so the lines to skip may span several chunks. A negative setting
    // skips nothing.
    std::int64_t skipLeft = std::max<std::int32_t>(settings.skip, 0);
    const std::uint64_t hw = zelt::hardwareThreads();
    std::vector<Piece> pieces(hw);
    std::string namesText;
    auto noteUnreadable = [&](std::uint64_t line) {
        if (unreadable++ == 0) firstUnreadable = line;
    };

    // Decodes whole lines from b to e and hands them on in file order; false means stopText is
    // set.
    auto decodeRange = [&](const char* b, const char* e) -> bool {
        // The lines above the points: `skip` counts only non-blank lines, as the sample and the dialog do.
        while (skipLeft > 0 && b < e) {
            const char* nl = static_cast<const char*>(std::memchr(b, '\n', e - b));
            const char* le = nl ? nl : e;
            // Skipped lines still count towards the line numbers in messages.
            ++lineNo;
            if (!zelt::isBlankLine(std::string_view(b, le - b))) --skipLeft;
            b = nl ? nl + 1 : e;
        }
        if (b >= e) return true;
        const std::size_t bytes = e - b;
        // A 3 MB range makes up to 6 pieces, limited by the number of hardware threads; a small
        // one is decoded as a single piece.
        const std::size_t n = std::max<std::size_t>(1, std::min<std::size_t>(hw, bytes / kPieceBytes));
        const char* at = b;
        for (std::size_t i = 0; i < n; ++i) {
            pieces[i].begin = at;
            const char* want = i + 1 == n ? e : std::min(e, b + bytes * (i + 1) / n);
            // The cut moves on to just after the next line break, so no line is split. A line that
            // spans several cuts leaves the pieces after it empty.
            if (want < e) {
                const char* nl = static_cast<const char*>(std::memchr(want, '\n', e - want));
                want = nl ? nl + 1 : e;
            }
            pieces[i].end = std::max(at, want);
            at = pieces[i].end;
        }
        Encoding enc;
        // Fixed for the whole range: the one in which buffering ends is still fed point by point,
        // and only the next is encoded by the threads.
        enc.on = !buffering && sink.count() > 0;
        if (enc.on) {
            for (int a = 0; a < 3; ++a) enc.offset[a] = sink.offset()[a];
            enc.colorScale = colorScale;
            enc.intenScale = intenScale;
        }
        zelt::parallelFor(n, n, [&](std::uint64_t, std::uint64_t lo, std::uint64_t hi) {
            for (std::uint64_t i = lo; i < hi; ++i) decodePiece(pieces[i], settings, cols, enc);
        });
        // Taken in order, so that the LAS keeps the order of the file and lineNo is right for each
        // piece.
        for (std::size_t i = 0; i < n; ++i) {
            Piece& pc = pieces[i];
            if (pc.unreadable) noteUnreadable(lineNo + pc.firstUnreadable + 1), unreadable += pc.unreadable - 1;
            if (names.isOpen() && namesOk) namesText.clear();
            for (const Decoded& d : pc.points) {
                if (d.nameLength && names.isOpen()) {
                    appendNameLine(namesText, d, std::string_view(pc.names.data() + d.nameOffset, d.nameLength));
                    ++keptNames;
                }
                // With encoding on, the points here are only the named ones and their records are
                // added below, so feeding them would store them twice.
                if (!enc.on && !feed(d, lineNo + d.line + 1)) return false;
            }
            if (enc.on) {
                // Checked before adding, as the records stop short at the overflowing line.
                if (pc.overflow) {
                    stopText = zelt::overflowText("line " + std::to_string(lineNo + pc.overflowLine + 1));
                    return false;
                }
                if (sink.addRecords(pc.records.data(), pc.recordCount, pc.lo, pc.hi) != zelt::LasFileSink::Add::added) {
                    stopText = zelt::kTooLargeForLas;
                    return false;
                }
            }
            std::string error;
            // A failed write gives up the names but not the conversion.
            if (names.isOpen() && namesOk && !namesText.empty()) namesOk = names.write(namesText, error);
            lineNo += pc.lines;
        }
        return true;
    };

    for (;;) {
        if (zelt::cancelled(cancel)) {
            stopText = zelt::kCancelled;
            break;
        }
        std::size_t got = 0;
        if (!eof && !in.readSomeAt(bytesRead, bufData + carry, chunkBytes, got, openError)) {
            stopText = "the file could not be read after line " + std::to_string(lineNo);
            break;
        }
        // An empty read marks the end, and this pass still goes on to decode what was carried
        // over.
        if (got == 0) eof = true;
        bytesRead += got;
        std::size_t total = carry + got;
        std::size_t start = 0;
        // Throws away bytes until the overlong line ends; its number was counted when it was
        // found.
        if (skippingLong) {
            const char* nl = static_cast<const char*>(std::memchr(bufData, '\n', total));
            if (!nl) {
                carry = 0;
                if (eof) break;
                continue;
            }
            start = nl - bufData + 1;
            skippingLong = false;
        }
        const char* base = bufData + start;
        const std::size_t len = total - start;
        const char* last = nullptr;
        for (std::size_t i = len; i > 0; --i)
            if (base[i - 1] == '\n') {
                last = base + i - 1;
                break;
            }
        bool ok = true;
        if (last) {
            // The pieces point into the buffer, so the tail may be moved only after decodeRange
            // has returned.
            ok = decodeRange(base, last + 1);
            carry = base + len - (last + 1);
            std::memmove(bufData, last + 1, carry);
        } else {
            // No line break yet: everything waits for more data, and is moved only if the end of
            // an overlong line lay before it.
            carry = len;
            if (len > 0 && base != bufData) std::memmove(bufData, base, len);
        }
        if (ok && carry > zelt::kMaxLineBytes) {
            // A line longer than any point line can be: count it and drop it up to its end.
            ++lineNo;
            noteUnreadable(lineNo);
            skippingLong = true;
            carry = 0;
        }
        if (ok && eof) {
            // A last line without a line break is decoded like any other.
            if (carry > 0) ok = decodeRange(bufData, bufData + carry);
            carry = 0;
        }
        if (!ok) break;
        if (fileSize != 0 && bytesRead - lastReport > (4u << 20)) {
            prog(double(bytesRead) / double(fileSize));
            lastReport = bytesRead;
        }
        if (eof) break;
    }
    // The file ended before enough points came for the automatic scales, so they are decided from
    // those there are. This may set stopText, hence the test comes after.
    if (stopText.empty() && buffering && !pending.empty()) flushPending();
    if (!stopText.empty()) {
        sink.abandon();
        dropNames();
        return fail(stopText);
    }

    // Comes before the names are touched, so a failed commit leaves the existing names file alone.
    if (!run.commit(sink, kNoPointsDecoded)) {
        dropNames();
        return false;
    }
    // The names go in place with the LAS; an old names file must not stay beside a LAS it does not describe.
    if (names.isOpen()) {
        std::string error;
        // close stands first so that it runs even after a failed write, and its own result counts
        // too.
        namesOk = names.close(error) && namesOk;
        if (!namesOk || !zelt::replaceFile(namesTemp, namesTarget)) {
            fs::remove(namesTemp, ec);
            fs::remove(namesTarget, ec);
        }
    } else {
        // This run made no names, so names left by an earlier one are removed from both places
        // they may be in.
        if (!namesTemp.empty()) fs::remove(namesTemp, ec);
        fs::remove(namesTarget, ec);
        fs::remove(namesSidecarPath(source), ec);
    }
    // Written after the LAS is in place, since the reuse check reads this file to learn which
    // source and settings the LAS came from.
    writeSettings(source, settings, nullptr);
    // An octree built from the LAS this one replaced (another file of the stem, or other settings) is stale.
    fs::remove(target.parent_path() / "metadata.json", ec);
    prog(1);
    std::string line;
    if (keptNames > 0) line = std::to_string(keptNames) + " point names kept";
    if (unreadable > 0)
        line = zelt::joinNotices(line, std::to_string(unreadable) +
                                           " line(s) could not be read and were skipped (the first at line " +
                                           std::to_string(firstUnreadable) + ")");
    if (info) info->clear();  // a success leaves only its own information line
    return run.succeed(line);
}

// Takes three numbers and the rest of the line as the name, spaces included: "1.0 2.0 3.0 pole 7"
// gives "pole 7". Lines that do not fit are passed over, so the result is true even with no names
// found.
bool parsePointNames(std::string_view text, std::vector<PointName>& names)
{
    names.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        double v[3];
        const char* p = line.data();
        const char* end = p + line.size();
        bool ok = true;
        for (double& x : v) {
            const std::size_t used = zelt::readFiniteNumber(p, end, x);
            // A number must end at a blank or at the end of the line, so "12abc" is not read as
            // 12.
            if (used == 0 || (p + used < end && static_cast<unsigned char>(p[used]) > 0x20)) {
                ok = false;
                break;
            }
            p += used;
        }
        if (!ok) continue;
        while (p < end && static_cast<unsigned char>(*p) <= 0x20) ++p;
        // Coordinates without a name are not kept.
        if (p >= end) continue;
        names.push_back(PointName{v[0], v[1], v[2], std::string(p, end)});
    }
    return true;
}

// False only when the file cannot be read; names is then empty.
bool readNamesFile(const fs::path& path, std::vector<PointName>& names)
{
    names.clear();
    std::string bytes, error;
    if (!zelt::platform::readWholeFile(path, bytes, error)) return false;
    return parsePointNames(bytes, names);
}

bool readPointNames(const fs::path& source, std::vector<PointName>& names)
{
    std::error_code ec;
    fs::path file = namesPathInOctree(source);
    // The file beside the source is used only when the octree folder has none. With neither, the
    // read fails and this returns false.
    if (!fs::exists(file, ec) && fs::exists(namesSidecarPath(source), ec)) file = namesSidecarPath(source);
    return readNamesFile(file, names);
}

}  // namespace ascii
