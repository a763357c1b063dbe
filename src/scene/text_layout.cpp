#include "scene/text_layout.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "scene/drawing.h"

namespace zelt::draw {

namespace {

// Advance widths of Helvetica (standard font metrics) for codes 32..126, in thousandths of the em.
constexpr short kAdvance[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space .. slash
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                                // digits
    278, 278, 584, 584, 584, 556, 1015,                                              // : ; < = > ? @
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,                 // A .. M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,                 // N .. Z
    278, 278, 278, 469, 556, 333,                                                    // [ \ ] ^ _ `
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,                 // a .. m
    556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500,                 // n .. z
    334, 260, 334, 584};                                                             // { | } ~
constexpr double kCapHeight = 718.0;
constexpr double kLinePitch = 5.0 / 3.0;

enum Horizontal { Left = 0, Centre = 1, Right = 2 };

}  // namespace

double textWidth(const std::string& text, double height)
{
    double sum = 0.0;
    for (unsigned char c : text) sum += (c >= 32 && c <= 126) ? kAdvance[c - 32] : 600;
    return sum / kCapHeight * height;
}

void wrapLine(const std::string& text, double height, double wrapWidth, std::vector<std::string>& lines)
{
    if (wrapWidth <= 0.0 || wrapWidth >= textWidth(text, height)) {
        lines.push_back(text);
        return;
    }
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty()) words.push_back(std::move(word)), word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    std::string line;
    for (const std::string& w : words) {
        if (line.empty() || textWidth(line + " " + w, height) <= wrapWidth) {
            line = line.empty() ? w : line + " " + w;
        } else {
            lines.push_back(std::move(line));
            line = w;
        }
    }
    lines.push_back(std::move(line));
}

const char* justificationHorizontalName(int code)
{
    switch (code % 4) {
    case 1: return "Centre";
    case 0: return "Left";
    default: return "Right";
    }
}

const char* justificationVerticalName(int code, bool mtext)
{
    switch (code / 4) {
    case 1: return "Bottom";
    case 2: return "Middle";
    case 0: return mtext ? "Top" : "Baseline";
    default: return "Top";
    }
}

