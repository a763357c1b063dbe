#include "render/vk_check.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

struct CheckCase {
    VkResult result;
    const char* printed;  // what the check writes to the standard error stream
};

TEST(VkCheck, FailuresArePrintedAndTheProgramGoesOn)
{
    const CheckCase cases[] = {
        {VK_SUCCESS, ""},
        {VK_NOT_READY, "[vulkan] VkResult = 1\n"},
        {VK_SUBOPTIMAL_KHR, "[vulkan] VkResult = 1000001003\n"},
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, "[vulkan] VkResult = -2\n"},
        {VK_ERROR_DEVICE_LOST, "[vulkan] VkResult = -4\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        checkVkResult(c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << int(c.result);
    }
}

TEST(VkCheck, CheckedCallNamesWhatFailed)
{
    std::string error = "untouched";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vkSucceeded(VK_SUCCESS, "The fence could not be created", error));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, "untouched");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(vkSucceeded(VK_ERROR_OUT_OF_HOST_MEMORY, "The fence could not be created", error));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[vulkan] VkResult = -1\n");
    EXPECT_EQ(error, "The fence could not be created (VkResult -1).");
    EXPECT_EQ(vkResultText("A graphics image could not be created", VK_ERROR_FORMAT_NOT_SUPPORTED),
              "A graphics image could not be created (VkResult -11).");
}

}  // namespace
}  // namespace zelt
