#include <gtest/gtest.h>

#include "cad/cad_console.h"
#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;

// A command that asks for a selection and keeps what it got.
class TakeCmd : public CadCmd {
public:
    TakeCmd(bool acceptsEmpty, std::vector<unsigned>* got, bool* ran) : empty_(acceptsEmpty), got_(got), ran_(ran) {}
    void start(CadCtx&) override { ask(CadInputSelect, "Select objects", {}, nullptr, empty_); }
    void selected(CadCtx& ctx) override
    {
        *got_ = ctx.selectedEntities();
        *ran_ = true;
        setDone();
    }
    void cancel(CadCtx&) override { *got_ = {999}; }

private:
    bool empty_;
    std::vector<unsigned>* got_;
    bool* ran_;
};

struct SelSession : CadSession {
    std::vector<unsigned> got;
    bool ran = false;
    std::uint32_t a = 0, b = 0, c = 0;
    SelSession()
    {
        a = addLine({0, 0, 0}, {10, 0, 0});
        b = addLine({0, 5, 0}, {4, 5, 0});
        c = addLine({20, 20, 0}, {30, 20, 0});
    }
    void take(bool acceptsEmpty = false)
    {
        std::unique_ptr<CadCmd> cmd = std::make_unique<TakeCmd>(acceptsEmpty, &got, &ran);
        console.start(ctx, cmd, "TAKE");
    }
};

TEST(CadSelection, RectangleDirectionAndForcedModes)
{
    struct Case {
        const char* option;  // typed before the rectangle, or empty
        double x1, y1, x2, y2;
        std::vector<int> want;  // 0 a, 1 b
    } cases[] = {
        {"", -1, 8, 6, -1, {1}},       // left to right: window, wholly inside only
        {"", 6, -1, -1, 8, {0, 1}},    // right to left: crossing
        {"C", -1, 8, 6, -1, {0, 1}},   // crossing forced
        {"W", 6, -1, -1, 8, {1}},      // window forced
        {"", 5, 1, 6, -1, {}},         // window over half of a line takes nothing
        {"", 6, 1, 5, -1, {0}},        // crossing over the same half takes it
    };
    for (const Case& c : cases) {
        SelSession s;
        s.take();
        if (*c.option) s.type(c.option);
        s.click(c.x1, c.y1);
        s.click(c.x2, c.y2);
        s.type("");
        std::vector<unsigned> want;
        for (int i : c.want) want.push_back(i == 0 ? s.a : s.b);
        if (want.empty()) {
            EXPECT_FALSE(s.ran) << c.option << c.x1;
            EXPECT_EQ(s.lastLine(), "Nothing selected.");
            EXPECT_EQ(s.got, std::vector<unsigned>{}) << "cancel must not run";
        } else {
            EXPECT_EQ(s.got, want) << c.option << " " << c.x1;
        }
    }
}

TEST(CadSelection, ClicksAddRemoveAndShiftTakesOut)
{
    SelSession s;
    s.take();
    s.click(5, 0.2);
    s.click(2, 5);
    EXPECT_EQ(s.lastLine(), "Select objects:");
    EXPECT_EQ(s.ctx.selectedEntities().size(), 2u);
    s.click(5, 0, true);  // Shift
    EXPECT_EQ(s.ctx.selectedEntities(), std::vector<unsigned>{s.b});
    s.type("R");
    EXPECT_EQ(s.lastLine(), "Remove objects:");
    s.click(2, 5);
    EXPECT_TRUE(s.ctx.selectedEntities().empty());
    s.type("A");
    s.click(25, 20);
    s.type("");
    EXPECT_EQ(s.got, std::vector<unsigned>{s.c});
    EXPECT_NE(std::find(s.console.history.begin(), s.console.history.end(), "1 found"), s.console.history.end());
}

TEST(CadSelection, EmptySelectionEndsOrIsHandedOver)
{
    SelSession s;
    s.take(false);
    s.type("");
    EXPECT_FALSE(s.console.running);
    EXPECT_EQ(s.lastLine(), "Nothing selected.");
    EXPECT_EQ(s.console.errorCount, 0);

    SelSession e;
    e.take(true);
    e.type("");
    EXPECT_TRUE(e.ran);
    EXPECT_NE(std::find(e.console.history.begin(), e.console.history.end(), "0 found"), e.console.history.end());
}

