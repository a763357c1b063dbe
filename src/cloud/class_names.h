#pragma once
// LAS class names: the standard names of classes 0 to 18 ("Reserved" above), the rule that keeps a user's
// name only when it differs from the standard one, and file stems made from names.
#include <string>
#include <string_view>

namespace zelt {

std::string standardClassName(int cls);
// The name a class shows: the user's when it has one, else the standard name.
std::string shownClassName(const std::string& userName, int cls);
// The user name to store for a rename: empty when the text is empty or the standard name itself.
std::string storedClassName(int cls, std::string_view text);
// Every byte that is not an ASCII letter, digit or "-" becomes "_", trailing "_" go; empty gives the fallback.
std::string safeFileStem(std::string_view text, std::string_view fallback);

}  // namespace zelt
