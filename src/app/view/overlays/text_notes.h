#pragma once
// The drawing's texts, multi-line texts and leader notes over the 3D view image: each laid-out line's characters
// placed along its reading direction, projected, and drawn in the UI font at the size its height has on screen.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <imgui.h>

#include "scene/text_layout.h"

namespace zelt {

// The UI font sizes a note is drawn at, in pixels.
inline constexpr std::array<float, 8> kNoteFontSizes{10, 14, 20, 28, 40, 56, 80, 112};
// A note whose capitals are lower than this on screen is drawn as a line along its baseline.
inline constexpr float kNoteLinePixels = 2.0f;

// The smallest of the sizes whose capitals (`capitalShare` of the font size) are at least `capitalPixels` high;
// the largest when none is.
float noteFontSize(float capitalPixels, float capitalShare);

// One character of a note on screen: where its baseline starts, and the capitals' height there.
struct NoteGlyph {
    char character = ' ';
    glm::vec2 baseline{0.0f};
    float capitalPixels = 0.0f;
};

// A note's characters on screen, or, when the note is less than kNoteLinePixels high, the lines along each text
// line's baseline (`asLine`). `project` maps a world point to view pixels and is false behind the eye; a
// character whose place is behind the eye is left out.
struct NoteOnScreen {
    std::vector<NoteGlyph> glyphs;
    bool asLine = false;
    std::vector<std::array<glm::vec2, 2>> lines;
};
NoteOnScreen placeNote(const draw::TextLayout& layout,
                       const std::function<bool(const glm::dvec3&, glm::vec2&)>& project);

// One glyph of a note line lying in the note's plane: its four screen corners and its atlas rectangle's
// corners in the same order.
struct NoteGlyphQuad {
    std::array<glm::vec2, 4> corners;
    std::array<glm::vec2, 4> uv;
};

// The glyph quads of one laid-out line in `font` (baked at the size chosen for it), scaled so a capital is the
// note's height and the line fills its width within 0.6 to 1.6 times that scale; `capitalPixels` is the font's
// capital height. A glyph with a corner behind the eye is left out, its advance kept.
std::vector<NoteGlyphQuad> noteLineQuads(const draw::TextLayout& layout, const draw::TextLine& line, const ImFont& font,
                                         float capitalPixels,
                                         const std::function<bool(const glm::dvec3&, glm::vec2&)>& project);

class App;

// Every shown Text, MText and Leader note of the drawing on a visible (or unknown) layer, inside one of the view's
// clip slabs when it has any, over the App's 3D view image: selected ones in cyan, the others in their layer's
// colour or their own.
void drawTextNotesInView(App& app, ImDrawList* list, const ImVec2& imageMin);

}  // namespace zelt
