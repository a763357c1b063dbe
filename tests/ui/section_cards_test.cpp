// Section cards headless: keys, the card states text, requests by key and by id, auto-collapse and animation.
#include "ui/section_cards.h"

#include "ui/skin.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "support/headless_imgui.h"
#include "support/imgui_items.h"

namespace zelt::ui {
namespace {

const ImVec4 kTeal(0.13f, 0.66f, 0.60f, 1);

// Card states, the skin and the animation time live outside the ImGui context, so they are reset
// around each test. The animation time is 0 here, so a card opens or closes without in-between
// frames unless a test sets its own time.
class Cards : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui();
        skinState() = SkinState{};
        resetCards();
        setSectionAnimMs(0);
        items_ = std::make_unique<test::ImGuiItems>(ctx_);
    }
    void TearDown() override
    {
        // The recorder was built on the context, so it is released before the context is
        // destroyed.
        items_.reset();
        resetCards();
        setSectionAnimMs(60);
        ImGui::DestroyContext(ctx_);
    }
    // Draws the named cards in a panel window; returns which bodies were drawn.
    std::vector<bool> frame(const char* window, const std::vector<std::pair<const char*, const char*>>& cards,
                            ImVec2 mouse = ImVec2(-1, -1), bool down = false)
    {
        std::vector<bool> open;
        items_->frame(
            [&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(500, 800));
                ImGui::Begin(window, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
                for (const auto& [title, id] : cards) {
                    // Cards start closed here. With a null id the title itself makes the key,
                    // which is why tests can look such cards up by title.
                    const bool body = beginCard(title, kTeal, false, id);
                    open.push_back(body);
                    if (body) {
                        ImGui::TextUnformatted("row");
                        // endCard belongs only to a beginCard that returned true; a closed card
                        // must not be ended.
                        endCard();
                    }
                }
                ImGui::End();
            },
            mouse, down);
        return open;
    }
    void clickHeader(const char* window, const std::vector<std::pair<const char*, const char*>>& cards, const char* title)
    {
        // The position comes from an earlier frame, so the cards must have been drawn once in
        // their present layout before a header can be clicked. Hover, press and release then take
        // a frame each.
        const ImVec2 at = items_->centre(title);
        frame(window, cards, at, false);
        frame(window, cards, at, true);
        frame(window, cards, at, false);
    }

    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<test::ImGuiItems> items_;
};

TEST(CardKeys, WindowAndIdMakeTheKey)
{
    EXPECT_EQ(cardKey("Layers", "Filter"), cardKey("Layers", "Filter"));
    EXPECT_NE(cardKey("Layers", "Filter"), cardKey("Controls", "Filter"));
    EXPECT_NE(cardKey("Layers", "Filter"), cardKey("Layers", "Filter2"));
    EXPECT_NE(cardKey("ab", "c"), cardKey("a", "bc"));  // the separator byte keeps them apart
}

TEST_F(Cards, TheStatesTextRoundTripsAndIsEmptyWithoutCards)
{
    EXPECT_EQ(cardStatesString(), "");
    frame("P", {{"One", nullptr}, {"Two", nullptr}});
    const std::string text = cardStatesString();
    EXPECT_EQ(text.find(std::to_string(cardKey("P", "One")) + ":0"), text.find(std::to_string(cardKey("P", "One"))));
    EXPECT_NE(text.back(), ',');
    // The text only queues requests, which the next drawn frame applies. Card One is not named and
    // stays closed.
    parseCardStates(std::to_string(cardKey("P", "Two")) + ":1");
    EXPECT_EQ(frame("P", {{"One", nullptr}, {"Two", nullptr}}), (std::vector<bool>{false, true}));
}

TEST_F(Cards, ParsingQueuesOpenAndClosedAndSkipsKeyZero)
{
    frame("P", {{"A", nullptr}, {"B", nullptr}});
    const auto a = cardKey("P", "A"), b = cardKey("P", "B");
    // The pair "0:1" names key 0, which is skipped, and the two pairs before it still take effect.
    parseCardStates(std::to_string(a) + ":1," + std::to_string(b) + ":0,0:1");
    EXPECT_EQ(frame("P", {{"A", nullptr}, {"B", nullptr}}), (std::vector<bool>{true, false}));
    // B is already closed and A is not named, so A staying open shows that neither of these texts
    // disturbs the other cards.
    parseCardStates(std::to_string(b) + ":");  // nothing after the colon: closed
    parseCardStates("no colon here");           // queues nothing
    EXPECT_EQ(frame("P", {{"A", nullptr}, {"B", nullptr}}), (std::vector<bool>{true, false}));
}

