// Damaged and crafted packs: every failure is a sentence naming the file, and no size read from the file is
// trusted before it was checked against the file.
#include <gtest/gtest.h>

#include <functional>

#include "cloud/pack/pack_bytes.h"
#include "cloud/pack/pack_test_data.h"
#include "core/checksum.h"
#include "support/test_paths.h"

namespace {

using namespace zelt::pack;
using zelt::test::readFile;
using zelt::test::writeBytes;

// A pack file from raw parts: data behind the header area, then the table, with both headers pointing at it
// (edit changes slot s's header before it is encoded; a slot edited to nullopt is left zero).
std::string packBytes(const std::string& data, const std::string& toc,
                      const std::function<void(int, Header&)>& edit = {})
{
    std::string file(kDataStart, '\0');
    file += data;
    while (file.size() % 64) file.push_back('\0');
    Header h;
    h.sequence = 1;
    h.packId = 42;
    h.tocOffset = file.size();
    h.tocLength = toc.size();
    h.tocHash = zelt::fnv1a64(toc.data(), toc.size());
    file += toc;
    h.dataEnd = file.size();
    for (int s = 0; s < 2; ++s) {
        Header hs = h;
        if (edit) edit(s, hs);
        file.replace(kSlotOffset[s], kHeaderSize, encodeHeader(hs));
    }
    return file;
}

// Re-seals a table after its bytes were changed: a fresh CRC at the end.
std::string sealed(std::string toc)
{
    storeU32(reinterpret_cast<unsigned char*>(toc.data() + toc.size() - 4), zelt::crc32(toc.data(), toc.size() - 4));
    return toc;
}

std::string openError(const zelt::test::TempDir& dir, const std::string& bytes)
{
    const std::string path = (dir / "x.zelta").string();
    writeBytes(path, bytes);
    std::string error;
    auto pack = PackFile::open(path, &error);
    if (pack) return "opened";
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
    return error.substr(path.size());
}

TEST(PackDamage, OpenNamesWhatIsWrong)
{
    zelt::test::TempDir dir;
    Toc toc;
    toc.sequence = 1;
    const std::string good = encodeToc(toc);
    std::string newer = good;
    storeU32(reinterpret_cast<unsigned char*>(newer.data() + 8), 3);
    newer = sealed(newer);
    std::string magic = good;
    magic[0] = 'X';
    std::string crc = good;
    crc[9] ^= 1;  // hash fixed up below, CRC not
    std::string trailing = good.substr(0, good.size() - 4) + "extra bytes";
    trailing = sealed(trailing + "1234");

    std::string shortPack = packBytes("", good).substr(0, 8191);
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"short", shortPack, " is not a ZELTA project (too short)"},
        {"zeros", std::string(9000, '\0'), ": no valid header"},
        {"reader version", packBytes("", good, [](int, Header& h) { h.minReaderVersion = 3; }), ": no valid header"},
        {"outside", packBytes("", good, [](int, Header& h) { h.tocOffset += 64; }),
         ": the header points outside the file"},
        {"wrapping", packBytes("", good, [](int, Header& h) { h.tocOffset = ~0ull - 8; }),
         ": the header points outside the file"},
        {"below data", packBytes("", good, [](int, Header& h) { h.tocOffset = 100; }),
         ": the header points outside the file"},
        {"data end inside the table", packBytes("", good, [](int, Header& h) { h.dataEnd -= 1; }),
         ": the header points outside the file"},
        {"hash", packBytes("", good, [](int, Header& h) { h.tocHash ^= 1; }),
         ": the table of contents fails its check"},
        {"magic", packBytes("", magic), ": the project's table of contents is damaged"},
        {"crc", packBytes("", crc), ": the project's table of contents fails its check"},
        {"newer", packBytes("", newer), ": the project was written by a newer ZELTA"},
        {"trailing bytes", packBytes("", trailing), "opened"},
        {"good", packBytes("", good), "opened"},
    };
    for (const Case& c : cases) EXPECT_EQ(openError(dir, c.bytes), c.expected) << c.what;

    const std::string path = (dir / "x.zelta").string();
    writeBytes(path, shortPack);
    EXPECT_TRUE(isPackFile(path));  // the magic alone; the length rule is open's
    writeBytes(path, "ZELTAPK");
    EXPECT_FALSE(isPackFile(path));
    EXPECT_FALSE(isPackFile((dir / "missing").string()));
}

