// The active runtime is looked up in the OpenXR loader's own order; each place a test can redirect is tried.
#include "platform/environment.h"
#include "platform/openxr_runtime.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zelt {
namespace {

using platform::ScopedEnvironmentVariable;

TEST(ActiveOpenXrRuntime, FollowsTheLoadersOrder)
{
    const test::TempDir tmp;
    const auto manifest = [&](const std::string& folder) {
        const std::filesystem::path file = tmp / folder / "openxr" / "1" / "active_runtime.json";
        std::filesystem::create_directories(file.parent_path());
        test::writeFile(file, "{}");
        return file.string();
    };
    const std::string home = manifest("home/.config"), xdgHome = manifest("xdg_home");
    const std::string second = manifest("dirs_b");
    std::filesystem::create_directories(tmp / "dirs_a");
    if (std::filesystem::exists("/etc/openxr/1/active_runtime.json")) GTEST_SKIP() << "a runtime is registered";

    ScopedEnvironmentVariable runtimeJson("XR_RUNTIME_JSON", std::nullopt);
    ScopedEnvironmentVariable homeVar("HOME", (tmp / "home").string());
    ScopedEnvironmentVariable dirs("XDG_CONFIG_DIRS", (tmp / "dirs_a").string() + ":" + (tmp / "dirs_b").string());
    {
        ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (tmp / "xdg_home").string());
        EXPECT_EQ(readActiveOpenXrRuntime(), xdgHome) << "XDG_CONFIG_HOME before ~/.config";
        ScopedEnvironmentVariable chosen("XR_RUNTIME_JSON", "/somewhere/runtime.json");
        EXPECT_EQ(readActiveOpenXrRuntime(), "/somewhere/runtime.json") << "the variable wins";
    }
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(readActiveOpenXrRuntime(), home) << "~/.config when XDG_CONFIG_HOME is unset";
    std::filesystem::remove(home);
    EXPECT_EQ(readActiveOpenXrRuntime(), second) << "then each config dir in turn";
    std::filesystem::remove(second);
    EXPECT_EQ(readActiveOpenXrRuntime(), "") << "none registered";
}

}  // namespace
}  // namespace zelt
