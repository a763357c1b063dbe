#pragma once
// A small E57 writer for the tests, written from the published structure of the format and sharing no code with
// the reader: the paged file with CRC-32C per page, compressed-vector sections with bit-packed fields split over
// several data packets, and the XML section.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelt::test {

struct E57Field {
    std::string name;        // cartesianX, colorRed, rowIndex, ...
    std::string type;        // "Float", "Integer", "ScaledInteger"
    bool single = false;     // Float precision
    double minimum = 0, maximum = 0;  // Integer / ScaledInteger raw bounds
    double scale = 1, offset = 0;
    bool writeBounds = true;
};

struct E57Scan {
    std::string name;
    std::vector<E57Field> fields;
    std::vector<std::vector<double>> records;  // one value per field, in the field's own units
    std::string extraXml;                      // pose, times, bounds, limits
    bool section = true;                       // false: no data section, and a fileOffset of 0
};

inline std::uint32_t testCrc32c(const unsigned char* p, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1u)));
    }
    return ~c;
}

class E57TestWriter {
public:
    static constexpr std::uint64_t kPage = 1024, kPayload = 1020;
    std::uint64_t physical(std::uint64_t logical) const { return logical / kPayload * kPage + logical % kPayload; }

    // Bytes of a packed field stream per packet: small, so records straddle packets.
    std::size_t packetBytes = 40;
    double creationTime = 0;
    std::string rootXml;  // further children of the root, such as coordinateMetadata

    void add(E57Scan s) { scans_.push_back(std::move(s)); }

