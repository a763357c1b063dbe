/*
 * Converts PLY point data into a LAS file. readHeader turns the text header into elements and
 * properties, propertyRoles maps property names to coordinates, colour and intensity, and
 * convertToLas joins the steps: check the header, reuse an earlier result, skip what precedes the
 * vertices, then read. Binary rows of fixed size take convertFixedRows, which overlaps reading,
 * encoding and writing on several threads; text files and rows with lists go through readVertices
 * one vertex at a time. On both roads a file that ends early still converts and leaves a notice,
 * while a refusal or a cancel returns false.
 */
#include "cloud/formats/ply_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>

#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/converter_lines.h"
#include "core/parallel.h"
#include "core/thread_start.h"
#include "core/text_case.h"
#include "platform/file.h"

namespace ply {
namespace fs = std::filesystem;
using zelt::LineReader;

namespace {

// The words are views into s and live no longer than it. Runs of blanks give no empty words, and
// '\r' counts as a blank so that CRLF headers parse.
std::vector<std::string_view> splitWords(std::string_view s)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < s.size() && !(s[j] == ' ' || s[j] == '\t' || s[j] == '\r')) ++j;
        if (j > i) words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

// The limits come before the cast: -3 gives 0, 254.6 and 900 give 255, and 0.5 rounds up to 1.
std::uint16_t clampRound255(double v)
{
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<std::uint16_t>(std::round(v));
}

// Buffered reading of binary data from an offset on, with contiguous access to the next n bytes.
class ByteReader {
public:
    ByteReader(zelt::platform::File& f, std::uint64_t offset) : f_(f), offset_(offset), buf_(1 << 20) {}
    // Pointer to the next n bytes, or null when the file ends first.
    const unsigned char* take(std::size_t n)
    {
        if (end_ - pos_ < n) {
            // Moves the unread tail to the front so that the n bytes end up contiguous; the ranges
            // can overlap, hence memmove.
            std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
            // Needed when a single request exceeds the 1 MiB buffer; without it the loop below
            // could not reach n.
            if (buf_.size() < n) buf_.resize(n);
            while (end_ < n) {
                std::size_t got = 0;
                std::string error;
                f_.readSomeAt(offset_, buf_.data() + end_, buf_.size() - end_, got, error);
                // pos_ and end_ still cover the bytes that did arrive, which lets readSoFar count
                // them.
                if (got == 0) return nullptr;
                offset_ += got;
                end_ += got;
            }
        }
        // Good until the next take, which may move or reallocate the buffer.
        const unsigned char* p = buf_.data() + pos_;
        pos_ += n;
        consumed_ += n;
        return p;
    }
    // Bytes consumed plus those read but not taken: after a failed take, where the file ends.
    std::uint64_t readSoFar() const { return consumed_ + (end_ - pos_); }

private:
    zelt::platform::File& f_;
    // The file position of the next read, ahead of what take has handed out by the end_ - pos_
    // bytes still buffered.
    std::uint64_t offset_;
    std::vector<unsigned char> buf_;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t consumed_ = 0;
};

// slot holds one value per property, indexed by role. x, y and z are used unchecked, so the caller
// must have found them, as probe does; colour needs all three channels.
Pt makePoint(const double* slot, const Roles& r)
{
    Pt p;
    p.x = slot[r.x];
    p.y = slot[r.y];
    p.z = slot[r.z];
    if (r.red >= 0 && r.green >= 0 && r.blue >= 0) {
        // Float colours are taken as 0 to 1: 0.5 becomes 127.5 and rounds to 128.
        const double k = r.colourIsFloat ? 255.0 : 1.0;
        p.red = clampRound255(slot[r.red] * k);
        p.green = clampRound255(slot[r.green] * k);
        p.blue = clampRound255(slot[r.blue] * k);
        p.hasColour = true;
    }
    if (r.intensity >= 0) p.intensity = clampRound255(slot[r.intensity]);
    return p;
}

std::string endedNotice(std::uint64_t read, std::uint64_t count, std::string_view where)
{
    return "PLY ended after " + std::to_string(read) + " of " + std::to_string(count) + " vertices" +
           std::string(where);
}

// One binary value of a known type and byte order, as readBinaryValue gives it.
template <class T, bool Big>
double readValueAs(const unsigned char* p)
{
    // The local copy avoids reading a misaligned T from the row. The bytes are put in the order of
    // a little-endian host: big-endian 3F 80 00 00 is turned round to 00 00 80 3F, which is 1.0 as
    // a float.
    unsigned char b[sizeof(T)];
    if constexpr (Big) {
        for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = p[sizeof(T) - 1 - i];
    } else {
        std::memcpy(b, p, sizeof(T));
    }
    T v;
    std::memcpy(&v, b, sizeof(T));
    return static_cast<double>(v);
}

template <bool Big>
double (*valueReaderFor(int code))(const unsigned char*)
{
    switch (code) {
    case kChar: return readValueAs<std::int8_t, Big>;
    case kUChar: return readValueAs<std::uint8_t, Big>;
    case kShort: return readValueAs<std::int16_t, Big>;
    case kUShort: return readValueAs<std::uint16_t, Big>;
    case kInt: return readValueAs<std::int32_t, Big>;
    case kUInt: return readValueAs<std::uint32_t, Big>;
    case kFloat: return readValueAs<float, Big>;
    case kDouble: return readValueAs<double, Big>;
    }
    // Matches typeSize, which gives an unknown type no bytes: the value is 0 and the row is not
    // read.
    return [](const unsigned char*) { return 0.0; };
}

// The vertex of one binary row without lists: only the properties that have a role are decoded, each by the
// reader of its type picked once.
class RowDecoder {
public:
    RowDecoder(const Element& vertex, const Roles& roles, bool bigEndian) : roles_(roles)
    {
        // Offsets add up over every property, including those without a role, since they take up
        // bytes too: three floats and a uchar red give 0, 4, 8 and 12.
        std::vector<int> offset(vertex.properties.size(), 0);
        int at = 0;
        for (std::size_t i = 0; i < vertex.properties.size(); ++i) {
            offset[i] = at;
            at += typeSize(vertex.properties[i].type);
        }
        for (int u : {roles_.x, roles_.y, roles_.z, roles_.red, roles_.green, roles_.blue, roles_.intensity}) {
            if (u < 0) continue;
            const int type = vertex.properties[std::size_t(u)].type;
            used_.push_back({u, offset[std::size_t(u)], bigEndian ? valueReaderFor<true>(type) : valueReaderFor<false>(type)});
        }
    }
    // slot holds a value per property.
    Pt operator()(const unsigned char* row, double* slot) const
    {
        // Nothing in the decoder changes, so threads can share one as long as each brings its own
        // slot.
        for (const Used& u : used_) slot[u.property] = u.read(row + u.offset);
        return makePoint(slot, roles_);
    }

private:
    struct Used {
        int property;
        int offset;
        double (*read)(const unsigned char*);
    };
    Roles roles_;
    std::vector<Used> used_;
};

// Reads up to n bytes at offset, as many reads as it takes; fewer only where the file ends.
std::size_t readFully(zelt::platform::File& file, std::uint64_t offset, unsigned char* into, std::size_t n)
{
    std::size_t have = 0;
    while (have < n) {
        std::size_t got = 0;
        std::string error;
        file.readSomeAt(offset + have, into + have, n - have, got, error);
        if (got == 0) break;
        have += got;
    }
    return have;
}

// One worker's share of a block of rows, encoded as LAS records against the sink's offset.
struct EncodedShare {
    // Sized for the full share; the first count * 26 bytes are valid.
    std::vector<unsigned char> records;
    std::uint64_t count = 0;
    std::uint64_t skipped = 0;                // non-finite coordinates, dropped as the sink drops them
    std::uint64_t overflowAt = ~std::uint64_t(0);  // the first vertex too far from the offset, if any
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

void encodeShare(const RowDecoder& decode, const unsigned char* rows, std::uint64_t rowBytes, std::uint64_t n,
                 std::uint64_t firstIndex, std::size_t slots, const double offset[3], EncodedShare& s)
{
    s.records.resize(n * zelt::kLasRecordSize);
    s.count = s.skipped = 0;
    s.overflowAt = ~std::uint64_t(0);
    for (int a = 0; a < 3; ++a) s.lo[a] = 1e300, s.hi[a] = -1e300;
    // One per call, so that workers do not overwrite each other's values.
    std::vector<double> slot(slots, 0.0);
    for (std::uint64_t i = 0; i < n; ++i) {
        const zelt::LasPointIn p = zelt::lasPointOf(decode(rows + i * rowBytes, slot.data()));
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            // The next record is written at count, not at i, so a dropped row leaves no gap.
            ++s.skipped;
            continue;
        }
        zelt::LasPointIn rel = p;
        rel.x -= offset[0];
        rel.y -= offset[1];
        rel.z -= offset[2];
        if (!zelt::encodeLasRecord(rel, s.records.data() + s.count * zelt::kLasRecordSize)) {
            // Zero-based over the whole file. The share stops here, but the records before it stay
            // counted and are still handed over.
            s.overflowAt = firstIndex + i;
            return;
        }
        const double v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) s.lo[a] = std::min(s.lo[a], v[a]), s.hi[a] = std::max(s.hi[a], v[a]);
        ++s.count;
    }
}

