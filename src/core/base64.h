#pragma once
// Base64 (RFC 4648 standard alphabet, "=" padding, no line breaks) for binary values kept inside text documents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

std::string base64Encode(const std::uint8_t* data, std::size_t size);
inline std::string base64Encode(const std::vector<std::uint8_t>& bytes)
{
    return base64Encode(bytes.data(), bytes.size());
}

// Lenient: characters outside the alphabet are skipped.
std::vector<std::uint8_t> base64Decode(std::string_view text);

// Strict: stops at the first "=", skips line feeds, carriage returns and blanks, and fails (false) on any other
// character outside the alphabet.
bool base64DecodeStrict(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace zelt
