#include <gtest/gtest.h>

#include "cad/cad_console.h"
#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;

// A command that records every input it gets, with a configurable request.
class ProbeCmd : public CadCmd {
public:
    explicit ProbeCmd(CadPrompt rq, std::vector<std::string>* log) : rq_(std::move(rq)), log_(log) {}
    void start(CadCtx&) override { again(); }
    void point(CadCtx&, const glm::dvec3& p) override
    {
        log_->push_back("point " + fmtFixed(p.x, 3) + " " + fmtFixed(p.y, 3) + " " + fmtFixed(p.z, 3));
        again();
    }
    void number(CadCtx&, double x) override { log_->push_back("number " + fmtFixed(x, 3)); }
    void keyword(CadCtx&, const std::string& k) override { log_->push_back("keyword " + k); }
    void text(CadCtx&, const std::string& t) override { log_->push_back("text [" + t + "]"); }
    void enter(CadCtx&) override { log_->push_back("enter"); }
    void selected(CadCtx&) override { log_->push_back("selected"); }
    void cancel(CadCtx&) override { log_->push_back("cancel"); }

private:
    CadPrompt rq_;
    std::vector<std::string>* log_;
    void again()
    {
        ask(int(rq_.kind), rq_.prompt, rq_.keywords, rq_.hasBase ? &rq_.base : nullptr, rq_.acceptsEmpty,
            rq_.defaultText);
    }
};

struct ProbeSession : CadSession {
    std::vector<std::string> got;
    void startProbe(std::uint32_t kind, std::vector<std::string> keywords = {}, const glm::dvec3* base = nullptr,
                    std::string defaultText = {})
    {
        CadPrompt rq;
        rq.kind = kind;
        rq.prompt = "Probe";
        rq.keywords = std::move(keywords);
        rq.hasBase = base != nullptr;
        if (base) rq.base = *base;
        rq.defaultText = std::move(defaultText);
        std::unique_ptr<CadCmd> cmd = std::make_unique<ProbeCmd>(rq, &got);
        console.start(ctx, cmd, "PROBE");
    }
};

TEST(CadConsole, NamesAreTrimmedUpperCasedAndStrippedOfPrefixes)
{
    for (const char* typed : {"  'line  ", "_LINE", "'_'l", "line", "\tL"}) {
        CadSession s;
        s.type(typed);
        ASSERT_TRUE(s.console.running) << typed;
        EXPECT_EQ(s.console.running->name, "LINE") << typed;
    }
    CadSession s;
    s.type("'");
    EXPECT_FALSE(s.console.running);
    EXPECT_EQ(s.lastLine(), "Unknown command \"'\". Type HELP for the list.");
    EXPECT_EQ(s.console.errorCount, 1);
}

TEST(CadConsole, AliasesMatchOnlyAsWholeWords)
{
    ASSERT_NE(findCadCommand("uniso"), nullptr);
    EXPECT_STREQ(findCadCommand("uniso")->name, "UNISOLATEOBJECTS");
    EXPECT_STREQ(findCadCommand(" unhide ")->name, "UNISOLATEOBJECTS");
    EXPECT_EQ(findCadCommand("UNI"), nullptr);
    EXPECT_EQ(findCadCommand("HID"), nullptr);
    EXPECT_EQ(findCadCommand(""), nullptr);
    EXPECT_STREQ(findCadCommand("?")->name, "HELP");
}

TEST(CadConsole, EmptyEnterRepeatsTheLastCommandButNeverHelp)
{
    CadSession s;
    s.type("");
    EXPECT_TRUE(s.console.history.empty());
    s.type("LINE");
    s.type("");  // ends LINE at its first point
    EXPECT_FALSE(s.console.running);
    s.type("HELP");
    EXPECT_EQ(s.console.lastCommand, "LINE");
    s.type("");
    ASSERT_TRUE(s.console.running);
    EXPECT_EQ(s.console.running->name, "LINE");
}

TEST(CadConsole, StartingAnotherCommandCancelsTheRunningOne)
{
    ProbeSession s;
    s.startProbe(CadInputPoint);
    s.console.run(s.ctx, "HIDEOBJECTS");  // as the command search or a palette does
    const auto& h = s.console.history;
    ASSERT_GE(h.size(), 3u);
    ASSERT_FALSE(s.got.empty());
    EXPECT_EQ(s.got.back(), "cancel");
    EXPECT_EQ(h[h.size() - 3], "*Cancel*");
    EXPECT_EQ(h[h.size() - 2], "Command: HIDEOBJECTS");
    EXPECT_EQ(s.vr.statusText(), "Command: HIDEOBJECTS");
}

