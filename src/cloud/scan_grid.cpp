#include "cloud/scan_grid.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace zelt {
namespace {

// Splits at any run of white space.
std::string_view nextToken(std::string_view& text)
{
    std::size_t b = 0;
    while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    std::size_t e = b;
    while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
    const std::string_view token = text.substr(b, e - b);
    text.remove_prefix(e);
    return token;
}

template <class T>
bool parse(std::string_view token, T& out)
{
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    auto r = std::from_chars(token.data(), token.data() + token.size(), out);
    return r.ec == std::errc() && r.ptr == token.data() + token.size() && !token.empty();
}

}  // namespace

bool readGridTxt(const std::string& text, sg::GridInfo* info)
{
    std::string_view rest(text);
    if (nextToken(rest) != "ZELTGRID1") return false;
    sg::GridInfo g;
    int flags[3] = {0, 0, 0};
    if (!parse(nextToken(rest), g.rows) || !parse(nextToken(rest), g.cols)) return false;
    for (int& f : flags)
        if (!parse(nextToken(rest), f)) return false;
    if (!parse(nextToken(rest), g.placed) || !parse(nextToken(rest), g.points)) return false;
    for (double& s : g.scanner)
        if (!parse(nextToken(rest), s)) return false;
    if (g.rows < 1 || g.rows > 65535 || g.cols < 1 || g.cols > 65535) return false;
    g.azimuthAlongRows = flags[0] != 0;
    g.azimuthIncreasing = flags[1] != 0;
    g.elevationIncreasing = flags[2] != 0;
    if (info) *info = g;
    return true;
}

}  // namespace zelt