    void write(const std::filesystem::path& path)
    {
        std::vector<unsigned char> logical(48, 0);
        std::vector<std::uint64_t> offsets;
        for (const auto& s : scans_) offsets.push_back(s.section ? physical(appendSection(logical, s)) : 0);
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e57Root type=\"Structure\" "
                          "xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\">\n";
        if (creationTime > 0)
            xml += "<creationDateTime type=\"Structure\"><dateTimeValue type=\"Float\">" + num(creationTime) +
                   "</dateTimeValue></creationDateTime>\n";
        xml += rootXml;
        xml += "<data3D type=\"Vector\">\n";
        for (std::size_t i = 0; i < scans_.size(); ++i) {
            const auto& s = scans_[i];
            xml += "<vectorChild type=\"Structure\">";
            if (!s.name.empty()) xml += "<name type=\"String\"><![CDATA[" + s.name + "]]></name>";
            xml += s.extraXml;
            xml += "<points type=\"CompressedVector\" fileOffset=\"" + std::to_string(offsets[i]) +
                   "\" recordCount=\"" + std::to_string(s.records.size()) + "\"><prototype type=\"Structure\">";
            for (const auto& f : s.fields) {
                xml += "<" + f.name + " type=\"" + f.type + "\"";
                if (f.type == "Float") xml += std::string(" precision=\"") + (f.single ? "single" : "double") + "\"";
                if (f.type != "Float" && f.writeBounds)
                    xml += " minimum=\"" + num(f.minimum) + "\" maximum=\"" + num(f.maximum) + "\"";
                if (f.type == "ScaledInteger") xml += " scale=\"" + num(f.scale) + "\" offset=\"" + num(f.offset) + "\"";
                xml += "/>";
            }
            xml += "</prototype></points></vectorChild>\n";
        }
        xml += "</data3D>\n</e57Root>\n";
        const std::uint64_t xmlLogical = logical.size();
        logical.insert(logical.end(), xml.begin(), xml.end());
        // Header.
        std::memcpy(logical.data(), "ASTM-E57", 8);
        put32(logical, 8, 1);
        put32(logical, 12, 0);
        const std::uint64_t pages = (logical.size() + kPayload - 1) / kPayload;
        put64(logical, 16, pages * kPage);
        put64(logical, 24, physical(xmlLogical));
        put64(logical, 32, xml.size());
        put64(logical, 40, kPage);
        std::vector<unsigned char> file;
        for (std::uint64_t p = 0; p < pages; ++p) {
            unsigned char page[kPage] = {};
            const std::size_t n = std::min<std::size_t>(kPayload, logical.size() - p * kPayload);
            std::memcpy(page, logical.data() + p * kPayload, n);
            const std::uint32_t crc = testCrc32c(page, kPayload);
            page[1020] = crc >> 24;
            page[1021] = crc >> 16;
            page[1022] = crc >> 8;
            page[1023] = crc;
            file.insert(file.end(), page, page + kPage);
        }
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    }

private:
    static std::string num(double v)
    {
        char b[64];
        std::snprintf(b, sizeof b, "%.17g", v);
        return b;
    }
    static void put32(std::vector<unsigned char>& b, std::size_t o, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b[o + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    static void put64(std::vector<unsigned char>& b, std::size_t o, std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i) b[o + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    static int bitsFor(const E57Field& f)
    {
        if (f.type == "Float") return f.single ? 32 : 64;
        if (f.minimum >= f.maximum) return 0;
        int n = 1;
        while (n < 64 && std::ldexp(1.0, n) <= f.maximum - f.minimum) ++n;
        return n;
    }
    static std::uint64_t rawOf(const E57Field& f, double v)
    {
        if (f.type == "Float") {
            if (f.single) {
                const float x = static_cast<float>(v);
                std::uint32_t u;
                std::memcpy(&u, &x, 4);
                return u;
            }
            std::uint64_t u;
            std::memcpy(&u, &v, 8);
            return u;
        }
        double raw = f.type == "ScaledInteger" ? std::round((v - f.offset) / f.scale) : v;
        return static_cast<std::uint64_t>(raw - f.minimum);
    }

    // Appends a section at the logical end (aligned to 4) and returns its logical start.
    std::uint64_t appendSection(std::vector<unsigned char>& logical, const E57Scan& s)
    {
        while (logical.size() % 4) logical.push_back(0);
        const std::uint64_t start = logical.size();
        std::vector<std::vector<unsigned char>> streams(s.fields.size());
        for (std::size_t k = 0; k < s.fields.size(); ++k) {
            const int bits = bitsFor(s.fields[k]);
            std::uint64_t pos = 0;
            auto& out = streams[k];
            for (const auto& rec : s.records) {
                const std::uint64_t v = rawOf(s.fields[k], rec[k]);
                for (int b = 0; b < bits; ++b, ++pos) {
                    if (pos / 8 >= out.size()) out.push_back(0);
                    if ((v >> b) & 1) out[pos / 8] |= static_cast<unsigned char>(1u << (pos % 8));
                }
            }
        }
        std::vector<unsigned char> header(32, 0);
        header[0] = 1;
        logical.insert(logical.end(), header.begin(), header.end());
        put64(logical, start + 16, physical(start + 32));
        std::vector<std::size_t> at(streams.size(), 0);
        for (;;) {
            bool left = false;
            for (std::size_t k = 0; k < streams.size(); ++k) left |= at[k] < streams[k].size();
            if (!left) break;
            std::vector<unsigned char> pk(6 + 2 * streams.size(), 0);
            pk[0] = 1;
            pk[4] = static_cast<unsigned char>(streams.size());
            pk[5] = static_cast<unsigned char>(streams.size() >> 8);
            for (std::size_t k = 0; k < streams.size(); ++k) {
                const std::size_t n = std::min(packetBytes, streams[k].size() - at[k]);
                pk[6 + 2 * k] = static_cast<unsigned char>(n);
                pk[7 + 2 * k] = static_cast<unsigned char>(n >> 8);
                pk.insert(pk.end(), streams[k].begin() + at[k], streams[k].begin() + at[k] + n);
                at[k] += n;
            }
            while (pk.size() % 4) pk.push_back(0);
            pk[2] = static_cast<unsigned char>(pk.size() - 1);
            pk[3] = static_cast<unsigned char>((pk.size() - 1) >> 8);
            logical.insert(logical.end(), pk.begin(), pk.end());
        }
        put64(logical, start + 8, logical.size() - start);
        return start;
    }

    std::vector<E57Scan> scans_;
};

}  // namespace zelt::test
