#pragma once
// Golden command scripts: each NAME.txt of a folder runs through the command line against a plan view and
// must give exactly NAME.json. With ZELT_UPDATE_GOLDEN=1 the expected files are rewritten.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "cad/cad_script.h"

namespace zelt::test {

inline std::string readWholeFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void expectGoldenScriptsIn(const std::filesystem::path& dir)
{
    const bool update = std::getenv("ZELT_UPDATE_GOLDEN") != nullptr;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        ++count;
        std::string json, error;
        ASSERT_TRUE(runCadScript(readWholeFile(entry.path()), json, &error)) << entry.path() << ": " << error;
        std::filesystem::path golden = entry.path();
        golden.replace_extension(".json");
        if (update) {
            std::ofstream(golden, std::ios::binary) << json;
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
        EXPECT_EQ(json, readWholeFile(golden)) << entry.path().filename();
    }
    EXPECT_GT(count, 0);
}

// The scripts of a folder under tests/cad/data.
inline void expectGoldenScripts(const char* folder)
{
    expectGoldenScriptsIn(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/cad/data" / folder);
}

}  // namespace zelt::test