TEST(CadConsole, EscCancelsOnceAndLeavesNothingRunning)
{
    ProbeSession s;
    s.startProbe(CadInputNumber);
    s.console.cancel(s.ctx);
    s.console.cancel(s.ctx);
    EXPECT_FALSE(s.console.running);
    EXPECT_EQ(std::count(s.console.history.begin(), s.console.history.end(), "*Cancel*"), 1);
    EXPECT_EQ(s.vr.statusText(), "*Cancel*");
}

TEST(CadConsole, HistoryIsTrimmedOnEveryKindOfAppend)
{
    CadSession s;
    for (int i = 0; i < 500; ++i) s.ctx.log("message " + std::to_string(i));
    ASSERT_EQ(s.console.history.size(), 500u);
    s.ctx.log("one more");
    EXPECT_EQ(s.console.history.size(), 401u);
    EXPECT_EQ(s.console.history.front(), "message 100");

    // Prompt lines alone (a long point session) stay bounded too.
    CadSession p;
    p.type("LINE");
    for (int i = 0; i < 600; ++i) p.type(std::to_string(i) + ",0");
    EXPECT_LE(p.console.history.size(), kCadHistoryLimit);
    EXPECT_EQ(p.undoDepth(), 100u);
}

TEST(CadConsole, SamePromptIsShownOncePerInputNotPerFrame)
{
    ProbeSession s;
    s.startProbe(CadInputNumber);
    s.type("1");
    s.type("2");
    for (int i = 0; i < 5; ++i) s.console.update(s.ctx);
    EXPECT_EQ(std::count(s.console.history.begin(), s.console.history.end(), "Probe:"), 3);
}

TEST(CadConsole, StatusTextsThatKeepUpdatingShareOneLine)
{
    CadSession s;
    s.vr.setStatus("Converting cloud: 10% done");
    s.console.update(s.ctx);
    s.vr.setStatus("Converting cloud: 55% done");
    s.console.update(s.ctx);
    EXPECT_EQ(s.console.history.size(), 1u);
    EXPECT_EQ(s.lastLine(), "Converting cloud: 55% done");
    s.vr.setStatus("short");
    s.console.update(s.ctx);
    s.vr.setStatus("short too");
    s.console.update(s.ctx);
    EXPECT_EQ(s.console.history.size(), 3u);
    // A message logged by a command is not pulled in a second time.
    s.ctx.log("Logged once");
    s.console.update(s.ctx);
    EXPECT_EQ(std::count(s.console.history.begin(), s.console.history.end(), "Logged once"), 1);
}

TEST(CadConsole, PointStepReadsEveryTypedForm)
{
    const glm::dvec3 base{1, 2, 3};
    struct Case {
        const char* typed;
        bool dyn;
        const char* want;
    } cases[] = {
        {"4,5", false, "point 4.000 5.000 3.000"},   {"@4,5", false, "point 5.000 7.000 3.000"},
        {"4,5,6", false, "point 4.000 5.000 6.000"}, {"@1,1,1", false, "point 2.000 3.000 4.000"},
        {"@", false, "point 1.000 2.000 3.000"},     {"10<90", false, "point 1.000 12.000 3.000"},
        {"3,4", true, "point 4.000 6.000 3.000"},    {"#3,4", true, "point 3.000 4.000 3.000"},
        {"7", false, "number 7.000"},
    };
    for (const Case& c : cases) {
        ProbeSession s;
        s.console.dynOn = c.dyn;
        s.startProbe(CadInputPoint, {}, &base);
        s.type(c.typed);
        ASSERT_FALSE(s.got.empty()) << c.typed;
        EXPECT_EQ(s.got.back(), c.want) << c.typed;
    }
}

TEST(CadConsole, DistanceTowardTheCursorNeedsBaseAndCursor)
{
    const glm::dvec3 base{0, 0, 0};
    ProbeSession s;
    s.startProbe(CadInputPoint, {}, &base);
    s.console.cursorValid = true;
    s.console.cursor = {0, 10, 0};
    s.type("5");
    EXPECT_EQ(s.got.back(), "point 0.000 5.000 0.000");
}

TEST(CadConsole, RefusalsAreCountedAndLeaveTheStep)
{
    struct Case {
        std::uint32_t kind;
        const char* typed;
        const char* message;
    } cases[] = {
        {CadInputPoint, "abc", "Point or option keyword required."},
        {CadInputPoint, "1,2,3,4", "Point or option keyword required."},
        {CadInputPoint, "1e13,0", "Point or option keyword required."},
        {CadInputNumber, "nan", "Requires a number."},
        {CadInputNumber, "1,2", "Requires a number."},
        {CadInputKeyword, "DEL", "Invalid option keyword."},
        {CadInputSelect, "XYZ", "Select objects, or ALL / L / P / W / C / R / A; Enter ends."},
        {CadInputPick, "L", "Nothing there -- pick an object (or type a point on it, or L for the last made)."},
    };
    for (const Case& c : cases) {
        ProbeSession s;
        s.startProbe(c.kind, {"DElta"});
        s.type(c.typed);
        EXPECT_EQ(s.lastLine(), c.message) << c.typed;
        EXPECT_EQ(s.console.errorCount, 1) << c.typed;
        EXPECT_TRUE(s.got.empty()) << c.typed;
        EXPECT_TRUE(s.console.running) << c.typed;
    }
}

