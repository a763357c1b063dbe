// Golden scripts: each scripts/NAME.txt runs through the command line against a plan view and must give
// exactly scripts/NAME.json. With ZELT_UPDATE_GOLDEN=1 the expected files are rewritten instead.
#include <gtest/gtest.h>

#include "cad/cad_script.h"
#include "golden_scripts.h"

namespace zelt {
namespace {

TEST(CadScripts, EveryScriptGivesItsGoldenResult)
{
    test::expectGoldenScriptsIn(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/cad/scripts");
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
