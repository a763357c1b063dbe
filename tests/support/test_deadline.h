#pragma once
// The one time limit of a window test. Every wait of the test for the program's state (a line on its standard
// error, an item shown, a frame drawn, the program ended) ends at the same deadline, counted from the test's first
// wait: generous, so that a busy machine makes a test slow, never failed. It follows ctest's limit for the run
// (ZELT_TEST_TIMEOUT); ZELT_TEST_LIMIT (seconds) sets it outright.
#include <chrono>

namespace zelt::test {

std::chrono::steady_clock::time_point testDeadline();
bool pastTestDeadline();

}  // namespace zelt::test
