#pragma once
// Text layout of notes (Text, MText, Leader notes) from fixed font metrics, and the straight-stroke font.
#include <array>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace zelt::draw {

class Drawing;
struct Entity;

struct TextLine {
    std::string text;
    glm::dvec3 origin{0.0};  // left end of the baseline
    double width = 0.0;
};

struct TextLayout {
    glm::dvec3 xAxis{1.0, 0.0, 0.0};
    glm::dvec3 yAxis{0.0, 1.0, 0.0};
    glm::dvec3 normal{0.0, 0.0, 1.0};
    std::vector<TextLine> lines;
    std::array<glm::dvec3, 4> box{};  // bottom-left, bottom-right, top-right, top-left
    double height = 0.0;
};

// True when the entity is a note that can be laid out; the layout is untouched otherwise.
bool textLayout(const Drawing& drawing, const Entity& entity, TextLayout& layout);

// Estimated width of one line at the given capital height.
double textWidth(const std::string& text, double height);

// Appends the greedily wrapped lines of one line of text.
void wrapLine(const std::string& text, double height, double wrapWidth, std::vector<std::string>& lines);

// Horizontal and vertical justification names ("Left", "Baseline", ...).
const char* justificationHorizontalName(int code);
const char* justificationVerticalName(int code, bool mtext);

}  // namespace zelt::draw

namespace zelt {

// The strokes of a glyph as point pairs in a 4 x 6 cell (baseline y = 0); empty for characters without one.
void strokeGlyph(int character, std::vector<glm::vec2>& strokes);

}  // namespace zelt
