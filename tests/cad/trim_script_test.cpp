// Golden scripts of TRIM, EXTEND, BREAK, BREAKATPOINT, LENGTHEN and OFFSET (tests/cad/data/trim).
#include "golden_scripts.h"

namespace zelt {
namespace {

using test::GoldenScript;

INSTANTIATE_TEST_SUITE_P(Trim, GoldenScript, ::testing::ValuesIn(test::goldenScripts("trim")),
                         test::goldenScriptName);

}  // namespace
}  // namespace zelt
