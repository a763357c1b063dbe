#include "ui/thumbnail_cache.h"

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace zelt::ui {
namespace fs = std::filesystem;
namespace {

constexpr char kMagic[4] = {'Z', 'L', 'T', 'H'};
constexpr std::size_t kHeaderBytes = 24;
// Seconds between 1601-01-01 and 1970-01-01, for file times in 100-ns ticks since 1601.
constexpr std::int64_t kEpochOffsetSeconds = 11644473600LL;

void putLe(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

std::uint64_t getLe(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::uint64_t thumbnailPathHash(const std::string& projectPath)
{
    std::uint64_t h = 0x14650fb0739d0383ULL;
    for (char c : projectPath) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    return h;
}

fs::path thumbnailPath(const std::string& projectPath)
{
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.thumb", static_cast<unsigned long long>(thumbnailPathHash(projectPath)));
    return platform::besideExecutable("thumbcache") / name;
}

void thumbnailSourceKey(const std::string& projectPath, std::uint64_t& writeTime, std::uint64_t& size)
{
    const fs::path path = pathFromUtf8(projectPath);
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    writeTime = 0;
    if (!ec) {
        const auto sys = std::chrono::file_clock::to_sys(time);
        const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                               sys.time_since_epoch()).count();
        writeTime = static_cast<std::uint64_t>(ticks + kEpochOffsetSeconds * 10000000LL);
    }
    const auto bytes = fs::file_size(path, ec);
    size = ec ? 0 : static_cast<std::uint64_t>(bytes);
}

bool readThumbnail(const std::string& projectPath, std::vector<std::uint8_t>& payload)
{
    payload.clear();
    platform::File file;
    std::string error;
    if (!file.open(thumbnailPath(projectPath), platform::FileMode::Read, error)) return false;
    unsigned char header[kHeaderBytes];
    std::size_t got = 0;
    if (!file.readSomeAt(0, header, kHeaderBytes, got, error) || got != kHeaderBytes) return false;
    if (std::memcmp(header, kMagic, 4) != 0) return false;
    std::uint64_t time = 0, size = 0;
    thumbnailSourceKey(projectPath, time, size);
    if (getLe(header + 4, 8) != time || getLe(header + 12, 8) != size) return false;
    const std::uint64_t length = getLe(header + 20, 4);
    if (length > kThumbnailMaxPayload) return false;
    payload.resize(length);
    if (length == 0) return true;
    if (!file.readSomeAt(kHeaderBytes, payload.data(), length, got, error) || got != length) {
        payload.clear();
        return false;
    }
    return true;
}

void writeThumbnail(const std::string& projectPath, const std::vector<std::uint8_t>& payload)
{
    std::uint64_t time = 0, size = 0;
    thumbnailSourceKey(projectPath, time, size);
    writeThumbnail(projectPath, payload, time, size);
}

void writeThumbnail(const std::string& projectPath, const std::vector<std::uint8_t>& payload, std::uint64_t time,
                    std::uint64_t size)
{
    if (payload.size() > kThumbnailMaxPayload) return;
    const fs::path target = thumbnailPath(projectPath);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::string bytes(kMagic, 4);
    putLe(bytes, time, 8);
    putLe(bytes, size, 8);
    putLe(bytes, payload.size(), 4);
    bytes.append(reinterpret_cast<const char*>(payload.data()), payload.size());
    platform::AtomicFileWriter writer(target, platform::processTempSuffix());
    std::string error;
    if (writer.open(error) && writer.write(bytes, error)) writer.commit(error);
}

void removeThumbnail(const std::string& projectPath)
{
    std::error_code ec;
    fs::remove(thumbnailPath(projectPath), ec);
}

bool thumbnailDecodable(const std::vector<std::uint8_t>& payload)
{
    if (payload.size() < 8 || payload.size() > kThumbnailDecodeMaxBytes) return false;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const bool isPng = std::memcmp(payload.data(), png, 8) == 0;
    const bool isJpeg = payload[0] == 0xff && payload[1] == 0xd8 && payload[2] == 0xff;
    if (!isPng && !isJpeg) return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(payload.data(), int(payload.size()), &w, &h, &channels)) return false;
    return w > 0 && h > 0 && w <= kThumbnailDecodeMaxSide && h <= kThumbnailDecodeMaxSide;
}

}  // namespace zelt::ui
