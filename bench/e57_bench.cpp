// Conversion throughput of a generated 10 M-point E57 (one scan: single-precision x, y, z, 8-bit colours and a
// 16-bit intensity). Target: at least 10 M points/s; the cost should be the unpacking, not the XML or the I/O.
// The file is made once in $ZELT_BENCH_DIR (default: the system's temporary folder) and kept for reruns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cloud/e57/e57_convert.h"
#include "core/checksum.h"

namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kPoints = 10'000'000;
constexpr std::uint64_t kPage = 1024, kPayload = 1020;

fs::path benchDir()
{
    const char* env = std::getenv("ZELT_BENCH_DIR");
    fs::path d = env && *env ? fs::path(env) : fs::temp_directory_path() / "zelt_e57_bench";
    fs::create_directories(d);
    return d;
}

// Writes the logical stream in pages of 1,020 payload bytes and a CRC-32C each; page 0 is written last.
class PagedFile {
public:
    explicit PagedFile(const fs::path& p) : f_(std::fopen(p.c_str(), "wb")) { page_.reserve(kPayload); }
    std::uint64_t logical() const { return pages_ * kPayload + page_.size(); }
    static std::uint64_t physical(std::uint64_t l) { return l / kPayload * kPage + l % kPayload; }
    void append(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        while (n > 0) {
            const std::size_t take = std::min(n, std::size_t(kPayload) - page_.size());
            page_.insert(page_.end(), p, p + take);
            p += take;
            n -= take;
            if (page_.size() == kPayload) flushPage();
        }
    }
    void finish(const unsigned char header[48])
    {
        if (!page_.empty()) flushPage();
        std::memcpy(first_.data(), header, 48);
        seal(first_);
        std::fseek(f_, 0, SEEK_SET);
        std::fwrite(first_.data(), 1, kPage, f_);
        std::fclose(f_);
    }

private:
    static void seal(std::vector<unsigned char>& page)
    {
        page.resize(kPage, 0);
        const std::uint32_t crc = zelt::crc32c(page.data(), kPayload);
        page[1020] = crc >> 24;
        page[1021] = crc >> 16;
        page[1022] = crc >> 8;
        page[1023] = crc;
    }
    void flushPage()
    {
        if (pages_ == 0) first_ = page_;
        std::vector<unsigned char> full = page_;
        seal(full);
        std::fwrite(full.data(), 1, kPage, f_);
        page_.clear();
        ++pages_;
    }
    std::FILE* f_;
    std::vector<unsigned char> page_, first_;
    std::uint64_t pages_ = 0;
};

fs::path generated()
{
    const fs::path p = benchDir() / "ten_million.e57";
    if (fs::exists(p)) return p;
    PagedFile out(p);
    std::vector<unsigned char> zeros(48, 0);
    out.append(zeros.data(), 48);
    const std::uint64_t section = out.logical();
    unsigned char head[32] = {1};
    const std::uint64_t data = PagedFile::physical(section + 32);
    std::memcpy(head + 16, &data, 8);
    out.append(head, 32);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-50, 50);
    const std::uint64_t perPacket = 1000;
    std::vector<float> xyz[3];
    std::vector<unsigned char> rgb[3];
    std::vector<std::uint16_t> inten;
    for (std::uint64_t done = 0; done < kPoints; done += perPacket) {
        const std::uint64_t n = std::min(perPacket, kPoints - done);
        for (auto& v : xyz) v.resize(n);
        for (auto& v : rgb) v.resize(n);
        inten.resize(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            for (auto& v : xyz) v[i] = u(rng);
            for (int k = 0; k < 3; ++k) rgb[k][i] = static_cast<unsigned char>((done + i) * (k + 3));
            inten[i] = static_cast<std::uint16_t>((done + i) * 7);
        }
        const std::uint16_t lengths[7] = {std::uint16_t(4 * n), std::uint16_t(4 * n), std::uint16_t(4 * n),
                                          std::uint16_t(n),     std::uint16_t(n),     std::uint16_t(n),
                                          std::uint16_t(2 * n)};
        std::uint64_t size = 6 + 14;
        for (auto l : lengths) size += l;
        const std::uint64_t padded = (size + 3) / 4 * 4;
        unsigned char ph[6] = {1, 0, static_cast<unsigned char>(padded - 1), static_cast<unsigned char>((padded - 1) >> 8), 7, 0};
        out.append(ph, 6);
        out.append(lengths, 14);
        for (auto& v : xyz) out.append(v.data(), 4 * n);
        for (auto& v : rgb) out.append(v.data(), n);
        out.append(inten.data(), 2 * n);
        const unsigned char pad[4] = {};
        out.append(pad, padded - size);
    }
    const std::string xml =
        "<?xml version=\"1.0\"?><e57Root type=\"Structure\"><data3D type=\"Vector\"><vectorChild type=\"Structure\">"
        "<name type=\"String\">bench</name><points type=\"CompressedVector\" fileOffset=\"" +
        std::to_string(PagedFile::physical(section)) + "\" recordCount=\"" + std::to_string(kPoints) +
        "\"><prototype type=\"Structure\"><cartesianX type=\"Float\" precision=\"single\"/>"
        "<cartesianY type=\"Float\" precision=\"single\"/><cartesianZ type=\"Float\" precision=\"single\"/>"
        "<colorRed type=\"Integer\" minimum=\"0\" maximum=\"255\"/><colorGreen type=\"Integer\" minimum=\"0\" "
        "maximum=\"255\"/><colorBlue type=\"Integer\" minimum=\"0\" maximum=\"255\"/><intensity type=\"Integer\" "
        "minimum=\"0\" maximum=\"65535\"/></prototype></points></vectorChild></data3D></e57Root>";
    const std::uint64_t xmlAt = out.logical();
    out.append(xml.data(), xml.size());
    unsigned char header[48] = {};
    std::memcpy(header, "ASTM-E57", 8);
    header[8] = 1;
    const std::uint64_t xmlPhysical = PagedFile::physical(xmlAt), xmlLength = xml.size(), page = kPage;
    std::memcpy(header + 24, &xmlPhysical, 8);
    std::memcpy(header + 32, &xmlLength, 8);
    std::memcpy(header + 40, &page, 8);
    out.finish(header);
    return p;
}

void BM_E57Conversion(benchmark::State& state)
{
    const fs::path src = generated();
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(benchDir() / "ten_million.e57.octree", ec);
        state.ResumeTiming();
        fs::path las;
        std::string text;
        if (!e57::convertToLas(src, las, &text, {})) state.SkipWithError(text.c_str());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_E57Conversion)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
