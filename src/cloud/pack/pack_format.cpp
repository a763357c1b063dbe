/*
 * Turns the pack's header slots and table of contents into bytes and back, and looks up, replaces
 * and counts the references a table holds. The fields carry no tags, so encoder and decoder must
 * keep exactly the same order and widths. Both encoders end with a CRC over everything before it;
 * decodeToc checks it before reading any field, while decodeHeader fills in the fields and reports
 * the outcome in valid. The table's version, read ahead of the references, selects the form that
 * putRef writes and getRef expects.
 */
#include "cloud/pack/pack_format.h"

#include <algorithm>
#include <cstring>

#include "cloud/pack/pack_bytes.h"
#include "core/checksum.h"

namespace zelt::pack {

namespace {

constexpr std::uint32_t kFlagHasLasOffset = 1, kFlagTuskKnown = 2, kFlagTusk = 4;

void putRef(ByteWriter& w, const BlobRef& ref, std::uint32_t version)
{
    if (version <= 1) {  // one truth value, no coding part: such tables hold no chunked files
        w.u8(ref.inlined ? 1 : 0);
        if (ref.inlined) {
            w.str(ref.bytes);
        } else {
            w.u64(ref.offset);
            w.u64(ref.size);
        }
        return;
    }
    const bool coded = !ref.inlined && ref.coding != 0;
    // Bit 0 marks inline content and bit 1 a coding part, so a plain stored file writes 0, an
    // inline one 1 and a chunked one 2.
    w.u8(static_cast<std::uint8_t>((ref.inlined ? 1 : 0) | (coded ? 2 : 0)));
    if (ref.inlined) {
        w.str(ref.bytes);
        return;
    }
    w.u64(ref.offset);
    w.u64(ref.size);
    if (coded) {
        w.u8(ref.coding);
        w.u64(ref.rawSize);
    }
}

// Needs the version the table was written with: in version 1 any nonzero flag byte means inline,
// later the bits count separately. A read that does not fit leaves zeros in the reference, so the
// caller has to check the cursor before using it.
BlobRef getRef(ByteCursor& c, std::uint32_t version)
{
    BlobRef ref;
    const std::uint8_t flags = c.u8();
    if (version <= 1) {
        ref.inlined = flags != 0;
        if (ref.inlined) {
            ref.bytes = c.str();
        } else {
            ref.offset = c.u64();
            ref.size = c.u64();
        }
        return ref;
    }
    ref.inlined = (flags & 1) != 0;
    if (ref.inlined) {
        ref.bytes = c.str();
        return ref;
    }
    ref.offset = c.u64();
    ref.size = c.u64();
    if (flags & 2) {
        ref.coding = c.u8();
        ref.rawSize = c.u64();
        // The read path takes any coding other than 1 as unchanged bytes, so an unknown value let
        // through would hand out encoded data as content.
        if (ref.coding != 1) c.fail();
    }
    return ref;
}

void putTriple(ByteWriter& w, const std::array<double, 3>& v)
{
    for (double d : v) w.f64(d);
}
std::array<double, 3> getTriple(ByteCursor& c)
{
    std::array<double, 3> v{};
    for (double& d : v) d = c.f64();
    return v;
}

}  // namespace

const BlobRef* CloudEntry::findFile(std::string_view fileName) const
{
    for (const FileEntry& f : files)
        if (f.name == fileName) return &f.ref;
    return nullptr;
}

// Touches the first match only, the same entry findFile returns, so a replaced file keeps its
// place in the list.
void CloudEntry::setFile(std::string_view fileName, BlobRef ref)
{
    for (FileEntry& f : files)
        if (f.name == fileName) {
            f.ref = std::move(ref);
            return;
        }
    files.push_back(FileEntry{std::string(fileName), std::move(ref)});
}

void CloudEntry::removeFile(std::string_view fileName)
{
    files.erase(std::remove_if(files.begin(), files.end(), [&](const FileEntry& f) { return f.name == fileName; }),
                files.end());
}

const CloudEntry* Toc::findCloud(std::string_view name) const
{
    for (const CloudEntry& c : clouds)
        if (c.name == name) return &c;
    return nullptr;
}

CloudEntry* Toc::findCloud(std::string_view name)
{
    // Casting const away is sound because this overload runs on a non-const Toc, so the entry
    // found is not const either.
    return const_cast<CloudEntry*>(static_cast<const Toc*>(this)->findCloud(name));
}

// Adds lengths as stored in the pack, not decoded ones. Inline content counts nothing because its
// bytes sit inside the table itself, and two references to one stored file count it twice.
std::uint64_t Toc::countLiveBytes() const
{
    std::uint64_t sum = 0;
    auto add = [&](const BlobRef& r) {
        if (!r.inlined) sum += r.size;
    };
    add(document);
    add(thumbnail);
    for (const CloudEntry& c : clouds)
        for (const FileEntry& f : c.files) add(f.ref);
    return sum;
}

// The parts add up to 128 bytes: 8 of magic, 8 for two versions, 48 for six 64-bit fields, 32 and
// 28 of fixed filling, then 4 of CRC over the first 124. A new field has to come out of the
// filling, or the offsets in decodeHeader no longer match.
std::string encodeHeader(const Header& h)
{
    ByteWriter w;
    w.raw(kPackMagic, 8);
    w.u32(h.formatVersion);
    w.u32(h.minReaderVersion);
    w.u64(h.sequence);
    w.u64(h.packId);
    w.u64(h.tocOffset);
    w.u64(h.tocLength);
    w.u64(h.tocHash);
    w.u64(h.dataEnd);
    char creator[32] = {'Z', 'E', 'L', 'T', 'A'};
    w.raw(creator, sizeof creator);
    char reserved[28] = {};
    w.raw(reserved, sizeof reserved);
    w.u32(crc32(w.bytes.data(), w.bytes.size()));
    // A member of a local object is not moved implicitly on return, so without std::move the bytes
    // would be copied.
    return std::move(w.bytes);
}

// The fields are filled in even when the check fails, so callers must look at valid first.
// formatVersion has no part in valid; minReaderVersion alone shuts out a reader that is too old.
Header decodeHeader(const void* bytes128)
{
    const auto* p = static_cast<const unsigned char*>(bytes128);
    Header h;
    h.formatVersion = loadU32(p + 8);
    h.minReaderVersion = loadU32(p + 12);
    h.sequence = loadU64(p + 16);
    h.packId = loadU64(p + 24);
    h.tocOffset = loadU64(p + 32);
    h.tocLength = loadU64(p + 40);
    h.tocHash = loadU64(p + 48);
    h.dataEnd = loadU64(p + 56);
    h.valid = std::memcmp(p, kPackMagic, 8) == 0 && crc32(p, 124) == loadU32(p + 124) &&
              h.minReaderVersion <= kReaderVersion;
    return h;
}

std::string encodeToc(const Toc& toc)
{
    ByteWriter w;
    w.raw(kTocMagic, 8);
    w.u32(toc.version);
    w.u64(toc.sequence);
    w.u64(toc.packId);
    putRef(w, toc.document, toc.version);
    putRef(w, toc.thumbnail, toc.version);
    // Written as it stands in toc, not recomputed, so the caller has to bring liveBytes up to date
    // beforehand.
    w.u64(toc.liveBytes);
    w.u32(static_cast<std::uint32_t>(toc.clouds.size()));
    for (const CloudEntry& c : toc.clouds) {
        w.str(c.name);
        w.u64(c.revision);
        w.u64(c.pointsRevision);
        w.u64(c.pointCount);
        putTriple(w, c.cloudMin);
        putTriple(w, c.cloudMax);
        putTriple(w, c.lasOffset);
        w.u32((c.hasLasOffset ? kFlagHasLasOffset : 0) | (c.tuskE57Known ? kFlagTuskKnown : 0) |
              (c.tuskE57 ? kFlagTusk : 0));
        w.f64(c.extraValue);
        w.str(c.extraText);
        w.str(c.sourceFolder);
        w.u32(static_cast<std::uint32_t>(c.files.size()));
        for (const FileEntry& f : c.files) {
            w.str(f.name);
            putRef(w, f.ref, toc.version);
        }
    }
    // decodeToc stops after the last cloud and does not read this word, though the CRC covers it.
    w.u32(0);
    w.u32(crc32(w.bytes.data(), w.bytes.size()));
    return std::move(w.bytes);
}

bool decodeToc(std::string_view bytes, Toc& toc, std::string& reason, bool& newerVersion)
{
    newerVersion = false;
    toc = Toc{};
    if (bytes.size() < 16 || std::memcmp(bytes.data(), kTocMagic, 8) != 0) {
        reason = "the project's table of contents is damaged";
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // The size check above keeps these subtractions from wrapping: at the minimum of 16 bytes,
    // body is 12 and the cursor gets 4 bytes, just enough for the version.
    const std::size_t body = bytes.size() - 4;
    if (crc32(p, body) != loadU32(p + body)) {
        reason = "the project's table of contents fails its check";
        return false;
    }
    ByteCursor c(bytes.substr(8, body - 8));
    toc.version = c.u32();
    // Has to come before any other field is read, as the layout behind a higher version is unknown
    // here.
    if (toc.version > kTocVersion) {
        reason = "the project was written by a newer ZELTA";
        newerVersion = true;
        return false;
    }
    toc.sequence = c.u64();
    toc.packId = c.u64();
    toc.document = getRef(c, toc.version);
    toc.thumbnail = getRef(c, toc.version);
    toc.liveBytes = c.u64();
    const std::uint32_t cloudCount = c.u32();
    // Each entry takes well over 100 bytes, so a count the bytes cannot hold fails without a huge reserve.
    for (std::uint32_t i = 0; i < cloudCount && !c.failed(); ++i) {
        CloudEntry e;
        e.name = c.str();
        e.revision = c.u64();
        e.pointsRevision = c.u64();
        e.pointCount = c.u64();
        e.cloudMin = getTriple(c);
        e.cloudMax = getTriple(c);
        e.lasOffset = getTriple(c);
        const std::uint32_t flags = c.u32();
        e.hasLasOffset = flags & kFlagHasLasOffset;
        e.tuskE57Known = flags & kFlagTuskKnown;
        e.tuskE57 = flags & kFlagTusk;
        e.extraValue = c.f64();
        e.extraText = c.str();
        e.sourceFolder = c.str();
        const std::uint32_t fileCount = c.u32();
        for (std::uint32_t f = 0; f < fileCount && !c.failed(); ++f) {
            FileEntry fe;
            fe.name = c.str();
            fe.ref = getRef(c, toc.version);
            // An entry cut off halfway holds zeros from the failed reads, so it is dropped.
            if (!c.failed()) e.files.push_back(std::move(fe));
        }
        if (!c.failed()) toc.clouds.push_back(std::move(e));
    }
    // A failed cursor stays failed, so this one test covers every read above, and the reset keeps
    // a half-filled table from the caller.
    if (c.failed()) {
        toc = Toc{};
        reason = "the project's table of contents is truncated";
        return false;
    }
    return true;
}

}  // namespace zelt::pack
