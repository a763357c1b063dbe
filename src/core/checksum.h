#pragma once
// Checksums and hashes shared by the file formats: CRC-32 (IEEE 802.3, reflected) for the project pack,
// CRC-32C (Castagnoli) for E57 pages, FNV-1a 64 for shader-cache keys and the pack's table of contents.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelt {

// Running forms: pass the previous result to continue over more bytes (start with 0).
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t previous = 0);
std::uint32_t crc32c(const void* data, std::size_t size, std::uint32_t previous = 0);

inline constexpr std::uint64_t kFnv1a64Start = 0x14650fb0739d0383ull;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ull;

std::uint64_t fnv1a64(const void* data, std::size_t size, std::uint64_t start = kFnv1a64Start);
inline std::uint64_t fnv1a64(std::string_view text, std::uint64_t start = kFnv1a64Start)
{
    return fnv1a64(text.data(), text.size(), start);
}

}  // namespace zelt