// Binary vertices without lists into the sink on all cores: rows are read a block at a time, each worker
// encodes its share of the block, and the shares join the file in order, so the file is the one the sink
// writes point by point. Vertices go through the sink one by one until the first finite one fixes its offset.
bool convertFixedRows(zelt::platform::File& file, const Header& header, const Element& vertex, const Roles& roles,
                      zelt::LasFileSink& sink, const std::function<void(std::uint64_t)>& progress,
                      std::string& notice, std::string& text, const zelt::CancelFlag* cancel)
{
    const std::uint64_t row = rowSize(vertex);
    // Also guards the division by row below.
    if (row == 0) {
        text = "the PLY vertex element has no properties of a known type";
        return false;
    }
    const RowDecoder decode(vertex, roles, header.bigEndian);
    const std::size_t slots = std::max<std::size_t>(vertex.properties.size(), 1);
    std::vector<double> slot(slots, 0.0);
    const std::uint64_t hw = zelt::hardwareThreads();
    // With 8 threads a block has 524,288 rows; at 15 bytes a row that is 7,864,320 bytes, held
    // twice.
    const std::uint64_t blockRows = hw * 65536;
    // Two blocks: the next is read while this one is encoded.
    std::vector<unsigned char> blocks[2];
    for (auto& b : blocks) b.resize(static_cast<std::size_t>(blockRows * row));
    auto readBlock = [&](int into, std::uint64_t at, std::uint64_t rows) {
        return readFully(file, header.dataStart + at, blocks[into].data(), static_cast<std::size_t>(rows * row));
    };
    // Two sets of shares: one block's go into the sink on a thread of their own, in order, while the next
    // block is read and encoded. writing answers the sentence of a block the sink refused, else "".
    std::vector<EncodedShare> shares[2] = {std::vector<EncodedShare>(hw), std::vector<EncodedShare>(hw)};
    // A future from std::async waits in its destructor. Declared after shares, it is destroyed
    // first, so an early return cannot free shares the writer still reads.
    std::future<std::string> writing;
    auto handOver = [&sink](const std::vector<EncodedShare>& set, std::uint64_t parts) {
        for (std::uint64_t k = 0; k < parts; ++k) {
            // Shares are taken in row order, which keeps the file's order and makes the vertex
            // named by an overflow the earliest one.
            const EncodedShare& s = set[k];
            if (sink.addRecords(s.records.data(), s.count, s.lo, s.hi) != zelt::LasFileSink::Add::added)
                return std::string(zelt::kTooLargeForLas);
            sink.countSkipped(s.skipped);
            if (s.overflowAt != ~std::uint64_t(0)) return zelt::overflowText("vertex " + std::to_string(s.overflowAt + 1));
        }
        return std::string();
    };
    auto written = [&] {
        // Nothing is pending before the first block or once get has taken the result, as get
        // leaves the future invalid.
        if (!writing.valid()) return true;
        text = writing.get();
        return text.empty();
    };
    // A refused reading or writing thread ends the conversion (the sink's file is dropped by the caller).
    auto refused = [&](const std::system_error& e) {
        // Waits before text is set, because written() overwrites text with the writer's answer.
        written();
        text = std::string("the threads that read the PLY file could not be started (") + e.what() + ")";
        return false;
    };
    const std::uint64_t count = vertex.count;
    std::uint64_t done = 0, bytesRead = 0;
    int current = 0, cb = 0;
    std::uint64_t want = std::min(blockRows, count);
    std::size_t got = count == 0 ? 0 : readBlock(cb, 0, want);
    while (done < count) {
        if (zelt::cancelled(cancel)) {
            written();
            text = zelt::kCancelled;
            return false;
        }
        const unsigned char* const block = blocks[cb].data();
        bytesRead += got;
        // Whole rows that arrived: with 15-byte rows, 1,000 bytes make 66 rows and the last 10
        // bytes are dropped.
        const std::uint64_t rows = std::min(want, (bytesRead - (done * row)) / row);
        const std::uint64_t nextWant = std::min(blockRows, count - done - rows);
        std::future<std::size_t> next;
        // A short block means the file has ended, so there is nothing further to read ahead.
        if (rows == want && nextWant > 0) {
            try {
                zelt::refuseThreadStartIfArmed();
                // Fills the other block, and the main thread does not touch the file meanwhile.
                // bytesRead is where that block starts, since this one came in full.
                next = std::async(std::launch::async, readBlock, 1 - cb, bytesRead, nextWant);
            } catch (const std::system_error& e) {
                return refused(e);
            }
        }
        std::uint64_t i = 0;
        // The loop below adds to the sink from this thread, so a writer still running must finish
        // first.
        if (!sink.hasOffset() && !written()) return false;
        for (; i < rows && !sink.hasOffset(); ++i)
            if (!zelt::addConvPoint(sink, decode(block + i * row, slot.data()), "vertex", done + i + 1, text))
                return false;
        const std::uint64_t m = rows - i;
        const std::uint64_t parts = m == 0 ? 0 : zelt::parallelWorkerCount(m, hw);
        // This set is free: the writer still running, if there is one, reads the other set. Its
        // counts are left from two blocks ago and are cleared next.
        std::vector<EncodedShare>& set = shares[current];
        for (EncodedShare& s : set) s.count = s.skipped = 0, s.overflowAt = ~std::uint64_t(0);
        zelt::parallelFor(m, parts, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
            // k picks a share, and b to e are rows counted after the first i, which already went
            // through the sink; hence i + b in the block and done + i + b in the file.
            encodeShare(decode, block + (i + b) * row, row, e - b, done + i + b, slots, sink.offset(), set[k]);
        });
        // One writer at a time: the previous block has to be in the file before the next joins it,
        // and its refusal stops the conversion.
        if (!written()) return false;
        try {
            zelt::refuseThreadStartIfArmed();
            writing = std::async(std::launch::async, handOver, std::cref(set), parts);
        } catch (const std::system_error& e) {
            return refused(e);
        }
        current = 1 - current;
        done += rows;
        if (progress) progress(done);
        if (!next.valid()) break;  // the file ended in this block, or the vertices did
        got = next.get();
        want = nextWant;
        cb = 1 - cb;
    }
    if (!written()) return false;
    if (done < count)
        notice = endedNotice(done, count, " (the file ends at byte " + std::to_string(header.dataStart + bytesRead) + ")");
    return true;
}

}  // namespace