bool textLayout(const Drawing& drawing, const Entity& e, TextLayout& layout)
{
    if (e.k != KindText && e.k != KindMText && e.k != KindLeader) return false;
    if (e.pts.empty() || !(e.th > 0.0) || !std::isfinite(e.th)) return false;
    const bool leader = e.k == KindLeader;
    const DrawPoint* anchorPoint = drawing.findPoint(leader ? e.pts.back() : e.pts.front());
    if (!anchorPoint) return false;
    const double h = e.th;

    const glm::dvec3 n = unitOrZ(e.n);
    const glm::dvec3 r = std::fabs(n.x) < 0.9 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0);
    glm::dvec3 x0 = r - glm::dot(r, n) * n;
    x0 = glm::length(x0) > 1e-15 ? glm::normalize(x0) : glm::dvec3(0, 0, 1);
    const glm::dvec3 x = std::cos(e.ta) * x0 + std::sin(e.ta) * glm::cross(n, x0);
    const glm::dvec3 y = glm::cross(n, x);

    // Lines: cut at line feeds, carriage returns dropped.
    std::vector<std::string> raw(1);
    for (char c : e.tx) {
        if (c == '\n') raw.emplace_back();
        else if (c != '\r') raw.back() += c;
    }
    std::vector<std::string> lines;
    if (e.k == KindText) {
        std::string joined;
        for (std::size_t i = 0; i < raw.size(); ++i) joined += (i ? " " : "") + raw[i];
        lines.push_back(std::move(joined));
    } else if (e.k == KindMText && e.bw > 0.0) {
        for (const std::string& line : raw) wrapLine(line, h, e.bw, lines);
    } else {
        lines = std::move(raw);
    }

    glm::dvec3 anchor = anchorPoint->p;
    int horizontal = 0;
    int vertical = 0;
    if (leader) {
        glm::dvec3 leg = x;
        if (e.pts.size() >= 2)
            if (const DrawPoint* before = drawing.findPoint(e.pts[e.pts.size() - 2])) leg = anchorPoint->p - before->p;
        horizontal = glm::dot(leg, x) >= 0.0 ? Left : Right;
        vertical = 3;
        anchor += (h / 2) * y + (horizontal == Right ? -h / 2 : h / 2) * x;
    } else {
        horizontal = e.jt % 4;
        vertical = e.jt / 4;
    }
    if (horizontal == 3) horizontal = Right;

    std::vector<double> widths;
    double widest = 0.0;
    for (const std::string& line : lines) {
        widths.push_back(textWidth(line, h));
        widest = std::max(widest, widths.back());
    }
    const double blockWidth = (e.k == KindMText && e.bw > 0.0) ? e.bw : widest;

    TextLayout out;
    out.xAxis = x;
    out.yAxis = y;
    out.normal = n;
    out.height = h;
    if (e.k == KindText) {
        const double w = widths.front();
        const double hx = horizontal == Left ? 0.0 : horizontal == Centre ? -w / 2 : -w;
        const double vy = vertical == 0 ? 0.0 : vertical == 1 ? h / 4 : vertical == 2 ? -h / 2 : -h;
        const glm::dvec3 o = anchor + hx * x + vy * y;
        out.lines.push_back({lines.front(), o, w});
        out.box = {o - (h / 4) * y, o + w * x - (h / 4) * y, o + w * x + h * y, o + h * y};
    } else {
        const double blockHeight = static_cast<double>(lines.size() - 1) * kLinePitch * h + h + h / 4;
        const double hx = horizontal == Left ? 0.0 : horizontal == Centre ? -blockWidth / 2 : -blockWidth;
        const double vy = (vertical == 0 || vertical == 3) ? 0.0 : vertical == 2 ? blockHeight / 2 : blockHeight;
        const glm::dvec3 topLeft = anchor + hx * x + vy * y;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double w = widths[i];
            const double inset = horizontal == Left ? 0.0 : horizontal == Centre ? (blockWidth - w) / 2 : blockWidth - w;
            const glm::dvec3 o = topLeft + inset * x - (h + static_cast<double>(i) * kLinePitch * h) * y;
            out.lines.push_back({lines[i], o, w});
        }
        const glm::dvec3 c2 = topLeft + blockWidth * x;
        out.box = {topLeft - blockHeight * y, c2 - blockHeight * y, c2, topLeft};
    }
    layout = std::move(out);
    return true;
}

}  // namespace zelt::draw

