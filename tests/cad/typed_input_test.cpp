#include <cmath>

#include <gtest/gtest.h>

#include "cad/typed_input.h"

namespace zelt {
namespace {

const glm::dvec3 kU{1, 0, 0}, kV{0, 1, 0};

TEST(TypedInput, NumbersAreFiniteBoundedAndWhole)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"5", true, 5},      {" -2.5\t", true, -2.5}, {"+3", true, 3},       {"1e3", true, 1000},
        {".5", true, 0.5},   {"1e12", true, 1e12},    {"-1e12", true, -1e12}, {"1.0000001e12", false, 0},
        {"2e12", false, 0},  {"inf", false, 0},       {"nan", false, 0},      {"1e999", false, 0},
        {"", false, 0},      {"5m", false, 0},        {"5 6", false, 0},      {"1,5", false, 0},
        {"+-1", false, 0},   {"0x10", false, 0},      {"++1", false, 0},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_EQ(parseNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(TypedInput, NumberListsTakeTwoOrThreeFieldsAndRefuseAFourth)
{
    struct Case {
        const char* text;
        int count;  // 0: refused
    } cases[] = {
        {"1,2", 2}, {"1;2", 2}, {"1,2,3", 3}, {"1;2;3", 3}, {" 1 , 2 ", 2}, {"1", 0},      {"1,2,", 0},
        {"1,,2", 0}, {",1,2", 0}, {"1,2,3,4", 0}, {"1,2,3,", 0}, {"1,x", 0},   {"1,2e13", 0},
    };
    for (const Case& c : cases) {
        double v[3] = {};
        int n = -1;
        EXPECT_EQ(parseNumberList(c.text, v, n), c.count != 0) << c.text;
        if (c.count) {
            EXPECT_EQ(n, c.count) << c.text;
        }
    }
}

TEST(TypedInput, EveryCoordinateForm)
{
    const glm::dvec3 base{1, 2, 3};
    const glm::dvec3 toward{0, 10, 0};  // the cursor lies straight up from the base
    struct Case {
        const char* text;
        bool withBase, withCursor;
        bool ok;
        glm::dvec3 want;
    } cases[] = {
        {"4,5", true, false, true, {4, 5, 3}},         // absolute pair keeps the base's height
        {"4,5", false, false, true, {4, 5, 0}},
        {"#4,5", true, false, true, {4, 5, 3}},
        {"=4,5", true, false, true, {4, 5, 3}},
        {"@4,5", true, false, true, {5, 7, 3}},
        {"4,5,6", true, false, true, {4, 5, 6}},
        {"@1,1,1", true, false, true, {2, 3, 4}},
        {"@", true, false, true, {1, 2, 3}},
        {" @ ", true, false, true, {1, 2, 3}},
        {"@", false, false, false, {}},
        {"10<90", true, false, true, {1, 12, 3}},
        {"@10<90", true, false, true, {1, 12, 3}},
        {"2<180", true, false, true, {-1, 2, 3}},
        {"10<90", false, false, false, {}},            // polar needs a base
        {"<90", true, false, false, {}},
        {"10<", true, false, false, {}},
        {"@4,5", false, false, false, {}},             // relative needs a base
        {"1e3,0", true, false, true, {1000, 0, 3}},
        {"2e12,0", true, false, false, {}},
        {"1e12,1e12", false, false, true, {1e12, 1e12, 0}},
        {"5", true, true, true, {1, 7, 3}},            // distance toward the cursor
        {"5", true, false, false, {}},
        {"5", false, true, false, {}},
        {"@5", true, true, false, {}},
        {"1,2,3,4", true, false, false, {}},
        {"1,2,", true, false, false, {}},
        {"1,,2", true, false, false, {}},
        {"x,y", true, false, false, {}},
        {"", true, false, false, {}},
        {"1;2", false, false, true, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        glm::dvec3 out{-7, -7, -7};
        const bool ok = parseTypedPoint(c.text, c.withBase ? &base : nullptr, c.withCursor ? &toward : nullptr, kU,
                                        kV, out);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok) {
            EXPECT_NEAR(out.x, c.want.x, 1e-9) << c.text;
            EXPECT_NEAR(out.y, c.want.y, 1e-9) << c.text;
            EXPECT_NEAR(out.z, c.want.z, 1e-9) << c.text;
        }
    }
}

TEST(TypedInput, PolarFollowsTheDrawingPlaneAndRefusesAResultOutOfRange)
{
    const glm::dvec3 base{0, 0, 0};
    glm::dvec3 out;
    // A vertical plane: U along x, V along z.
    ASSERT_TRUE(parseTypedPoint("2<90", &base, nullptr, {1, 0, 0}, {0, 0, 1}, out));
    EXPECT_NEAR(out.z, 2, 1e-12);
    EXPECT_NEAR(out.y, 0, 1e-12);
    // A base that is not finite never yields a point, whatever is typed.
    const glm::dvec3 broken{std::nan(""), std::nan(""), std::nan("")};
    for (const char* text : {"@", "@1,1", "5<0", "1,2"}) EXPECT_FALSE(parseTypedPoint(text, &broken, nullptr, kU, kV, out)) << text;
}

TEST(TypedInput, KeywordShortFormsAndCounts)
{
    EXPECT_EQ(keywordCapitals("DElta"), "DE");
    EXPECT_EQ(keywordCapitals("Close"), "C");
    EXPECT_EQ(keywordCapitals("undo"), "U");
    EXPECT_EQ(keywordCapitals(""), "");
    EXPECT_EQ(toUpperAscii("ab\xc3\xa9z"), "AB\xc3\xa9Z");
    long long n = 0;
    EXPECT_TRUE(parseCount("10000", 1e4, n));
    EXPECT_EQ(n, 10000);
    for (const char* bad : {"10001", "0", "-3", "2.5", "1e12", "nan", "x"}) EXPECT_FALSE(parseCount(bad, 1e4, n)) << bad;
}

}  // namespace
}  // namespace zelt
