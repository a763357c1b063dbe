#include "render/shader_compiler.h"

#include "core/checksum.h"
#include "core/thread_start.h"
#include "render/builtin_spirv.h"
#include "platform/process_cpus.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

namespace zelt {
namespace {

struct SpvEntry {
    std::vector<std::uint32_t> words;
    std::string error;
    bool ready = false;
    bool ok = false;
};

struct ShaderCache {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::string, std::shared_ptr<SpvEntry>> entries;
    std::filesystem::path folder;
};

ShaderCache& cache()
{
    static ShaderCache* c = new ShaderCache;  // lives until the process ends
    return *c;
}

std::atomic<VkPipelineCache> gPipelineCache{VK_NULL_HANDLE};
std::atomic<std::uint64_t> gTempSequence{0};

constexpr std::uint32_t kCacheMagic = 0x5650535Au;  // "ZSPV"
constexpr std::uint32_t kCacheVersion = 1;
constexpr std::size_t kCacheHeaderBytes = 24;

std::uint64_t processToken()
{
    static const std::uint64_t token = [] {
        std::random_device rd;
        return (std::uint64_t(rd()) << 32) ^ rd();
    }();
    return token;
}

void putU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putU64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t getU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t getU64(const unsigned char* p) { return std::uint64_t(getU32(p)) | std::uint64_t(getU32(p + 4)) << 32; }

struct PrewarmPool {
    std::mutex mutex;
    std::vector<std::thread> threads;
    void joinAll()
    {
        std::lock_guard lock(mutex);
        for (auto& t : threads)
            if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
        threads.clear();
    }
    ~PrewarmPool() { joinAll(); }
};

PrewarmPool& prewarmPool()
{
    static PrewarmPool pool;
    return pool;
}

}  // namespace

std::string shaderCacheKey(std::string_view source, int stage)
{
    std::string key = std::to_string(stage);
    key += '\n';
    key.append(source);
    return key;
}

std::filesystem::path spirvCacheFileName(const std::string& key)
{
    std::filesystem::path folder = shaderCacheDir();
    if (folder.empty()) return {};
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.spv", static_cast<unsigned long long>(fnv1a64(key)));
    return folder / name;
}

bool readSpirvCache(const std::string& key, std::vector<std::uint32_t>& words)
{
    words.clear();
    std::filesystem::path path = spirvCacheFileName(key);
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size < kCacheHeaderBytes + 20 || (size - kCacheHeaderBytes) % 4 != 0 || size > (64u << 20))
        return false;
    unsigned char header[kCacheHeaderBytes];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    const std::uint32_t count = getU32(header + 16);
    if (getU32(header) != kCacheMagic || getU32(header + 4) != kCacheVersion || getU64(header + 8) != fnv1a64(key) ||
        std::uint64_t(count) * 4 + kCacheHeaderBytes != size)
        return false;
    words.resize(count);
    if (!in.read(reinterpret_cast<char*>(words.data()), std::streamsize(count) * 4) || words[0] != kSpirvMagic ||
        crc32(words.data(), words.size() * 4) != getU32(header + 20)) {
        words.clear();
        return false;
    }
    return true;
}

void writeSpirvCache(const std::string& key, const std::vector<std::uint32_t>& words)
{
    if (words.empty()) return;
    std::filesystem::path path = spirvCacheFileName(key);
    if (path.empty()) return;
    std::filesystem::path tmp = path;
    tmp += "." + std::to_string(processToken()) + "-" + std::to_string(gTempSequence.fetch_add(1)) + ".tmp";
    unsigned char header[kCacheHeaderBytes];
    putU32(header, kCacheMagic);
    putU32(header + 4, kCacheVersion);
    putU64(header + 8, fnv1a64(key));
    putU32(header + 16, std::uint32_t(words.size()));
    putU32(header + 20, crc32(words.data(), words.size() * 4));
    bool good;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
        out.close();
        good = !out.fail();
    }
    std::error_code ec;
    if (good) std::filesystem::rename(tmp, path, ec);
    if (!good || ec) std::filesystem::remove(tmp, ec);
}

