#pragma once
// The text of an OpenXR result code, as every OpenXR failure sentence names it.
#include <openxr/openxr.h>

#include <string>

namespace zelt {

// The code's name, a blank and its signed value ("XR_ERROR_FORM_FACTOR_UNAVAILABLE -35"); "XrResult -40" for a
// code the table does not know.
std::string xrResultName(XrResult result);

}  // namespace zelt