TEST_F(Cards, RestoringAnEmptyTextClosesEveryKnownCard)
{
    frame("P", {{"A", nullptr}});
    openCard(cardKey("P", "A"));
    EXPECT_EQ(frame("P", {{"A", nullptr}}), (std::vector<bool>{true}));
    // Restoring differs from parsing: known cards that the text does not name are closed instead
    // of being left alone.
    restoreCardStates("");
    EXPECT_EQ(frame("P", {{"A", nullptr}}), (std::vector<bool>{false}));
}

TEST_F(Cards, SameTitleSharesAStateDifferentIdsDoNot)
{
    frame("P", {{"Size", "a"}, {"Size", "b"}});
    EXPECT_NE(cardKey("P", "a"), cardKey("P", "b"));
    // Both cards show the title "Size", but their keys come from the ids, so only the first one
    // opens.
    openCard(cardKey("P", "a"));
    EXPECT_EQ(frame("P", {{"Size", "a"}, {"Size", "b"}}), (std::vector<bool>{true, false}));
}

TEST_F(Cards, ForceAllOpensEveryCardUntilSwitchedOff)
{
    setForceCardsOpen(true);
    EXPECT_EQ(frame("P", {{"A", nullptr}, {"B", nullptr}}), (std::vector<bool>{true, true}));
    setForceCardsOpen(false);
    const std::string saved = "";
    // The switch-off and the restore both come before the next frame, so the closed cards are the
    // result of the two together.
    restoreCardStates(saved);
    EXPECT_EQ(frame("P", {{"A", nullptr}, {"B", nullptr}}), (std::vector<bool>{false, false}));
}

TEST_F(Cards, AutoCollapseKeepsOneCardOpen)
{
    const std::vector<std::pair<const char*, const char*>> cards = {{"A", nullptr}, {"B", nullptr}};
    setPanelAutoCollapse("P", true);
    frame("P", cards);
    clickHeader("P", cards, "A");
    // Besides the check, this frame records where B's header lies now that A's open body has
    // pushed it down; the click on B needs that position.
    EXPECT_EQ(frame("P", cards), (std::vector<bool>{true, false}));
    clickHeader("P", cards, "B");
    // An extra frame is drawn before the check so that the closing of A, brought about by opening
    // B, has taken effect.
    frame("P", cards);
    EXPECT_EQ(frame("P", cards), (std::vector<bool>{false, true}));
    setPanelAutoCollapse("P", false);
    clickHeader("P", cards, "A");
    EXPECT_EQ(frame("P", cards), (std::vector<bool>{true, true}));  // off: both may stay open
    // The list holds only panels with the setting switched on, so it is empty again after "P" was
    // switched off.
    EXPECT_EQ(autoCollapsePanels(), std::vector<std::string>{});
}

TEST_F(Cards, AClosingCardAnimatesThenSnapsWithAnimationOff)
{
    // A full second is far longer than the few frames drawn here, so the closing is still under
    // way when it is checked.
    setSectionAnimMs(1000);
    const std::vector<std::pair<const char*, const char*>> cards = {{"A", nullptr}};
    // The key needs only the window and card names, so the request can be made before the card is
    // first drawn.
    openCard(cardKey("P", "A"));
    frame("P", cards);
    frame("P", cards);
    clickHeader("P", cards, "A");
    // Closed, but its body is still drawn while it shrinks.
    EXPECT_EQ(frame("P", cards), (std::vector<bool>{true}));
    EXPECT_TRUE(cardsAnimating());
    // Setting the time to 0 in the middle of the movement ends it at the next frame, so the body
    // is no longer drawn.
    setSectionAnimMs(0);
    EXPECT_EQ(frame("P", cards), (std::vector<bool>{false}));
}

TEST(SectionAnimMs, ClampedToZeroToASecond)
{
    setSectionAnimMs(-5);
    EXPECT_EQ(sectionAnimMs(), 0);
    setSectionAnimMs(5000);
    EXPECT_EQ(sectionAnimMs(), 1000);
    // The setting is shared by the whole test program, so the value of 60 that the fixture also
    // restores is put back.
    setSectionAnimMs(60);
}

}  // namespace
}  // namespace zelt::ui
