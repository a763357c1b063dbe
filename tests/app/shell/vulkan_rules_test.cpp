/*
 * Checks the choices made while setting up Vulkan and drawing with it, as pure functions over
 * plain values, so no driver or window is needed. The pickers return an index into the list they
 * are given, or -1 when nothing fits.
 */
#include "app/gpu/swapchain.h"
#include "app/gpu/vulkan_device.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(DeviceChoice, FirstDiscreteElseFirst)
{
    using T = VkPhysicalDeviceType;
    EXPECT_EQ(pickPhysicalDevice({}), -1);
    EXPECT_EQ(pickPhysicalDevice({VK_PHYSICAL_DEVICE_TYPE_CPU}), 0);
    EXPECT_EQ(pickPhysicalDevice({VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}), 1);
    // Two discrete devices follow the CPU: the first of them wins, so the result is 1 and not 2.
    EXPECT_EQ(pickPhysicalDevice({T(VK_PHYSICAL_DEVICE_TYPE_CPU), VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU,
                                  VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}),
              1);
}

TEST(DeviceChoice, QueueFamilyMustDrawAndPresent)
{
    EXPECT_EQ(pickQueueFamily({}), -1);
    // Family 0 can draw but not present; family 1 does both.
    EXPECT_EQ(pickQueueFamily({{VK_QUEUE_GRAPHICS_BIT, false}, {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, true}}), 1);
    EXPECT_EQ(pickQueueFamily({{VK_QUEUE_COMPUTE_BIT, true}, {VK_QUEUE_TRANSFER_BIT, true}}), -1);
    EXPECT_EQ(pickQueueFamily({{VK_QUEUE_GRAPHICS_BIT, false}}), -1);
}

TEST(Swapchain, SurfaceFormatPreference)
{
    const auto srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    const auto other = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
    EXPECT_EQ(chooseSurfaceFormat({{VK_FORMAT_R8G8B8A8_UNORM, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}}).format,
              VK_FORMAT_B8G8R8A8_UNORM);
    // The preferred BGRA format is passed over here because its colour space is not the sRGB one.
    EXPECT_EQ(chooseSurfaceFormat({{VK_FORMAT_B8G8R8A8_UNORM, other}, {VK_FORMAT_R8G8B8A8_UNORM, srgb}}).format,
              VK_FORMAT_R8G8B8A8_UNORM);
    // With neither preferred format on offer, the surface's own format is taken.
    EXPECT_EQ(chooseSurfaceFormat({{VK_FORMAT_A2B10G10R10_UNORM_PACK32, srgb}}).format,
              VK_FORMAT_A2B10G10R10_UNORM_PACK32);
    // A lone undefined format means the surface has no preference, so the program's own first
    // choice is used.
    EXPECT_EQ(chooseSurfaceFormat({{VK_FORMAT_UNDEFINED, srgb}}).format, VK_FORMAT_B8G8R8A8_UNORM);
}

TEST(Swapchain, SuboptimalAcquireIsDrawnAndPresentedThenRebuilt)
{
    // A suboptimal acquire has acquired an image and will signal its semaphore: dropping the frame would leave a
    // signalled semaphore for the next acquire.
    EXPECT_EQ(acquireAction(VK_SUCCESS), AcquireAction::Render);
    EXPECT_EQ(acquireAction(VK_SUBOPTIMAL_KHR), AcquireAction::RenderThenRebuild);
    // Out of date means that no image was acquired, so there is nothing to draw before the
    // rebuild.
    EXPECT_EQ(acquireAction(VK_ERROR_OUT_OF_DATE_KHR), AcquireAction::SkipAndRebuild);
    EXPECT_EQ(acquireAction(VK_ERROR_SURFACE_LOST_KHR), AcquireAction::Skip);
    EXPECT_EQ(acquireAction(VK_TIMEOUT), AcquireAction::Skip);
}

}  // namespace
}  // namespace zelt
