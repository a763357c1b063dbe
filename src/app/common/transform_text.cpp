/*
 * Reads the value typed during a view transform and words the prompts that go with it.
 * typeTransformChar gathers the characters and keeps a leading minus apart as a sign;
 * evalTypedValue completes an unfinished text, parses it and sorts the outcome. The parser's
 * methods call each other from the loosest binding to the tightest and share one position and two
 * fault flags. The prompts are formatted into fixed buffers by snprintf, which cuts an overlong
 * line short.
 */
#include "app/common/transform_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zelt {
namespace {

constexpr std::size_t kTypedLimit = 24;

// Recursive descent over the typed text; `ok` drops on a syntax fault, `finite` on a division by zero.
struct TypedValueParser {
    // A reference, so the string must outlive the parser.
    const std::string& s;
    std::size_t at = 0;
    bool ok = true, finite = true;

    void spaces()
    {
        while (at < s.size() && s[at] == ' ') ++at;
    }
    // Spaces are skipped even when the character does not match, so callers can try one operator
    // after another.
    bool take(char c)
    {
        spaces();
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // The loop makes the operators group from the left: 8-3-2 is (8-3)-2 = 3.
    double expression()
    {
        double v = term();
        for (;;) {
            if (take('+')) v += term();
            else if (take('-')) v -= term();
            else return v;
        }
    }
    double term()
    {
        double v = power();
        for (;;) {
            if (take('*')) {
                v *= power();
            } else if (take('/')) {
                const double d = power();
                // Parsing goes on after a zero divisor, so a syntax fault further along is still
                // found.
                if (d == 0.0) finite = false;
                else v /= d;
            } else {
                return v;
            }
        }
    }
    double power()
    {
        const double base = primary();
        // The exponent calls power again, which groups from the right: 2^3^2 is 2^9 = 512.
        if (take('^')) return std::pow(base, power());
        return base;
    }
    double primary()
    {
        spaces();
        if (at >= s.size()) {
            ok = false;
            return 0.0;
        }
        // The sign applies to a whole power, so -2^2 is -(2^2) = -4. An exponent comes through
        // here too, so 2^-1 reads 0.5.
        if (take('-')) return -power();
        if (take('+')) return power();
        if (take('(')) {
            const double v = expression();
            if (!take(')')) ok = false;
            return v;
        }
        // Only digits and points belong to a number. In 1e3 the run stops at the e, and the unread
        // rest makes evalTypedValue answer Unreadable.
        const std::size_t start = at;
        while (at < s.size() && ((s[at] >= '0' && s[at] <= '9') || s[at] == '.')) ++at;
        if (at == start) {
            ok = false;
            return 0.0;
        }
        // The longest valid leading part of the run: 1.5.2 reads 1.5.
        const std::string run = s.substr(start, at - start);
        char* end = nullptr;
        const double v = std::strtod(run.c_str(), &end);
        if (end == run.c_str()) ok = false;
        return v;
    }
};

}  // namespace

TypedValueResult evalTypedValue(const std::string& typed, double& value)
{
    value = 0.0;
    std::string text = typed;
    for (char& c : text)
        if (c == ',') c = '.';
    while (!text.empty() && std::string("+-*/^(").find(text.back()) != std::string::npos) text.pop_back();
    // Brackets are counted after the trailing operators are gone: "2*(3+" becomes "2*(3", then
    // "2*(3)", and reads 6. A surplus closing bracket is not mended and leaves the parser short of
    // the end.
    int open = 0;
    for (char c : text) open += c == '(' ? 1 : c == ')' ? -1 : 0;
    for (; open > 0; --open) text += ')';
    // Also reached by a text of operators alone, such as "-", which the trimming has emptied.
    if (text.find_first_not_of(' ') == std::string::npos) return TypedValueResult::Read;
    TypedValueParser p{text};
    const double v = p.expression();
    p.spaces();
    // Syntax is judged before finiteness, so "1/0)" is Unreadable, not NotFinite. Either way value
    // stays 0.
    if (!p.ok || p.at != text.size()) return TypedValueResult::Unreadable;
    if (!p.finite || !std::isfinite(v)) return TypedValueResult::NotFinite;
    value = v;
    return TypedValueResult::Read;
}

bool typeTransformChar(std::string& text, int& sign, unsigned int c)
{
    if (c == '-') {
        // The minus is not stored here: "-" then "2" leaves the text "2" with the sign turned, and
        // a second "-" before the digit turns it back.
        if (text.empty()) sign = -sign;
        else if (text.size() < kTypedLimit) text += '-';
        return true;
    }
    const bool valueChar = (c >= '0' && c <= '9') || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
                           c == '.' || c == '/' || c == '^';
    if (!valueChar) return false;
    // A full text drops the character but still answers true, because it is one a value is typed
    // with.
    if (text.size() < kTypedLimit) text += c == ',' ? '.' : char(c);
    return true;
}

std::string grabPromptLine(bool extrude, bool vertexMode, const double d[3], int lock, int snapKind,
                           const std::string& typed, int typedSign, const LengthText& lengths)
{
    static const char* const lockNames[] = {"X", "Y", "Z", "N", "ZY", "ZX", "XY"};
    static const char* const snapNames[] = {"end", "mid", "x-sec", "guide", "on-line", "plane", "cloud", "grid", "X"};
    const bool axisLock = lock >= 0 && lock <= 3, anyLock = lock >= 0 && lock <= 6;
    const bool snapped = snapKind >= 0 && snapKind <= 8;
    // The order of the cases is the priority: under an axis lock a typed value hides the snap,
    // while plane locks 4 to 6 never show typed text. Snap kind 8 is named only beside a lock.
    char part[96] = "";
    if (axisLock && !typed.empty())
        std::snprintf(part, sizeof part, lengths("  typed %s%s m").c_str(), typedSign < 0 ? "-" : "", typed.c_str());
    else if (anyLock && snapped)
        std::snprintf(part, sizeof part, "  [%s] snap: %s", lockNames[lock], snapNames[snapKind]);
    else if (axisLock)
        std::snprintf(part, sizeof part, "  [%s] type a distance", lockNames[lock]);
    else if (anyLock)
        std::snprintf(part, sizeof part, "  [%s] plane lock", lockNames[lock]);
    else if (snapKind >= 0 && snapKind <= 7)
        std::snprintf(part, sizeof part, "  snap: %s", snapNames[snapKind]);
    char line[256];
    // The format passes through lengths before the numbers go in, so what comes back must hold the
    // same conversions in the same order as the arguments. An offset of (3, 4, 0) has the length
    // 5.
    std::snprintf(line, sizeof line, lengths("%s %s  %.3f m (dx %.2f dy %.2f dz %.2f)%s   click/Enter: set, Esc: cancel").c_str(),
                  extrude ? "EXTRUDE" : "MOVE", vertexMode ? "VERTEX" : "LINES",
                  std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), d[0], d[1], d[2], part);
    return line;
}

