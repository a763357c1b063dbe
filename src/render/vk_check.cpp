/*
 * Turns Vulkan result codes into failure text for stderr and for the caller's error string.
 */
#include "render/vk_check.h"

#include <cstdio>

namespace zelt {

std::string vkResultText(std::string_view what, VkResult result)
{
    return std::string(what) + " (VkResult " + std::to_string(int(result)) + ").";
}

void checkVkResult(VkResult result)
{
    if (result == VK_SUCCESS) return;
    std::fprintf(stderr, "[vulkan] VkResult = %d\n", int(result));
}

bool vkSucceeded(VkResult result, std::string_view what, std::string& error)
{
    // Positive codes such as VK_INCOMPLETE count as failures too; on success error keeps its old
    // text.
    if (result == VK_SUCCESS) return true;
    checkVkResult(result);
    error = vkResultText(what, result);
    return false;
}

}  // namespace zelt
