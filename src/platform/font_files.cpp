#include "platform/font_files.h"

#include "core/text_case.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zelt::platform {
namespace {

struct FontStandIn {
    std::string_view windowsName, file;
};

// Segoe UI's text is narrow enough that the panels' fixed button widths hold their labels at 19 px; Roboto
// Condensed keeps them inside those widths, DejaVu Sans covers the arrows, technical signs, shapes and
// dingbats of the symbol face.
constexpr std::array<FontStandIn, 3> kStandIns{{
    {"segoeui.ttf", "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf"},
    {"segoeuib.ttf", "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf"},
    {"seguisym.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
}};

}  // namespace

std::string fontFilePath(const std::string& windowsPath)
{
    std::string path = lowerAscii(windowsPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    constexpr std::string_view kFolder = "c:/windows/fonts/";
    if (path.compare(0, kFolder.size(), kFolder) != 0) return windowsPath;
    const std::string_view name = std::string_view(path).substr(kFolder.size());
    for (const FontStandIn& s : kStandIns)
        if (name == s.windowsName) return std::string(s.file);
    return windowsPath;
}

}  // namespace zelt::platform
