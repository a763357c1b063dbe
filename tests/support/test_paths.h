#pragma once
// Paths the tests share: the source tree, the build tree, the shared fixtures and per-test scratch folders.
#include <filesystem>
#include <string>

namespace zelt::test {

std::filesystem::path sourceDir();
std::filesystem::path binaryDir();
// A file of the build tree's "test-output" folder (made when missing), where window tests leave screenshots.
std::filesystem::path outputFile(const std::string& name);
// The folder of the shared sample files, or an empty path when this checkout has none beside it.
std::filesystem::path fixturesDir();
// A fresh, empty folder for the running test, removed when the TempDir goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace zelt::test

// Skips the running test with a message when the shared fixtures are not beside this checkout.
#define ZELT_REQUIRE_FIXTURES()                                                                  \
    do {                                                                                         \
        if (::zelt::test::fixturesDir().empty())                                                 \
            GTEST_SKIP() << "the shared sample files (../shared/fixtures) are not present here"; \
    } while (0)

// Skips the running test with a message when the folder's disk has less than `bytes` free: a test that writes a
// large cloud would otherwise fail on a full disk and say nothing about the program.
#define ZELT_REQUIRE_FREE_SPACE(folder, bytes)                                                          \
    do {                                                                                                \
        std::error_code spaceError;                                                                     \
        const auto space = std::filesystem::space((folder), spaceError);                                \
        if (!spaceError && space.available < std::uintmax_t(bytes))                                     \
            GTEST_SKIP() << "needs " << (std::uintmax_t(bytes) >> 20) << " MB free in " << (folder).string() \
                         << "; the disk has " << (space.available >> 20) << " MB";                      \
    } while (0)
