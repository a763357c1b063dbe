/*
 * Checks the built-in workspaces and the text file that keeps the user's versions of them. The
 * layout tests build a workspace by index and look up regions by the panels they hold, so they do
 * not depend on region order. The file tests send a filled WorkspacesFile through formatting and
 * parsing, then feed the parser damaged texts to fix how much of each it still takes.
 */
#include "ui/workspaces.h"

#include <gtest/gtest.h>

namespace {

using namespace zelt::ui;

TEST(Workspaces, NamesAndTheirBuiltInColumns)
{
    EXPECT_STREQ(workspaceName(0), "Essentials");
    EXPECT_STREQ(workspaceName(6), "Minimal");
    EXPECT_STREQ(workspaceName(-1), "Custom");
    EXPECT_STREQ(workspaceName(7), "Custom");

    // Essentials: "Properties" the front tab of the right column with "View 3D" and "Open" behind it, "Layers"
    // above "Outliner" below, the command line under the view.
    std::vector<std::string> shown;
    const DockLayout e = workspaceDockLayout(0, shown);
    // regionIndexOf gives a negative number for a panel that is not docked, so an index is checked
    // before it is used on the regions.
    const int top = e.regionIndexOf("Properties"), low = e.regionIndexOf("Layers"), view = e.regionIndexOf("Spectator 3D");
    ASSERT_GE(top, 0);
    ASSERT_GE(low, 0);
    EXPECT_EQ(e.regions[std::size_t(top)].tabs, (std::vector<std::string>{"Properties", "View 3D", "Open"}));
    EXPECT_EQ(*e.selectedPanel(top), "Properties");
    EXPECT_EQ(e.regions[std::size_t(low)].tabs, (std::vector<std::string>{"Layers", "Outliner"}));
    EXPECT_LT(e.regions[std::size_t(top)].rect.y1, e.regions[std::size_t(low)].rect.y1) << "Layers below";
    // Rectangles are fractions of the whole area: 1 - 0.24 = 0.76 here, and 1 - 0.42 = 0.58 for
    // the lower region.
    EXPECT_NEAR(e.regions[std::size_t(top)].rect.x0, 0.76f, 1e-5) << "the right column takes 0.24";
    EXPECT_NEAR(e.regions[std::size_t(low)].rect.y0, 0.58f, 1e-5) << "the lower region takes 0.42 of the height";
    EXPECT_EQ(e.regions[std::size_t(view)].tabs, (std::vector<std::string>{"Spectator 3D", "VR mirror"}));
    const int strip = e.regionIndexOf("Command line");
    ASSERT_GE(strip, 0);
    EXPECT_NEAR(e.regions[std::size_t(strip)].rect.y0, 0.86f, 1e-5);
    // The regions above hold at least eight tabs, so a panel can be docked without being in the
    // shown list.
    EXPECT_EQ(shown.size(), 7u);

    // Registration: a left column, no command line; Minimal: the 3D view alone.
    const DockLayout r = workspaceDockLayout(3, shown);
    ASSERT_GE(r.regionIndexOf("Registration"), 0);
    // The left column ends at 0.228, which is 0.30 of the 0.76 beside a right column of 0.24.
    EXPECT_NEAR(r.regions[std::size_t(r.regionIndexOf("Registration"))].rect.x1, 0.76f * 0.30f, 1e-5);
    EXPECT_LT(r.regionIndexOf("Command line"), 0);
    const DockLayout m = workspaceDockLayout(6, shown);
    EXPECT_EQ(m.regions.size(), 1u);
    // The same vector served all three calls, so each call must replace its contents and not add
    // to them.
    EXPECT_EQ(shown, (std::vector<std::string>{"Spectator 3D"}));
}

TEST(Workspaces, TheFileKeepsEveryStateAndDefaultButMinimals)
{
    WorkspacesFile f;
    f.current = 2;
    f.prevIni = "[Window][A]\nPos=1,2\n";
    f.prevFlags = "Open=1;";
    // The line breaks, blank line and "=" inside these texts must not be taken for record borders,
    // which is why records carry a length.
    f.states[1] = {"[Window][B]\nSize=3,4\n\n", "Layers=1;", true, "docked\ntext"};
    f.defaults[4] = {"def ini", "def flags", false, ""};
    f.overlaySaved = "x";
    f.states[6].ini = "minimal is never kept";
    WorkspacesFile back;
    ASSERT_TRUE(parseWorkspaces(formatWorkspaces(f), back));
    // Workspace 6 was filled before formatting and is emptied here, so equality holds only if its
    // state was dropped on the way.
    f.states[6] = {};
    EXPECT_EQ(back, f);
}

TEST(Workspaces, DamagedFilesAreReadAsFarAsTheyHold)
{
    // A record is a "key=length" line followed by that many characters. Skipped records still have
    // their text consumed: after "mystery=3" the parser passes "abc" and finds the next "ini=1",
    // which gives "q". The plain "ini" key fills states[0] whatever ws= says. The length of twenty
    // nines does not fit in 64 bits and must act as too long, not wrap to a small number.
    const struct {
        const char* what;
        std::string text;
        bool read;
        int current;
        std::string firstIni;
    } cases[] = {
        {"a foreign header", "ZELTA-LAYOUTS 1\nws=2\n", false, -1, ""},
        {"ws= past the last gives Minimal", "ZELTA-WORKSPACES 1\nws=12\n", true, 6, ""},
        {"ws= below -1 gives Custom", "ZELTA-WORKSPACES 1\nws=-5\n", true, -1, ""},
        {"a length past the end takes the rest", "ZELTA-WORKSPACES 1\nws=0\nini=12\nabcde", true, 0, "abcde"},
        {"a line without = ends the reading", "ZELTA-WORKSPACES 1\nws=1\nini=2\nab\ngarbage\nini=2\ncd\n", true, 1, "ab"},
        {"an index out of range or a strange key is skipped",
         "ZELTA-WORKSPACES 1\nws=3\nws9over=1\n1\ndef-1ini=1\nx\nmystery=3\nabc\nini=1\nq\n", true, 3, "q"},
        {"no ws= line: the second line is a record", "ZELTA-WORKSPACES 1\nini=2\nhi\n", true, -1, "hi"},
        {"a huge length takes the rest", "ZELTA-WORKSPACES 1\nws=0\nini=99999999999999999999\nrest", true, 0, "rest"},
    };
    for (const auto& c : cases) {
        // A new object for each case, so the refused header also shows that current stays -1 and
        // the first ini stays empty.
        WorkspacesFile f;
        EXPECT_EQ(parseWorkspaces(c.text, f), c.read) << c.what;
        EXPECT_EQ(f.current, c.current) << c.what;
        EXPECT_EQ(f.states[0].ini, c.firstIni) << c.what;
    }
}

}  // namespace
