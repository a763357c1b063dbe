// Golden scripts: each NAME.txt runs through the command line against a plan view and must give exactly
// NAME.json, one test per script (the folders instantiate it). With ZELT_UPDATE_GOLDEN=1 the expected files
// are rewritten instead.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cad/cad_script.h"
#include "golden_scripts.h"

namespace zelt {
namespace {

using test::GoldenScript;

TEST_P(GoldenScript, GivesItsGoldenResult)
{
    const std::filesystem::path script = GetParam();
    std::string json, error;
    ASSERT_TRUE(std::filesystem::exists(script)) << script;
    ASSERT_TRUE(runCadScript(test::readWholeFile(script), json, &error)) << script << ": " << error;
    std::filesystem::path golden = script;
    golden.replace_extension(".json");
    if (std::getenv("ZELT_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << json;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(json, test::readWholeFile(golden));
}

INSTANTIATE_TEST_SUITE_P(
    Cad, GoldenScript,
    ::testing::ValuesIn(test::goldenScriptsIn(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/cad/scripts")),
    test::goldenScriptName);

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
