/*
 * Sets ImGui's style for a skin and draws the pills, chips and accent buttons that go with it.
 * applySkin() starts from the dark preset, lays the skin's colours over it and applies the colour
 * overrides last. The helpers read the shared skinState() while applySkin() takes the skin as an
 * argument, so the state's skin and studioBright must be set first, or the studio colours come
 * from another accent and brightness. The widgets read the style as they draw, so a changed colour
 * shows the next time they are drawn.
 */
#include "ui/skin.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zelt::ui {
namespace {

// One style colour in the two looks that are not the studio skin; applySkin() picks the column and
// skips a value whose alpha is still negative.
struct SkinColour {
    ImGuiCol index;
    ImVec4 oldLook;
    ImVec4 newLook;  // alpha < 0: same as the old look
};

// Real alphas are not negative, so the alpha can carry a marker. applySkin() compares with -1
// exactly, which is why the two markers need different values.
const ImVec4 kSame(0, 0, 0, -1);
const ImVec4 kPreset(0, 0, 0, -2);  // keeps the dark preset in that skin

// The library version in use names the selected tab "TabActive" and the dimmed tabs "TabUnfocused*"; it has no
// tab overline colours.
const SkinColour kSkinColours[] = {
    {ImGuiCol_TextDisabled, {0.62f, 0.63f, 0.66f, 1}, kSame},
    {ImGuiCol_WindowBg, {0.09f, 0.10f, 0.13f, 1}, {0.065f, 0.075f, 0.095f, 1}},
    {ImGuiCol_ChildBg, {0.11f, 0.12f, 0.15f, 1}, {0.095f, 0.105f, 0.13f, 1}},
    {ImGuiCol_Border, kPreset, {0.26f, 0.30f, 0.38f, 0.60f}},
    {ImGuiCol_FrameBgHovered, {0.22f, 0.30f, 0.40f, 1}, kSame},
    {ImGuiCol_TitleBg, kPreset, {0.045f, 0.05f, 0.065f, 1}},
    {ImGuiCol_TitleBgActive, kPreset, {0.07f, 0.08f, 0.10f, 1}},
    {ImGuiCol_TitleBgCollapsed, kPreset, {0.045f, 0.05f, 0.065f, 1}},
    {ImGuiCol_MenuBarBg, {0.12f, 0.14f, 0.18f, 1}, kSame},
    {ImGuiCol_CheckMark, {0.16f, 0.72f, 0.85f, 1}, kSame},
    {ImGuiCol_SliderGrab, {0.16f, 0.72f, 0.85f, 0.38f}, kSame},
    {ImGuiCol_SliderGrabActive, {0.16f, 0.72f, 0.85f, 1}, kSame},
    {ImGuiCol_Button, {0.20f, 0.24f, 0.31f, 1}, kSame},
    {ImGuiCol_ButtonHovered, {0.26f, 0.34f, 0.46f, 1}, kSame},
    {ImGuiCol_ButtonActive, {0.16f, 0.72f, 0.85f, 1}, kSame},
    {ImGuiCol_Header, {0.20f, 0.28f, 0.42f, 1}, {0.18f, 0.20f, 0.25f, 1}},
    {ImGuiCol_HeaderHovered, {0.26f, 0.36f, 0.54f, 1}, {0.23f, 0.26f, 0.32f, 1}},
    {ImGuiCol_Separator, kPreset, {0.26f, 0.30f, 0.38f, 0.60f}},
    {ImGuiCol_SeparatorHovered, {0.16f, 0.72f, 0.85f, 0.55f}, kSame},
    {ImGuiCol_ResizeGrip, {0.16f, 0.72f, 0.85f, 0.25f}, kSame},
    {ImGuiCol_ResizeGripHovered, {0.16f, 0.72f, 0.85f, 0.55f}, kSame},
    {ImGuiCol_ResizeGripActive, {0.16f, 0.72f, 0.85f, 1}, kSame},
    {ImGuiCol_TabHovered, {0.30f, 0.44f, 0.66f, 1}, kSame},
    {ImGuiCol_Tab, {0.15f, 0.18f, 0.24f, 1}, {0.10f, 0.11f, 0.14f, 1}},
    {ImGuiCol_TabActive, {0.24f, 0.36f, 0.56f, 1}, {0.16f, 0.18f, 0.23f, 1}},
    {ImGuiCol_TabUnfocused, {0.13f, 0.15f, 0.19f, 1}, {0.08f, 0.09f, 0.11f, 1}},
    {ImGuiCol_TabUnfocusedActive, {0.20f, 0.28f, 0.42f, 1}, {0.13f, 0.14f, 0.18f, 1}},
    {ImGuiCol_PlotHistogram, {0.13f, 0.47f, 0.58f, 1}, kSame},
    {ImGuiCol_PlotHistogramHovered, {0.16f, 0.56f, 0.68f, 1}, kSame},
};

ImVec4 grey(float g, float a = 1) { return ImVec4(g, g, g, a); }
ImVec4 withAlpha(ImVec4 c, float a) { return ImVec4(c.x, c.y, c.z, a); }
// The factor darkens red, green and blue only; the alpha is replaced by a, not multiplied.
ImVec4 scaled(ImVec4 c, float f, float a) { return ImVec4(c.x * f, c.y * f, c.z * f, a); }

// Derives the greys from five base tones plus small offsets, so a change of brightness moves them
// together: at the middle setting F is 0.122 and a hovered frame 0.172. Entries not assigned here
// keep what the dark preset gave them.
void applyStudioColours(ImVec4* c)
{
    const float T = studioGrey(0), W = studioGrey(1), P = studioGrey(2), F = studioGrey(3), B = studioGrey(4);
    const ImVec4 A = skinAccent();
    auto a = [&](float alpha) { return withAlpha(A, alpha); };
    c[ImGuiCol_Text] = grey(0.92f);
    c[ImGuiCol_TextDisabled] = grey(0.60f);
    c[ImGuiCol_WindowBg] = c[ImGuiCol_ChildBg] = grey(W);
    c[ImGuiCol_PopupBg] = grey(P);
    c[ImGuiCol_Border] = grey(B);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = grey(F);
    c[ImGuiCol_FrameBgHovered] = grey(F + 0.05f);
    c[ImGuiCol_FrameBgActive] = grey(F + 0.08f);
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] = grey(T);
    c[ImGuiCol_MenuBarBg] = grey(W);
    // Alpha 0 lets the window's own background show behind the scrollbar.
    c[ImGuiCol_ScrollbarBg] = grey(W, 0);
    c[ImGuiCol_ScrollbarGrab] = grey(W + 0.14f);
    c[ImGuiCol_ScrollbarGrabHovered] = grey(W + 0.22f);
    c[ImGuiCol_ScrollbarGrabActive] = grey(W + 0.30f);
    c[ImGuiCol_CheckMark] = a(1);
    c[ImGuiCol_SliderGrab] = a(0.45f);
    c[ImGuiCol_SliderGrabActive] = a(1);
    c[ImGuiCol_Button] = grey(P + 0.03f);
    c[ImGuiCol_ButtonHovered] = grey(P + 0.09f);
    c[ImGuiCol_ButtonActive] = a(0.85f);
    c[ImGuiCol_Header] = grey(P + 0.02f);
    c[ImGuiCol_HeaderHovered] = grey(P + 0.07f);
    c[ImGuiCol_HeaderActive] = a(0.55f);
    c[ImGuiCol_Separator] = grey(B);
    c[ImGuiCol_SeparatorHovered] = a(0.70f);
    c[ImGuiCol_SeparatorActive] = a(1);
    c[ImGuiCol_ResizeGrip] = a(0.20f);
    c[ImGuiCol_ResizeGripHovered] = a(0.60f);
    c[ImGuiCol_ResizeGripActive] = a(1);
    // The active tab has the grey of the window body and runs into it, while the others have the
    // grey of the title bar.
    c[ImGuiCol_TabHovered] = grey(P);
    c[ImGuiCol_Tab] = grey(T);
    c[ImGuiCol_TabActive] = grey(W);
    c[ImGuiCol_TabUnfocused] = grey(T);
    c[ImGuiCol_TabUnfocusedActive] = grey(W);
    c[ImGuiCol_PlotHistogram] = scaled(A, 0.7f, 1);
    c[ImGuiCol_PlotHistogramHovered] = a(1);
    c[ImGuiCol_TableHeaderBg] = grey(P);
    c[ImGuiCol_TableBorderStrong] = grey(B);
    c[ImGuiCol_TableBorderLight] = grey(B - 0.06f);
    c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableRowBgAlt] = ImVec4(1, 1, 1, 0.025f);
    c[ImGuiCol_TextSelectedBg] = a(0.35f);
    c[ImGuiCol_DragDropTarget] = a(1);
    c[ImGuiCol_NavHighlight] = a(1);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.45f);
}

