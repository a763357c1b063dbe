// Golden scripts of the modify commands (tests/cad/data/modify).
#include "golden_scripts.h"

namespace zelt {
namespace {

using test::GoldenScript;

INSTANTIATE_TEST_SUITE_P(Modify, GoldenScript, ::testing::ValuesIn(test::goldenScripts("modify")),
                         test::goldenScriptName);

}  // namespace
}  // namespace zelt
