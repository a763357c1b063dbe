#pragma once
// Colour overrides of the GUI ("zelta_colors.txt"): the UI library's colours keyed by their style names
// ("imgui WindowBg r g b a"), so an override keeps landing on the same colour when the library adds or reorders
// colours; and the program's ten palette colours ("pal N r g b a").
#include <imgui.h>

#include <array>
#include <string>
#include <vector>

namespace zelt::ui {

struct PaletteColour {
    const char* name;
    ImVec4 defaultValue;
};
const std::array<PaletteColour, 10>& paletteDefaults();

struct GuiColours {
    struct Override {
        std::string name;  // ImGui::GetStyleColorName of the colour
        ImVec4 value;
    };
    std::vector<Override> imgui;
    std::array<ImVec4, 10> palette{};

    GuiColours();  // palette at its defaults, no overrides
    void setOverride(const std::string& name, ImVec4 value);
    bool dropOverride(const std::string& name);
};

// Reads the file's text. Lines it cannot use (a colour name this library does not have, numbers out of 0..1, an
// old numeric colour index) are skipped, each counted in `skipped`.
GuiColours parseGuiColours(const std::string& text, int& skipped);
std::string formatGuiColours(const GuiColours& colours);

// Writes the overrides into the style (a name the library does not know is left alone).
void applyColourOverrides(const GuiColours& colours, ImGuiStyle& style);
int styleColourIndex(const std::string& name);  // -1 when unknown

}  // namespace zelt::ui
