#pragma once
// Random-access bytes of a LAZ file, safe to read from several threads at once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zelt::laz {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly n bytes at offset; false when they are not all there.
    virtual bool readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const = 0;
};

// The file at path; null with a sentence in `error` when it cannot be opened.
std::shared_ptr<ByteSource> openFileBytes(const std::filesystem::path& path, std::string& error);
// Bytes held in memory (tests and the fuzzer).
std::shared_ptr<ByteSource> memoryBytes(std::vector<std::uint8_t> bytes);

}  // namespace zelt::laz