void setShaderCacheDir(const std::filesystem::path& folder)
{
    const char* off = std::getenv("ZELTA_NO_SHADER_CACHE");
    const bool disabled = off && off[0] != '\0' && off[0] != '0';
    std::filesystem::path kept;
    if (!folder.empty() && !disabled) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (std::filesystem::is_directory(folder, ec)) kept = folder;
    }
    std::lock_guard lock(cache().mutex);
    cache().folder = kept;
}

std::filesystem::path shaderCacheDir()
{
    std::lock_guard lock(cache().mutex);
    return cache().folder;
}

bool compileShader(std::string_view source, int stage, const char* name, std::vector<std::uint32_t>& words,
                   std::string* error)
{
    const std::string key = shaderCacheKey(source, stage);
    ShaderCache& c = cache();
    std::shared_ptr<SpvEntry> entry;
    bool owner = false;
    {
        std::unique_lock lock(c.mutex);
        auto it = c.entries.find(key);
        if (it != c.entries.end()) {
            entry = it->second;
            c.cv.wait(lock, [&] { return entry->ready; });
        } else {
            entry = std::make_shared<SpvEntry>();
            c.entries.emplace(key, entry);
            owner = true;
        }
    }
    if (owner) {
        std::vector<std::uint32_t> spv;
        std::string err;
        bool ok = false, threw = false;
        try {
            ok = builtinSpirv(key, spv) || readSpirvCache(key, spv);
            if (!ok) {
                ok = compileShaderc(source, stage, name, spv, &err);
                if (ok) writeSpirvCache(key, spv);
            }
        } catch (const std::exception& e) {
            // The entry is finished even so, for a thread waiting on it, and left out of the cache, so that the
            // next ask tries again.
            threw = true;
            err = std::string("shader compile failed (") + name + "): " + e.what();
        }
        {
            std::lock_guard lock(c.mutex);
            if (threw && !ok) c.entries.erase(key);
            entry->words = std::move(spv);
            entry->error = std::move(err);
            entry->ok = ok;
            entry->ready = true;
        }
        c.cv.notify_all();
    }
    if (entry->ok) {
        words = entry->words;
        return true;
    }
    if (error) *error = entry->error.empty() ? std::string("shader compile failed (") + name + ")" : entry->error;
    return false;
}

namespace {

// One thread of the pre-warm: compiles the next job of the shared list until none is left, for the cache only.
void prewarmWorker(const std::shared_ptr<const std::vector<ShaderVariant>>& jobs,
                   const std::shared_ptr<std::atomic<std::uint64_t>>& next)
{
    try {
        for (;;) {
            const std::uint64_t k = next->fetch_add(1);
            if (k >= jobs->size()) return;
            std::vector<std::uint32_t> words;
            const ShaderVariant& j = (*jobs)[k];
            compileShader(j.source, j.stage, j.name, words, nullptr);
        }
    } catch (const std::exception& e) {
        // The cache is only a head start: what is not compiled now is compiled when it is first drawn.
        std::fprintf(stderr, "[shader] the pre-warm stopped: %s\n", e.what());
    }
}

}  // namespace

void prewarmShaders()
{
    auto jobs = std::make_shared<const std::vector<ShaderVariant>>(builtinShaderVariants());
    unsigned hw = platform::cpusThisProcessMayRunOn();
    std::size_t threads = std::min<std::size_t>({hw == 0 ? 2 : hw, 8, jobs->size()});
    auto next = std::make_shared<std::atomic<std::uint64_t>>(0);
    PrewarmPool& pool = prewarmPool();
    std::lock_guard lock(pool.mutex);
    const std::size_t before = pool.threads.size();
    try {
        // Room first, so a started worker is never dropped unjoined.
        pool.threads.reserve(before + threads);
        for (std::size_t i = 0; i < threads; ++i) pool.threads.push_back(startThread(prewarmWorker, jobs, next));
    } catch (const std::exception& e) {
        // Fewer workers share the list (none: each shader is compiled when it is first drawn); start-up goes on.
        std::fprintf(stderr, "[shader] %zu of %zu pre-warm workers started: %s\n", pool.threads.size() - before, threads,
                     e.what());
    }
}

void joinPrewarmAtExit() { prewarmPool().joinAll(); }

void setPipelineCache(VkPipelineCache c) { gPipelineCache.store(c); }
VkPipelineCache pipelineCache() { return gPipelineCache.load(); }

}  // namespace zelt
