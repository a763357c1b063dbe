// Golden scripts of the modify commands (tests/cad/data/modify).
#include "golden_scripts.h"

namespace zelt {
namespace {

TEST(ModifyScripts, EveryScriptGivesItsGoldenResult) { test::expectGoldenScripts("modify"); }

}  // namespace
}  // namespace zelt
