/*
 * Checks that xrResultName puts the number after a symbolic name, or after plain XrResult for
 * codes it does not name.
 */
#include "vr/xr_result_name.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(XrResultName, NamesKnownCodesAndNumbersTheRest)
{
    // The fallback is tried with both signs, -40 and 1.
    const struct {
        int code;
        const char* text;
    } cases[] = {{0, "XR_SUCCESS 0"},
                 {3, "XR_SESSION_LOSS_PENDING 3"},
                 {-2, "XR_ERROR_RUNTIME_FAILURE -2"},
                 {-35, "XR_ERROR_FORM_FACTOR_UNAVAILABLE -35"},
                 {-51, "XR_ERROR_RUNTIME_UNAVAILABLE -51"},
                 {-40, "XrResult -40"},
                 {1, "XrResult 1"}};
    for (const auto& c : cases) EXPECT_EQ(xrResultName(XrResult(c.code)), c.text) << c.code;
}

}  // namespace
}  // namespace zelt