// Both naming styles of PLY types share a code. Names are compared as given; readHeader lowers
// their case first.
int typeCode(std::string_view n)
{
    if (n == "char" || n == "int8") return kChar;
    if (n == "uchar" || n == "uint8") return kUChar;
    if (n == "short" || n == "int16") return kShort;
    if (n == "ushort" || n == "uint16") return kUShort;
    if (n == "int" || n == "int32") return kInt;
    if (n == "uint" || n == "uint32") return kUInt;
    if (n == "float" || n == "float32") return kFloat;
    if (n == "double" || n == "float64") return kDouble;
    return kUnknown;
}

int typeSize(int code)
{
    // Indexed by type code, so the order must follow the codes; the last entry is kUnknown's.
    static const int sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 0};
    return code >= 0 && code <= kUnknown ? sizes[code] : 0;
}

double readBinaryValue(const unsigned char* p, int code, bool bigEndian)
{
    const int n = typeSize(code);
    if (n == 0) return 0;
    unsigned char b[8];
    if (bigEndian)
        for (int i = 0; i < n; ++i) b[i] = p[n - 1 - i];
    else
        std::memcpy(b, p, n);
    switch (code) {
    case kChar: return static_cast<std::int8_t>(b[0]);
    case kUChar: return b[0];
    case kShort: { std::int16_t v; std::memcpy(&v, b, 2); return v; }
    case kUShort: { std::uint16_t v; std::memcpy(&v, b, 2); return v; }
    case kInt: { std::int32_t v; std::memcpy(&v, b, 4); return v; }
    case kUInt: { std::uint32_t v; std::memcpy(&v, b, 4); return v; }
    case kFloat: { float v; std::memcpy(&v, b, 4); return v; }
    case kDouble: { double v; std::memcpy(&v, b, 8); return v; }
    }
    return 0;
}