TEST(PackDamage, SlotChoice)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "x.zelta").string();
    Toc t1, t2;
    t1.document.inlined = t2.document.inlined = true;
    t1.document.bytes = "one";
    t2.document.bytes = "two";
    const std::string a = encodeToc(t1), b = encodeToc(t2);
    // Two tables in the data area; slot 0 points at the first, slot 1 at the second.
    std::string file = packBytes(a, b);
    const std::uint64_t aAt = kDataStart;
    auto point = [&](int s, std::uint64_t seq, std::uint64_t at, const std::string& t, bool damageCrc) {
        Header h = decodeHeader(file.data() + kSlotOffset[s]);
        h.sequence = seq;
        h.tocOffset = at;
        h.tocLength = t.size();
        h.tocHash = zelt::fnv1a64(t.data(), t.size());
        std::string enc = encodeHeader(h);
        if (damageCrc) enc[124] ^= 1;
        file.replace(kSlotOffset[s], kHeaderSize, enc);
    };
    const std::uint64_t bAt = decodeHeader(file.data()).tocOffset;
    auto docOf = [&]() -> std::string {
        writeBytes(path, file);
        std::string error;
        auto p = PackFile::open(path, &error);
        if (!p) return error;
        return p->toc.document.bytes + "@" + std::to_string(p->slot) + (p->olderSaveOpened ? " older" : "");
    };
    point(0, 5, aAt, a, false);
    point(1, 5, bAt, b, false);
    EXPECT_EQ(docOf(), "one@0");  // equal sequences: slot 0
    point(1, 6, bAt, b, false);
    EXPECT_EQ(docOf(), "two@1");
    point(1, 9, bAt, b, true);  // slot 1 damaged: slot 0, whatever the sequences, and the loss is told
    EXPECT_EQ(docOf(), "one@0 older");
    point(1, 9, bAt + 64, b, false);  // newer slot whose table is not there: the older table
    EXPECT_EQ(docOf(), "one@0 older");
    // A newer table version ends the search even though slot 0 is readable.
    std::string v3 = b;
    storeU32(reinterpret_cast<unsigned char*>(v3.data() + 8), 3);
    v3 = sealed(v3);
    file.replace(bAt, v3.size(), v3);
    point(1, 9, bAt, v3, false);
    EXPECT_EQ(docOf(), path + ": the project was written by a newer ZELTA");
}

TEST(PackDamage, TableDecodingRefusesTruncatedAndUnknownCodings)
{
    Toc toc;
    CloudEntry e;
    e.name = "c";
    BlobRef coded;
    coded.offset = 8192;
    coded.size = 28;
    coded.coding = 1;
    e.setFile("points.bin", coded);
    toc.clouds.push_back(e);
    const std::string good = encodeToc(toc);
    Toc back;
    std::string reason;
    bool newer;
    ASSERT_TRUE(decodeToc(good, back, reason, newer));
    ASSERT_EQ(back.clouds.at(0).files.at(0).ref.coding, 1);

    // The coding byte sits after the flags, offset and size of the last reference: 17 bytes from its start.
    std::string coding2 = good;
    const std::size_t codingAt = good.size() - 8 /*zero+crc*/ - 8 /*rawSize*/ - 1;
    ASSERT_EQ(coding2[codingAt], 1);
    coding2[codingAt] = 2;
    EXPECT_FALSE(decodeToc(sealed(coding2), back, reason, newer));
    EXPECT_EQ(reason, "the project's table of contents is truncated");

    // A cloud count far beyond what the bytes hold fails as truncated without reserving for it.
    Toc empty;
    std::string many = encodeToc(empty);
    storeU32(reinterpret_cast<unsigned char*>(many.data() + many.size() - 12), 0xFFFFFFFFu);
    EXPECT_FALSE(decodeToc(sealed(many), back, reason, newer));
    EXPECT_EQ(reason, "the project's table of contents is truncated");
    // A string length beyond the table.
    std::string longName = good;
    const std::size_t nameAt = good.find('c') - 4;
    storeU32(reinterpret_cast<unsigned char*>(longName.data() + nameAt), 0x7FFFFFFFu);
    EXPECT_FALSE(decodeToc(sealed(longName), back, reason, newer));
    EXPECT_EQ(reason, "the project's table of contents is truncated");
}

