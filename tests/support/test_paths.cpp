#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace zelt::test {

std::filesystem::path sourceDir() { return ZELT_SOURCE_DIR; }
std::filesystem::path binaryDir() { return ZELT_BINARY_DIR; }

std::filesystem::path outputFile(const std::string& name)
{
    const std::filesystem::path out = binaryDir() / "test-output";
    std::filesystem::create_directories(out);
    return out / name;
}

std::filesystem::path fixturesDir()
{
    if (const char* env = std::getenv("ZELT_FIXTURES"); env && *env)
        return std::filesystem::is_directory(env) ? std::filesystem::path(env) : std::filesystem::path();
    // The sample files sit beside the checkout ("../shared/fixtures"); a worktree one level deeper finds them
    // one folder further up.
    std::error_code ec;
    std::filesystem::path base = sourceDir().parent_path();
    for (int up = 0; up < 3 && !base.empty(); ++up, base = base.parent_path()) {
        std::filesystem::path dir = base / "shared" / "fixtures";
        if (std::filesystem::is_directory(dir, ec)) return dir;
        if (base == base.parent_path()) break;
    }
    return {};
}

TempDir::TempDir()
{
    static std::atomic<unsigned> counter{0};
    std::string name = "zelt-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("-") + info->name();
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    // A folder of its own whatever else holds that name: window tests run in process namespaces of their own, where
    // one process id serves many tests at once, and a test that was killed leaves its folder behind.
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace zelt::test