// A list adds the size of one item here, so the sum is a row's real length just for elements
// without lists; hasList is tested before it is relied on. x, y, z as float plus three uchar
// colours give 15.
std::uint64_t rowSize(const Element& e)
{
    std::uint64_t s = 0;
    for (const auto& p : e.properties) s += typeSize(p.type);
    return s;
}

bool hasList(const Element& e)
{
    for (const auto& p : e.properties)
        if (p.isList) return true;
    return false;
}

// The outer loop runs over the properties, so the first match in file order wins, not the first
// name in the list: with gray declared before intensity, gray is taken. No match gives -1.
int findProperty(const Element& e, std::initializer_list<std::string_view> names)
{
    for (std::size_t i = 0; i < e.properties.size(); ++i)
        for (auto n : names)
            if (e.properties[i].name == n) return static_cast<int>(i);
    return -1;
}

Roles propertyRoles(const Element& v)
{
    Roles r;
    r.x = findProperty(v, {"x"});
    r.y = findProperty(v, {"y"});
    r.z = findProperty(v, {"z"});
    r.red = findProperty(v, {"red", "r", "diffuse_red"});
    r.green = findProperty(v, {"green", "g", "diffuse_green"});
    r.blue = findProperty(v, {"blue", "b", "diffuse_blue"});
    r.intensity =
        findProperty(v, {"intensity", "scalar_intensity", "scalar_intensity_", "gray", "grey", "scalar_field"});
    // Red's type decides for all three channels.
    if (r.red >= 0) {
        const int t = v.properties[r.red].type;
        r.colourIsFloat = t == kFloat || t == kDouble;
    }
    return r;
}

