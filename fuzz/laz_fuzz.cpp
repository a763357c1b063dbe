// Fuzzes the LAZ decoder. Corpus-free: the input is read as a recipe of damage done to one of a few sound
// LAZ files (the shared samples, single and multi-chunk, fixed and variable chunk tables), so that the
// fuzzer spends its time inside the chunk decoders rather than on headers it cannot guess. Input:
//   byte 0      which base file (and whether to decode on workers)
//   byte 1      bit 0: truncate the file at the offset in bytes 2-5
//   bytes 6...  groups of 5: a 32-bit offset (taken modulo the file size) and a byte to xor there
// With no sample files found (ZELT_FIXTURES or ../shared/fixtures) the input itself is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "../tests/cloud/laz/laz_test_files.h"
#include "cloud/laz/laz_byte_source.h"
#include "cloud/laz/laz_open.h"

namespace {

using namespace zelt::laz;

std::vector<std::vector<std::uint8_t>> loadBases()
{
    std::filesystem::path dir = std::filesystem::path("..") / "shared" / "fixtures";
    if (const char* env = std::getenv("ZELT_FIXTURES")) dir = env;
    std::vector<std::vector<std::uint8_t>> bases;
    for (const char* name : {"simple.laz", "1_4_w_evlr.laz"}) {
        const auto bytes = test::fileBytes(dir / "las" / name);
        if (bytes.empty()) continue;
        bases.push_back(bytes);
        for (bool variable : {false, true}) {
            test::Repeated r;
            r.copies = 3;
            r.variable = variable;
            bases.push_back(test::repeatChunk(bytes, r).bytes);
        }
    }
    return bases;
}

std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

void decode(const std::vector<std::uint8_t>& file, unsigned threads)
{
    LazSource s;
    try {
        s = test::sourceOf("fuzz.laz", file);
    } catch (const std::out_of_range&) {
        return;  // the harness's own header reading ran off the input
    }
    // A header may promise billions of points that a few bytes could (slowly) decode to.
    if (s.pointCount > 20000) s.pointCount = 20000;
    std::string error;
    auto reader = openLaz(s, memoryBytes(file), threads, error);
    if (!reader) return;
    std::vector<std::uint8_t> batch(1000 * std::size_t(s.recordLength));
    std::uint64_t total = 0, n;
    while ((n = reader->read(1000, batch.data(), error)) > 0) {
        total += n;
        if (total > s.pointCount) std::abort();  // more points than promised
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto bases = loadBases();
    if (bases.empty()) {
        decode(std::vector<std::uint8_t>(data, data + size), 1);
        return 0;
    }
    if (size < 6) return 0;
    std::vector<std::uint8_t> file = bases[data[0] % bases.size()];
    const unsigned threads = (data[0] / bases.size()) % 2 ? 3 : 1;
    if (data[1] & 1) file.resize(std::min<std::size_t>(file.size(), le32(data + 2) % (file.size() + 1)));
    if (file.empty()) return 0;
    for (std::size_t i = 6; i + 5 <= size; i += 5) file[le32(data + i) % file.size()] ^= data[i + 4];
    decode(file, threads);
    return 0;
}
