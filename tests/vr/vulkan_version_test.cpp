/*
 * Runs version ranges through chooseVulkanApiVersion and checks the choice through the text that
 * vulkanVersionLine builds from it.
 */
#include "vr/vulkan_version.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(VulkanApiVersion, StaysWithinWhatTheRuntimeAccepts)
{
    const struct {
        // The choice starts from max: 1.0 to 1.2 gives 1.2. The floor outranks even max, so 1.0 to
        // 1.0 gives 1.1.
        XrVersion min, max;
        // Patch numbers are left out, so a 1.3.5 maximum reads 1.3.
        const char* line;
    } cases[] = {
        {XR_MAKE_VERSION(1, 1, 0), XR_MAKE_VERSION(1, 3, 5), "1.1 .. 1.3; using 1.3"},
        {XR_MAKE_VERSION(1, 0, 0), XR_MAKE_VERSION(1, 2, 0), "1.0 .. 1.2; using 1.2"},
        {XR_MAKE_VERSION(1, 0, 0), XR_MAKE_VERSION(1, 0, 0), "1.0 .. 1.0; using 1.1"},  // the 1.1 floor
        {XR_MAKE_VERSION(1, 0, 0), 0, "1.0 .. 0.0; using 1.3"},                           // no upper bound
        {XR_MAKE_VERSION(1, 4, 0), 0, "1.4 .. 0.0; using 1.4"},                           // the minimum wins
    };
    for (const auto& c : cases)
        EXPECT_EQ(vulkanVersionLine(c.min, c.max, chooseVulkanApiVersion(c.min, c.max)),
                  std::string("Vulkan API the runtime accepts: ") + c.line);
}

}  // namespace
}  // namespace zelt