int vertexElementIndex(const Header& h)
{
    for (std::size_t i = 0; i < h.elements.size(); ++i)
        if (h.elements[i].name == "vertex") return static_cast<int>(i);
    // Without an element named vertex the first one is taken; its properties still have to include
    // x, y and z for probe to accept it.
    return h.elements.empty() ? -1 : 0;
}

bool readHeader(LineReader& in, Header& out, std::string* text)
{
    out = Header{};
    auto fail = [&](std::string msg) {
        if (text) *text = std::move(msg);
        return false;
    };
    std::string_view line;
    auto st = in.next(line);
    if (st == LineReader::Status::end || st == LineReader::Status::error) return fail("empty file");
    if (st == LineReader::Status::tooLong || zelt::lowerAscii(line) != "ply")
        return fail("not a PLY file (missing the ply magic)");
    bool sawFormat = false;
    for (;;) {
        st = in.next(line);
        if (st == LineReader::Status::end || st == LineReader::Status::error)
            return fail("PLY header has no end_header");
        if (st == LineReader::Status::tooLong)
            return fail("PLY header line " + std::to_string(in.lineNumber()) + " is longer than 1 MiB");
        const auto words = splitWords(line);
        if (words.empty()) continue;
        // Keywords without a branch below, such as comment, fall through and are ignored.
        const std::string key = zelt::lowerAscii(words[0]);
        if (key == "format") {
            const std::string f = words.size() > 1 ? zelt::lowerAscii(words[1]) : std::string();
            if (f == "ascii") out.ascii = true;
            else if (f == "binary_little_endian") out.bigEndian = false;
            else if (f == "binary_big_endian") out.bigEndian = true;
            else return fail("unknown PLY format '" + f + "'");
            sawFormat = true;
        } else if (key == "element") {
            Element e;
            if (words.size() > 1) e.name = zelt::lowerAscii(words[1]);
            if (words.size() > 2) {
                std::uint64_t c = 0;
                auto r = std::from_chars(words[2].data(), words[2].data() + words[2].size(), c);
                // A count that is not a number or overflows 64 bits becomes 0, which for the
                // vertex element makes probe refuse the file.
                e.count = r.ec == std::errc() ? c : 0;
            }
            out.elements.push_back(std::move(e));
        } else if (key == "property") {
            if (out.elements.empty()) continue;
            Property p;
            if (words.size() > 1 && zelt::lowerAscii(words[1]) == "list") {
                if (words.size() < 5) continue;
                p.isList = true;
                // In "property list uchar int vertex_indices" uchar is the type of the item count
                // and int that of the items.
                p.countType = typeCode(zelt::lowerAscii(words[2]));
                p.type = typeCode(zelt::lowerAscii(words[3]));
                p.name = zelt::lowerAscii(words[4]);
            } else {
                if (words.size() < 3) continue;
                p.type = typeCode(zelt::lowerAscii(words[1]));
                p.name = zelt::lowerAscii(words[2]);
            }
            out.elements.back().properties.push_back(std::move(p));
        } else if (key == "end_header") {
            if (!sawFormat) return fail("PLY header has no format line");
            // Where the data starts, as a byte for binary reading and as a line number so that
            // messages about text vertices count from the top of the file.
            out.dataStart = in.consumed();
            out.headerLines = in.lineNumber();
            return true;
        }
    }
}

