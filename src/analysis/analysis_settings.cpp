/*
 * Saves, loads and clamps the analysis settings through one table that ties a text key to a typed
 * pointer into a settings struct. Each of the three operations builds that table over the struct
 * it works on and walks it, so fields are handled by their type tag rather than by name. Loading
 * writes straight into the caller's settings, while saving and clamping work on a copy. Loading
 * does not apply the panel ranges; that is the separate clamping step, which also keeps the two
 * vegetation heights in order.
 */
#include "analysis/analysis_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelt {

ClassSet classSetOf(std::initializer_list<int> classes)
{
    // The braces clear all 256 entries first. Each listed class indexes the array directly, so it
    // must be within 0 to 255; a repeated class changes nothing.
    ClassSet set{};
    for (const int c : classes) set[std::size_t(c)] = true;
    return set;
}

// The entries point into `s`, so they are valid only while that object lives and stays in place. A
// field without a row here is neither saved, loaded nor clamped.
std::vector<AnalysisSettingEntry> analysisSettingsSchema(AnalysisSettings& s)
{
    constexpr int F = int(SettingType::Float), I = int(SettingType::Int), B = int(SettingType::Bool),
                  C = int(SettingType::ClassSet);
    // Columns are key, type tag, field address, low, high and logarithmic flag. The tag must match
    // the field's real type, because the address is a void pointer that is cast by the tag alone.
    // Changing a key makes texts saved under the old one skip that setting on loading.
    return {
        {"waterHeightTol", F, &s.waterHeightTol, 0, 1},
        {"waterCell", F, &s.waterCell, 0, 5, true},
        {"waterUseColour", B, &s.waterUseColour},
        {"waterUseIntensity", B, &s.waterUseIntensity},
        {"waterColourTol", F, &s.waterColourTol, 1, 8},
        {"waterEmptyReach", F, &s.waterEmptyReach, 5, 500, true},
        {"waterLevelStep", F, &s.waterLevelStep, 0, 1.5},
        {"waterBridge", F, &s.waterBridge, 0, 30},
        {"waterUnder", F, &s.waterUnder, 0, 60},
        {"waterMaxChange", F, &s.waterMaxChange, 0, 20},
        {"waterMinIsland", F, &s.waterMinIsland, 0, 500, true},
        {"waterTrees", F, &s.waterTrees, 0, 30},
        {"waterChordDepth", F, &s.waterChordDepth, 0, 30},
        {"waterUseClasses", B, &s.waterUseClasses},
        {"waterVegCls", C, &s.waterVegCls},
        {"waterVegStraight", F, &s.waterVegStraight, 0, 200, true},
        {"waterInterp", B, &s.waterInterp},
        {"waterInterpLen", F, &s.waterInterpLen, 5, 500, true},
        {"waterWhole", B, &s.waterWhole},
        {"waterPieceM", F, &s.waterPieceM, 0, 300},
        {"waterSurfSpacing", F, &s.waterSurfSpacing, 0.1, 20, true},
        {"waterSelUse", I, &s.waterSelUse, 0, 2},
        {"waterSelAbove", F, &s.waterSelAbove, 0, 5},
        {"waterSelBelow", F, &s.waterSelBelow, 0, 20},
        {"roadMaxHalf", F, &s.roadMaxHalf, 3, 40},
        {"roadRise", F, &s.roadRise, 0.03, 0.5},
        {"roadCorner", F, &s.roadCorner, 0, 15},
        {"roadIsland", F, &s.roadIsland, 0, 2000, true},
        {"roadStiff", F, &s.roadStiff, 10, 5000, true},
        {"roadClsAbove", F, &s.roadClsAbove, 0.05, 1},
        {"vegLowMax", F, &s.vegLowMax, 0.1, 5},
        {"vegMedMax", F, &s.vegMedMax, 0.5, 15},
        {"hgCls", C, &s.hgCls},
        {"hgUseBoundary", B, &s.hgUseBoundary},
        {"hgSelOnly", B, &s.hgSelOnly},
        {"hcMinor", F, &s.hcMinor, 0, 500},
        {"hcMajor", F, &s.hcMajor, 0, 500},
        {"hcDatum", F, &s.hcDatum, -100000, 100000},
        {"hcSmooth", I, &s.hcSmooth, 0, 8},
        {"hcSmoothRatio", F, &s.hcSmoothRatio, 0.05, 0.45},
        {"hcMinLen", F, &s.hcMinLen, 0, 500},
        {"hcThin", F, &s.hcThin, 0, 1},
        {"hcMaxEdge", F, &s.hcMaxEdge, 0, 200},
        {"hcUseBoundary", B, &s.hcUseBoundary},
        {"wlLevel", F, &s.wlLevel, -1000, 10000},
        {"wlMinArea", F, &s.wlMinArea, 0, 1000000},
        {"wlSmooth", I, &s.wlSmooth, 0, 8},
        {"wlSmoothRatio", F, &s.wlSmoothRatio, 0.05, 0.45},
        {"wlThin", F, &s.wlThin, 0, 1},
        {"wlMaxEdge", F, &s.wlMaxEdge, 0, 200},
        {"wlUseBoundary", B, &s.wlUseBoundary},
        {"bldCell", F, &s.bldCell, 0.05, 2},
        {"bldFillGap", F, &s.bldFillGap, 0, 10},
        {"bldMinWidth", F, &s.bldMinWidth, 0, 10},
        {"bldMinArea", F, &s.bldMinArea, 0, 100000},
        {"bldMinCourt", F, &s.bldMinCourt, 0, 100000},
        {"bldSimplify", F, &s.bldSimplify, 0.01, 5},
        {"bldSquare", B, &s.bldSquare},
        {"bldSnapDeg", F, &s.bldSnapDeg, 0, 45},
        {"bldMinEdge", F, &s.bldMinEdge, 0, 10},
        {"bldSnapDev", F, &s.bldSnapDev, 0, 100},
        {"bldGroundBand", F, &s.bldGroundBand, 0.1, 50},
        {"bldRoofSplit", B, &s.bldRoofSplit},
        {"bldRoofLines", B, &s.bldRoofLines},
        {"bldRoofCell", F, &s.bldRoofCell, 0.1, 5},
        {"bldPlaneTol", F, &s.bldPlaneTol, 0.01, 2},
        {"bldMinFace", F, &s.bldMinFace, 0, 1000},
        {"bldStepHeight", F, &s.bldStepHeight, 0, 20},
        {"bld3D", B, &s.bld3D},
        {"bld3DMax", I, &s.bld3DMax, 1000, 2000000},
    };
}

