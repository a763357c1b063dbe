// Golden scripts of the text, leader, hatch and corner commands (tests/cad/data/annot).
#include "golden_scripts.h"

namespace zelt {
namespace {

TEST(AnnotScripts, EveryScriptGivesItsGoldenResult) { test::expectGoldenScripts("annot"); }

}  // namespace
}  // namespace zelt