ImFont* boldFont() { return skinState().chromeFont; }

// Measures the part of the label that is shown, so "Save##2" is as wide as "Save". The font, the
// size of 19 and the cut at "##" must stay the same as in boldText(), or centred labels shift.
// Without a chrome font both fall back to the current font.
ImVec2 boldTextSize(const char* label)
{
    ImFont* font = boldFont();
    const char* end = ImGui::FindRenderedTextEnd(label);
    if (!font) return ImGui::CalcTextSize(label, end);
    return font->CalcTextSizeA(19.0f, 1e9f, 0, label, end);
}

void boldText(ImDrawList* list, ImVec2 pos, ImU32 colour, const char* label)
{
    const char* end = ImGui::FindRenderedTextEnd(label);
    if (ImFont* font = boldFont())
        list->AddText(font, 19.0f, pos, colour, label, end);
    else
        list->AddText(pos, colour, label, end);
}

}  // namespace

// Created on the first call and shared from then on; callers get a reference, so a change is seen
// by the next reader.
SkinState& skinState()
{
    static SkinState state;
    return state;
}

ImVec4 skinAccent()
{
    return skinState().skin == kSkinStudio ? ImVec4(0.216f, 0.557f, 0.941f, 1) : ImVec4(0.16f, 0.72f, 0.85f, 1);
}

