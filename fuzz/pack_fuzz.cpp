// Fuzzes the pack reader: opening (header slots, table of contents) and reading every stored file whole and
// in ranges, through PackFile and through a cloud file source.
//
// Input: one mode byte, then the bytes of the data area. Mode 0 takes the bytes as a whole file. Otherwise
// the file is the 8192-byte header area followed by the bytes; the last L bytes are the table of contents,
// L being the uint32 at the start of the bytes (so the fuzzer can reach past the checksums): both header
// slots point at it with a correct hash and CRC, and with mode bit 1 the table's own CRC is fixed up too.
// fuzz/pack_seeds.py writes seeds in this form.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cloud/octree/octree_reader.h"
#include "cloud/pack/pack_bytes.h"
#include "cloud/pack/pack_reader.h"
#include "core/checksum.h"

namespace {

using namespace zelt::pack;

const std::string& scratchPath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("zelt_pack_fuzz_" + std::to_string(std::random_device{}())))
            .string();
    return path;
}

std::string buildFile(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t mode = data[0];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode == 0) return body;
    std::string file(kDataStart, '\0');
    if (body.size() < 4) return file + body;
    std::uint64_t tocLen = loadU32(reinterpret_cast<const unsigned char*>(body.data()));
    file += body;
    if (tocLen > body.size() - 4) tocLen = body.size() - 4;
    const std::uint64_t tocAt = file.size() - tocLen;
    if ((mode & 2) && tocLen >= 4)
        storeU32(reinterpret_cast<unsigned char*>(&file[file.size() - 4]), zelt::crc32(&file[tocAt], tocLen - 4));
    Header h;
    h.sequence = 1 + (mode >> 4);
    h.tocOffset = tocAt;
    h.tocLength = tocLen;
    h.tocHash = zelt::fnv1a64(&file[tocAt], tocLen);
    h.dataEnd = file.size();
    const std::string enc = encodeHeader(h);
    file.replace(0, kHeaderSize, enc);
    if (mode & 4) file.replace(kSlotOffset[1], kHeaderSize, enc);
    return file;
}

void readEverything(const PackFile& pack, const BlobRef& ref)
{
    std::string out;
    pack.readBlob(ref, out);
    const std::uint64_t n = ref.contentSize();
    char buf[600];
    for (std::uint64_t off : {std::uint64_t(0), n / 3, n / 2 + 1, n > 10 ? n - 10 : 0, n, ~std::uint64_t(0) - 5})
        pack.readBlobRange(ref, off, buf, std::min<std::uint64_t>(sizeof buf, n - std::min(n, off) + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 22)) return 0;
    {
        std::ofstream out(scratchPath(), std::ios::binary | std::ios::trunc);
        const std::string file = buildFile(data, size);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    std::string error;
    auto pack = PackFile::open(scratchPath(), &error);
    if (!pack) return 0;
    readEverything(*pack, pack->toc.document);
    readEverything(*pack, pack->toc.thumbnail);
    for (const CloudEntry& c : pack->toc.clouds) {
        for (const FileEntry& f : c.files) readEverything(*pack, f.ref);
        auto source = zelt::OctreeSource::forPack(pack, c);
        zelt::OctreeReader reader(source);
        for (zelt::OctreeFileKind k = 0; k < zelt::octree_file::count; ++k) {
            char buf[300];
            const std::uint64_t n = source->size(k);
            reader.read(k, n / 2, buf, std::min<std::uint64_t>(sizeof buf, n - n / 2));
            reader.read(k, 0, buf, std::min<std::uint64_t>(sizeof buf, n));
        }
    }
    return 0;
}
