// The words of lengths in a project's unit: every text of a metre or unstated project stays as written, a project
// in feet turns the unit words only (never a word that merely holds an "m"), and the long lengths and large areas
// take miles and acres.
#include "core/length_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelt {
namespace {

// One text in both wordings. The pair is used from both sides: `metric` goes in and `feet` must
// come out for the foot units, while for the other units either column goes in and must come back
// unchanged. A row whose columns are equal holds text that no unit may alter, such as "5 mm" or "3
// mapped".
struct Case {
    const char* metric;
    const char* feet;
};

// Texts and formats as the tools and fields write them, each beside what a project in feet shows.
constexpr Case kCases[] = {
    {"%.2f m", "%.2f ft"},
    {"%.1f m2", "%.1f ft2"},
    {"CUT  %14.3f m3\n", "CUT  %14.3f ft3\n"},
    {"Contours: meshing %s %s and cutting it every %.3g m...", "Contours: meshing %s %s and cutting it every %.3g ft..."},
    {"(%.3g m%s) -- measured", "(%.3g ft%s) -- measured"},
    {"Water level %.2f m: %zu water area%s", "Water level %.2f ft: %zu water area%s"},
    {" (%.2f to %.2f m along it)", " (%.2f to %.2f ft along it)"},
    {"Size (m)", "Size (ft)"},
    {"%.0f m each side", "%.0f ft each side"},
    {"A contour every this many metres (0: majors only).", "A contour every this many feet (0: majors only)."},
    {"0.2 m per metre east", "0.2 ft per foot east"},
    {"%.1f M points, %d min, 5 mm, Xm, meshed 3 mapped", "%.1f M points, %d min, 5 mm, Xm, meshed 3 mapped"},
    {"Every (m)", "Every (ft)"},
    {"%.2f m thick", "%.2f ft thick"},
    {"Slab %.2f m thick; the cloud runs from %.3f to %.3f m on %c",
     "Slab %.2f ft thick; the cloud runs from %.3f to %.3f ft on %c"},
    {"metres along this plane's normal from the plane (it is not level)",
     "feet along this plane's normal from the plane (it is not level)"},
    {"%zu:  %.3f m  (H %.3f  V %+.3f)", "%zu:  %.3f ft  (H %.3f  V %+.3f)"},
    {"MOVE   %+.3f  %+.3f  %+.3f m   |   %s", "MOVE   %+.3f  %+.3f  %+.3f ft   |   %s"},
    {"%+.3f m along %c", "%+.3f ft along %c"},
    {"Region %d%s   %.0f x %.0f m   %.1f M points##rgnrow%d",
     "Region %d%s   %.0f x %.0f ft   %.1f M points##rgnrow%d"},
    {" beside the region: move the region or widen Size (m)'s X and Y.",
     " beside the region: move the region or widen Size (ft)'s X and Y."},
    {"; the room reached the working window's edge (25 m from the plane)",
     "; the room reached the working window's edge (25 ft from the plane)"},
    {"First-person - wheel: %.2f m/s (Esc releases)", "First-person - wheel: %.2f ft/s (Esc releases)"},
    {"X (m)##shx", "X (ft)##shx"},
    {"%s: %d cloud%s refined in %d round%s; global RMSE %.4f -> %.4f m over %zu correspondences",
     "%s: %d cloud%s refined in %d round%s; global RMSE %.4f -> %.4f ft over %zu correspondences"},
    {"Connections bent by RMS %.1f mm / %.3f deg, worst %.3f m%s%s", "Connections bent by RMS %.1f mm / %.3f deg, worst %.3f ft%s%s"},
    {"", ""},
};

// Runs the whole table under five units, so a rule that turns one word too many shows up as a
// changed row. The format specifiers and their order stay as they are, so the same arguments still
// fit the turned format.
TEST(LengthText, FeetTurnOnlyTheUnitWordsAndEveryOtherUnitKeepsTheText)
{
    // Both kinds of foot share the short symbol "ft"; lengthUnitWords is where their names differ.
    for (const LengthUnit unit : {LengthUnit::foot, LengthUnit::usSurveyFoot})
        for (const Case& c : kCases) EXPECT_EQ(LengthText{unit}(c.metric), c.feet) << c.metric;
    // A project with no stated unit, or with one that is neither metre nor foot, keeps the metric
    // wording.
    for (const LengthUnit unit : {LengthUnit::unstated, LengthUnit::metre, LengthUnit::other})
        for (const Case& c : kCases) {
            EXPECT_EQ(LengthText{unit}(c.metric), c.metric);
            EXPECT_EQ(LengthText{unit}(c.feet), c.feet) << "a text already in feet is not turned back";
        }
}

// With the call operator a symbol that opens the text stays ("m" remains "m"); unitFirst turns it
// too ("m2" becomes "ft2"), so the caller decides whether the opening symbol is a unit. The
// spelled-out word differs: the table above has "metres along" turned by the call operator even at
// the start.
TEST(LengthText, AUnitSymbolOpensATextOnlyWhereItIsAskedFor)
{
    const LengthText feet{LengthUnit::foot}, metres{LengthUnit::metre};
    const struct {
        const char* metric;
        const char* feet;
    } cases[] = {
        {"m: the area reaches this plus 3 m from a centre line", "ft: the area reaches this plus 3 ft from a centre line"},
        {"m2", "ft2"},
        {"mm: a plain word, metric", "mm: a plain word, metric"},
    };
    // unitFirst also turns symbols later in the text, as the "3 m" of the first row shows, and it
    // matches whole words, so "mm" stays though it begins with an m.
    for (const auto& c : cases) {
        EXPECT_EQ(feet.unitFirst(c.metric), c.feet);
        EXPECT_EQ(metres.unitFirst(c.metric), c.metric);
    }
    EXPECT_EQ(feet("m"), "m") << "a text of the user's own that opens with the symbol stays";
}

// format changes the unit words and leaves the values unconverted: 12.345 prints as 12.35 under
// either unit, with a different word beside it.
TEST(LengthText, FormatPrintsTheTurnedFormatWithoutALengthLimit)
{
    const LengthText feet{LengthUnit::usSurveyFoot}, metres{LengthUnit::metre};
    EXPECT_EQ(feet.format("level %.2f m, %.0f m2 of water", 12.345, 250.0), "level 12.35 ft, 250 ft2 of water");
    EXPECT_EQ(metres.format("level %.2f m, %.0f m2 of water", 12.345, 250.0), "level 12.35 m, 250 m2 of water");
    // A 3000-character argument makes the result far longer than its format, so output cut to a
    // smaller fixed buffer fails here.
    const std::string name(3000, 'a');
    EXPECT_EQ(metres.format("%s %d m", name.c_str(), 7), name + " 7 m");
    EXPECT_STREQ(feet.symbol(), "ft");
    EXPECT_STREQ(metres.symbol(), "m");
    EXPECT_STREQ(LengthText{}.symbol(), "m");
}

TEST(LengthText, LongLengthsAndLargeAreasInKilometresAndHectaresOrMilesAndAcres)
{
    struct Row {
        LengthUnit unit;
        double value;
        int decimals;
        const char* length;
        const char* area;
    };
    const Row rows[] = {
        {LengthUnit::unstated, 12345.0, 1, "12.3 km", "1.2 ha"},
        {LengthUnit::metre, 12000.0, 3, "12.000 km", "1.200 ha"},
        {LengthUnit::foot, 10560.0, 1, "2.0 mi", "0.2 acres"},
        {LengthUnit::usSurveyFoot, 87120.0, 2, "16.50 mi", "2.00 acres"},
        {LengthUnit::other, 500.0, 2, "0.50 km", "0.05 ha"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LengthText{r.unit}.longLength(r.value, r.decimals), r.length);
        EXPECT_EQ(LengthText{r.unit}.largeArea(r.value, r.decimals), r.area);
    }
    // The metric texts print exactly as "%.1f km" of the length / 1000 and "%.2f ha" of the area / 10000 did.
    char text[64];
    // 5049.9999 / 1000 lies just under halfway between 5.0 and 5.1, where a change in scaling or
    // rounding could show in the last digit.
    std::snprintf(text, sizeof text, "%.1f km", 5049.9999 / 1000.0);
    EXPECT_EQ(LengthText{}.longLength(5049.9999, 1), text);
    std::snprintf(text, sizeof text, "%.2f ha", 12345.678 / 10000.0);
    EXPECT_EQ(LengthText{}.largeArea(12345.678, 2), text);
}

// A residual the metric texts give in millimetres or centimetres: in feet it is given in inches, never as
// thousandths or hundredths of a foot called "mm" or "cm".
TEST(LengthText, SmallLengthsInMillimetresAndCentimetresOrInches)
{
    // Expected results for one length of 0.004 in the project's unit: 0.004 m is 4 mm or 0.4 cm,
    // and 0.004 ft times 12 is 0.048 in. In feet the millimetre and centimetre calls meet in the
    // same value and symbol.
    struct Row {
        LengthUnit unit;
        double mm, cm;
        const char *mmSymbol, *cmSymbol;
        int wholeMillimetreDecimals;  // an inch is 25.4 mm: one decimal more says as much
    };
    const Row rows[] = {
        {LengthUnit::unstated, 4.0, 0.4, "mm", "cm", 0},
        {LengthUnit::metre, 4.0, 0.4, "mm", "cm", 0},
        {LengthUnit::foot, 0.048, 0.048, "in", "in", 1},
        {LengthUnit::usSurveyFoot, 0.048, 0.048, "in", "in", 1},
        {LengthUnit::other, 4.0, 0.4, "mm", "cm", 0},
    };
    for (const Row& r : rows) {
        const LengthText lengths{r.unit};
        // EXPECT_DOUBLE_EQ allows a few units in the last place, as 0.004 has no exact binary form
        // and scaling it can round.
        EXPECT_DOUBLE_EQ(lengths.millimetres(0.004), r.mm);
        EXPECT_DOUBLE_EQ(lengths.centimetres(0.004), r.cm);
        EXPECT_STREQ(lengths.millimetreSymbol(), r.mmSymbol);
        EXPECT_STREQ(lengths.centimetreSymbol(), r.cmSymbol);
        EXPECT_EQ(lengths.millimetreDecimals(0), r.wholeMillimetreDecimals);
    }
}

// These words tell the two kinds of foot apart, which the symbol "ft" does not. An unstated unit
// gives an empty text and not a null pointer, which EXPECT_STREQ would count as different.
TEST(LengthText, UnitWordsOfSentences)
{
    EXPECT_STREQ(lengthUnitWords(LengthUnit::metre), "metres");
    EXPECT_STREQ(lengthUnitWords(LengthUnit::foot), "international feet");
    EXPECT_STREQ(lengthUnitWords(LengthUnit::usSurveyFoot), "US survey feet");
    EXPECT_STREQ(lengthUnitWords(LengthUnit::unstated), "");
}

}  // namespace
}  // namespace zelt
