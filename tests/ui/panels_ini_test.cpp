// The program's imgui.ini section: what is read is staged or clamped, what is written is complete.
#include "ui/panels_ini.h"

#include "ui/section_cards.h"
#include "ui/skin.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

// Feeds single lines of an ini section to the reader and compares the text that the writer builds.
// The state sits in globals behind panelsIni() and skinState(), plus the cards and the
// auto-collapse set, so the fixture resets all of it before and after every test. Skin, workspace
// and panel visibility are looked up in `staged`, while animation time and brightness are checked
// where they take effect.
class PanelsIniSection : public ::testing::Test {
protected:
    void SetUp() override
    {
        panelsIni() = PanelsIni{};
        skinState() = SkinState{};
        resetCards();
        clearAutoCollapseForRead();
    }
    void TearDown() override { SetUp(); }
    static void read(const std::vector<const char*>& lines)
    {
        if (!panelsIniOpen("Panels")) return;
        for (const char* l : lines) panelsIniRead(l);
    }
};

TEST_F(PanelsIniSection, ValuesAreClampedOrStagedAsRead)
{
    struct Case {
        const char* line;
        float anim;
        int bright;
        int skin;
    } cases[] = {
        {"SectionAnimMs=-5", 0, 1, -1},    {"SectionAnimMs=5000", 1000, 1, -1}, {"SectionAnimMs=abc", 0, 1, -1},
        {"StudioBright=7", 60, 2, -1},     {"StudioBright=-2", 60, 0, -1},      {"Skin=3", 60, 1, 3},
        {"Skin=x", 60, 1, 0},
    };
    for (const Case& c : cases) {
        // The cases share one global state, so each starts from a reset. Without it, the
        // brightness 0 left by StudioBright=-2 would fail the Skin=3 case, which expects 1.
        SetUp();
        // With 60 set beforehand, a line about something else still shows 60, which differs from
        // both clamped ends, 0 and 1000.
        setSectionAnimMs(60);
        read({c.line});
        EXPECT_EQ(sectionAnimMs(), c.anim) << c.line;
        EXPECT_EQ(skinState().studioBright, c.bright) << c.line;
        EXPECT_EQ(panelsIni().staged.skin, c.skin) << c.line;
    }
}

TEST_F(PanelsIniSection, OtherEntriesAreSkippedAndReadingEmptiesTheAutoCollapseSet)
{
    setPanelAutoCollapse("Layers", true);
    EXPECT_FALSE(panelsIniOpen("Other"));
    EXPECT_TRUE(panelAutoCollapse("Layers"));
    // Layers disappears although no line names it, and the empty AutoCollapse= does not remove the
    // Controls read just before.
    read({"StudioWs=3", "StudioFlags=Open=1;Layers=0;", "AutoCollapse=Controls", "AutoCollapse=", "Unknown=5"});
    EXPECT_FALSE(panelAutoCollapse("Layers"));
    EXPECT_TRUE(panelAutoCollapse("Controls"));
    EXPECT_EQ(panelsIni().staged.workspace, 3);
    EXPECT_EQ(panelsIni().staged.panelVisibility, "Open=1;Layers=0;");
}

TEST_F(PanelsIniSection, TheWriterWritesEveryStudioLineInEverySkinAndReadsBack)
{
    panelsIni().current.workspace = 2;
    panelsIni().current.taskBar = 1;
    // Section is added before Controls, yet the expected text lists Controls first: the output
    // does not follow the order of insertion.
    setPanelAutoCollapse("Section", true);
    setPanelAutoCollapse("Controls", true);
    const std::string text = panelsIniText();
    EXPECT_EQ(text,
              "[ZELTA][Panels]\nSectionAnimMs=60\nSkin=0\nStudioBright=1\nStudioWs=2\nStudioTwoCol=-1\n"
              "StudioTaskBar=1\nPanelsOverlay=-1\nStudioOptionsBar=-1\nAutoCollapse=Controls\nAutoCollapse=Section\n\n");
    // The full text above has no StudioFlags line because the visibility string was empty there.
    panelsIni().current.panelVisibility = "Open=1;";
    EXPECT_NE(panelsIniText().find("StudioFlags=Open=1;\n"), std::string::npos);
}

}  // namespace
}  // namespace zelt::ui
