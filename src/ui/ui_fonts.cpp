/*
 * Loads the interface fonts from font files into ImGui atlases, testing that each file exists
 * before handing it over. loadUiFonts fills the main atlas through loadUiFont, which merges the
 * symbol glyphs into each face, while loadSizedFonts adds plain Latin-1 fonts.
 */
#include "ui/ui_fonts.h"

#include "platform/font_files.h"

#include <imgui.h>

#include <filesystem>

namespace zelt::ui {
namespace {

bool exists(const std::string& path)
{
    std::error_code ec;
    // The error_code overload turns a failed query into false instead of an exception.
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

// Arrows to miscellaneous symbols and arrows.
const ImWchar kSymbolRange[] = {0x2190, 0x2BFF, 0};
// Latin-1 and the general punctuation the texts use (dashes, quotes, ellipsis, bullet).
const ImWchar kTextRange[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};

}  // namespace

UiFontFiles defaultUiFontFiles()
{
    using platform::fontFilePath;
    return {fontFilePath("C:/Windows/Fonts/segoeui.ttf"), fontFilePath("C:/Windows/Fonts/segoeuib.ttf"),
            fontFilePath("C:/Windows/Fonts/seguisym.ttf")};
}

ImFont* loadUiFont(ImFontAtlas& atlas, const UiFontFiles& files, float size, bool bold)
{
    const std::string& face = bold && exists(files.bold) ? files.bold : files.regular;
    if (!exists(face)) return nullptr;
    ImFont* font = atlas.AddFontFromFileTTF(face.c_str(), size, nullptr, kTextRange);
    if (font && exists(files.symbols)) {
        ImFontConfig merge;
        // Merging adds glyphs to the font added last, so this call must directly follow that of
        // the text face.
        merge.MergeMode = true;
        atlas.AddFontFromFileTTF(files.symbols.c_str(), size, &merge, kSymbolRange);
    }
    return font;
}

bool loadUiFonts(ImGuiIO& io, const UiFontFiles& files, UiFonts& out)
{
    if (!exists(files.regular)) return false;
    // Added first, because ImGui takes the first font of the atlas as its default.
    out.normal = loadUiFont(*io.Fonts, files, 19.0f, false);
    out.large = loadUiFont(*io.Fonts, files, 24.7f, false);
    out.heading = loadUiFont(*io.Fonts, files, 28.5f, true);
    out.symbols = exists(files.symbols);
    io.FontGlobalScale = 1.0f;
    return out.normal != nullptr;
}

int loadSizedFonts(ImFontAtlas& atlas, const UiFontFiles& files, std::span<const float> sizes)
{
    if (!exists(files.regular)) return 0;
    // Static because the atlas keeps the pointer to the ranges, not a copy, until it is built.
    static const ImWchar kLatin1[] = {0x0020, 0x00FF, 0};
    int added = 0;
    for (float size : sizes)
        if (atlas.AddFontFromFileTTF(files.regular.c_str(), size, nullptr, kLatin1)) ++added;
    return added;
}

}  // namespace zelt::ui
