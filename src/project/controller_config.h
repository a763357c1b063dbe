#pragma once
// The VR controller configuration file ("controller_config.json" by default): button bindings, the VR
// cursor and the pointer and wrist-HUD placement of each controller kind, kept apart from any project.
#include <string>
#include <vector>

namespace zelt {

class VrShared;

inline constexpr const char* kControllerConfigFileName = "controller_config.json";
inline constexpr int kControllerActionCount = 21;  // action codes 0 ("none") to 20

// Writes the file through a temporary that replaces it, so a failed save keeps the old file.
bool saveControllerConfig(const std::string& path, const VrShared& scene, std::string& error);
// Reads a file written by saveControllerConfig (or edited by hand). Refused, changing nothing, when it
// cannot be opened or lacks the twelve tap and twelve hold bindings.
bool loadControllerConfig(const std::string& path, VrShared& scene, std::string& error);

// The readers of this file: integers of the bracketed list after the quoted name, up to the first item that
// is not an integer; and the number after the name's colon (0 when the text there holds none; not found
// when it is too large for a double).
bool controllerConfigIntList(const std::string& text, const std::string& name, std::vector<int>& out);
bool controllerConfigNumber(const std::string& text, const std::string& name, double& out);

}  // namespace zelt
