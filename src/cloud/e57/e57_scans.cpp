/*
 * Turns the XML tree of an E57 file into a list of scans and decodes the bit-packed point records
 * of a scan's binary section. listScans gathers names, poses, times and grid bounds and decides
 * which scans are usable. readCompressedVectorBatches then walks the packets of one section,
 * collects the bytes of each field in a stream of its own and passes finished points to a sink in
 * record order. Fields and streams are matched by position, so the prototype's order must be
 * preserved from parsing to decoding. Failures are reported by a false result, with a message when
 * the caller supplied a string for it.
 */
#include "cloud/e57/e57_scans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/parallel.h"

namespace e57 {
namespace fs = std::filesystem;

// Exact, case-sensitive match. An unknown field gets kOther rather than an error, since it still
// owns a bytestream that the decoder has to account for.
int fieldRole(std::string_view n)
{
    static const std::pair<const char*, int> roles[] = {
        {"cartesianX", kX}, {"cartesianY", kY}, {"cartesianZ", kZ}, {"sphericalRange", kRange},
        {"sphericalAzimuth", kAzimuth}, {"sphericalElevation", kElevation}, {"colorRed", kRed},
        {"colorGreen", kGreen}, {"colorBlue", kBlue}, {"intensity", kIntensity},
        {"cartesianInvalidState", kCartesianInvalid}, {"sphericalInvalidState", kSphericalInvalid},
        {"rowIndex", kRow}, {"columnIndex", kColumn}};
    for (const auto& [name, role] : roles)
        if (n == name) return role;
    return kOther;
}

// All or nothing: one unsupported type empties the list, because leaving a field out would shift
// the following ones onto the wrong streams. A prototype without children fails without a message,
// and listScans supplies its own.
bool readPrototypeField(const XmlNode& proto, std::vector<ProtoField>& fields, std::string* error)
{
    fields.clear();
    if (proto.children.empty()) return false;
    for (const XmlNode& c : proto.children) {
        ProtoField f;
        f.role = fieldRole(c.name);
        const std::string type = c.attr("type");
        if (type == "Float") {
            f.isFloat = true;
            // Any precision other than "single", including a missing one, counts as 64 bits.
            f.bits = c.attr("precision") == "single" ? 32 : 64;
            f.minimum = c.attrNumber("minimum", 0);
            f.maximum = c.attrNumber("maximum", 0);
            f.hasBounds = c.hasAttr("minimum") && c.hasAttr("maximum");
        } else if (type == "Integer" || type == "ScaledInteger") {
            f.minimum = c.attrNumber("minimum", 0);
            f.maximum = c.attrNumber("maximum", 0);
            f.hasBounds = true;
            if (type == "ScaledInteger") {
                f.isScaled = true;
                f.scale = c.attrNumber("scale", 1);
                f.offset = c.attrNumber("offset", 0);
            }
            // With equal bounds every record has the same value and nothing needs storing, so the
            // width is left alone; fieldValue returns the minimum for a width of 0.
            if (f.minimum < f.maximum) {
                const double range = f.maximum - f.minimum;
                // Finds the smallest width whose number of codes exceeds the range, up to 64:
                // bounds 0..255 give 8 bits, 0..256 give 9.
                int n = 1;
                while (n < 64 && std::ldexp(1.0, n) <= range) ++n;
                f.bits = n;
            }
        } else {
            if (error) *error = "unsupported prototype field '" + c.name + "' (type " + type + ")";
            fields.clear();
            return false;
        }
        fields.push_back(f);
    }
    return !fields.empty();
}

// Falls back from the name to the guid and then to a number counted from 1, so the first nameless
// scan is "scan 1".
std::string scanName(const XmlNode& scan, std::size_t index)
{
    if (const XmlNode* n = scan.child("name"); n && !n->text.empty()) return n->text;
    if (const XmlNode* g = scan.child("guid"); g && !g->text.empty()) return g->text;
    return "scan " + std::to_string(index + 1);
}

// Stored in the order w, x, y, z that applyPose expects. A missing component takes its value from
// the identity rotation, and a missing element leaves what info already holds.
void readPose(const XmlNode& scan, ScanInfo& info)
{
    const XmlNode* pose = scan.child("pose");
    if (!pose) return;
    if (const XmlNode* r = pose->child("rotation")) {
        info.rotation[0] = r->childNumber("w", 1);
        info.rotation[1] = r->childNumber("x", 0);
        info.rotation[2] = r->childNumber("y", 0);
        info.rotation[3] = r->childNumber("z", 0);
    }
    if (const XmlNode* t = pose->child("translation")) {
        info.translation[0] = t->childNumber("x", 0);
        info.translation[1] = t->childNumber("y", 0);
        info.translation[2] = t->childNumber("z", 0);
    }
}

void readAcquisitionTime(const XmlNode& scan, ScanInfo& info)
{
    const XmlNode* start = scan.child("acquisitionStart");
    if (!start || !start->child("dateTimeValue")) return;
    info.acquisitionStart = start->childNumber("dateTimeValue", 0);
    // A start of 0 or less counts as no time.
    info.hasTime = info.acquisitionStart > 0;
    info.atomicClock = start->childNumber("isAtomicClockReferenced", 0) != 0;
    // The end equals the start unless the scan states one, so the pair forms a zero-length span
    // instead of an end at 0.
    info.acquisitionEnd = info.acquisitionStart;
    if (const XmlNode* end = scan.child("acquisitionEnd"); end && end->child("dateTimeValue"))
        info.acquisitionEnd = end->childNumber("dateTimeValue", 0);
}

Limits readLimits(const XmlNode& scan)
{
    Limits l;
    if (const XmlNode* i = scan.child("intensityLimits")) {
        l.intensityMin = i->childNumber("intensityMinimum", 0);
        l.intensityMax = i->childNumber("intensityMaximum", 0);
    }
    if (const XmlNode* c = scan.child("colorLimits")) {
        // Red, green, blue in this order, matching the f.role - kRed index used by the decoder.
        const char* names[3][2] = {{"colorRedMinimum", "colorRedMaximum"},
                                   {"colorGreenMinimum", "colorGreenMaximum"},
                                   {"colorBlueMinimum", "colorBlueMaximum"}};
        for (int k = 0; k < 3; ++k) {
            l.colourMin[k] = c->childNumber(names[k][0], 0);
            l.colourMax[k] = c->childNumber(names[k][1], 0);
        }
    }
    l.intensityValid = l.intensityMax > l.intensityMin;
    // Judged by the red pair for all three channels; the decoder still compares each channel's own
    // bounds before it scales.
    l.colourValid = l.colourMax[0] > l.colourMin[0];
    return l;
}

// Rotates by the quaternion q, given as w, x, y, z, then translates. The quaternion is not
// normalised here, so it must have unit length for a pure rotation. A quarter turn about z,
// (0.7071, 0, 0, 0.7071), takes (1, 0, 0) to (0, 1, 0).
void applyPose(const double q[4], const double t[3], double& x, double& y, double& z)
{
    const double w = q[0], a = q[1], b = q[2], c = q[3];
    const double nx = (1 - 2 * (b * b + c * c)) * x + 2 * (a * b - w * c) * y + 2 * (a * c + w * b) * z;
    const double ny = 2 * (a * b + w * c) * x + (1 - 2 * (a * a + c * c)) * y + 2 * (b * c - w * a) * z;
    const double nz = 2 * (a * c - w * b) * x + 2 * (b * c + w * a) * y + (1 - 2 * (a * a + b * b)) * z;
    // Written back only now, because all three sums need the old coordinates.
    x = nx + t[0];
    y = ny + t[1];
    z = nz + t[2];
}

namespace {

std::int32_t toI32(double v)
{
    // Casting a double outside the 32-bit range is undefined, and the negated test also catches
    // NaN. As a row maximum such a value gives a count of at most 1, so listScans sets up no grid.
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace

// Lists all scans, unusable ones included with the reason in problem, and succeeds if at least one
// is usable. Without a reader only the XML is judged; with one, the start of each point section is
// checked too.
bool listScans(const XmlNode& root, FileInfo& info, std::string* error, Reader* reader)
{
    info = FileInfo{};
    const XmlNode* data3D = root.child("data3D");
    if (!data3D || data3D->children.empty()) {
        if (error) *error = "the E57 file holds no 3D scans (no data3D entries)";
        return false;
    }
    if (const XmlNode* cd = root.child("creationDateTime")) info.creationTime = cd->childNumber("dateTimeValue", 0);
    if (const XmlNode* lv = root.child("e57LibraryVersion")) info.libraryVersion = lv->text;
    if (const XmlNode* cm = root.child("coordinateMetadata")) info.coordinateMetadata = cm->text;
    for (std::size_t i = 0; i < data3D->children.size(); ++i) {
        const XmlNode& scan = data3D->children[i];
        ScanInfo s;
        s.name = scanName(scan, i);
        readPose(scan, s);
        readAcquisitionTime(scan, s);
        const XmlNode* points = scan.child("points");
        // Cleared for a scan without point data: it keeps its problem text but is left out of the
        // file-wide summary.
        bool noted = true;
        if (!points) {
            s.problem = "no point data";
            noted = false;
        } else {
            // The negated test below turns NaN as well as zero and negative counts into 0.
            const double declared = points->attrNumber("recordCount", 0);
            // A count beyond 64 bits is kept as the largest one; the decoder refuses what the file cannot hold.
            s.pointCount = !(declared > 0) ? 0
                           : declared >= 1.8e19 ? ~std::uint64_t(0)
                                                : static_cast<std::uint64_t>(declared);
            std::vector<ProtoField> fields;
            std::string why;
            const XmlNode* proto = points->child("prototype");
            if (!proto || !readPrototypeField(*proto, fields, &why)) {
                s.problem = why.empty() ? "no usable point prototype" : why;
            } else {
                bool x = false, range = false, row = false, col = false;
                for (const auto& f : fields) {
                    s.hasColour |= f.role == kRed;
                    s.hasIntensity |= f.role == kIntensity;
                    x |= f.role == kX;
                    range |= f.role == kRange;
                    row |= f.role == kRow;
                    col |= f.role == kColumn;
                }
                // Cartesian coordinates win when both kinds are present, the same choice the
                // decoder makes.
                s.spherical = range && !x;
                s.hasRowColumn = row && col;
                // Both maxima are required, while missing minima count as 0.
                if (const XmlNode* ib = scan.child("indexBounds"); ib && ib->child("rowMaximum") && ib->child("columnMaximum")) {
                    const std::int32_t r0 = toI32(ib->childNumber("rowMinimum", 0)), r1 = toI32(ib->childNumber("rowMaximum", 0));
                    const std::int32_t c0 = toI32(ib->childNumber("columnMinimum", 0)), c1 = toI32(ib->childNumber("columnMaximum", 0));
                    // Bounds are inclusive, so 0..1079 means 1080 rows. The 64-bit arithmetic
                    // keeps extreme bounds from overflowing.
                    const std::int64_t rows = std::int64_t(r1) - r0 + 1, cols = std::int64_t(c1) - c0 + 1;
                    if (rows >= 2 && cols >= 2 && rows <= INT32_MAX && cols <= INT32_MAX) {
                        s.gridRows = static_cast<std::int32_t>(rows);
                        s.gridColumns = static_cast<std::int32_t>(cols);
                    }
                    s.firstRow = r0;
                    s.firstColumn = c0;
                }
                std::string damage;
                if (reader) {
                    const double fo = points->attrNumber("fileOffset", 0);
                    unsigned char h[32];
                    std::string readError;
                    // Written so that NaN also counts as outside the file.
                    if (!(fo > 0) || fo >= double(reader->fileLength())) {
                        // A scan without points may name no section at all (offset 0): it is an empty scan.
                        if (s.pointCount > 0) damage = "its point data offset lies outside the file";
                    } else if (!reader->readPages(reader->logicalOf(static_cast<std::uint64_t>(fo)), h, 32, false,
                                                &readError))
                        damage = readError;
                    else if (h[0] != 1)
                        damage = "not a CompressedVector section (bad section id)";
                }
                // The order decides which reason is reported: damage to the section comes before
                // missing coordinates, and those before an empty scan.
                if (!damage.empty()) s.problem = damage;
                else if (!x && !range) s.problem = "no cartesian or spherical coordinates";
                else if (s.pointCount == 0) s.problem = "empty scan";
                else s.usable = true;
            }
        }
        if (s.usable) {
            // A saturating sum: ~totalPoints is the room left below the 64-bit maximum, so a
            // larger count pins the total there instead of wrapping to a small number.
            info.totalPoints = s.pointCount > ~info.totalPoints ? ~std::uint64_t(0) : info.totalPoints + s.pointCount;
            info.hasColour |= s.hasColour;
            info.hasIntensity |= s.hasIntensity;
        } else if (noted) {
            if (!info.problems.empty()) info.problems += ' ';
            info.problems += s.name + ": " + s.problem + ".";
        }
        // Added whether usable or not, so the index in scans equals the position under data3D.
        info.scans.push_back(std::move(s));
    }
    // A usable scan has at least one point, so a total of 0 means that no scan passed.
    if (info.totalPoints > 0) return true;
    if (error) *error = info.problems.empty() ? "the E57 file holds no readable points" : info.problems;
    return false;
}

// Clears info before opening, so a file that cannot be opened does not leave old scans behind.
bool readScanList(const fs::path& path, FileInfo& info, std::string* error)
{
    info = FileInfo{};
    Reader reader;
    XmlNode root;
    if (!openE57(path, reader, root, error)) return false;
    return listScans(root, info, error, &reader);
}

// Returns 0 for an unreadable file as well as for one without usable scans, and the reason is
// discarded.
std::uint64_t countPoints(const fs::path& path)
{
    FileInfo info;
    return readScanList(path, info, nullptr) ? info.totalPoints : 0;
}

namespace {

// 1048576 records, gathered before decoding so that the parallel workers have enough to share. The
// last batch may be smaller.
constexpr std::uint64_t kBatchRecords = 1u << 20;

// Bytes of one field collected across packets, with the position of the first unread bit. takeBits
// receives the position separately, so several workers can read the same bytes, each with its own
// cursor. It does no bounds check: the caller must know that the bits are there.
struct FieldStream {
    std::vector<unsigned char> bytes;
    std::uint64_t bitPos = 0;
    std::uint64_t available() const { return bytes.size() * 8 - bitPos; }
    std::uint64_t take(int bits) { return takeBits(bytes, bitPos, bits); }
    // The `bits` bits (1..64) at bitPos, least significant first; bitPos moves past them.
    static std::uint64_t takeBits(const std::vector<unsigned char>& bytes, std::uint64_t& bitPos, int bits)
    {
        const std::uint64_t byte = bitPos >> 3;
        const int shift = static_cast<int>(bitPos & 7);
        std::uint64_t v;
        // The fast path needs the value to lie within the 8 bytes loaded and those bytes to exist.
        // 60 bits at shift 5 would need 65, and near the end of the buffer a full load would
        // overrun it; both take the loop.
        if (shift + bits <= 64 && byte + 8 <= bytes.size()) {
            // One unaligned load covers the value.
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + byte, 8);
            word = toLittle(word);
            v = word >> shift;
            // A shift by 64 is undefined, so full-width values skip the mask.
            if (bits < 64) v &= (std::uint64_t(1) << bits) - 1;
        } else {
            v = 0;
            int got = 0;
            std::uint64_t p = bitPos;
            while (got < bits) {
                const std::uint64_t b = p >> 3;
                const int sh = static_cast<int>(p & 7);
                // Takes what the current byte still offers: 12 bits starting at bit 6 come as
                // pieces of 2, 8 and 2.
                const int n = std::min(8 - sh, bits - got);
                v |= ((std::uint64_t(bytes[b]) >> sh) & ((1u << n) - 1)) << got;
                got += n;
                p += n;
            }
        }
        bitPos += static_cast<std::uint64_t>(bits);
        return v;
    }
    static std::uint64_t toLittle(std::uint64_t w)
    {
        // Detects the byte order at run time; a little-endian machine returns the word unchanged,
        // others reverse its bytes.
        const std::uint16_t probe = 1;
        unsigned char first;
        std::memcpy(&first, &probe, 1);
        if (first == 1) return w;
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r |= ((w >> (8 * i)) & 0xFF) << (8 * (7 - i));
        return r;
    }
};

// Decodes one value and moves bitPos by the field's width. Floats are bit patterns copied as they
// are, while integers are stored as an offset from the minimum.
double fieldValue(const ProtoField& f, const FieldStream& s, std::uint64_t& bitPos)
{
    // A field without bits is constant, and the position stays where it is.
    if (f.bits == 0) return f.isScaled ? f.minimum * f.scale + f.offset : f.minimum;
    const std::uint64_t raw = FieldStream::takeBits(s.bytes, bitPos, f.bits);
    if (f.isFloat) {
        if (f.bits == 32) {
            float v;
            const auto u = static_cast<std::uint32_t>(raw);
            std::memcpy(&v, &u, 4);
            return v;
        }
        double v;
        std::memcpy(&v, &raw, 8);
        return v;
    }
    // With minimum -500, scale 0.001 and offset 10, a raw 700 becomes 200 and then 10.2.
    const double v = double(raw) + f.minimum;
    return f.isScaled ? v * f.scale + f.offset : v;
}

std::uint16_t scaled(double v, double lo, double hi, double top)
{
    double t = (v - lo) / (hi - lo);
    // The negated comparison also sends NaN to 0, which keeps the integer cast defined.
    if (!(t > 0)) t = 0;
    if (t > 1) t = 1;
    return static_cast<std::uint16_t>(std::round(t * top));
}

}  // namespace

// Per-point form of readCompressedVectorBatches. Batches arrive in order, and each point goes to
// the sink on the calling side of the decoder.
bool readCompressedVector(Reader& reader, std::uint64_t sectionPhysical, const std::vector<ProtoField>& fields,
                          std::uint64_t recordCount, const Limits& limits, const PointSink& sink,
                          const RecordProgress& progress, std::string* error, bool* defaultIntensityRange)
{
    std::uint64_t done = 0;
    bool stopped = false;
    const bool ok = readCompressedVectorBatches(
        reader, sectionPhysical, fields, recordCount, limits,
        [&](const Pt* pts, std::size_t n) {
            for (std::size_t i = 0; i < n && !stopped; ++i) {
                sink(pts[i]);
                ++done;
                // Asks for progress every 65536 points, finer than the batches. Once refused, the
                // rest of the batch is skipped and the inner progress callback ends the decoding.
                if ((done & 0xFFFF) == 0 && progress && !progress(done)) stopped = true;
            }
        },
        [&](std::uint64_t) { return !stopped; }, error, defaultIntensityRange);
    if (stopped && error) *error = "cancelled";
    return ok && !stopped;
}

// Reads packets until recordCount records are decoded. Errors in a later packet surface after
// earlier batches have reached the sink, so the caller must be ready to discard them.
bool readCompressedVectorBatches(Reader& reader, std::uint64_t sectionPhysical, const std::vector<ProtoField>& fields,
                                 std::uint64_t recordCount, const Limits& limits, const BatchSink& sink,
                                 const RecordProgress& progress, std::string* error, bool* defaultIntensityRange)
{
    auto fail = [&](std::string msg) {
        if (error) *error = std::move(msg);
        return false;
    };
    unsigned char head[32];
    if (!reader.readPages(reader.logicalOf(sectionPhysical), head, 32, false, error)) return false;
    if (head[0] != 1) return fail("not a CompressedVector section (bad section id)");
    // An empty section succeeds without calling the sink.
    if (recordCount == 0) return true;
    std::uint64_t bitsPerRecord = 0;
    for (const auto& f : fields) bitsPerRecord += static_cast<std::uint64_t>(f.bits);
    // A record count the file cannot hold is refused before anything is decoded.
    const std::uint64_t fileBits = reader.fileLength() * 8;
    // Dividing instead of multiplying avoids overflow: 8000 bits at 96 per record hold at most 83.
    // If no field has any width, the bits set no limit, so the file length in bytes serves as the
    // bound.
    if (bitsPerRecord == 0 ? recordCount > reader.fileLength() : recordCount > fileBits / bitsPerRecord)
        return fail("the E57 scan declares " + std::to_string(recordCount) +
                    " points, more than its file can hold (file corrupt?)");
    std::uint64_t dataPhysical = 0;
    // Bytes 16 to 23 hold a little-endian offset, assembled from the highest byte down so that the
    // machine's byte order does not matter.
    for (int i = 7; i >= 0; --i) dataPhysical = dataPhysical << 8 | head[16 + i];

    // Value ranges of colour and intensity, decided once.
    double lo[4] = {0, 0, 0, 0}, hi[4] = {255, 255, 255, 0};
    bool haveIntensity = false;
    for (const auto& f : fields) {
        const bool colour = f.role >= kRed && f.role <= kBlue;
        if (!colour && f.role != kIntensity) continue;
        // Slots 0 to 2 are red, green and blue, slot 3 is intensity.
        const int k = colour ? f.role - kRed : 3;
        double fmin = f.minimum, fmax = f.maximum;
        // Bounds of a scaled field are raw integers, so they are converted the way fieldValue
        // converts the values compared with them.
        if (f.isScaled) fmin = fmin * f.scale + f.offset, fmax = fmax * f.scale + f.offset;
        // The field's own bounds come first, then the limits stated for the scan, then a default
        // of 0..1 for floats and 0..255 for integers.
        if (f.hasBounds && fmax > fmin) {
            lo[k] = fmin;
            hi[k] = fmax;
        } else if (colour && limits.colourValid) {
            lo[k] = limits.colourMin[k];
            hi[k] = limits.colourMax[k];
        } else if (!colour && limits.intensityValid) {
            lo[k] = limits.intensityMin;
            hi[k] = limits.intensityMax;
        } else {
            lo[k] = 0;
            hi[k] = f.isFloat ? 1 : 255;
            // Tells the caller that the intensity scale was assumed rather than read from the
            // file.
            if (!colour && defaultIntensityRange) *defaultIntensityRange = true;
        }
        if (!colour) haveIntensity = true;
    }
    const bool intensityScaled = haveIntensity && hi[3] > lo[3];
    bool hasX = false, hasRange = false;
    for (const auto& f : fields) hasX |= f.role == kX, hasRange |= f.role == kRange;

    // Assembles one point from its decoded values, in field order. The workers call it
    // concurrently, so it only reads what it captures.
    const auto makePoint = [&](const double* value) {
        Pt p;
        // Red at -1 marks a point without colour, which then keeps the default colour.
        double range = 0, az = 0, el = 0, rgb[3] = {-1, -1, -1}, inten = 0;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const double v = value[k];
            switch (fields[k].role) {
            case kX: p.x = v; break;
            case kY: p.y = v; break;
            case kZ: p.z = v; break;
            case kRange: range = v; break;
            case kAzimuth: az = v; break;
            case kElevation: el = v; break;
            case kRed: rgb[0] = v; break;
            case kGreen: rgb[1] = v; break;
            case kBlue: rgb[2] = v; break;
            case kIntensity: inten = v; break;
            case kRow: p.row = static_cast<std::int32_t>(std::lround(v)); break;
            case kColumn: p.column = static_cast<std::int32_t>(std::lround(v)); break;
            case kCartesianInvalid:
            case kSphericalInvalid:
                // Either state field being nonzero marks the point invalid. It is still delivered,
                // so that counts and indices stay aligned with the records.
                if (v != 0) p.valid = false;
                break;
            default: break;
            }
        }
        // Azimuth turns in the xy plane and elevation rises from it, both in radians: range 2 at
        // azimuth 0 and elevation 0 gives (2, 0, 0).
        if (!hasX && hasRange) {
            p.x = range * std::cos(el) * std::cos(az);
            p.y = range * std::cos(el) * std::sin(az);
            p.z = range * std::sin(el);
        }
        if (rgb[0] >= 0) {
            std::uint16_t* out[3] = {&p.red, &p.green, &p.blue};
            for (int c = 0; c < 3; ++c) {
                // A channel without a proper range is taken as 0..255 already and only clamped.
                if (lo[c] < hi[c]) {
                    *out[c] = scaled(rgb[c], lo[c], hi[c], 255);
                } else {
                    const double v = std::clamp(rgb[c], 0.0, 255.0);
                    *out[c] = static_cast<std::uint16_t>(std::round(v));
                }
            }
        }
        if (intensityScaled) p.intensity = scaled(inten, lo[3], hi[3], 65535);
        return p;
    };
    std::vector<FieldStream> streams(fields.size());
    std::vector<Pt> batch;
    std::uint64_t decoded = 0;
    std::uint64_t at = reader.logicalOf(dataPhysical);
    std::vector<unsigned char> packet;
    while (decoded < recordCount) {
        unsigned char ph[4];
        if (!reader.readPages(at, ph, 4, false, error)) return false;
        // The packet stores its length minus one, so a field of 3 means 4 bytes, just the header
        // read here.
        const std::uint32_t lenField = ph[2] | (std::uint32_t(ph[3]) << 8);
        if (lenField < 3) return fail("corrupt E57 packet (zero length)");
        const std::uint64_t length = lenField + 1u;
        // Only type 1 carries point data. Other packets are stepped over by their length.
        if (ph[0] == 1) {
            packet.resize(length);
            if (!reader.readPages(at, packet.data(), length, false, error)) return false;
            const std::uint32_t count = packet[4] | (std::uint32_t(packet[5]) << 8);
            if (count != (fields.size() & 0xFFFF))
                return fail("E57 packet declares " + std::to_string(count) + " bytestreams but the prototype has " +
                            std::to_string(fields.size()));
            // The buffers follow 6 header bytes and a 2-byte length per stream: with 3 fields the
            // first begins at byte 12.
            std::size_t pos = 6 + 2 * count;
            if (pos > length) return fail("corrupt E57 packet (buffer lengths past its end)");
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::size_t n = packet[6 + 2 * k] | (std::size_t(packet[7 + 2 * k]) << 8);
                if (n == 0) continue;
                if (pos + n > length) return fail("corrupt E57 packet (buffer lengths past its end)");
                // Appended to what is left over, because streams advance at different rates and a
                // value may straddle two packets.
                streams[k].bytes.insert(streams[k].bytes.end(), packet.begin() + pos, packet.begin() + pos + n);
                pos += n;
            }
            // Every field has a fixed width, so record i of a field starts at bit i x width: once enough packets
            // are gathered, ranges of records decode on all cores, and the sink gets them in order.
            std::uint64_t avail = recordCount - decoded;
            // The shortest stream sets how many whole records are ready: 100 bits at width 10 and
            // 96 at width 12 allow 8. Fields without width impose no limit.
            for (std::size_t k = 0; k < fields.size(); ++k)
                if (fields[k].bits > 0) avail = std::min<std::uint64_t>(avail, streams[k].available() / fields[k].bits);
            const bool last = decoded + avail == recordCount;
            if (avail > 0 && (avail >= kBatchRecords || last)) {
                batch.resize(static_cast<std::size_t>(avail));
                zelt::parallelFor(avail, zelt::parallelWorkerCount(avail), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
                    std::vector<std::uint64_t> pos(fields.size());
                    std::vector<double> value(fields.size());
                    // Each worker computes its own start positions and writes only batch[b..e), so
                    // no locking is needed. The shared bitPos stays unchanged while they run.
                    for (std::size_t k = 0; k < fields.size(); ++k)
                        pos[k] = streams[k].bitPos + b * static_cast<std::uint64_t>(fields[k].bits);
                    for (std::uint64_t i = b; i < e; ++i) {
                        for (std::size_t k = 0; k < fields.size(); ++k) value[k] = fieldValue(fields[k], streams[k], pos[k]);
                        batch[i] = makePoint(value.data());
                    }
                });
                // Moved only after the workers have finished, since their start positions derive
                // from it.
                for (std::size_t k = 0; k < fields.size(); ++k)
                    streams[k].bitPos += avail * static_cast<std::uint64_t>(fields[k].bits);
                // The batch is reused for the next records, so the sink must not keep the pointer.
                sink(batch.data(), batch.size());
                decoded += avail;
                if (progress && !progress(decoded)) return fail("cancelled");
            }
            // Consumed bytes are dropped only once 4096 have piled up, to avoid shifting the
            // buffer for every packet. A position of 32771 drops 4096 bytes and leaves bit 3 of
            // the new first byte.
            for (auto& s : streams)
                if (s.bitPos >= 32768) {
                    const std::size_t drop = static_cast<std::size_t>(s.bitPos >> 3);
                    s.bytes.erase(s.bytes.begin(), s.bytes.begin() + drop);
                    s.bitPos &= 7;
                }
        }
        at += length;
    }
    return true;
}

}  // namespace e57
