#include "platform/json_file.h"

#include "platform/file_faults.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <unistd.h>

bool readWholeFile(const std::filesystem::path& path, std::string& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string bytes;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        bytes.append(buffer, n);
        if (n < sizeof buffer) {
            failed = std::ferror(f) != 0;  // a folder opens but cannot be read
            break;
        }
    }
    std::fclose(f);
    if (failed) return false;
    out = std::move(bytes);
    return true;
}

bool writeFileViaTmp(const std::filesystem::path& path, std::string_view content)
{
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    if (zelt::platform::injectedFileFailure(zelt::platform::FileOp::Open)) return false;
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = zelt::platform::injectedFileFailure(zelt::platform::FileOp::Write) == 0 &&
              std::fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (!ok) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

std::uint64_t fileWriteTime(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(path, ec);
    if (ec) return 0;
    using namespace std::chrono;
    const auto sinceUnix = duration_cast<nanoseconds>(file_clock::to_sys(when).time_since_epoch()).count();
    constexpr long long kUnixFrom1601 = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01
    const long long ticks = sinceUnix / 100 + kUnixFrom1601 * 10000000LL;
    return ticks > 0 ? std::uint64_t(ticks) : 0;
}
