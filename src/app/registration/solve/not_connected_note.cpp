/*
 * Rewrites the counts inside a finished note in two passes, first the pose graph's, then the
 * free-space check's on the result, and copies all other text through.
 */
#include "app/registration/solve/not_connected_note.h"

#include <algorithm>
#include <functional>
#include <regex>

namespace zelt {

namespace {

// Each match of `pattern` (two counts) rewritten by `counts`; the text between matches kept.
std::string withCounts(const std::string& text, const std::regex& pattern,
                       const std::function<std::string(int, int)>& counts)
{
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator m(text.cbegin(), text.cend(), pattern), end; m != end; ++m) {
        out.append(last, (*m)[0].first);
        out += counts(std::stoi((*m)[1].str()), std::stoi((*m)[2].str()));
        last = (*m)[0].second;
    }
    // Without a match this copies the whole text, so a note lacking the phrase comes back
    // unchanged.
    out.append(last, text.cend());
    return out;
}

}  // namespace

std::string noteWithCloudsNotConnected(const std::string& note, int clouds, int hubs, int passing)
{
    static const std::regex graph(R"(\((\d+) fixed, (\d+) not connected\))");
    static const std::regex check(R"(Free-space check: (\d+) of (\d+) placed stations pass)");
    // With clouds 3 and hubs 1, "(2 fixed, 4 not connected)" becomes "(1 fixed, 7 not connected)";
    // the fixed count stops at 0.
    const std::string solved = withCounts(note, graph, [&](int fixed, int notConnected) {
        return "(" + std::to_string(std::max(0, fixed - hubs)) + " fixed, " + std::to_string(notConnected + clouds) +
               " not connected)";
    });
    // The clouds taken out had passed, so both counts drop: with passing 2, "5 of 8" becomes "3 of
    // 6".
    return withCounts(solved, check, [&](int passed, int checked) {
        return "Free-space check: " + std::to_string(std::max(0, passed - passing)) + " of " +
               std::to_string(std::max(0, checked - passing)) + " placed stations pass";
    });
}

}  // namespace zelt
