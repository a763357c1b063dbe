#include "core/base64.h"

#include <array>

namespace zelt {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const std::array<std::int8_t, 256>& decodeTable()
{
    static const std::array<std::int8_t, 256> table = [] {
        std::array<std::int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = std::int8_t(i);
        return t;
    }();
    return table;
}

}  // namespace

std::string base64Encode(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        std::uint32_t v = std::uint32_t(data[i]) << 16;
        const std::size_t n = size - i;
        if (n > 1) v |= std::uint32_t(data[i + 1]) << 8;
        if (n > 2) v |= data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

namespace {

// One decoder for both forms; `strict` decides what a character outside the alphabet means.
bool decode(std::string_view text, bool strict, std::vector<std::uint8_t>& out)
{
    const auto& table = decodeTable();
    out.clear();
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        const int v = table[static_cast<unsigned char>(ch)];
        if (v < 0) {
            if (!strict) continue;
            if (ch == '=') break;
            if (ch == '\n' || ch == '\r' || ch == ' ') continue;
            return false;
        }
        acc = (acc << 6) | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t((acc >> bits) & 0xFF));
        }
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> base64Decode(std::string_view text)
{
    std::vector<std::uint8_t> out;
    decode(text, false, out);
    return out;
}

bool base64DecodeStrict(std::string_view text, std::vector<std::uint8_t>& out)
{
    if (decode(text, true, out)) return true;
    out.clear();
    return false;
}

}  // namespace zelt
