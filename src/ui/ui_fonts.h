#pragma once
// The program's UI fonts: a regular and a bold face, each followed by a symbol face merged in for arrows,
// technical signs, geometric shapes and dingbats. Without the regular face the library's own font is used.
#include <span>
#include <string>

struct ImFont;
struct ImFontAtlas;
struct ImGuiIO;

namespace zelt::ui {

struct UiFontFiles {
    std::string regular, bold, symbols;
};
// The faces the program looks for.
UiFontFiles defaultUiFontFiles();

struct UiFonts {
    ImFont* normal = nullptr;
    ImFont* large = nullptr;
    ImFont* heading = nullptr;
    bool symbols = false;  // the symbol face was found
};

// One font at the size: the bold face when asked for and present, else the regular one, with the symbol face
// merged in when it exists. Null when neither face can be read.
ImFont* loadUiFont(ImFontAtlas& atlas, const UiFontFiles& files, float size, bool bold);

// Start-up: when the regular face exists, the default font at 19 px, a large one at 24.7 px and a bold heading
// at 28.5 px, and the global font scale back to 1; otherwise nothing is added. True when the faces were added.
bool loadUiFonts(ImGuiIO& io, const UiFontFiles& files, UiFonts& out);

// The regular face baked at each of the sizes, Latin-1 only and without the symbol face, for type drawn at a
// size of its own (the notes in the 3D view, in an atlas of their own: SizedFontAtlas); added after any fonts
// the atlas holds, so its first font stays. The number of fonts added: none without the regular face.
int loadSizedFonts(ImFontAtlas& atlas, const UiFontFiles& files, std::span<const float> sizes);

}  // namespace zelt::ui