std::string analysisSettingsText(const AnalysisSettings& settings)
{
    // The table needs writable fields, so a const input is copied; the copy must outlive the loop
    // that reads through its pointers.
    AnalysisSettings copy = settings;
    std::string text;
    for (const AnalysisSettingEntry& e : analysisSettingsSchema(copy)) {
        text += e.key;
        text += '=';
        char number[40];
        switch (SettingType(e.type)) {
        case SettingType::Float:
            // Nine significant digits are enough for a float to come back exactly when the text is
            // parsed.
            std::snprintf(number, sizeof number, "%.9g", double(*static_cast<float*>(e.value)));
            text += number;
            break;
        case SettingType::Int: text += std::to_string(*static_cast<std::int32_t*>(e.value)); break;
        case SettingType::Bool: text += *static_cast<bool*>(e.value) ? '1' : '0'; break;
        case SettingType::ClassSet: {
            const ClassSet& set = *static_cast<ClassSet*>(e.value);
            // The flag puts commas between classes only. An empty set gives a bare "key=", which
            // loads back as an empty set.
            bool first = true;
            for (int c = 0; c < 256; ++c) {
                if (!set[std::size_t(c)]) continue;
                if (!first) text += ',';
                text += std::to_string(c);
                first = false;
            }
            break;
        }
        }
        text += '\n';
    }
    return text;
}

namespace {

// The integer the text begins with (after blanks), 0 when it begins with none.
std::int64_t leadingInteger(std::string_view v)
{
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    // std::from_chars accepts a minus sign but not a plus, so the plus is removed first.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    std::int64_t n = 0;
    // Parsing stops at the first character that does not fit: "12abc" gives 12 and "1.9" gives 1.
    // A number too large for 64 bits also ends as 0.
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    return r.ec == std::errc() ? n : 0;
}

}  // namespace

