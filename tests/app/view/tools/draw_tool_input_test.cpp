// The draw tools' typed input: the coordinate grammar as a table (forms, missing values, wrong counts, values
// that are not finite), the typed-character rules (polar start, decimal comma, the 48-character limit, the
// minus sign), the axis lock toggles, the number keys and what Enter does with each kind of text.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/view/tools/draw_tool_input.h"

namespace zelt {
namespace {

// Each row is parsed into a point preset to (-7, -7, -7). Rows marked ok compare only the point,
// and the others compare only the message and check that the preset survived.
TEST(DrawToolInput, TheCoordinateGrammar)
{
    // The height 5 tells an inherited z from a default one: "=1,2" gives (1, 2, 5) with this base
    // and (1, 2, 0) without it, while "@1,1" adds to x and y and gives (2, 3, 5).
    const glm::dvec3 base(1, 2, 5);
    // An empty field and an unreadable one differ: "@1," is refused, while "abc" in "@3,abc"
    // counts as 0 and gives (4, 2, 5). With angles, "@10<90" goes 10 along Y and "@10<0<90" goes
    // 10 straight up.
    struct Case {
        const char* text;
        bool withBase;
        bool ok;
        glm::dvec3 point;
        const char* error;
    } cases[] = {
        {"=1,2", false, true, {1, 2, 0}, ""},
        {"=1,2", true, true, {1, 2, 5}, ""},
        {"=1;2;3", false, true, {1, 2, 3}, ""},
        {"@1,1", true, true, {2, 3, 5}, ""},
        {"@1,1,-2", true, true, {2, 3, 3}, ""},
        {"@3,abc", true, true, {4, 2, 5}, ""},
        {"@10<90", true, true, {1, 12, 5}, ""},
        {"@10<0<90", true, true, {1, 2, 15}, ""},
        {"", true, false, {}, "not a coordinate"},
        {"1,2", true, false, {}, "not a coordinate"},
        {"@1,2", false, false, {}, "@ needs a previous point"},
        {"@", true, false, {}, "a value is missing"},
        {"@1,", true, false, {}, "a value is missing"},
        {"@,2", true, false, {}, "a value is missing"},
        {"=1,,3", true, false, {}, "a value is missing"},
        {"=1", true, false, {}, "use =x,y or =x,y,z"},
        {"=1,2,3,4", true, false, {}, "use =x,y or =x,y,z"},
        {"=10<45", true, false, {}, "use =x,y or =x,y,z"},
        {"@1", true, false, {}, "use @dx,dy or @dx,dy,dz"},
        {"@1<2<3<4", true, false, {}, "use @distance<angle or @distance<angle<elevation"},
        {"=1e999,2", true, false, {}, "a value is not a finite number"},
        {"=nan,2", true, false, {}, "a value is not a finite number"},
        {"@inf<45", true, false, {}, "a value is not a finite number"},
        {"=1e308,1e308,1e308", true, true, {1e308, 1e308, 1e308}, ""},
        {"@1e308,0", false, false, {}, "@ needs a previous point"},
    };
    for (const Case& c : cases) {
        glm::dvec3 p(-7.0);
        std::string error;
        // A null base means there is no previous point. That refuses the "@" forms even when their
        // numbers are good, as in the last row of the table.
        const bool ok = parseViewCoordinate(c.text, c.withBase ? &base : nullptr, p, &error);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok) {
            // The error is taken relative to the point's distance from the origin, but absolutely
            // within 1 of it. An exact comparison would fail on the polar rows, since the cosine
            // of 90 degrees comes out near 6e-17 and not 0.
            EXPECT_LT(glm::length(p - c.point) / std::max(1.0, glm::length(c.point)), 1e-9) << c.text;
        } else {
            EXPECT_EQ(error, c.error) << c.text;
            EXPECT_EQ(p, glm::dvec3(-7.0)) << "a failure leaves the point alone: " << c.text;
        }
    }
    // Both numbers are finite, so the check on the typed values passes. Only their sum, 2e308,
    // exceeds the largest double (about 1.8e308), so the result needs a check of its own with its
    // own message.
    const glm::dvec3 far(1e308, 0, 0);
    glm::dvec3 p;
    std::string error;
    EXPECT_FALSE(parseViewCoordinate("@1e308,0", &far, p, &error)) << "the sum overflows";
    EXPECT_EQ(error, "the point is not a finite number");
}

// Stands in for the services that the key handling calls, and records what it was asked to do. It
// also updates the state on a placed point and on a finish, because the next key press reads that
// state.
struct Recorder : DrawToolServices {
    std::vector<glm::dvec3> placed;
    int finished = 0;
    std::vector<glm::dvec3> offsets;
    bool haveDirection = true;
    std::string status;
    // The new point becomes the previous one, so typed coordinates and distances chain: after
    // "@1,0" from (1, 1, 1) the next entry starts at (2, 1, 1).
    void drawToolPoint(DrawToolState& s, const glm::dvec3& p, bool) override
    {
        placed.push_back(p);
        s.drawPoints.push_back(p);
        s.lastPlaced = p;
        s.lastPlacedSet = true;
    }
    void finishDrawTool(DrawToolState& s) override
    {
        ++finished;
        s.drawPoints.clear();
    }
    void addToolDimension(const glm::dvec3&, const glm::dvec3&, const glm::dvec3& offset) override { offsets.push_back(offset); }
    // The answer is +Y whatever the state holds, so an expected offset is just the typed number
    // along Y. Setting haveDirection to false plays the case where no side can be told.
    bool dimensionOffsetDirection(const DrawToolState&, glm::dvec3& d) override
    {
        d = {0, 1, 0};
        return haveDirection;
    }
    // Only the latest message is kept, so a test has to look at it before the next key press that
    // reports something.
    void setStatus(const std::string& text) override { status = text; }
};

DrawToolKeys typed(const char32_t* text)
{
    DrawToolKeys k;
    k.characters = text;
    return k;
}

TEST(DrawToolInput, TypedCharacters)
{
    Recorder r;
    DrawToolState s;
    s.drawModeOn = true;
    // One placed point is needed here: without it a first digit would choose a tool and not be
    // typed, and "@" would have nothing to start from.
    s.drawPoints.push_back({0, 0, 0});
    struct Case {
        const char32_t* keys;
        bool tab;
        const char* text;
    } cases[] = {
        {U"5<", false, "@5<"},
        {U"5", true, "@5<"},
        {U"1,5", false, "1.5"},
        {U"-3", false, "3"},
        {U"=-1;2<", false, "=-1;2<"},
        {U"@2,-1", false, "@2,-1"},
        {U"abc", false, ""},
    };
    // The comma depends on how the text starts: "1,5" is a plain length and becomes "1.5", while
    // in "@2,-1" it separates two values. A minus is likewise kept inside a coordinate but dropped
    // in front of a plain length, so "-3" leaves "3".
    for (const Case& c : cases) {
        s.drawTyped.clear();
        DrawToolKeys k = typed(c.keys);
        // Characters are taken before Tab within one call: "5" with Tab must already hold the 5 to
        // become "@5<", the same text that typing "5<" gives.
        k.tab = c.tab;
        runDrawToolKeys(s, k, r);
        EXPECT_EQ(s.drawTyped, c.text) << std::string(c.text);
    }
    s.drawTyped.clear();
    runDrawToolKeys(s, typed(std::u32string(60, U'7').c_str()), r);
    EXPECT_EQ(s.drawTyped.size(), kDrawTypedMax) << "the 49th character is ignored";
    DrawToolKeys back;
    back.backspace = true;
    runDrawToolKeys(s, back, r);
    EXPECT_EQ(s.drawTyped.size(), kDrawTypedMax - 1);
    // A dimension with its two points takes a leading minus for its offset.
    DrawToolState d;
    d.drawMode = kDrawDimension;
    d.drawPoints = {{0, 0, 0}, {4, 0, 0}};
    // Only the leading minus counts. The second one, after the 2, is dropped.
    runDrawToolKeys(d, typed(U"-2-"), r);
    EXPECT_EQ(d.drawTyped, "-2");
    // "@" needs somewhere to start from.
    DrawToolState empty;
    runDrawToolKeys(empty, typed(U"@"), r);
    EXPECT_EQ(empty.drawTyped, "");
    // The last placed point is enough for "@" even when the running shape has no points yet.
    empty.lastPlacedSet = true;
    runDrawToolKeys(empty, typed(U"@"), r);
    EXPECT_EQ(empty.drawTyped, "@");
}

TEST(DrawToolInput, AxisLocksToggleAndNumberKeysChooseTheToolOnlyBeforeAPoint)
{
    Recorder r;
    DrawToolState s;
    DrawToolKeys x;
    x.x = true;
    runDrawToolKeys(s, x, r);
    EXPECT_EQ(s.drawAxisLock, -1) << "no lock without a previous point";
    s.drawPoints.push_back({0, 0, 0});
    // The steps share one state, so their order matters: X locks and releases, Y locks, Z takes
    // over from Y, Z with Ctrl changes nothing, and a plain Z releases.
    struct Step {
        bool x, y, z, ctrl;
        int lock;
    } steps[] = {{true, false, false, false, 0}, {true, false, false, false, -1}, {false, true, false, false, 1},
                 {false, false, true, false, 2}, {false, false, true, true, 2}, {false, false, true, false, -1}};
    for (const Step& st : steps) {
        DrawToolKeys k;
        k.x = st.x;
        k.y = st.y;
        k.z = st.z;
        k.ctrl = st.ctrl;
        runDrawToolKeys(s, k, r);
        EXPECT_EQ(s.drawAxisLock, st.lock);
    }
    runDrawToolKeys(s, typed(U"3"), r);
    EXPECT_EQ(s.drawMode, kDrawLine) << "a placed point keeps the tool";
    EXPECT_EQ(s.drawTyped, "3");
    DrawToolState fresh;
    fresh.drawAxisLock = 1;
    runDrawToolKeys(fresh, typed(U"7"), r);
    EXPECT_EQ(fresh.drawMode, kDrawPolyline);
    EXPECT_EQ(fresh.drawAxisLock, -1) << "another tool cancels the running one";
    // With no point placed, the minus sign is a tool key like the digits, not the start of a
    // number.
    runDrawToolKeys(fresh, typed(U"-"), r);
    EXPECT_EQ(fresh.drawMode, kDrawPoint);
    runDrawToolKeys(fresh, typed(U"0"), r);
    EXPECT_EQ(fresh.drawMode, kDrawPointInfo);
}

TEST(DrawToolInput, EnterPlacesFinishesOrRefuses)
{
    Recorder r;
    DrawToolState s;
    s.drawMode = kDrawPolyline;
    s.drawPoints.push_back({1, 1, 1});
    DrawToolKeys enter;
    enter.enter = true;
    // Relative to (1, 1, 1) this gives (2, 1, 1): a z that isn't typed stays at the previous
    // point's height.
    s.drawTyped = "@1,0";
    runDrawToolKeys(s, enter, r);
    ASSERT_EQ(r.placed.size(), 1u);
    EXPECT_EQ(r.status, "Placed at 2.000, 1.000, 1.000");
    // Refused text is cleared as well, so the user types the coordinate again from the start.
    s.drawTyped = "=1,,2";
    runDrawToolKeys(s, enter, r);
    EXPECT_EQ(r.status, "Coordinates: a value is missing");
    EXPECT_EQ(r.placed.size(), 1u);
    EXPECT_TRUE(s.drawTyped.empty());
    // A plain distance goes towards the cursor; one of 1e-6 m or less is dropped.
    s.cursorValid = true;
    // The previous point is now (2, 1, 1), so the cursor lies straight along +Y from it, and 2.5
    // that way ends at (2, 3.5, 1).
    s.cursorPoint = {2, 11, 1};
    s.drawTyped = "2.5";
    runDrawToolKeys(s, enter, r);
    ASSERT_EQ(r.placed.size(), 2u);
    EXPECT_LT(glm::length(r.placed[1] - glm::dvec3(2, 3.5, 1)), 1e-12);
    s.drawTyped = "0.0000001";
    runDrawToolKeys(s, enter, r);
    EXPECT_EQ(r.placed.size(), 2u);
    // Enter with nothing typed finishes a polyline of two points or more.
    runDrawToolKeys(s, enter, r);
    EXPECT_EQ(r.finished, 1);
    // A typed dimension offset needs a direction.
    DrawToolState d;
    d.drawMode = kDrawDimension;
    d.drawPoints = {{0, 0, 0}, {4, 0, 0}};
    d.drawAxisLock = 0;
    // The offset is the typed number times the direction: -1.5 times (0, 1, 0). The X lock is set
    // only to show that placing the dimension releases it, since the recorder answers +Y
    // regardless.
    d.drawTyped = "-1.5";
    runDrawToolKeys(d, enter, r);
    ASSERT_EQ(r.offsets.size(), 1u);
    EXPECT_EQ(r.offsets[0], glm::dvec3(0, -1.5, 0));
    EXPECT_TRUE(d.drawPoints.empty());
    EXPECT_EQ(d.drawAxisLock, -1);
    // Without a direction the two measured points must stay, so the user can move the cursor or
    // lock an axis and try again.
    r.haveDirection = false;
    d.drawPoints = {{0, 0, 0}, {4, 0, 0}};
    d.drawTyped = "2";
    runDrawToolKeys(d, enter, r);
    EXPECT_EQ(r.status, "Offset needs a direction: point the cursor to one side, or lock an axis with X / Y / Z.");
    EXPECT_EQ(d.drawPoints.size(), 2u);
    // Esc clears the text first, then cancels the tool.
    DrawToolKeys esc;
    esc.escape = true;
    d.drawTyped = "12";
    runDrawToolKeys(d, esc, r);
    EXPECT_TRUE(d.drawTyped.empty());
    EXPECT_EQ(d.drawPoints.size(), 2u);
    // With no text left, Esc drops the points but keeps the dimension tool chosen.
    runDrawToolKeys(d, esc, r);
    EXPECT_TRUE(d.drawPoints.empty());
    EXPECT_EQ(d.drawMode, kDrawDimension);
}

}  // namespace
}  // namespace zelt
