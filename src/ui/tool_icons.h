#pragma once
// The studio shell's icons, drawn as vector strokes on a draw list (no textures, no fonts), and the square icon
// button every bar of the shell uses. An icon is a kind number 0..79; other numbers draw a plain ring.
//
//     ui::drawToolIcon(list, 5, centre, 24.0f, ImGui::GetColorU32(ImGuiCol_Text));   // the Circle tool
//     if (ui::toolIconButton("##undo", 54, 30.0f, false, "Undo (Ctrl+Z)", false, 0)) undo();
#include <imgui.h>

#include <initializer_list>

namespace zelt::ui {

inline constexpr int kToolIconKinds = 80;

// Stroke width of an icon of that nominal size: 8.5 % of it, never thinner than 1.3 pixels.
float toolIconThickness(float size);

// The drawing state the icon kinds share. Coordinates are units: (u, v) in [-1, 1]², v downwards, drawn at
// centre + (u, v) × scale; radii and lengths in units too.
struct IconPen {
    ImDrawList* list;
    ImVec2 centre;
    float scale;
    float thickness;
    ImU32 colour;

    ImVec2 at(float u, float v) const { return ImVec2(centre.x + u * scale, centre.y + v * scale); }
    void line(float u0, float v0, float u1, float v1) const;
    void polyline(std::initializer_list<ImVec2> units, bool closed) const;
    void fill(std::initializer_list<ImVec2> units) const;  // a convex polygon
    void rect(float u0, float v0, float u1, float v1, float rounding = 0) const;
    void fillRect(float u0, float v0, float u1, float v1, float rounding = 0) const;
    void ring(float u, float v, float r) const;
    void dot(float u, float v, float r) const;
    void arc(float u, float v, float r, float from, float to) const;
    void bezier(ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3) const;
    void arrowHead(float tipU, float tipV, float angle, float length) const;
};

// The iso cube of the view icons; face 0 none, 1 top, 2 front, 3 right (filled at alpha 0xC0).
void isoCubeIcon(const IconPen& pen, int face);

// One icon centred on centre; size is the side of its nominal square (the drawing fills 80 % of it).
void drawToolIcon(ImDrawList* list, int kind, ImVec2 centre, float size, ImU32 colour);

// A square button with an icon; selected draws it lit, hasFlyout adds the corner mark of a tool group, accent
// (packed RGBA, 0 none) gives it the accent style of the panel rail. True when clicked.
bool toolIconButton(const char* id, int kind, float size, bool selected, const char* tooltip, bool hasFlyout,
                    ImU32 accent);

}  // namespace zelt::ui
