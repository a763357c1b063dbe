#pragma once
// The 70 settings of the analysis tools (water, roads, vegetation, height grid, contours, water level,
// buildings): their table of keys, types, defaults and panel ranges, and their text form (one "key=value" line
// each), which travels with the project.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

using ClassSet = std::array<bool, 256>;  // entry c: LAS class c belongs to the set

ClassSet classSetOf(std::initializer_list<int> classes);

struct AnalysisSettings {
    // Water detection, water surface and water points.
    float waterHeightTol = 0;
    float waterCell = 0;
    bool waterUseColour = true;
    bool waterUseIntensity = false;
    float waterColourTol = 3;
    float waterEmptyReach = 60;
    float waterLevelStep = 0.5f;
    float waterBridge = 5;
    float waterUnder = 15;
    float waterMaxChange = 2;
    float waterMinIsland = 50;
    float waterTrees = 8;
    float waterChordDepth = 10;
    bool waterUseClasses = true;
    ClassSet waterVegCls = classSetOf({3, 4, 5});
    float waterVegStraight = 30;
    bool waterInterp = false;
    float waterInterpLen = 60;
    bool waterWhole = false;
    float waterPieceM = 0;
    float waterSurfSpacing = 1;
    std::int32_t waterSelUse = 0;
    float waterSelAbove = 0.3f;
    float waterSelBelow = 1;
    // Roads and road points.
    float roadMaxHalf = 15;
    float roadRise = 0.06f;
    float roadCorner = 3;
    float roadIsland = 30;
    float roadStiff = 200;
    float roadClsAbove = 0.25f;
    // Vegetation.
    float vegLowMax = 1;
    float vegMedMax = 3;
    // Height grid.
    ClassSet hgCls = classSetOf({2, 9, 20});
    bool hgUseBoundary = true;
    bool hgSelOnly = false;
    // Contours.
    float hcMinor = 1;
    float hcMajor = 5;
    float hcDatum = 0;
    std::int32_t hcSmooth = 1;
    float hcSmoothRatio = 0.25f;
    float hcMinLen = 0;
    float hcThin = 0.02f;
    float hcMaxEdge = 5;
    bool hcUseBoundary = true;
    // Water level.
    float wlLevel = 0;
    float wlMinArea = 1;
    std::int32_t wlSmooth = 1;
    float wlSmoothRatio = 0.25f;
    float wlThin = 0.02f;
    float wlMaxEdge = 5;
    bool wlUseBoundary = true;
    // Buildings.
    float bldCell = 0.25f;
    float bldFillGap = 1;
    float bldMinWidth = 1;
    float bldMinArea = 10;
    float bldMinCourt = 10;
    float bldSimplify = 0.5f;
    bool bldSquare = true;
    float bldSnapDeg = 15;
    float bldMinEdge = 1;
    float bldSnapDev = 0.5f;
    float bldGroundBand = 3;
    bool bldRoofSplit = true;
    bool bldRoofLines = true;
    float bldRoofCell = 0.5f;
    float bldPlaneTol = 0.15f;
    float bldMinFace = 4;
    float bldStepHeight = 0.5f;
    bool bld3D = true;
    std::int32_t bld3DMax = 60000;
};

enum class SettingType : int { Float = 0, Int = 1, Bool = 2, ClassSet = 3 };

// One key of the table; `value` points into the settings it was made for. Numbers have the panel's range
// (`lo` to `hi`, a logarithmic slider when `log`); bools and class sets have none.
struct AnalysisSettingEntry {
    const char* key;
    int type;
    void* value;
    double lo = 0, hi = 0;
    bool log = false;
};

// The 70 entries in table order, made anew on each call.
std::vector<AnalysisSettingEntry> analysisSettingsSchema(AnalysisSettings& settings);

// "key=value\n" for every key in table order (floats "%.9g", bools 1/0, class sets "3,4,5").
std::string analysisSettingsText(const AnalysisSettings& settings);

// Applies a text: bad lines and unknown keys are skipped, non-numbers read as 0, infinite or NaN floats keep
// the old value; afterwards vegMedMax is at least vegLowMax and bld3DMax within 1000 to 2,000,000.
void loadAnalysisSettings(AnalysisSettings& settings, const std::string& text);

// The settings a tool starts with: every number held to its panel range.
AnalysisSettings clampedToPanelRanges(const AnalysisSettings& settings);

}  // namespace zelt