bool probe(const fs::path& path, Info& info, std::string* text)
{
    info = Info{};
    zelt::platform::File f;
    std::string error;
    if (!f.open(path, zelt::platform::FileMode::Read, error)) {
        if (text) *text = "cannot open " + path.filename().string();
        return false;
    }
    LineReader in(f);
    Header h;
    if (!readHeader(in, h, text)) return false;
    const int vi = vertexElementIndex(h);
    if (vi < 0 || h.elements[vi].count == 0) {
        if (text) *text = "the PLY file has no vertices";
        return false;
    }
    const Roles r = propertyRoles(h.elements[vi]);
    // makePoint indexes these three without checking, so a file lacking one must be refused here.
    if (r.x < 0 || r.y < 0 || r.z < 0) {
        if (text) *text = "the PLY vertex element has no x/y/z properties";
        return false;
    }
    // The declared number; the file itself may hold fewer, which shows in the conversion.
    info.vertexCount = h.elements[vi].count;
    for (const auto& e : h.elements)
        if (e.name == "face") {
            info.faceCount = e.count;
            break;
        }
    if (info.faceCount > 0)
        info.notice = "mesh file: its " + std::to_string(info.vertexCount) + " vertices load as points";
    return true;
}

std::uint64_t countPoints(const fs::path& path)
{
    Info info;
    return probe(path, info, nullptr) ? info.vertexCount : 0;
}

fs::path lasPathBeside(const fs::path& source)
{
    return zelt::convertedLasBeside(source, zelt::cloudFormatOf(zelt::CloudKind::ply).lasSuffix);
}

fs::path cachedCloudPath(const fs::path& source) { return zelt::cachedCloudPathFor(lasPathBeside(source)); }