// Out-of-range arguments are clamped to the nearest entry, so neither index leaves its table. Role
// 0 at the darkest setting gives 0.118 - 0.04 = 0.078, and role 4 at the brightest 0.243 + 0.06 =
// 0.303; the outer clamp matters only if the tables change.
float studioGrey(int role)
{
    static const float base[5] = {0.118f, 0.161f, 0.196f, 0.122f, 0.243f};
    static const float shift[3] = {-0.04f, 0.0f, 0.06f};
    const int r = std::clamp(role, 0, 4);
    const int b = std::clamp(skinState().studioBright, 0, 2);
    return std::clamp(base[r] + shift[b], 0.03f, 0.6f);
}

float bodyFontSize() { return 19.0f; }

// The studio skin ignores titleScale and keeps titles at the body size.
float chromeFontSize()
{
    const SkinState& s = skinState();
    return s.skin == kSkinStudio ? bodyFontSize() : bodyFontSize() * s.titleScale;
}

float cardFontSize()
{
    const SkinState& s = skinState();
    return s.skin == kSkinStudio ? bodyFontSize() : bodyFontSize() * s.cardScale;
}

namespace {
// What popScaledFont() needs to undo one push: the font and the scale it had before, or a null
// font when nothing was pushed.
struct PushedFont {
    ImFont* font;
    float scale;
};
std::vector<PushedFont>& pushedFonts()
{
    static std::vector<PushedFont> stack;
    return stack;
}
}  // namespace

