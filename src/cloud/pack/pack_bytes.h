#pragma once
// Little-endian byte building and a bounds-checked reading cursor for the pack's binary structures.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zelt::pack {

inline std::uint32_t loadU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint64_t loadU64(const unsigned char* p) { return loadU32(p) | std::uint64_t(loadU32(p + 4)) << 32; }
inline void storeU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void storeU64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

struct ByteWriter {
    std::string bytes;
    void raw(const void* data, std::size_t n) { bytes.append(static_cast<const char*>(data), n); }
    void u8(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v)
    {
        unsigned char b[4];
        storeU32(b, v);
        raw(b, 4);
    }
    void u64(std::uint64_t v)
    {
        unsigned char b[8];
        storeU64(b, v);
        raw(b, 8);
    }
    void f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void str(std::string_view s)
    {
        u32(static_cast<std::uint32_t>(s.size()));
        raw(s.data(), s.size());
    }
};

// Every read checks the bytes left first; a read that does not fit marks the cursor failed and yields zero
// or empty, so a decoder can go on and report the failure once at the end.
class ByteCursor {
public:
    explicit ByteCursor(std::string_view bytes) : p_(reinterpret_cast<const unsigned char*>(bytes.data())),
                                                  left_(bytes.size()) {}
    bool failed() const { return failed_; }
    std::size_t left() const { return left_; }
    void fail() { failed_ = true; left_ = 0; }

    std::uint8_t u8()
    {
        if (!take(1)) return 0;
        return p_[-1];
    }
    std::uint32_t u32()
    {
        if (!take(4)) return 0;
        return loadU32(p_ - 4);
    }
    std::uint64_t u64()
    {
        if (!take(8)) return 0;
        return loadU64(p_ - 8);
    }
    double f64()
    {
        std::uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // The length is checked against the bytes left before anything is allocated.
    std::string str()
    {
        std::uint32_t n = u32();
        if (!take(n)) return {};
        return std::string(reinterpret_cast<const char*>(p_ - n), n);
    }

private:
    bool take(std::size_t n)
    {
        if (failed_ || n > left_) {
            fail();
            return false;
        }
        p_ += n;
        left_ -= n;
        return true;
    }
    const unsigned char* p_;
    std::size_t left_;
    bool failed_ = false;
};

}  // namespace zelt::pack