TEST(PackDamage, VersionOneTablesReadTheirOlderReferences)
{
    Toc toc;
    toc.version = 1;
    toc.document.offset = 8192;
    toc.document.size = 10;
    CloudEntry e;
    e.name = "old";
    BlobRef small;
    small.inlined = true;
    small.bytes = "crops";
    e.setFile("crops.txt", small);
    toc.clouds.push_back(e);
    const std::string bytes = encodeToc(toc);
    Toc back;
    std::string reason;
    bool newer;
    ASSERT_TRUE(decodeToc(bytes, back, reason, newer)) << reason;
    EXPECT_EQ(back.version, 1u);
    EXPECT_EQ(back.document.size, 10u);
    EXPECT_EQ(back.document.coding, 0);
    ASSERT_EQ(back.clouds.size(), 1u);
    EXPECT_EQ(back.clouds[0].findFile("crops.txt")->bytes, "crops");
    // Any non-zero flags byte means inline in such a table.
    std::string two = bytes;
    const std::size_t flagsAt = bytes.find("crops.txt") + 9;
    ASSERT_EQ(two[flagsAt], 1);
    two[flagsAt] = 7;
    ASSERT_TRUE(decodeToc(sealed(two), back, reason, newer));
    EXPECT_TRUE(back.clouds[0].files[0].ref.inlined);
}

// References with sizes and offsets that the file cannot hold: reads fail with a sentence, allocate nothing
// of that size, and leave the pack usable.
TEST(PackDamage, CraftedReferencesAreCheckedBeforeAnyAllocation)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "x.zelta").string();
    // A real chunked file to point crafted references at.
    const std::string raw = zelt::test::octreeLikeBytes("class.bin", 262144 + 5);
    std::string stored;
    ChunkTable table;
    table.recordWidth = 1;
    for (std::size_t at = 0; at < raw.size(); at += 262144) {
        std::string out;
        const std::size_t n = std::min<std::size_t>(262144, raw.size() - at);
        const std::uint8_t m = encodeChunk(raw.data() + at, n, FileCoding{1, 1}, 3, out);
        stored += out;
        table.append(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(out.size()), m);
    }
    stored += encodeChunkTable(table);
    BlobRef good;
    good.offset = kDataStart;
    good.size = stored.size();
    good.coding = 1;
    good.rawSize = raw.size();

    auto ref = [&](std::function<void(BlobRef&)> edit) {
        BlobRef r = good;
        edit(r);
        return r;
    };
    struct Case {
        const char* what;
        BlobRef r;
        std::string expected;
    } cases[] = {
        {"good", good, ""},
        {"huge raw size", ref([](BlobRef& r) { r.rawSize = 1ull << 40; }), "a damaged compressed file in " + path},
        {"huge plain size", ref([](BlobRef& r) {
             r.coding = 0;
             r.size = 1ull << 40;
         }),
         path + " is damaged: a stored file lies outside the data of its save"},
        {"wrapping offset", ref([](BlobRef& r) { r.offset = ~0ull - 10; }),
         path + " is damaged: a stored file lies outside the data of its save"},
        {"in the header area", ref([](BlobRef& r) { r.offset = 100; }),
         path + " is damaged: a stored file lies outside the data of its save"},
        {"size cuts the footer", ref([](BlobRef& r) { r.size -= 1; }), "a damaged compressed file in " + path},
        {"size below a footer", ref([](BlobRef& r) { r.size = 15; }), "a damaged compressed file in " + path},
    };
    Toc toc;
    CloudEntry e;
    e.name = "c";
    for (std::size_t i = 0; i < std::size(cases); ++i) e.setFile(std::to_string(i), cases[i].r);
    toc.clouds.push_back(e);
    writeBytes(path, packBytes(stored, encodeToc(toc)));
    std::string error;
    auto pack = PackFile::open(path, &error);
    ASSERT_TRUE(pack) << error;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string out;
        error.clear();
        const bool ok = pack->readBlob(pack->toc.clouds[0].files[i].ref, out, &error);
        EXPECT_EQ(ok, cases[i].expected.empty()) << cases[i].what;
        EXPECT_EQ(error, cases[i].expected) << cases[i].what;
        if (ok) {
            EXPECT_TRUE(out == raw);
        } else {
            EXPECT_LT(out.capacity(), 64u << 20) << cases[i].what;
        }
    }
    // A damaged chunk: the zstd frame fails its checksum.
    std::string file = readFile(path);
    file[kDataStart + 40] ^= 0x55;
    writeBytes(path, file);
    pack = PackFile::open(path);
    std::string out;
    EXPECT_FALSE(pack->readBlob(pack->toc.clouds[0].files[0].ref, out, &error));
    EXPECT_EQ(error, "a damaged compressed chunk in " + path);
}

}  // namespace