// For text data asciiReader must stand at the first vertex line; binary data does not use it. done
// is passed to sink as the zero-based index. When sink returns false it has to have given its own
// reason, since text is not set for that here.
bool readVertices(zelt::platform::File& file, LineReader* asciiReader, const Header& header, const Element& vertex,
                  const Roles& roles, const PointSink& sink, const std::function<void(std::uint64_t)>& progress,
                  std::string& notice, std::string& text, const zelt::CancelFlag* cancel)
{
    const std::size_t nprop = vertex.properties.size();
    std::vector<double> slot(std::max<std::size_t>(nprop, 1), 0.0);
    const std::uint64_t count = vertex.count;
    std::uint64_t done = 0;
    auto report = [&] {
        if (progress) progress(done);
    };
    auto isCancelled = [&] {
        if (!zelt::cancelled(cancel)) return false;
        text = zelt::kCancelled;
        return true;
    };

    if (header.ascii) {
        std::uint64_t unreadable = 0, firstUnreadable = 0;
        std::vector<double> list;
        std::string_view line;
        while (done < count) {
            const auto st = asciiReader->next(line);
            if (st == LineReader::Status::end) break;
            if (st == LineReader::Status::error) {
                text = "the PLY file could not be read after line " + std::to_string(asciiReader->lineNumber());
                return false;
            }
            // An overlong line counts as unreadable rather than ending the read.
            bool ok = st == LineReader::Status::line;
            if (ok && zelt::isBlankLine(line)) continue;
            const char* p = line.data();
            const char* end = p + line.size();
            for (std::size_t i = 0; ok && i < nprop; ++i) {
                double v;
                std::size_t used = zelt::readFiniteNumber(p, end, v);
                if (used == 0) {
                    ok = false;
                    break;
                }
                p += used;
                if (vertex.properties[i].isList) {
                    // A list: its item count, then that many numbers, all dropped.
                    const double items = v;
                    // Bounds the loop below and keeps the cast to an integer in range; the negated
                    // test also refuses NaN.
                    if (!(items >= 0) || items > 1e9) {
                        ok = false;
                        break;
                    }
                    // With "3 10 11 12" all four numbers are consumed and the slot becomes 0.
                    for (std::uint64_t k = 0; ok && k < static_cast<std::uint64_t>(items); ++k) {
                        used = zelt::readFiniteNumber(p, end, v);
                        if (used == 0) ok = false;
                        p += used;
                    }
                    slot[i] = 0;
                } else {
                    slot[i] = v;
                }
            }
            if (!ok) {
                // Unreadable lines do not advance done, so they do not count as vertices; the line
                // number of the first is kept for the notice.
                if (unreadable++ == 0) firstUnreadable = asciiReader->lineNumber();
                continue;
            }
            if (!sink(makePoint(slot.data(), roles), done)) return false;
            ++done;
            // True once in 65,536 vertices, which keeps the cost of cancel checks and progress
            // low.
            if ((done & 0xFFFF) == 0) {
                if (isCancelled()) return false;
                report();
            }
        }
        if (done < count) notice = endedNotice(done, count, " (the file ends at line " +
                                                                std::to_string(asciiReader->lineNumber()) + ")");
        if (unreadable > 0)
            notice = zelt::joinNotices(notice, std::to_string(unreadable) + " line(s) could not be read (the first "
                                                   "at line " + std::to_string(firstUnreadable) + ")");
        report();
        return true;
    }

    ByteReader in(file, header.dataStart);
    const std::uint64_t start = header.dataStart;
    if (!hasList(vertex)) {
        // convertToLas sends such rows to convertFixedRows; here the same rows are decoded one by
        // one and passed to a sink of the caller's choice.
        const std::uint64_t row = rowSize(vertex);
        if (row == 0) {
            text = "the PLY vertex element has no properties of a known type";
            return false;
        }
        const RowDecoder decode(vertex, roles, header.bigEndian);
        while (done < count) {
            const unsigned char* r = in.take(static_cast<std::size_t>(row));
            // A partial last row gives null and is dropped.
            if (!r) break;
            if (!sink(decode(r, slot.data()), done)) return false;
            ++done;
            if ((done & 0xFFFF) == 0) {
                if (isCancelled()) return false;
                report();
            }
        }
    } else {
        // Leaves the nested loops together, before a half-read vertex can reach the sink.
        bool ended = false;
        while (done < count && !ended) {
            for (std::size_t i = 0; i < nprop && !ended; ++i) {
                const Property& pr = vertex.properties[i];
                if (pr.isList) {
                    const unsigned char* c = in.take(typeSize(pr.countType));
                    if (!c) { ended = true; break; }
                    const double items = readBinaryValue(c, pr.countType, header.bigEndian);
                    // Three int items are 12 bytes to skip. A negative or NaN count skips none.
                    const std::uint64_t skip =
                        items > 0 ? static_cast<std::uint64_t>(items) * typeSize(pr.type) : 0;
                    for (std::uint64_t left = skip; left > 0;) {
                        // Taking a long list in steps of at most 65,536 bytes stops take from
                        // growing its buffer to the list's size: 200,000 bytes go as three full
                        // steps and one of 3,392.
                        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 16));
                        if (!in.take(step)) { ended = true; break; }
                        left -= step;
                    }
                    slot[i] = 0;
                } else {
                    const unsigned char* v = in.take(typeSize(pr.type));
                    if (!v) { ended = true; break; }
                    slot[i] = readBinaryValue(v, pr.type, header.bigEndian);
                }
            }
            if (ended) break;
            if (!sink(makePoint(slot.data(), roles), done)) return false;
            ++done;
            if ((done & 0xFFFF) == 0) {
                if (isCancelled()) return false;
                report();
            }
        }
    }
    if (done < count)
        notice = endedNotice(done, count, " (the file ends at byte " + std::to_string(start + in.readSoFar()) + ")");
    report();
    return true;
}

