#pragma once
// Reading the compressed point data of a LAZ file. The LAS reader parses the header and the variable-length
// records, then hands over what the decoder needs; the decoder gives back records byte-identical to those of
// the uncompressed file, in file order.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zelt::laz {

struct LazSource {
    std::filesystem::path path;
    std::uint64_t fileSize = 0;
    std::uint64_t pointDataOffset = 0;     // "offset to point data" of the LAS header
    std::uint8_t pointFormat = 0;          // with the compression bits (0x80, 0x40) cleared
    std::uint16_t recordLength = 0;        // bytes per uncompressed record
    std::uint64_t pointCount = 0;          // as the header promises
    std::vector<std::uint8_t> laszipVlr;   // payload of the VLR with user id "laszip encoded", record id 22204
};

class LazReader {
public:
    virtual ~LazReader() = default;

    // Opens the point data for sequential reading; null with a sentence naming the file when it cannot.
    static std::unique_ptr<LazReader> open(const LazSource& source, std::string& error);
    // As above with a chosen number of decoding threads (0: one per hardware thread; 1: none besides the
    // caller's).
    static std::unique_ptr<LazReader> open(const LazSource& source, std::string& error, unsigned threads);

    // Decodes up to `count` further records into `out` (count x recordLength bytes). Returns how many were
    // decoded; fewer than asked means the data ended or a chunk is damaged, and `error` then says which
    // (naming the file and the chunk). Chunks may be decoded ahead on worker threads.
    virtual std::uint64_t read(std::uint64_t count, std::uint8_t* out, std::string& error) = 0;

    virtual std::uint64_t pointCount() const = 0;
};

}  // namespace zelt::laz
