#pragma once
// Files the tests make and read back.
#include <filesystem>
#include <string>
#include <cstdint>
#include <string_view>

namespace zelt::test {

// Writes the bytes as the whole file, making its folder first; the running test fails when that cannot be done.
void writeFile(const std::filesystem::path& path, std::string_view bytes);
// The whole file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& path);
// How many lines of the text file hold something (a point cloud in text: one point a line).
std::size_t nonEmptyLineCount(const std::filesystem::path& path);
// Cuts the file to its first size bytes, as a copy or a download that stopped would leave it.
void cutFile(const std::filesystem::path& path, std::uintmax_t size);

}  // namespace zelt::test
