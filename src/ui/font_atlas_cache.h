#pragma once
// The baked UI font atlas kept in a file, so a later start with the same faces and font settings reads its texels
// and glyph tables instead of rasterising every glyph again. The file is recognised by a key made of every
// font's bytes (their length and hash) and every setting the bake reads; a file of another key, or one that is
// short or damaged (its checksum), is never used: the atlas is baked and the file written anew.
#include <filesystem>

struct ImFontAtlas;

namespace zelt::ui {

enum class FontAtlasSource { Cache, Baked };

// "uifonts.bin" in the cache folder beside the executable ("shadercache").
std::filesystem::path uiFontAtlasFile();

// Builds the atlas (its single-channel texels, custom rectangles, fonts and glyphs) from the file when it holds
// this atlas, else by baking it and then writing the file; a file that cannot be written only costs the next
// start a bake. An atlas without fonts gets the library's built-in one first, as a bake would. False when the
// bake fails.
bool buildFontAtlas(ImFontAtlas& atlas, const std::filesystem::path& file, FontAtlasSource& source);

}  // namespace zelt::ui