void pushScaledFont(ImFont* font, float px)
{
    // An unusable font still gets an entry, so each push has its pop and the caller need not know
    // whether the font was there. The size check also keeps the division below from dividing by
    // zero.
    if (!font || font->FontSize <= 0) {
        pushedFonts().push_back({nullptr, 1});
        return;
    }
    // The old scale is saved before it is overwritten, so nested pushes of one font unwind in
    // reverse order. A font baked at 38 px and asked for at 19 px gets the scale 0.5.
    pushedFonts().push_back({font, font->Scale});
    // The library sizes text by the font's own scale; the pop puts it back before the font is left.
    font->Scale = std::clamp(px, 4.0f, 200.0f) / font->FontSize;
    // Comes after the scale is set, because ImGui works out the current text size when the font is
    // pushed.
    ImGui::PushFont(font);
}

void popScaledFont()
{
    std::vector<PushedFont>& stack = pushedFonts();
    if (stack.empty()) return;
    const PushedFont top = stack.back();
    stack.pop_back();
    if (!top.font) return;
    // The scale goes back before PopFont(), which recomputes the text size of the font it returns
    // to; that may be this same font when pushes are nested.
    top.font->Scale = top.scale;
    ImGui::PopFont();
}
float panelRounding() { return skinState().skin == kSkinStudio ? 1.0f : 4.0f; }

void applyGuiColourOverrides()
{
    if (const GuiColours* colours = skinState().colours) applyColourOverrides(*colours, ImGui::GetStyle());
}

// Can be called again to switch skins. The preset resets only the colours, so both branches set
// the same list of roundings and border sizes; a field set in just one would linger after a
// switch.
void applySkin(int skin)
{
    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsDark(&style);
    style.WindowBorderSize = 1;
    style.PopupBorderSize = 1;
    if (skin == kSkinStudio) {
        style.WindowRounding = style.ChildRounding = style.FrameRounding = style.PopupRounding = 3;
        style.GrabRounding = style.TabRounding = 2;
        style.ScrollbarRounding = 4;
        style.FrameBorderSize = 1;
        style.TabBorderSize = 1;
        applyStudioColours(style.Colors);
    } else {
        style.WindowRounding = style.ChildRounding = style.FrameRounding = style.PopupRounding = 6;
        style.GrabRounding = style.TabRounding = 6;
        style.ScrollbarRounding = 12;
        style.FrameBorderSize = 0;
        style.TabBorderSize = skin == kSkinNewLook ? 2.0f : 1.0f;
        for (const SkinColour& row : kSkinColours) {
            // TextDisabled has kSame in the new look and so takes the old look's grey. Border is
            // kPreset in the old look, so its alpha of -2 fails the next test and the preset
            // stays, while the new look sets its own.
            ImVec4 value = skin == kSkinNewLook && row.newLook.w != -1 ? row.newLook : row.oldLook;
            if (value.w >= 0) style.Colors[row.index] = value;
        }
    }
    // Has to be last, or the skin's colours would cover the overrides.
    applyGuiColourOverrides();
}

// Changes only paddings and spacings, none of which applySkin() assigns itself.
void applyCompactStyle(bool compact)
{
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowPadding = compact ? ImVec2(10, 8) : ImVec2(12, 12);
    s.FramePadding = compact ? ImVec2(8, 4) : ImVec2(9, 6);
    s.ItemSpacing = compact ? ImVec2(8, 5) : ImVec2(9, 9);
    s.ItemInnerSpacing = compact ? ImVec2(6, 4) : ImVec2(8, 6);
    s.CellPadding = compact ? ImVec2(6, 3) : ImVec2(8, 5);
}

// A row outside the palette gives the first or last entry. The live colour comes from the shared
// state's colour set, or equals the default when there is none.
PaletteRow guiPalette(int row)
{
    const auto& defaults = paletteDefaults();
    const std::size_t i = std::size_t(std::clamp(row, 0, kPaletteCount - 1));
    const GuiColours* colours = skinState().colours;
    return {defaults[i].name, colours ? colours->palette[i] : defaults[i].defaultValue, defaults[i].defaultValue};
}

