/*
 * Creates modifiers with default parameters and converts a stack of them to and from one line of
 * text. In that text, modifiers are separated by semicolons, each a kind followed by key=value
 * words. The kind table supplies defaults and display names only; parsing does not consult it, so
 * an unknown kind survives a round trip and a parameter absent from the text stays absent, leaving
 * param to return its caller's fallback.
 */
#include "model/modifier.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zelt {

namespace {

struct KindTable {
    const char* kind;
    const char* name;
    std::vector<std::pair<const char*, double>> defaults;
};

// Built once and never changed, so the entry pointers that findKind returns stay valid.
const std::vector<KindTable>& kindTable()
{
    static const std::vector<KindTable> table{
        {"mirror", "Mirror", {{"x", 1}, {"y", 0}, {"z", 0}, {"merge", 0.001}}},
        {"array", "Array", {{"n", 3}, {"dx", 1}, {"dy", 0}, {"dz", 0}, {"rel", 1}, {"merge", 0}}},
        {"solidify", "Solidify", {{"t", 0.1}, {"off", -1}, {"rim", 1}}},
        {"subsurf", "Subdivision", {{"n", 1}, {"smooth", 1}}},
        {"decimate", "Decimate", {{"r", 0.5}}},
        {"shrinkwrap", "Shrinkwrap to the cloud", {{"mode", 0}, {"d", 0.5}, {"off", 0}}},
        {"boolean", "Boolean", {{"op", 1}, {"obj", 0}}},
    };
    return table;
}

const KindTable* findKind(std::string_view kind)
{
    for (const auto& entry : kindTable())
        if (kind == entry.kind) return &entry;
    return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The number at the start of the text (blanks skipped), 0 when there is none.
double leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    // std::from_chars does not accept a leading plus sign.
    if (i < text.size() && text[i] == '+') ++i;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    // Text after the number is ignored, so "2.5x" gives 2.5; a value out of range for a double
    // gives 0.
    return error == std::errc() ? value : 0.0;
}

}  // namespace

double Modifier::param(std::string_view key, double fallback) const
{
    const auto it = params.find(std::string(key));
    // A stored infinity or NaN counts as missing, so callers get a finite number whenever their
    // fallback is finite.
    return it != params.end() && std::isfinite(it->second) ? it->second : fallback;
}

const char* Modifier::displayName() const
{
    const KindTable* entry = findKind(kind);
    return entry ? entry->name : "?";
}

// An unknown kind is kept by name, with no parameters.
Modifier newModifier(std::string_view kind)
{
    Modifier modifier;
    modifier.kind = std::string(kind);
    if (const KindTable* entry = findKind(kind))
        for (const auto& [key, value] : entry->defaults) modifier.params[key] = value;
    return modifier;
}

std::vector<Modifier> parseModifierStack(std::string_view text)
{
    std::vector<Modifier> stack;
    std::size_t start = 0;
    // start may equal the size: empty text or a trailing semicolon then yields one last empty
    // piece, which adds no modifier, and start moves past the end.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;

        std::vector<std::string_view> words;
        for (std::size_t i = 0; i < piece.size();) {
            while (i < piece.size() && isBlank(piece[i])) ++i;
            const std::size_t wordStart = i;
            while (i < piece.size() && !isBlank(piece[i])) ++i;
            if (i > wordStart) words.push_back(piece.substr(wordStart, i - wordStart));
        }
        if (words.empty()) continue;
        Modifier modifier;
        modifier.kind = std::string(words[0]);
        for (std::size_t w = 1; w < words.size(); ++w) {
            const std::size_t equals = words[w].find('=');
            if (equals == std::string_view::npos) continue;
            const std::string key(words[w].substr(0, equals));
            const double value = leadingNumber(words[w].substr(equals + 1));
            // The flag stays out of params, so modifierStackText writes it only once. A value that
            // is not a number reads as 0 and switches the modifier off.
            if (key == "on")
                modifier.on = value != 0.0;
            else
                modifier.params[key] = value;
        }
        stack.push_back(std::move(modifier));
    }
    return stack;
}

std::string modifierStackText(const std::vector<Modifier>& stack)
{
    std::string text;
    for (const Modifier& modifier : stack) {
        if (!text.empty()) text += ';';
        text += modifier.kind;
        text += modifier.on ? " on=1" : " on=0";
        for (const auto& [key, value] : modifier.params) {
            char number[40];
            // Ten significant digits: 0.001 comes back as it was, while 1/3 is written as
            // 0.3333333333 and returns slightly rounded.
            std::snprintf(number, sizeof number, "%.10g", value);
            text += ' ';
            text += key;
            text += '=';
            text += number;
        }
    }
    return text;
}

}  // namespace zelt
