/*
 * Turns typed text into a finite number, maps an alpha byte to a transparency percent and back,
 * and lays out a direction vector as rows of label and value. The functions share no state.
 * Lengths are worded by the caller's LengthText, while angles and percentages are formatted here.
 */
#include "ui/property_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace zelt::ui {

std::optional<double> parseFiniteNumber(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    if (begin < end && text[begin] == '+') ++begin;  // from_chars takes no plus sign
    if (begin == end) return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
    // from_chars also reads "inf" and "nan", hence the finite test. Comparing ptr with the end
    // refuses leftover text, so "1.5m" fails.
    if (ec != std::errc() || ptr != text.data() + end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string refusedNumberText(const std::string& text)
{
    return "'" + text + "' is not a finite number -- the old value stays";
}

int transparencyPercent(std::uint8_t alpha) { return int(std::lround((255.0 - alpha) * 100.0 / 255.0)); }

std::uint8_t alphaForPercent(int percent)
{
    const int p = std::clamp(percent, 0, 95);
    // 40 gives 255 - 102 = 153, which transparencyPercent turns back into 40. The cap of 95 leaves
    // an alpha of 13.
    return std::uint8_t(std::lround(255.0 - p * 2.55));
}

std::vector<std::pair<std::string, std::string>> measureRows(const glm::dvec3& d, const LengthText& lengths)
{
    char buf[128];
    std::vector<std::pair<std::string, std::string>> rows;
    // The text from lengths is itself the format, so it must keep three conversions for doubles.
    std::snprintf(buf, sizeof buf, lengths("%.4f   %.4f   %.4f m").c_str(), d.x, d.y, d.z);
    rows.emplace_back("Delta X / Y / Z", buf);
    const double h = std::hypot(d.x, d.y);
    std::snprintf(buf, sizeof buf, lengths("%.4f m").c_str(), h);
    rows.emplace_back("Horizontal length", buf);
    if (h > 1e-12) {
        // With x before y the angle runs clockwise from +Y: (1, 0) gives 90, and (-1, 0) gives
        // -90, shifted to 270.
        double azimuth = std::atan2(d.x, d.y) * 180.0 / std::numbers::pi;
        if (azimuth < 0) azimuth += 360.0;
        std::snprintf(buf, sizeof buf, "%.3f deg", azimuth);
        rows.emplace_back("Azimuth", buf);
        std::snprintf(buf, sizeof buf, "%.3f %%   (%.3f deg)", d.z / h * 100.0,
                      std::atan2(d.z, h) * 180.0 / std::numbers::pi);
        rows.emplace_back("Slope", buf);
    } else {
        rows.emplace_back("Azimuth", "-- (vertical)");
        rows.emplace_back("Slope", "vertical");
    }
    return rows;
}

}  // namespace zelt::ui
