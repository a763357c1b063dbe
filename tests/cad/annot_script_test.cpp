// Golden scripts of the text, leader, hatch and corner commands (tests/cad/data/annot).
#include "golden_scripts.h"

namespace zelt {
namespace {

using test::GoldenScript;

INSTANTIATE_TEST_SUITE_P(Annot, GoldenScript, ::testing::ValuesIn(test::goldenScripts("annot")),
                         test::goldenScriptName);

}  // namespace
}  // namespace zelt
