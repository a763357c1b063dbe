// Golden scripts of the draw commands (tests/cad/data/draw).
#include "golden_scripts.h"

namespace zelt {
namespace {

TEST(DrawScripts, EveryScriptGivesItsGoldenResult) { test::expectGoldenScripts("draw"); }

}  // namespace
}  // namespace zelt