std::string lockLine(int lock, int orientation, bool secondary)
{
    // Without secondary the orientation indexes this table directly, so it must be 0 to 3.
    static const char* const names[] = {"Global", "Work plane", "View", "Normal"};
    // The other set is the work plane's under Global, else the world's.
    const char* name = !secondary ? names[orientation] : orientation == 0 ? "Work plane" : "Global";
    char line[128];
    // Call this only while a lock holds: any value outside 0 to 5, -1 included, is worded as the
    // XY plane.
    if (lock == 3)
        std::snprintf(line, sizeof line, "NORMAL LOCK N  (face normal)   same key: release");
    else if (lock >= 0 && lock <= 2)
        std::snprintf(line, sizeof line, "AXIS LOCK %c  (%s)   same key: %s", "XYZ"[lock], name,
                      secondary ? "release" : "other orientation");
    else
        std::snprintf(line, sizeof line, "PLANE LOCK %s  (%s)   same keys: %s", lock == 4 ? "ZY" : lock == 5 ? "ZX" : "XY",
                      name, secondary ? "release" : "other orientation");
    return line;
}

std::string twoPointPrompt(bool copy, bool firstSet, bool hasTarget, const double v[3], int axisLock,
                           const LengthText& lengths)
{
    const char* label = copy ? "DUPLICATE" : "MOVE";
    // The longest suffix is five characters and the closing zero, which fits the 8 bytes.
    char suffix[8] = "";
    if (axisLock >= 0 && axisLock <= 2) std::snprintf(suffix, sizeof suffix, "  [%c]", "XYZ"[axisLock]);
    char line[200];
    if (firstSet && hasTarget)
        std::snprintf(line, sizeof line, lengths("%s  offset %.3f m (dx %.2f dy %.2f dz %.2f)%s   Esc: cancel").c_str(), label,
                      std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), v[0], v[1], v[2], suffix);
    else
        std::snprintf(line, sizeof line, "%s  click the origin point%s%s   Esc: cancel", label,
                      firstSet ? " ...then the target" : "", suffix);
    return line;
}

}  // namespace zelt
