#include "ui/ui_fonts.h"

#include <imgui.h>

#include <filesystem>

namespace zelt::ui {
namespace {

bool exists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

// Arrows to miscellaneous symbols and arrows.
const ImWchar kSymbolRange[] = {0x2190, 0x2BFF, 0};

}  // namespace

UiFontFiles defaultUiFontFiles()
{
    return {"C:/Windows/Fonts/segoeui.ttf", "C:/Windows/Fonts/segoeuib.ttf", "C:/Windows/Fonts/seguisym.ttf"};
}

ImFont* loadUiFont(ImFontAtlas& atlas, const UiFontFiles& files, float size, bool bold)
{
    const std::string& face = bold && exists(files.bold) ? files.bold : files.regular;
    if (!exists(face)) return nullptr;
    ImFont* font = atlas.AddFontFromFileTTF(face.c_str(), size);
    if (font && exists(files.symbols)) {
        ImFontConfig merge;
        merge.MergeMode = true;
        atlas.AddFontFromFileTTF(files.symbols.c_str(), size, &merge, kSymbolRange);
    }
    return font;
}

bool loadUiFonts(ImGuiIO& io, const UiFontFiles& files, UiFonts& out)
{
    if (!exists(files.regular)) return false;
    out.normal = loadUiFont(*io.Fonts, files, 19.0f, false);
    out.large = loadUiFont(*io.Fonts, files, 24.7f, false);
    out.heading = loadUiFont(*io.Fonts, files, 28.5f, true);
    out.symbols = exists(files.symbols);
    io.FontGlobalScale = 1.0f;
    return out.normal != nullptr;
}

}  // namespace zelt::ui
