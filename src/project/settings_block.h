#pragma once
// The settings block of the project document and the program's start values of the settings.
#include <vector>

namespace zelt {

class VrShared;

// The default starting project in the program's folder: written with saveProjectJsonFile on the user's
// request and opened, untitled, at start when no file is named on the command line.
inline constexpr const char* kDefaultProjectFileName = "zelta_default.json";

// Stores the start values of the settings the program starts with (where they differ from the values the
// shared state is constructed with, and the few that equal them); touches nothing else.
void resetSettingsDefaults(VrShared& scene);

// The keys that the two lists of this file name, for checks that each one is a persisted setting.
std::vector<const char*> settingsStartValueKeys();
std::vector<const char*> settingsFallbackKeys();

}  // namespace zelt
