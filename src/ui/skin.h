#pragma once
// Skins, palette and the small look helpers every panel draws with.
//
// Three skins: 0 "New look" (dark chrome, coloured section cards), 1 "Old look", 2 the studio skin (neutral greys,
// one blue accent, three brightness steps). The state below is the one place the current skin lives; `applySkin`
// writes the library style from it. Panels never set style colours of their own beyond what these helpers push.
//
// Typical use inside a panel:
//     if (ui::accentButton("Start", ui::paletteColour(ui::Palette::Green))) ...
//     if (ui::pillButton("ORTHO", orthoOn)) ...
#include "ui/gui_colours.h"

#include <imgui.h>

namespace zelt::ui {

constexpr int kSkinNewLook = 0, kSkinOldLook = 1, kSkinStudio = 2;

struct SkinState {
    int skin = kSkinNewLook;
    int studioBright = 1;                // 0 "Darkest", 1 "Dark", 2 "Medium"
    bool compact = true;                 // "Compact UI": the tighter spacing, on by default
    const GuiColours* colours = nullptr; // the user's overrides and live palette; null: defaults
    ImFont* chromeFont = nullptr;        // bold face for titles, tabs and pills; may be absent
    ImFont* headerFont = nullptr;        // card headers outside the studio skin; may be absent
    bool symbolFont = false;             // the symbol face is merged: the help marker is a circled i
    // Window titles and docked tabs, and section card headers, as multiples of the body text (outside the
    // studio skin, whose chrome keeps the body size); process-wide, saved with the project.
    float titleScale = 1.2f;
    float cardScale = 1.3f;
};
SkinState& skinState();

// The whole style for a skin, starting from the dark preset; the overrides come last and win in every skin.
void applySkin(int skin);
void applyCompactStyle(bool compact);
void applyGuiColourOverrides();

// The ten section colours panels mark their controls and cards with.
enum class Palette { Blue, Teal, Green, Red, Orange, Purple, Yellow, Cyan, Pink, Slate };
constexpr int kPaletteCount = 10;
struct PaletteRow {
    const char* label;
    ImVec4 live;
    ImVec4 defaultValue;
};
PaletteRow guiPalette(int row);  // row clamped to 0..9
ImVec4 paletteColour(Palette which);

ImVec4 skinAccent();
// Studio greys by role: 0 title, 1 window, 2 popup, 3 frame, 4 border; shifted by the brightness, kept in 0.03..0.6.
float studioGrey(int role);
float bodyFontSize();    // the base size of the UI faces' body text: 19 px
float chromeFontSize();  // the body size in the studio skin, x titleScale otherwise (19 / 22.8 px by default)
float cardFontSize();    // the body size in the studio skin, x cardScale otherwise (19 / 24.7 px by default)
// Pushes the font drawn at px (before the global font scale); a missing font is not pushed (the body font
// stays). Every push is followed by popScaledFont.
void pushScaledFont(ImFont* font, float px);
void popScaledFont();
float panelRounding();   // 1 in the studio skin, 4 otherwise
ImU32 blendWithWindowBg(ImVec4 colour, float t);
void wrapIfNoRoom(float width);
ImDrawList* iconButtonBackground(ImVec2 pos, ImVec2 size);

bool accentButton(const char* label, ImVec4 colour, ImVec2 size = ImVec2(0, 0));
// The tone a studio-skin accent button takes for a colour: the accent for green and blue, red and orange tones of
// their own, matched against the live palette; false (a plain button) for any other colour.
bool studioAccentTone(ImVec4 colour, ImVec4* tone);
void drawPill(ImDrawList* list, ImVec2 min, ImVec2 max, bool on, bool hovered, float rounding, const char* label,
              ImU32 underline);
bool pillButton(const char* label, bool on);
void drawChip(const char* label, ImVec4 colour);
bool chipButton(const char* id, const char* label, ImVec4 colour);

}  // namespace zelt::ui