bool convertToLas(const fs::path& source, fs::path& lasOut, std::string* text, const zelt::ProgressFn& progress,
                  const zelt::CancelFlag* cancel)
{
    zelt::Conversion run(lasOut, text);
    const auto fail = [&](const std::string& reason) { return run.fail(reason); };
    Info info;
    std::string why;
    if (!probe(source, info, &why)) return fail(why);
    run.prepare(source, lasPathBeside(source));
    // An earlier result is used as it stands, and the notice from probe is given again because the
    // vertices are not read.
    if (run.reusable()) return run.succeed(info.notice);
    zelt::platform::File f;
    if (!f.open(source, zelt::platform::FileMode::Read, why)) return fail("cannot open " + source.filename().string());
    Header h;
    {
        // This reader is used for the header alone; the vertex data is found through dataStart and
        // headerLines, so what it buffered beyond them does not matter.
        LineReader hr(f);
        if (!readHeader(hr, h, &why)) return fail(why);
    }
    const int vi = vertexElementIndex(h);
    if (vi < 0) return fail("the PLY file has no vertex element");
    const Element& vertex = h.elements[vi];

    // Position at the vertex data: skip the elements declared before it.
    std::unique_ptr<LineReader> asciiReader;
    if (h.ascii) {
        asciiReader = std::make_unique<LineReader>(f);
        asciiReader->startAt(h.headerLines, h.dataStart);
        std::string_view line;
        // In text each row is one line, so rows with lists are skipped without parsing them.
        for (int e = 0; e < vi; ++e)
            for (std::uint64_t k = 0; k < h.elements[e].count; ++k) {
                const auto st = asciiReader->next(line);
                if (st == LineReader::Status::end || st == LineReader::Status::error) break;
            }
    } else {
        std::uint64_t skip = 0;
        for (int e = 0; e < vi; ++e) {
            // List rows vary in length, so the bytes to skip cannot be worked out from the counts.
            // Ten rows of three floats, by contrast, are 120 bytes.
            if (hasList(h.elements[e])) return fail("unsupported PLY layout (a list element precedes the vertices)");
            skip += h.elements[e].count * rowSize(h.elements[e]);
        }
        h.dataStart += skip;
    }
    const Roles roles = propertyRoles(vertex);

    zelt::LasFileSink sink("ZELTA-PLY");
    if (!run.openSink(sink, "cannot write beside the PLY file (read-only folder?)")) return false;
    const zelt::ConvertProgress prog(progress, "Reading PLY vertices");
    prog(0);
    std::string stopText;
    // At least 1, so that the progress fraction never divides by zero.
    const double total = static_cast<double>(std::max<std::uint64_t>(vertex.count, 1));
    // Writes to the same stopText the readers get as text, so a refused point leaves its reason
    // where the failure below looks for it.
    auto pointSink = [&](const Pt& p, std::uint64_t index) {
        return zelt::addConvPoint(sink, p, "vertex", index + 1, stopText);
    };
    std::string notice;
    const auto vertexProgress = [&](std::uint64_t done) { prog(done / total); };
    const bool read = h.ascii || hasList(vertex)
                          ? readVertices(f, asciiReader.get(), h, vertex, roles, pointSink, vertexProgress, notice,
                                         stopText, cancel)
                          : convertFixedRows(f, h, vertex, roles, sink, vertexProgress, notice, stopText, cancel);
    if (!read) {
        sink.abandon();
        return fail(stopText);
    }
    const std::uint64_t skipped = sink.skippedCount();
    if (!run.commit(sink)) return false;
    prog(1);
    // A notice from reading the vertices replaces the one about a mesh; the notice about skipped
    // points is joined to either.
    return run.succeed(zelt::joinNotices(notice.empty() ? info.notice : notice, zelt::skippedPointsNotice(skipped)));
}

}  // namespace ply
