// Reading and writing the panel flags text, and where a stored window placement puts the main window.
#include "ui/panel_flags.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zelt::ui {

namespace {

// The C library's reading of a leading integer: blanks, a sign, digits; 0 when none; held to the long range.
long leadingInteger(std::string_view s)
{
    // The index is tested against the size before every read, since the text is a view with no
    // terminating zero to stop at.
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    // Capping at 2^40 after each digit keeps the next value * 10 + digit well inside long long, so
    // a digit run of any length cannot overflow it.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = std::min(value * 10 + (s[i] - '0'), 1LL << 40);
    return long(negative ? -value : value);
}

}  // namespace

FlagPairs readPanelFlags(std::string_view text)
{
    FlagPairs out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t colon = text.find(':', pos);
        if (colon == std::string_view::npos) break;
        const std::size_t comma = text.find(',', colon + 1);
        // For "a:1,b:2" the first colon is at 1 and the comma at 3, so the value is the one
        // character from 2, and the next key starts at 4.
        const std::string_view value = text.substr(colon + 1, comma == std::string_view::npos ? std::string_view::npos
                                                                                              : comma - colon - 1);
        out.emplace_back(std::string(text.substr(pos, colon - pos)), leadingInteger(value));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return out;
}

std::string writePanelFlags(const FlagPairs& pairs)
{
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Testing out for empty finds the first pair, because a written pair leaves at least its
        // ':' behind. Keys go out unescaped, so they must hold neither ':' nor ','.
        if (!out.empty()) out += ',';
        out += key + ':' + std::to_string(value);
    }
    return out;
}

WindowPlacement placementFor(bool positionGiven, int x, int y, int w, int h, bool maximised,
                             const std::vector<ScreenRect>& workAreas)
{
    WindowPlacement p;
    // This comes before the maximised case, so a maximised placement also needs both sizes above
    // 200; exactly 200 is refused.
    if (w <= 200 || h <= 200) return p;
    p.apply = true;
    if (maximised) {
        p.maximise = true;
        return p;
    }
    const ScreenRect* landing = workAreas.empty() ? nullptr : &workAreas.front();
    // With a work area from (0, 0) of 1920 x 1040, a stored x of -50 and y of 0 tests (10, 10) and
    // is taken; x of -70 tests (-10, 10) and the window is not moved.
    if (positionGiven)
        for (const ScreenRect& area : workAreas)
            if (area.contains(x + 60, y + 10)) {
                p.move = true;
                p.x = x, p.y = y;
                landing = &area;
                break;
            }
    p.w = w, p.h = h;
    // An area without width or height sets no limit, as it would shrink the window to nothing.
    // Only the size is cut; x and y stay as stored.
    if (landing && landing->w > 0 && landing->h > 0) {
        p.w = std::min(w, landing->w);
        p.h = std::min(h, landing->h);
    }
    return p;
}

}  // namespace zelt::ui