TEST(CadSelection, PreviousLastAndAllOptions)
{
    SelSession s;
    s.take();
    s.click(5, 0);
    s.click(2, 5);
    s.type("");
    ASSERT_EQ(s.got.size(), 2u);
    s.ctx.clearSelection();
    s.take();
    s.type("P");
    EXPECT_EQ(s.lastLine(), "The previous selection");
    s.type("");
    EXPECT_EQ(s.got.size(), 2u);

    s.ctx.clearSelection();
    s.take();
    s.type("L");
    s.type("");
    EXPECT_EQ(s.got, std::vector<unsigned>{s.c});

    s.ctx.clearSelection();
    s.take();
    s.type("all");
    EXPECT_EQ(s.lastLine(), "Everything selected");
    s.console.viewRightClick(s.ctx);  // a right click ends the step like Enter
    EXPECT_EQ(s.got.size(), 3u);
}

TEST(CadSelection, APreselectionIsTakenAtOnceByCommandsThatWantIt)
{
    SelSession s;
    s.ctx.select({s.a, s.c}, {});
    s.type("HIDE");
    EXPECT_FALSE(s.console.running);
    EXPECT_EQ(s.lastLine(), "6 hidden -- UNISOLATEOBJECTS (or the right-click menu) brings them back");
    EXPECT_TRUE(s.ctx.selectedEntities().empty());
}

TEST(CadSelection, IsolateCountsTheOthers)
{
    CadSession s;
    std::uint32_t first = 0;
    for (int i = 0; i < 10; ++i) {
        const std::uint32_t id = s.addLine({0, 2.0 * i, 0}, {5, 2.0 * i, 0});
        if (!first) first = id;
    }
    s.ctx.select({first}, {});
    s.type("ISO");
    EXPECT_EQ(s.lastLine(), "Isolated: 9 others hidden -- UNISOLATEOBJECTS brings them back");
    s.type("UNISO");
    EXPECT_EQ(s.lastLine(), "Everything shown again");
    s.type("UNISO");
    EXPECT_EQ(s.lastLine(), "Nothing was hidden");
}

TEST(CadSelection, PickStepsByClickAndByTypedPoint)
{
    struct PickCmd : CadCmd {
        unsigned* out;
        explicit PickCmd(unsigned* o) : out(o) {}
        void start(CadCtx&) override
        {
            ask(CadInputPick, "Select object");
            request.anyKind = false;
        }
        void picked(CadCtx&, unsigned id, const glm::dvec3&) override
        {
            *out = id;
            setDone();
        }
    };
    SelSession s;
    unsigned got = 0;
    auto startPick = [&] {
        std::unique_ptr<CadCmd> cmd = std::make_unique<PickCmd>(&got);
        s.console.start(s.ctx, cmd, "PICK");
    };
    startPick();
    s.click(40, 40);
    EXPECT_EQ(s.lastLine(), "Nothing there -- pick an object.");
    EXPECT_EQ(s.console.errorCount, 0);
    s.click(3, 5.3);
    EXPECT_EQ(got, s.b);
    startPick();
    s.type("25,20.04");
    EXPECT_EQ(got, s.c);
    startPick();
    s.type("25,20.06");  // more than 0.05 away
    EXPECT_EQ(s.console.errorCount, 1);
    s.type("L");
    EXPECT_EQ(got, s.c);
}

TEST(CadSelection, PickDimsMissesFarClicks)
{
    struct DimsCmd : CadCmd {
        void start(CadCtx&) override { ask(CadInputPickDims, "Select dimension"); }
    };
    SelSession s;
    std::unique_ptr<CadCmd> cmd = std::make_unique<DimsCmd>();
    s.console.start(s.ctx, cmd, "DIMS");
    s.click(-40, -40);
    EXPECT_EQ(s.lastLine(), "Nothing there -- pick a dimension.");
    EXPECT_TRUE(s.console.running);
}

TEST(CadSelection, SegmentsCross)
{
    struct Case {
        ScreenPoint a{}, b{}, c{}, d{};
        bool cross;
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, false},   // parallel
        {{0, 0}, {4, 4}, {5, 5}, {9, 0}, false},     // apart
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true},
        // An end exactly on the other segment lies on its non-positive side: touching from the positive
        // side counts as crossing, from the negative side it does not.
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, true},
        {{0, 0}, {10, 0}, {5, 0}, {5, -5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(segmentsCross2d(c.a, c.b, c.c, c.d), c.cross) << c.c.x << "," << c.c.y;
}

}  // namespace
}  // namespace zelt
