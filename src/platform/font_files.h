#pragma once
// The program names its UI faces by their Windows font paths; here each maps to an installed font whose
// widths fit the pixel sizes the panels are laid out for (scripts/install-deps.sh installs them).
#include <string>

namespace zelt::platform {

// The installed font file standing in for a Windows font path ("C:/Windows/Fonts/segoeui.ttf" and the like,
// either slash, any case); any other path comes back unchanged.
std::string fontFilePath(const std::string& windowsPath);

}  // namespace zelt::platform
