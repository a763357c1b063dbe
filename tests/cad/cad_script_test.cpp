// Golden scripts: each scripts/NAME.txt runs through the command line against a plan view and must give
// exactly scripts/NAME.json. With ZELT_UPDATE_GOLDEN=1 the expected files are rewritten instead.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "cad/cad_script.h"

namespace zelt {
namespace {

std::string readAll(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(CadScripts, EveryScriptGivesItsGoldenResult)
{
    const std::filesystem::path dir = std::filesystem::path(ZELT_SOURCE_DIR) / "tests/cad/scripts";
    const bool update = std::getenv("ZELT_UPDATE_GOLDEN") != nullptr;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        ++count;
        std::string json, error;
        ASSERT_TRUE(runCadScript(readAll(entry.path()), json, &error)) << entry.path() << ": " << error;
        std::filesystem::path golden = entry.path();
        golden.replace_extension(".json");
        if (update) {
            std::ofstream(golden, std::ios::binary) << json;
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
        EXPECT_EQ(json, readAll(golden)) << entry.path().filename();
    }
    EXPECT_GT(count, 0);
}

TEST(CadScripts, UnknownDirectivesAndBadPositionsAreRefusedWithTheLine)
{
    std::string json, error;
    EXPECT_FALSE(runCadScript("LINE\n!jump 1,2\n", json, &error));
    EXPECT_EQ(error, "script line 2: unknown directive.");
    EXPECT_FALSE(runCadScript("// note\n!click 1\n", json, &error));
    EXPECT_EQ(error, "script line 2: a position must be two numbers x,y.");
}

}  // namespace
}  // namespace zelt
