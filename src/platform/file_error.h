#pragma once
// File error sentences: the caller's sentence with the system's reason appended as
// " (system error N: text)", N being errno and text its English description.
#include <string>
#include <string_view>

namespace zelt::platform {

// " (system error N: text)" for the error number; the text does not depend on the locale.
std::string systemErrorSuffix(int errorNumber);

// The sentence with the suffix appended. When the sentence ends with a full stop, the suffix goes before it:
// "Could not open a.las." becomes "Could not open a.las (system error 2: No such file or directory).".
std::string fileErrorText(std::string_view sentence, int errorNumber);

}  // namespace zelt::platform