void loadAnalysisSettings(AnalysisSettings& settings, const std::string& text)
{
    // Values are written in place, so a key the text lacks keeps what the settings already held.
    // When a key is repeated, the last usable line wins.
    std::vector<AnalysisSettingEntry> schema = analysisSettingsSchema(settings);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        // For a last line without a newline this passes the end of the text and stops the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only the first equals sign splits the line. The key is matched exactly, so a blank
        // beside it makes it unknown.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        const auto entry = std::find_if(schema.begin(), schema.end(), [&](const AnalysisSettingEntry& e) { return key == e.key; });
        if (entry == schema.end()) continue;
        switch (SettingType(entry->type)) {
        case SettingType::Float: {
            std::string_view v = value;
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            if (!v.empty() && v.front() == '+') v.remove_prefix(1);
            double d = 0;
            if (std::from_chars(v.data(), v.data() + v.size(), d).ec != std::errc()) d = 0;
            const float f = float(d);
            // The check comes after narrowing to float: 1e39 fits a double but not a float, so the
            // old value stays, whereas 1e400 already fails to parse and is stored as 0.
            if (std::isfinite(f)) *static_cast<float*>(entry->value) = f;
            break;
        }
        case SettingType::Int: {
            // Read as 64 bits and then clamped, so 3000000000 becomes 2147483647 instead of
            // wrapping round.
            const std::int64_t n = leadingInteger(value);
            *static_cast<std::int32_t*>(entry->value) =
                std::int32_t(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
            break;
        }
        // Any nonzero integer means true; the word "true" has no leading digits, reads as 0 and
        // gives false.
        case SettingType::Bool: *static_cast<bool*>(entry->value) = leadingInteger(value) != 0; break;
        case SettingType::ClassSet: {
            ClassSet& set = *static_cast<ClassSet*>(entry->value);
            // The listed classes replace the old set instead of adding to it: "waterVegCls=5" over
            // the default 3, 4, 5 leaves only 5.
            set.fill(false);
            std::size_t at = 0;
            // For "3,4,5" the items start at 0, 2 and 4; the last then moves `at` to 6, past the
            // length of 5, which ends the loop. An empty value makes one pass that sets nothing.
            while (at <= value.size()) {
                std::size_t comma = value.find(',', at);
                if (comma == std::string_view::npos) comma = value.size();
                const std::string_view item = value.substr(at, comma - at);
                std::int64_t c = -1;
                std::string_view t = item;
                while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
                // Items that are not numbers or lie outside 0 to 255 are dropped one by one, and
                // the rest of the list still counts.
                if (std::from_chars(t.data(), t.data() + t.size(), c).ec == std::errc() && c >= 0 && c <= 255)
                    set[std::size_t(c)] = true;
                at = comma + 1;
            }
            break;
        }
        }
    }
    // Done after all lines because the two keys may come in either order. With "vegLowMax=4" alone
    // and the default medium limit of 3, the medium limit rises to 4.
    settings.vegMedMax = std::max(settings.vegLowMax, settings.vegMedMax);
    settings.bld3DMax = std::clamp(settings.bld3DMax, 1000, 2000000);
}

AnalysisSettings clampedToPanelRanges(const AnalysisSettings& settings)
{
    // The table is built over the copy, so the caller's settings stay unchanged.
    AnalysisSettings out = settings;
    for (const AnalysisSettingEntry& e : analysisSettingsSchema(out)) {
        if (e.type == int(SettingType::Float)) {
            float& f = *static_cast<float*>(e.value);
            f = std::clamp(f, float(e.lo), float(e.hi));
        } else if (e.type == int(SettingType::Int)) {
            std::int32_t& n = *static_cast<std::int32_t*>(e.value);
            n = std::clamp(n, std::int32_t(e.lo), std::int32_t(e.hi));
        }
    }
    // Clamping each value alone can leave the pair out of order, such as low 4 and medium 0.5.
    // Raising medium to 4 stays in its range, since low is at most 5 and medium may reach 15.
    out.vegMedMax = std::max(out.vegLowMax, out.vegMedMax);
    return out;
}

}  // namespace zelt
