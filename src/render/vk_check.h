#pragma once
// The one check of Vulkan results: the sentence of a failed call, the print of a failed result, and the checked
// call that does both. None of them ever stops the program; the caller decides what a failure means.
#include <vulkan/vulkan.h>

#include <string>
#include <string_view>

namespace zelt {

// "<what> (VkResult N)." — what failed, then the driver's result code.
std::string vkResultText(std::string_view what, VkResult result);

// Prints "[vulkan] VkResult = N" to the standard error stream for every result but success.
void checkVkResult(VkResult result);

// The checked call: true on success; otherwise the result is printed (as checkVkResult does) and error is set to
// the sentence of the failure.
bool vkSucceeded(VkResult result, std::string_view what, std::string& error);

}  // namespace zelt
