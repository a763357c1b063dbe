#pragma once
// Reading what the user types at a prompt: numbers, coordinate lists, points in every typed form and the
// short forms of option keywords.
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

namespace zelt {

// Numbers typed at a prompt may not exceed this magnitude.
inline constexpr double kTypedNumberLimit = 1e12;

std::string trimBlanks(std::string_view text);
std::string toUpperAscii(std::string_view text);

// One finite number of magnitude at most 1e12, read without the locale, with nothing after it.
bool parseNumber(std::string_view text, double& out);
// Two or three numbers separated by "," or ";". More than three fields are refused, so a mistyped fourth
// coordinate never passes silently.
bool parseNumberList(std::string_view text, double (&out)[3], int& count);
// "DElta" gives "DE"; a keyword without capitals gives its first character upper-cased.
std::string keywordCapitals(std::string_view keyword);

// A typed point: absolute x,y[,z], relative @dx,dy[,dz], polar [@]d<angle (from the base, in the drawing
// plane U toward V), or a lone distance toward the cursor. "#" and "=" mark absolute input.
bool parseTypedPoint(std::string_view text, const glm::dvec3* base, const glm::dvec3* towardCursor,
                     const glm::dvec3& u, const glm::dvec3& v, glm::dvec3& out);

// A typed count: a whole number from 1 to `limit`, checked in double before any conversion.
bool parseCount(std::string_view text, double limit, long long& out);

}  // namespace zelt
