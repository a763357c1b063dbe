#pragma once
// This computer's name as the network knows it, for the names the program shows to other devices.
#include <string>

namespace zelt::platform {

// The host name, or empty when it cannot be read.
std::string computerName();

}  // namespace zelt::platform
