#pragma once
// The machine's active OpenXR runtime, found the way the OpenXR loader finds it on Linux.
#include <string>

namespace zelt {

// The path of the active runtime's manifest: XR_RUNTIME_JSON when set, else the first existing
// "openxr/1/active_runtime.json" under $XDG_CONFIG_HOME (or ~/.config), each of $XDG_CONFIG_DIRS (or /etc/xdg),
// then /etc. Empty when none is registered.
std::string readActiveOpenXrRuntime();

}  // namespace zelt
