/*
 * Parses a scanner position from text and builds unique paths and names for duplicates. The path
 * function picks the copy number, which the name function then takes, so the two agree when called
 * in that order.
 */
#include "cloud/cloud_side_files.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace zelt {

namespace {

// Reads the next white-space separated number; false at the end or at text that is not a number.
bool nextNumber(const std::string& text, std::size_t& at, double& value)
{
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size()) return false;
    std::size_t start = at;
    // std::from_chars accepts no leading plus sign.
    if (text[at] == '+') ++start;
    auto r = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (r.ec != std::errc() || !std::isfinite(value)) return false;
    at = std::size_t(r.ptr - text.data());
    // The number must end at white space or the end of the text: "1.5m" is refused at the m.
    return at >= text.size() || std::isspace(static_cast<unsigned char>(text[at]));
}

}  // namespace

bool parseStationText(const std::string& text, std::array<double, 3>& position)
{
    std::size_t at = 0;
    std::array<double, 3> first{};
    for (double& v : first)
        if (!nextNumber(text, at, v)) return false;
    // "1 2 3" and "1 2 3 4 5" are accepted, "1 2 3 4 5 6" is refused.
    std::array<double, 3> second{};
    bool secondComplete = true;
    for (double& v : second)
        if (!nextNumber(text, at, v)) {
            secondComplete = false;
            break;
        }
    if (secondComplete) return false;
    position = first;
    return true;
}

std::string duplicateSourcePath(const std::string& sourcePath, const std::function<bool(const std::string&)>& taken,
                                int& copyNumber)
{
    std::string base = sourcePath;
    if (base.size() > 5) {
        // Cutting the old suffix keeps a copy of a copy from stacking them: "a::copy2" leads to
        // "a::copy1" if that is free.
        const std::size_t cut = base.find("::copy");
        if (cut != std::string::npos) base.resize(cut);
    }
    // Ends only once `taken` returns false, so the callback must not refuse every candidate.
    for (int n = 1;; ++n) {
        std::string candidate = base + "::copy" + std::to_string(n);
        if (!taken(candidate)) {
            copyNumber = n;
            return candidate;
        }
    }
}

std::string duplicateName(const std::string& name, int copyNumber)
{
    std::string base = name;
    if (base.size() >= 6) {
        // "Scan (copy 2)" with number 3 becomes "Scan (copy 3)".
        const std::size_t cut = base.find(" (copy");
        if (cut != std::string::npos) base.resize(cut);
    }
    return base + (copyNumber == 1 ? std::string(" (copy)") : " (copy " + std::to_string(copyNumber) + ")");
}

}  // namespace zelt
