/*
 * Makes, reads, counts and cuts files for tests; writing and cutting report trouble as a non-fatal
 * GoogleTest failure, so the calling test runs on, while reading and counting turn a file that
 * cannot be opened into an empty result.
 */
#include "support/test_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

namespace zelt::test {

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what the stream still buffers, so a disk that fills up here shows in the
    // check below.
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t nonEmptyLineCount(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ++n;
    return n;
}

void cutFile(const std::filesystem::path& path, std::uintmax_t size)
{
    std::error_code ec;
    // A size beyond the file's end lengthens it with zero bytes.
    std::filesystem::resize_file(path, size, ec);
    if (ec) ADD_FAILURE() << "cannot cut " << path << ": " << ec.message();
}

}  // namespace zelt::test