namespace zelt {

namespace {

struct GlyphDef {
    char c;
    const char* polylines;  // "x,y x,y ...; x,y ..." (points of one polyline separated by blanks)
};

constexpr GlyphDef kGlyphs[] = {
    {'%', "0.5,5 1.5,5;0.5,5 0.5,6;1.5,5 1.5,6;0.5,6 1.5,6;2.5,0 3.5,0;2.5,0 2.5,1;3.5,0 3.5,1;2.5,1 3.5,1;"
          "0.5,0 3.5,6"},
    {'(', "3,6 2,4.5 2,1.5 3,0"},
    {')', "1,6 2,4.5 2,1.5 1,0"},
    {'+', "0.5,3 3.5,3;2,1 2,5"},
    {',', "2,0.7 2,0 1.5,-1"},
    {'-', "0.5,3 3.5,3"},
    {'.', "1.6,0 2.4,0;1.6,0.7 2.4,0.7;1.6,0 1.6,0.7;2.4,0 2.4,0.7"},
    {'/', "0.5,0 3.5,6"},
    {'0', "0,6 4,6;0,3 0,6;4,3 4,6;0,0 0,3;4,0 4,3;0,0 4,0"},
    {'1', "4,3 4,6;4,0 4,3"},
    {'2', "0,6 4,6;4,3 4,6;0,3 4,3;0,0 0,3;0,0 4,0"},
    {'3', "0,6 4,6;4,3 4,6;0,3 4,3;4,0 4,3;0,0 4,0"},
    {'4', "0,3 0,6;4,3 4,6;0,3 4,3;4,0 4,3"},
    {'5', "0,6 4,6;0,3 0,6;0,3 4,3;4,0 4,3;0,0 4,0"},
    {'6', "0,6 4,6;0,3 0,6;0,3 4,3;0,0 0,3;4,0 4,3;0,0 4,0"},
    {'7', "0,6 4,6;4,3 4,6;4,0 4,3"},
    {'8', "0,6 4,6;0,3 0,6;4,3 4,6;0,3 4,3;0,0 0,3;4,0 4,3;0,0 4,0"},
    {'9', "0,6 4,6;0,3 0,6;4,3 4,6;0,3 4,3;4,0 4,3;0,0 4,0"},
    {':', "1.8,1 2.2,1;1.8,1.7 2.2,1.7;1.8,4 2.2,4;1.8,4.7 2.2,4.7"},
    {'=', "0.5,2 3.5,2;0.5,4 3.5,4"},
    {'A', "0,0 2,6 4,0;1,2 3,2"},
    {'B', "0,0 0,6 3,6 4,5 4,4 3,3 0,3;3,3 4,2 4,1 3,0 0,0"},
    {'C', "4,5 2,6 0,4 0,2 2,0 4,1"},
    {'D', "0,0 0,6 2,6 4,4 4,2 2,0 0,0"},
    {'E', "4,6 0,6 0,0 4,0;0,3 3,3"},
    {'F', "4,6 0,6 0,0;0,3 3,3"},
    {'G', "4,5 2,6 0,4 0,2 2,0 4,1 4,3 2,3"},
    {'H', "0,0 0,6;4,0 4,6;0,3 4,3"},
    {'I', "2,0 2,6;1,0 3,0;1,6 3,6"},
    {'J', "4,6 4,1 2,0 0,1"},
    {'K', "0,0 0,6;0,3 4,6;0,3 4,0"},
    {'L', "0,6 0,0 4,0"},
    {'M', "0,0 0,6 2,3 4,6 4,0"},
    {'N', "0,0 0,6 4,0 4,6"},
    {'O', "0,2 0,4 2,6 4,4 4,2 2,0 0,2"},
    {'P', "0,0 0,6 4,6 4,3 0,3"},
    {'Q', "0,2 0,4 2,6 4,4 4,2 2,0 0,2;2,2 4,0"},
    {'R', "0,0 0,6 4,6 4,3 0,3;2,3 4,0"},
    {'S', "4,5 2,6 0,5 0,4 4,2 4,1 2,0 0,1"},
    {'T', "0,6 4,6;2,6 2,0"},
    {'U', "0,6 0,1 2,0 4,1 4,6"},
    {'V', "0,6 2,0 4,6"},
    {'W', "0,6 1,0 2,3 3,0 4,6"},
    {'X', "0,6 4,0;0,0 4,6"},
    {'Y', "0,6 2,3 4,6;2,3 2,0"},
    {'Z', "0,6 4,6 0,0 4,0"},
};

}  // namespace

void strokeGlyph(int character, std::vector<glm::vec2>& strokes)
{
    strokes.clear();
    for (const GlyphDef& g : kGlyphs) {
        if (g.c != character) continue;
        const char* s = g.polylines;
        bool havePrev = false;
        glm::vec2 prev{};
        while (*s) {
            if (*s == ';') {
                havePrev = false;
                ++s;
                continue;
            }
            if (*s == ' ') {
                ++s;
                continue;
            }
            // The table is ours and well formed; from_chars keeps the locale out of it.
            float px = 0.0f, py = 0.0f;
            const char* stop = s + std::strlen(s);
            s = std::from_chars(s, stop, px).ptr + 1;  // past the comma
            s = std::from_chars(s, stop, py).ptr;
            const glm::vec2 p{px, py};
            if (havePrev) {
                strokes.push_back(prev);
                strokes.push_back(p);
            }
            prev = p;
            havePrev = true;
        }
        return;
    }
}

}  // namespace zelt