ImVec4 paletteColour(Palette which) { return guiPalette(int(which)).live; }

// Mixes the colour into the window background and returns an opaque tone instead of a see-through
// one: t = 0 gives the background, t = 1 the colour. With a background red of 0.09, a colour red
// of 0.16 and t = 0.2 the result is 0.104. The colour's own alpha is ignored.
ImU32 blendWithWindowBg(ImVec4 colour, float t)
{
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    return ImGui::GetColorU32(ImVec4(bg.x + (colour.x - bg.x) * t, bg.y + (colour.y - bg.y) * t,
                                     bg.z + (colour.z - bg.z) * t, 1));
}

// Call it before placing an item that should continue the current line. An item that starts a line
// is not moved, so one wider than the window does not leave an empty line above it.
void wrapIfNoRoom(float width)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float lineStart = window->DC.CursorStartPos.x + window->DC.Indent.x;
    const float x = window->DC.CursorPos.x;
    if (x > lineStart + 1 && x + width > window->ContentRegionRect.Max.x) ImGui::NewLine();
}

// Must follow the button's own item, because it asks about the last one submitted. It draws only
// while that item is held or hovered, held winning, and returns the list so that the icon can go
// on top.
ImDrawList* iconButtonBackground(ImVec2 pos, ImVec2 size)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const bool held = ImGui::IsItemActive();
    if (held || ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
        list->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y),
                            ImGui::GetColorU32(held ? ImGuiCol_FrameBgActive : ImGuiCol_FrameBgHovered),
                            ImGui::GetStyle().FrameRounding);
    return list;
}

// Compares with the live palette, so a colour taken from an edited palette still matches. The
// three channel differences are summed: 0.005 in each makes 0.015 and matches, 0.01 in each makes
// 0.03 and does not. Alpha is ignored, and tone is left untouched when the result is false.
bool studioAccentTone(ImVec4 colour, ImVec4* tone)
{
    auto matches = [&](Palette row) {
        const ImVec4 p = paletteColour(row);
        return std::fabs(p.x - colour.x) + std::fabs(p.y - colour.y) + std::fabs(p.z - colour.z) < 0.02f;
    };
    if (matches(Palette::Green) || matches(Palette::Blue))
        *tone = skinAccent();
    else if (matches(Palette::Red))
        *tone = ImVec4(0.89f, 0.28f, 0.31f, 1);
    else if (matches(Palette::Orange))
        *tone = ImVec4(0.90f, 0.53f, 0.10f, 1);
    else
        return false;
    return true;
}

bool accentButton(const char* label, ImVec4 colour, ImVec2 size)
{
    // A disabled button keeps the plain look instead of an accent that would invite a click.
    if (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) return ImGui::Button(label, size);
    if (skinState().skin == kSkinStudio) {
        ImVec4 tone;
        if (!studioAccentTone(colour, &tone)) return ImGui::Button(label, size);
        ImGui::PushStyleColor(ImGuiCol_Button, scaled(tone, 0.8f, 1));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, withAlpha(tone, 1));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, scaled(tone, 0.65f, 1));
        // Hides the one-pixel frame border that the studio skin turns on. The pop count below must
        // equal the number of pushes in this branch.
        ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
        const bool clicked = ImGui::Button(label, size);
        ImGui::PopStyleColor(4);
        return clicked;
    }
    // Here the button brightens from rest through hover to the full colour when pressed; in the
    // studio skin it darkens when pressed.
    ImGui::PushStyleColor(ImGuiCol_Button, scaled(colour, 0.62f, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, scaled(colour, 0.82f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, withAlpha(colour, 1));
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleColor(3);
    return clicked;
}

void drawPill(ImDrawList* list, ImVec2 min, ImVec2 max, bool on, bool hovered, float rounding, const char* label,
              ImU32 underline)
{
    const ImVec4 accent = skinAccent();
    if (on) {
        const ImU32 fill = hovered ? ImGui::GetColorU32(scaled(accent, 0.62f, 1)) : blendWithWindowBg(scaled(accent, 0.62f, 1), 0.85f);
        list->AddRectFilled(min, max, fill, rounding);
        list->AddRect(min, max, ImGui::GetColorU32(accent), rounding, 0, hovered ? 2.0f : 1.2f);
        // An underline of 0 means none. The line is inset by the rounding plus one so that its
        // ends stay clear of the curved corners.
        if (underline != 0)
            list->AddLine(ImVec2(min.x + rounding + 1, max.y - 2.5f), ImVec2(max.x - rounding - 1, max.y - 2.5f), underline, 2);
    } else {
        ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        // An opaque base comes first, so whatever lies under the pill does not show through, even
        // if the window background is translucent.
        list->AddRectFilled(min, max, ImGui::GetColorU32(withAlpha(bg, 1)), rounding);
        if (hovered) list->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBgHovered), rounding);
        list->AddRect(min, max, ImGui::GetColorU32(ImVec4(0.55f, 0.58f, 0.64f, hovered ? 0.9f : 0.6f)), rounding, 0, 1.2f);
    }
    const ImVec2 text = boldTextSize(label);
    const ImVec2 at((min.x + max.x - text.x) * 0.5f, (min.y + max.y - text.y) * 0.5f);
    boldText(list, at, on ? IM_COL32(250, 252, 255, 255) : ImGui::GetColorU32(ImGuiCol_TextDisabled), label);
}

