#pragma once
// The cache of project pictures beside the executable ("thumbcache/<hash>.thumb"), one file per project, keyed
// by the project's path and checked against the project file's size and last-write time. An entry is
// "ZLTH", the time (u64), the size (u64), the payload length (u32) and the payload, little-endian.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zelt::ui {

inline constexpr std::uint32_t kThumbnailMaxPayload = 0x2000000;  // what an entry may hold
// What the program decodes: project pictures are outside input, so only small PNG or JPEG files.
inline constexpr std::size_t kThumbnailDecodeMaxBytes = 2u << 20;
inline constexpr int kThumbnailDecodeMaxSide = 512;

// FNV-1a 64 of the path with its ASCII letters lower-cased, from the program's own start value.
std::uint64_t thumbnailPathHash(const std::string& projectPath);
std::filesystem::path thumbnailPath(const std::string& projectPath);
// The project file's last-write time (100-ns ticks since 1601) and size; each 0 when it cannot be read.
void thumbnailSourceKey(const std::string& projectPath, std::uint64_t& writeTime, std::uint64_t& size);

// True with the payload when a valid entry matches the project's current key (empty for a project without a
// picture); false with an empty vector otherwise.
bool readThumbnail(const std::string& projectPath, std::vector<std::uint8_t>& payload);
// Replaces the entry through a temporary of this process ("<entry>.<pid>.tmp"); a failure leaves the old one.
void writeThumbnail(const std::string& projectPath, const std::vector<std::uint8_t>& payload);
// The same under a key taken before the payload was read from the project: a save landing in between leaves the
// entry stale, where the project's key at write time would keep the old picture for the new file.
void writeThumbnail(const std::string& projectPath, const std::vector<std::uint8_t>& payload, std::uint64_t writeTime,
                    std::uint64_t size);
void removeThumbnail(const std::string& projectPath);

// Whether a payload may be handed to the image decoder: at most 2 MiB, PNG or JPEG by its magic bytes, and
// at most 512 x 512 by its header.
bool thumbnailDecodable(const std::vector<std::uint8_t>& payload);

}  // namespace zelt::ui