TEST(CadConsole, KeywordsMatchInFullOrByTheirCapitals)
{
    for (const char* typed : {"de", "DE", "delta", "DELTA", " Delta "}) {
        ProbeSession s;
        s.startProbe(CadInputKeyword, {"DElta", "Close"});
        s.type(typed);
        ASSERT_EQ(s.got.size(), 1u) << typed;
        EXPECT_EQ(s.got[0], "keyword DElta") << typed;
    }
}

TEST(CadConsole, FromAndMidpointAids)
{
    ProbeSession s;
    s.startProbe(CadInputPoint);
    s.type("FROM");
    EXPECT_EQ(s.lastLine(), "Base point:");
    s.click(0, 0);
    EXPECT_EQ(s.lastLine(), "<Offset>:");
    s.type("10,0");
    EXPECT_EQ(s.got.back(), "point 10.000 0.000 0.000");

    s.type("FRO");
    s.click(1, 1);
    s.click(3, 4);  // a click at the offset prompt is the point itself
    EXPECT_EQ(s.got.back(), "point 3.000 4.000 0.000");

    s.type("mtp");
    s.type("0,0,0");
    EXPECT_EQ(s.lastLine(), "Second point of mid:");
    s.type("4,2,0");
    EXPECT_EQ(s.got.back(), "point 2.000 1.000 0.000");

    s.type("M2P");
    s.type("");  // an empty Enter only leaves the aid
    EXPECT_EQ(s.console.pickState, 0);
    EXPECT_TRUE(s.console.running);
}

TEST(CadConsole, TextStepGetsTheLineUntrimmedAndDefaultsApply)
{
    ProbeSession s;
    s.startProbe(CadInputText);
    s.type("  two words ");
    EXPECT_EQ(s.got.back(), "text [  two words ]");

    ProbeSession d;
    d.startProbe(CadInputNumber, {}, nullptr, "2.5");
    EXPECT_EQ(d.lastLine(), "Probe <2.5>:");
    d.type("");
    EXPECT_EQ(d.got.back(), "number 2.500");
}

TEST(CadConsole, EnterEndsACommandThatAskedNothingNew)
{
    ProbeSession s;
    s.startProbe(CadInputNumber);
    s.type("");
    EXPECT_EQ(s.got.back(), "enter");
    EXPECT_FALSE(s.console.running);
}

TEST(CadConsole, KeysTypedInTheViewFollowTheStep)
{
    ProbeSession s;
    s.startProbe(CadInputPoint, {"Close", "Undo"});
    EXPECT_FALSE(s.console.typeInView(s.ctx, 'x', false));
    EXPECT_TRUE(s.console.typeInView(s.ctx, 'c', false));
    EXPECT_TRUE(s.console.typeInView(s.ctx, 'x', false));  // the line is no longer empty
    EXPECT_EQ(s.console.line, "cx");
    s.console.line.clear();
    EXPECT_TRUE(s.console.typeInView(s.ctx, '1', false));
    s.console.line.clear();
    EXPECT_TRUE(s.console.typeInView(s.ctx, 'f', false));  // FROM
    EXPECT_FALSE(s.console.typeInView(s.ctx, ' ', false));
    EXPECT_TRUE(s.console.focusRequest);

    CadSession idle;
    EXPECT_FALSE(idle.console.typeInView(idle.ctx, 'L', false));
    idle.console.typeAnywhere = true;
    EXPECT_TRUE(idle.console.typeInView(idle.ctx, 'L', false));
    EXPECT_FALSE(idle.console.typeInView(idle.ctx, '?', false));
    EXPECT_FALSE(idle.console.typeInView(idle.ctx, 'I', true));
}

TEST(CadConsole, HelpListsTheTableInOrder)
{
    CadSession s;
    s.type("HELP");
    const auto& table = cadCommandTable();
    const auto& h = s.console.history;
    ASSERT_EQ(h.size(), 1 + 1 + table.size() + 3);  // "Command: HELP", the heading, the rows, three notes
    EXPECT_EQ(h[1], "Commands (name, short forms -- what it does). Type one and Enter; Enter or Space again repeats it.");
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(h[2 + i].rfind(std::string("  ") + table[i].name, 0), 0u);
    EXPECT_EQ(h[2], "  LINE (L) -- lines from point to point");
    EXPECT_NE(std::find(h.begin(), h.end(), "  REDO -- redo (Ctrl+Y)"), h.end());
    EXPECT_TRUE(s.console.historyOpen);
}

}  // namespace
}  // namespace zelt