// Reports a click but does not change the state; the caller flips its own flag and passes it as
// on. The label is also the ImGui id, so equal labels in one window need different "##" endings.
bool pillButton(const char* label, bool on)
{
    const ImVec2 text = boldTextSize(label);
    const ImVec2 size(text.x + 18, text.y + 6);
    wrapIfNoRoom(text.x + 18);
    // Read after the wrap, which may move the cursor to a new line, and before the button, which
    // advances it.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(label, size);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads g
    IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetItemID(), label,
                                GImGui->LastItemData.StatusFlags | ImGuiItemStatusFlags_Checkable |
                                    (on ? ImGuiItemStatusFlags_Checked : 0));
    drawPill(ImGui::GetWindowDrawList(), pos, ImVec2(pos.x + size.x, pos.y + size.y), on, ImGui::IsItemHovered(),
             size.y * 0.5f, label, 0);
    return clicked;
}

namespace {
// The text offsets of 9 and 3 are half of the 18 and 6 that both callers add to the text size;
// change them together or the label is off centre.
void chipAt(const char* label, ImVec4 colour, ImVec2 pos, ImVec2 size)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    list->AddRectFilled(pos, max, blendWithWindowBg(colour, 0.2f), size.y * 0.5f);
    list->AddRect(pos, max, ImGui::GetColorU32(withAlpha(colour, 0.75f)), size.y * 0.5f, 0, 1.2f);
    boldText(list, ImVec2(pos.x + 9, pos.y + 3), IM_COL32(245, 248, 255, 255), label);
}
}  // namespace

void drawChip(const char* label, ImVec4 colour)
{
    const ImVec2 text = boldTextSize(label);
    const ImVec2 size(text.x + 18, text.y + 6);
    wrapIfNoRoom(text.x + 18);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    chipAt(label, colour, pos, size);
    // The drawing alone takes no room in the layout; the dummy item moves the cursor past the
    // chip.
    ImGui::Dummy(size);
}

// The id is separate from the label, so the text can change without the button becoming another
// item. The chip is drawn before the button is submitted and looks the same when hovered or held.
bool chipButton(const char* id, const char* label, ImVec4 colour)
{
    const ImVec2 text = boldTextSize(label);
    const ImVec2 size(text.x + 18, text.y + 6);
    wrapIfNoRoom(text.x + 18);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    chipAt(label, colour, pos, size);
    const bool clicked = ImGui::InvisibleButton(id, size);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads g
    IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetItemID(), id, GImGui->LastItemData.StatusFlags);
    return clicked;
}

}  // namespace zelt::ui
