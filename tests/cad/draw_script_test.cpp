// Golden scripts of the draw commands (tests/cad/data/draw).
#include "golden_scripts.h"

namespace zelt {
namespace {

using test::GoldenScript;

INSTANTIATE_TEST_SUITE_P(Draw, GoldenScript, ::testing::ValuesIn(test::goldenScripts("draw")),
                         test::goldenScriptName);

}  // namespace
}  // namespace zelt
