#include "cloud/class_names.h"

namespace zelt {

std::string standardClassName(int cls)
{
    static const char* const names[19] = {
        "Never classified", "Unassigned", "Ground", "Low vegetation", "Medium vegetation", "High vegetation",
        "Building", "Low point (noise)", "Model key / reserved", "Water", "Rail", "Road surface", "Overlap",
        "Wire - guard", "Wire - conductor", "Transmission tower", "Wire connector", "Bridge deck", "High noise"};
    return cls >= 0 && cls <= 18 ? names[cls] : "Reserved";
}

std::string shownClassName(const std::string& userName, int cls)
{
    return userName.empty() ? standardClassName(cls) : userName;
}

std::string storedClassName(int cls, std::string_view text)
{
    if (text.empty() || text == standardClassName(cls)) return {};
    return std::string(text);
}

std::string safeFileStem(std::string_view text, std::string_view fallback)
{
    std::string stem;
    for (char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        stem += keep ? c : '_';
    }
    while (!stem.empty() && stem.back() == '_') stem.pop_back();
    return stem.empty() ? std::string(fallback) : stem;
}

}  // namespace zelt
