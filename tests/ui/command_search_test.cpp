// Command search: scoring, ranking and the window driven headless (type, arrows, Enter, Esc).
#include "ui/command_search.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/headless_imgui.h"

namespace zelt::ui {
namespace {

TEST(SearchScore, RunsAndWordStartsScoreBlanksAreIgnoredMissesAreMarked)
{
    struct Case {
        const char* text;
        const char* query;
        int score;
    } cases[] = {
        {"View: Top", "top", (3 + 10) + (6 + 2) + (9 + 2) - 1},  // word start, then a run of three
        {"View: Top", "t o p", (3 + 10) + (6 + 2) + (9 + 2) - 1},
        {"View: Top", "", 0},
        {"Undo", " ", 0},
        {"View: Top", "q", kSearchNoMatch},
        {"ABC", "abc", (3 + 10) + (6 + 2) + (9 + 2)},
        // A long label that holds the query stays a match (floored at 0), not dropped with the misses.
        {"a label of a hundred characters......................................................................",
         "b", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(searchScore(c.text, c.query), c.score) << c.text << " / " << c.query;
}

TEST(SearchRank, KeysCountFourLessEqualScoresKeepTheirOrderAndAtMostFourteen)
{
    std::vector<SearchEntry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back({"Entry " + std::to_string(i), "", {}});
    entries.push_back({"View: Top", "Numpad 7", {}});
    entries.push_back({"Zzz", "top", {}});
    auto ranked = rankSearch(entries, "");
    ASSERT_EQ(ranked.size(), kSearchRows);
    for (std::size_t i = 0; i < ranked.size(); ++i) EXPECT_EQ(ranked[i].second, int(i));
    ranked = rankSearch(entries, "top");
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].second, 20);
    EXPECT_EQ(ranked[1].second, 21);
    EXPECT_EQ(ranked[1].first, searchScore("top", "top") - 4);
    EXPECT_TRUE(rankSearch(entries, "qqq").empty());
}

class SearchWindow : public ::testing::Test {
protected:
    void SetUp() override { ctx_ = test::createHeadlessImGui(); }
    void TearDown() override { ImGui::DestroyContext(ctx_); }
    bool frame(const std::vector<SearchEntry>& entries, const char* typed = nullptr, int key = -1)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        if (typed) io.AddInputCharactersUTF8(typed);
        if (key >= 0) io.KeysDown[key] = true;
        ImGui::NewFrame();
        const bool closed = search.draw(entries);
        ImGui::Render();
        if (key >= 0) io.KeysDown[key] = false;
        return closed;
    }
    ImGuiContext* ctx_ = nullptr;
    CommandSearch search;
};

TEST_F(SearchWindow, TypedLettersAndEnterRunTheBestEntryAndClose)
{
    int ran = -1;
    std::vector<SearchEntry> entries = {{"LINE  a line", "L", [&] { ran = 0; }},
                                        {"Panel: Layers", "shown", [&] { ran = 1; }},
                                        {"Layout: Survey", "", [&] { ran = 2; }}};
    search.open();
    frame(entries);
    frame(entries);  // the query field takes the focus
    frame(entries, "lay");
    EXPECT_STREQ(search.query(), "lay");
    frame(entries, nullptr, 264 /* GLFW down arrow */);
    EXPECT_EQ(search.selection(), 1);
    frame(entries, nullptr, 264);
    EXPECT_EQ(search.selection(), 1);  // the last row stays highlighted
    // "Layout: Survey" ranks first (a run at the word start), "Panel: Layers" second (the greedy match takes
    // the l of "Panel"); the second row is the highlighted one.
    EXPECT_TRUE(frame(entries, nullptr, 257 /* GLFW enter */));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(search.isOpen());
}

TEST_F(SearchWindow, EnterWithNothingMatchingStaysOpenAndEscClosesWithoutRunning)
{
    int ran = 0;
    std::vector<SearchEntry> entries = {{"Undo", "Ctrl+Z", [&] { ++ran; }}};
    search.open();
    frame(entries);
    frame(entries);
    frame(entries, "qqq");
    EXPECT_FALSE(frame(entries, nullptr, 257));
    EXPECT_TRUE(search.isOpen());
    EXPECT_TRUE(frame(entries, nullptr, 256 /* GLFW escape */));
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace zelt::ui
