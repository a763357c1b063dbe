#include "ui/gui_colours.h"

#include <charconv>
#include <sstream>

namespace zelt::ui {
namespace {

bool readNumber(std::string_view& s, float& out)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    std::size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
    if (end == 0) return false;
    auto r = std::from_chars(s.data(), s.data() + end, out);
    if (r.ec != std::errc() || r.ptr != s.data() + end) return false;
    s.remove_prefix(end);
    return true;
}

bool readColour(std::string_view s, ImVec4& c)
{
    float v[4];
    for (float& x : v) {
        if (!readNumber(s, x) || !(x >= 0.0f && x <= 1.0f)) return false;
    }
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    if (!s.empty()) return false;
    c = ImVec4(v[0], v[1], v[2], v[3]);
    return true;
}

std::string fmt(float v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string colourText(const ImVec4& c) { return fmt(c.x) + " " + fmt(c.y) + " " + fmt(c.z) + " " + fmt(c.w); }

}  // namespace

const std::array<PaletteColour, 10>& paletteDefaults()
{
    static const std::array<PaletteColour, 10> p = {{
        {"blue (camera, project, modify)", ImVec4(0.30f, 0.52f, 0.90f, 1)},
        {"teal (points, layers)", ImVec4(0.13f, 0.66f, 0.60f, 1)},
        {"green (VR session, go actions)", ImVec4(0.27f, 0.66f, 0.35f, 1)},
        {"red (stop, clear, delete)", ImVec4(0.78f, 0.30f, 0.30f, 1)},
        {"orange (crop, section slab)", ImVec4(0.88f, 0.53f, 0.18f, 1)},
        {"purple (shading)", ImVec4(0.58f, 0.44f, 0.86f, 1)},
        {"yellow (drawing, lines)", ImVec4(0.80f, 0.66f, 0.22f, 1)},
        {"cyan (selection)", ImVec4(0.16f, 0.62f, 0.78f, 1)},
        {"pink (colour, intensity)", ImVec4(0.80f, 0.38f, 0.58f, 1)},
        {"slate (neutral, misc)", ImVec4(0.42f, 0.48f, 0.58f, 1)},
    }};
    return p;
}

GuiColours::GuiColours()
{
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = paletteDefaults()[i].defaultValue;
}

void GuiColours::setOverride(const std::string& name, ImVec4 value)
{
    for (auto& o : imgui)
        if (o.name == name) {
            o.value = value;
            return;
        }
    imgui.push_back({name, value});
}

bool GuiColours::dropOverride(const std::string& name)
{
    for (auto it = imgui.begin(); it != imgui.end(); ++it)
        if (it->name == name) {
            imgui.erase(it);
            return true;
        }
    return false;
}

int styleColourIndex(const std::string& name)
{
    for (int i = 0; i < ImGuiCol_COUNT; ++i)
        if (name == ImGui::GetStyleColorName(i)) return i;
    return -1;
}

GuiColours parseGuiColours(const std::string& text, int& skipped)
{
    GuiColours colours;
    skipped = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::string_view rest = line;
        auto space = rest.find(' ');
        std::string_view kind = rest.substr(0, space);
        if (space == std::string_view::npos) {
            ++skipped;
            continue;
        }
        rest.remove_prefix(space + 1);
        auto space2 = rest.find(' ');
        std::string key(rest.substr(0, space2));
        ImVec4 c;
        if (space2 == std::string_view::npos || !readColour(rest.substr(space2 + 1), c)) {
            ++skipped;
            continue;
        }
        if (kind == "imgui") {
            if (styleColourIndex(key) < 0) {
                ++skipped;  // also an old numeric index: which colour it meant depends on the library version
                continue;
            }
            colours.setOverride(key, c);
        } else if (kind == "pal") {
            int index = -1;
            auto r = std::from_chars(key.data(), key.data() + key.size(), index);
            if (r.ec != std::errc() || r.ptr != key.data() + key.size() || index < 0 || index >= 10) {
                ++skipped;
                continue;
            }
            colours.palette[std::size_t(index)] = c;
        } else {
            ++skipped;
        }
    }
    return colours;
}

std::string formatGuiColours(const GuiColours& colours)
{
    std::string out;
    for (const auto& o : colours.imgui) out += "imgui " + o.name + " " + colourText(o.value) + "\n";
    for (std::size_t i = 0; i < colours.palette.size(); ++i)
        out += "pal " + std::to_string(i) + " " + colourText(colours.palette[i]) + "\n";
    return out;
}

void applyColourOverrides(const GuiColours& colours, ImGuiStyle& style)
{
    for (const auto& o : colours.imgui) {
        int i = styleColourIndex(o.name);
        if (i >= 0) style.Colors[i] = o.value;
    }
}

}  // namespace zelt::ui
