// The layout name dialog's rules: trimmed names, the replace warning and the shortcut the new layout gets.
#include "ui/layout_name_dialog.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

LayoutList listOf(int n)
{
    LayoutList list;
    for (int i = 0; i < n; ++i) {
        SavedLayout l;
        l.name = "L" + std::to_string(i);
        list.layouts.push_back(l);
    }
    return list;
}

TEST(LayoutNameDialog, TheNoteTellsTheShortcutOrTheReplacement)
{
    EXPECT_EQ(layoutNameNote(listOf(0), "New"), "Its shortcut will be Ctrl+Alt+Num 1.");
    EXPECT_EQ(layoutNameNote(listOf(9), "New"), "Its shortcut will be Ctrl+Alt+Num 0.");
    EXPECT_EQ(layoutNameNote(listOf(10), "New"), "Past the tenth layout: the menu only, no shortcut.");
    EXPECT_EQ(layoutNameNote(listOf(3), trimmedLayoutName("L1 \t ")), "\"L1\" is already saved -- this replaces it.");
    EXPECT_EQ(existingLayoutIndex(listOf(3), "l1"), -1);  // case matters
}

}  // namespace
}  // namespace zelt::ui
