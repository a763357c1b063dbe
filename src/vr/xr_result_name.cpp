/*
 * Finds the name of a result code by scanning a fixed table and joins it to the code's number. The
 * number is part of the text for known and unknown codes alike, so a code without an entry can
 * still be told apart.
 */
#include "vr/xr_result_name.h"

#include <utility>

namespace zelt {

std::string xrResultName(XrResult result)
{
    // The codes have gaps, so the value is stored beside each name rather than used as an index.
    // The order of the entries does not affect the result.
    static constexpr std::pair<int, const char*> kNames[] = {
        {0, "XR_SUCCESS"},
        {3, "XR_SESSION_LOSS_PENDING"},
        {-1, "XR_ERROR_VALIDATION_FAILURE"},
        {-2, "XR_ERROR_RUNTIME_FAILURE"},
        {-3, "XR_ERROR_OUT_OF_MEMORY"},
        {-4, "XR_ERROR_API_VERSION_UNSUPPORTED"},
        {-6, "XR_ERROR_INITIALIZATION_FAILED"},
        {-7, "XR_ERROR_FUNCTION_UNSUPPORTED"},
        {-8, "XR_ERROR_FEATURE_UNSUPPORTED"},
        {-9, "XR_ERROR_EXTENSION_NOT_PRESENT"},
        {-10, "XR_ERROR_LIMIT_REACHED"},
        {-11, "XR_ERROR_SIZE_INSUFFICIENT"},
        {-12, "XR_ERROR_HANDLE_INVALID"},
        {-13, "XR_ERROR_INSTANCE_LOST"},
        {-14, "XR_ERROR_SESSION_RUNNING"},
        {-16, "XR_ERROR_SESSION_NOT_RUNNING"},
        {-17, "XR_ERROR_SESSION_LOST"},
        {-18, "XR_ERROR_SYSTEM_INVALID"},
        {-19, "XR_ERROR_PATH_INVALID"},
        {-22, "XR_ERROR_PATH_UNSUPPORTED"},
        {-26, "XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED"},
        {-28, "XR_ERROR_SESSION_NOT_READY"},
        {-29, "XR_ERROR_SESSION_NOT_STOPPING"},
        {-34, "XR_ERROR_FORM_FACTOR_UNSUPPORTED"},
        {-35, "XR_ERROR_FORM_FACTOR_UNAVAILABLE"},
        {-38, "XR_ERROR_GRAPHICS_DEVICE_INVALID"},
        {-50, "XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING"},
        {-51, "XR_ERROR_RUNTIME_UNAVAILABLE"},
    };
    // Stays in place when no entry matches: -5 has none and gives "XrResult -5", while -12 gives
    // "XR_ERROR_HANDLE_INVALID -12".
    const char* name = "XrResult";
    for (const auto& [value, text] : kNames)
        if (value == int(result)) name = text;
    return std::string(name) + " " + std::to_string(int(result));
}

}  // namespace zelt
