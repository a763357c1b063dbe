// The key reference: the static rows per tab, the key-text splitting, the rows made from the settings and the
// user's data, the search text, and the window drawn headless (tabs, search results, split columns).
#include "ui/shortcuts_window.h"

#include "support/headless_imgui.h"
#include "support/imgui_items.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace zelt::ui {
namespace {

TEST(ShortcutTable, EachTabHoldsItsRowsAndPanelsAndSnapsHaveNone)
{
    // A tab gets a key here only when some row names it, so a tab without rows is absent from the
    // map and does not show as zero.
    std::map<int, int> perTab;
    for (const ShortcutRow& r : shortcutTable()) {
        ++perTab[r.tab];
        for (const std::string* s : {&r.keys, &r.what, &r.when, &r.note})
            for (char c : *s) EXPECT_LT(static_cast<unsigned char>(c), 128u) << r.what;
    }
    EXPECT_EQ(shortcutTable().size(), 124u);
    // The counts add up to the 124 rows checked above, so a new static row means changing both
    // numbers.
    const std::map<int, int> expected = {{0, 13}, {2, 21}, {4, 16}, {5, 39}, {6, 8}, {7, 27}};
    EXPECT_EQ(perTab, expected);
    EXPECT_STREQ(shortcutTabNames()[3], "Snaps");
    // One key text in several rows of different actions: each row stays.
    int esc = 0, ctrlV = 0;
    for (const ShortcutRow& r : shortcutTable()) {
        esc += r.keys == "Esc";
        ctrlV += r.keys == "Ctrl+V";
    }
    EXPECT_EQ(esc, 3);
    EXPECT_EQ(ctrlV, 2);
}

TEST(SplitKeyText, AlternativesAndChordPartsWithPlusInKeyNames)
{
    using Split = std::vector<std::vector<std::string>>;
    // The outer list holds the alternatives, split at " / ", and each inner list the keys pressed
    // together, split at "+". In "Ctrl+Numpad + / -" the first plus joins two keys, while the
    // second has no key after it and stays in the name "Numpad +". The same rule leaves "Ctrl+"
    // and a lone "+" whole.
    const struct {
        const char* keys;
        Split parts;
    } cases[] = {
        {"Ctrl+Shift+S", {{"Ctrl", "Shift", "S"}}},
        {"Ctrl+Numpad + / -", {{"Ctrl", "Numpad +"}, {"-"}}},
        {"Num +", {{"Num +"}}},
        {"`", {{"`"}}},
        {"+", {{"+"}}},
        {"Ctrl+", {{"Ctrl+"}}},
        {"Right-click / Double-click / Enter", {{"Right-click"}, {"Double-click"}, {"Enter"}}},
        {"x,y[,z]", {{"x,y[,z]"}}},
        {"d<a / @d<a", {{"d<a"}, {"@d<a"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitKeyText(c.keys), c.parts) << c.keys;
}

// Settings and user data for the made rows: two panel keys, layouts named L0 upward, one snap with
// a function key and one whose "-" means it has none. The two flags choose who owns the function
// keys and which keymap is in use.
ShortcutFacts factsWith(int layouts, bool acad, bool blender)
{
    ShortcutFacts f;
    f.panelKeys = {{"Num 0", "Open"}, {"Num /", "Status overlay"}};
    for (int i = 0; i < layouts; ++i) f.layoutNames.push_back("L" + std::to_string(i));
    f.snaps = {{"Endpoint", "F1", 0xff0000}, {"Guide", "-", 0x00ff00}};
    f.acadFKeys = acad;
    f.blenderKeys = blender;
    return f;
}

// Returns the first row with exactly that text, or null. It points into the caller's vector, so
// the tests keep the rows in a named variable while they use the result.
const ShortcutRow* rowWhat(const std::vector<ShortcutRow>& rows, const std::string& what)
{
    for (const ShortcutRow& r : rows)
        if (r.what == what) return &r;
    return nullptr;
}

// A segment length is typed in the project's unit: the fixed row's note says so in feet, and in metres the rows
// are the table's own.
TEST(FixedShortcutRows, ATypedLengthIsInTheProjectsUnit)
{
    const auto row = [](const ShortcutRowRefs& rows, const char* what) -> const ShortcutRow* {
        for (const ShortcutRow* r : rows)
            if (r->what == what) return r;
        return nullptr;
    };
    const auto typedLength = [&row](const ShortcutRowRefs& rows) { return row(rows, "Type a segment length"); };
    // Holds the rows whose note had to be reworded for the unit. The returned references are
    // pointers, so this vector has to live as long as they are read. It is used for both calls,
    // and the metric rows are not read after the second.
    std::vector<ShortcutRow> converted;
    const ShortcutRowRefs metric = fixedShortcutRows({LengthUnit::metre}, converted);
    ASSERT_EQ(metric.size(), shortcutTable().size());
    EXPECT_TRUE(converted.empty());
    ASSERT_NE(typedLength(metric), nullptr);
    EXPECT_EQ(typedLength(metric)->note, "In metres.");
    ASSERT_NE(row(metric, "Inset faces"), nullptr);
    EXPECT_EQ(row(metric, "Inset faces")->note,
              "Each face on its own: the mouse toward the middle sets the width, digits type it, Ctrl steps 1 cm.");
    const ShortcutRowRefs feet = fixedShortcutRows({LengthUnit::usSurveyFoot}, converted);
    ASSERT_EQ(feet.size(), shortcutTable().size());
    ASSERT_NE(typedLength(feet), nullptr);
    EXPECT_EQ(typedLength(feet)->note, "In feet.");
    ASSERT_NE(row(feet, "Inset faces"), nullptr);
    EXPECT_EQ(row(feet, "Inset faces")->note,
              "Each face on its own: the mouse toward the middle sets the width, digits type it, Ctrl steps 0.01 ft.")
        << "the width steps by hundredths of the file's unit";
    // The two are the typed length and the inset width checked above; a further note that names a
    // unit would raise this count.
    EXPECT_EQ(converted.size(), 2u) << "no other note names a length unit";
}

TEST(MadeShortcutRows, TheTenthLayoutIsNumZeroAndLaterOnesHaveNoKey)
{
    // Eleven is the smallest number of layouts that leaves one without a key. Index 0 gets Num 1,
    // index 8 gets Num 9, index 9 wraps to Num 0 and index 10 gets "-" and a note.
    const auto rows = madeShortcutRows(factsWith(11, true, false));
    const struct {
        const char* what;
        const char* keys;
        bool note;
    } cases[] = {{"Layout: L0", "Ctrl+Alt+Num 1", false},
                 {"Layout: L8", "Ctrl+Alt+Num 9", false},
                 {"Layout: L9", "Ctrl+Alt+Num 0", false},
                 {"Layout: L10", "-", true}};
    for (const auto& c : cases) {
        const ShortcutRow* r = rowWhat(rows, c.what);
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(r->keys, c.keys) << c.what;
        EXPECT_EQ(r->tab, kShortcutTabPanels);
        EXPECT_EQ(r->note.empty(), !c.note) << c.what;
    }
    EXPECT_EQ(rowWhat(rows, "Layout: L10")->note, "Only the first ten layouts have keys; this one is in View > Layouts.");
}

TEST(MadeShortcutRows, FunctionKeyModeDecidesTheFunctionKeyAndSnapRows)
{
    {
        // Here the function keys belong to the command line: it gets six rows, and the snaps lose
        // theirs, so even Endpoint with its F1 shows "-".
        const auto rows = madeShortcutRows(factsWith(0, true, false));
        int fkeys = 0;
        for (const ShortcutRow& r : rows) fkeys += r.tab == kShortcutTabCommandLine;
        EXPECT_EQ(fkeys, 6);
        EXPECT_EQ(rowWhat(rows, "Suspend every snap"), nullptr);
        EXPECT_EQ(rowWhat(rows, "Endpoint snap")->keys, "-");  // no snap has a key of its own
        // The facts give the bare key "Num 0"; the modifier is put in front according to the
        // keymap.
        EXPECT_EQ(rowWhat(rows, "Show / hide Open")->keys, "Ctrl+Num 0");
    }
    {
        // Both flags are turned round: the function keys go back to the snaps, F10 suspends them,
        // and the panel keys take Alt in place of Ctrl.
        const auto rows = madeShortcutRows(factsWith(0, false, true));
        for (const ShortcutRow& r : rows) EXPECT_NE(r.tab, kShortcutTabCommandLine) << r.what;
        ASSERT_NE(rowWhat(rows, "Suspend every snap"), nullptr);
        EXPECT_EQ(rowWhat(rows, "Suspend every snap")->keys, "F10");
        EXPECT_EQ(rowWhat(rows, "Endpoint snap")->keys, "F1");
        EXPECT_EQ(rowWhat(rows, "Guide snap")->keys, "-");
        EXPECT_EQ(rowWhat(rows, "Show / hide Open")->keys, "Alt+Num 0");  // the Blender keymap
    }
}

TEST(ShortcutSearch, TheTabNameIsPartOfEveryRowAndCaseDoesNotMatter)
{
    // The query is the plural "snaps", which a row text such as "Endpoint snap" does not contain,
    // so the match has to come from the tab's name.
    const auto made = madeShortcutRows(factsWith(0, false, false));
    int snapsRows = 0, matched = 0;
    for (const ShortcutRow& r : made) {
        snapsRows += r.tab == kShortcutTabSnaps;
        if (shortcutRowMatches(r, "snaps")) {
            ++matched;
            EXPECT_EQ(r.tab, kShortcutTabSnaps) << r.what;
        }
    }
    // Each match was on the Snaps tab, so equal counts mean that no row of that tab was missed.
    EXPECT_EQ(matched, snapsRows);
    // The window lower-cases the query; the note and the context are searched too.
    const ShortcutRow row{0, "Ctrl+S", "Save the project", "", "Over its file; the file picker only the first time."};
    EXPECT_TRUE(shortcutRowMatches(row, "ctrl+s"));
    EXPECT_TRUE(shortcutRowMatches(row, "picker"));
    EXPECT_TRUE(shortcutRowMatches(row, "general"));
    EXPECT_FALSE(shortcutRowMatches(row, "redo"));
}

TEST(ShortcutTabFor, FirstMatchingActivityWins)
{
    // Each case drops the strongest activity of the one before, which fixes the order command,
    // grab, draw, select. With none of them the result is -1, the same value that means no
    // requested tab in the window.
    const struct {
        bool command, grab, draw, select;
        int tab;
    } cases[] = {{true, true, true, true, kShortcutTabCommandLine},
                 {false, true, true, true, kShortcutTabEdit},
                 {false, false, true, true, kShortcutTabDraw},
                 {false, false, false, true, kShortcutTabSelect},
                 {false, false, false, false, -1}};
    for (const auto& c : cases) EXPECT_EQ(shortcutTabFor(c.command, c.grab, c.draw, c.select), c.tab);
}

// A table of that id was begun this frame, directly in a window or inside another table's cells.
bool tableShown(const char* name)
{
    // ImGui hashes a table's name with the id it was begun under, so the name is tried against
    // every window and table active in this frame. Tables from earlier frames stay in ImGui's
    // pool, and without the comparison with FrameCount a table that is no longer drawn would still
    // count as shown. One begun under a further pushed id would not be found.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    std::vector<ImGuiID> seeds;
    for (ImGuiWindow* w : g.Windows)
        if (w->LastFrameActive == g.FrameCount) seeds.push_back(w->ID);
    for (int n = 0; n < g.Tables.GetMapSize(); ++n)
        if (ImGuiTable* t = g.Tables.TryGetMapData(n); t && t->LastFrameActive == g.FrameCount) seeds.push_back(t->ID);
    for (ImGuiID seed : seeds)
        if (ImGuiTable* t = ImGui::TableFindByID(ImHashStr(name, 0, seed)); t && t->LastFrameActive == g.FrameCount)
            return true;
    return false;
}

class ShortcutsWindowDraw : public ::testing::Test {
protected:
    void SetUp() override { ctx_ = test::createHeadlessImGui(ImVec2(1600, 1000)); }
    void TearDown() override { ImGui::DestroyContext(ctx_); }
    // The size is set by name after the window has been drawn, because the call has no effect
    // until a window of that name exists. It therefore takes hold in the next frame, and the tests
    // draw at least two before they look.
    void frames(int n, ImVec2 size)
    {
        for (int i = 0; i < n; ++i)
            items.frame([&] {
                window.draw(facts, hooks);
                ImGui::SetWindowPos("Keyboard shortcuts", ImVec2(0, 0));
                ImGui::SetWindowSize("Keyboard shortcuts", size);  // as if the user dragged it so
            });
    }
    ImGuiContext* ctx_ = nullptr;
    ShortcutsWindow window;
    ShortcutFacts facts = factsWith(0, true, false);
    ShortcutsWindowHooks hooks;
    test::ImGuiItems items{ImGui::GetCurrentContext()};
};

TEST_F(ShortcutsWindowDraw, RequestedTabIsSelectedOnceAndSearchShowsResultsOrItsMissLine)
{
    window.shown = true;
    // The request is consumed by the first tab bar drawn, and the table's id ends in the tab's
    // number, 4 for Select.
    window.tab = kShortcutTabSelect;
    frames(3, ImVec2(680, 560));
    EXPECT_EQ(window.tab, -1);  // consumed by the tab bar
    EXPECT_TRUE(tableShown("##kstab4"));
    EXPECT_FALSE(tableShown("##kstab0"));

    // A pending tab waits while a search is shown.
    std::strcpy(window.search, "Undo the last crop");
    window.tab = kShortcutTabDraw;
    // Drops the items seen so far; otherwise the tab bar of the earlier frames would still answer
    // to "General".
    items.forget();
    frames(2, ImVec2(680, 560));
    // No tab bar was drawn to take the request, so it is still pending. The result tables have ids
    // of their own, "##kssr" and the tab's number.
    EXPECT_EQ(window.tab, kShortcutTabDraw);
    EXPECT_TRUE(tableShown("##kssr4"));
    EXPECT_FALSE(items.has("General"));  // no tab bar while searching

    std::strcpy(window.search, "qqqq");
    items.forget();
    frames(2, ImVec2(680, 560));
    // A query that matches nothing must leave no result table behind for any tab, including the
    // one shown a moment ago.
    for (int t = 0; t < kShortcutTabs; ++t) EXPECT_FALSE(tableShown(("##kssr" + std::to_string(t)).c_str()));
}

TEST_F(ShortcutsWindowDraw, WideWindowsSplitLongListsInTwoNarrowOnesKeepOneTable)
{
    window.shown = true;
    window.tab = 0;  // "General": 13 rows
    frames(3, ImVec2(700, 560));
    EXPECT_TRUE(tableShown("##kstab0"));
    EXPECT_FALSE(tableShown("##kstab0_a"));
    items.forget();
    // The first request was used up and reset to -1, so the tab is asked for again. At 1200 wide
    // the same 13 rows are drawn as two tables, told apart by "_a" and "_b".
    window.tab = 0;
    frames(3, ImVec2(1200, 560));
    EXPECT_TRUE(tableShown("##kstab0_a"));
    EXPECT_TRUE(tableShown("##kstab0_b"));
}

}  // namespace
}  // namespace zelt::ui
