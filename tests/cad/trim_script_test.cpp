// Golden scripts of TRIM, EXTEND, BREAK, BREAKATPOINT, LENGTHEN and OFFSET (tests/cad/data/trim).
#include "golden_scripts.h"

TEST(TrimScripts, EveryScriptGivesItsGoldenResult) { zelt::test::expectGoldenScripts("trim"); }
