// The settings search index headless: what the item hook records from real widgets drawn in panel windows, the
// cache file's lines and what a damaged file gives, and the command search's settings lines.
#include "ui/settings_search.h"

#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/paths.h"
#include "ui/panel_window.h"
#include "ui/property_rows.h"
#include "ui/skin.h"
#include "ui/imgui_glue/test_engine_hooks.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cerrno>
#include <functional>

#include "support/headless_imgui.h"
#include "support/test_paths.h"

namespace zelt::ui {
namespace {

const ImVec4 kTeal(0.13f, 0.66f, 0.60f, 1);

// The index, the skin, the cards, the animation time and the settings folder are reached through
// free functions and outlive a test, so SetUp and TearDown both reset them. Without that, records
// from one test would show up in the counts of the next.
class SettingsSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui();
        skinState() = SkinState{};
        resetCards();
        setSectionAnimMs(0);
        resetSettingsSearch();
        // The index file is written to and read from the test's own temporary folder instead of
        // the user's settings.
        platform::overrideSettingsDir(dir_.path());
        ItemHooks hooks;
        // Passes each item ImGui reports on to the index, so the tests record real widgets and not
        // hand-made records.
        hooks.itemInfo = [](ImGuiContext* c, ImGuiID id, const char* label, int flags, void*) {
            settingsSearchItemHook(c, id, label, flags);
        };
        setItemHooks(ctx_, hooks);
        // The first list names the indexed panels. Panels in the second list are recorded only for
        // what sits inside a card, which the "Open" cases below depend on.
        setSearchPanels({"Controls", "Open", "Display"}, {"Open"});
    }
    void TearDown() override
    {
        // The hooks belong to the context, so they are taken off while it still exists.
        setItemHooks(ctx_, ItemHooks{});
        resetSettingsSearch();
        resetCards();
        setSectionAnimMs(60);
        platform::overrideSettingsDir({});
        ImGui::DestroyContext(ctx_);
    }
    // Draws one complete frame with a single window, whose name is what the index takes as the
    // panel. ImGui needs a time step above zero, and the fixed place and size keep layout the same
    // from run to run.
    void frame(const char* window, const std::function<void()>& draw)
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 800));
        ImGui::Begin(window, nullptr, ImGuiWindowFlags_NoSavedSettings);
        draw();
        ImGui::End();
        ImGui::Render();
    }
    // Gives the first record with that label in any panel, or null. The pointer leads into the
    // index, so the tests look a record up again after drawing instead of keeping it.
    const SearchRecord* recordOf(const std::string& label)
    {
        for (const SearchRecord& r : searchRecords())
            if (r.label == label) return &r;
        return nullptr;
    }

    test::TempDir dir_;
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(SettingsSearch, LabelsGiveTheirVisibleTextOrAreRejected)
{
    bool tick = false;
    float f = 0;
    // "Level 12" beside "Frame 1024" shows that a number at the end does not by itself get a label
    // rejected.
    const struct {
        const char* label;
        const char* recordedAs;  // nullptr: not recorded
    } cases[] = {
        {"Apply##x", "Apply"},
        {"  Spaced out\t", "Spaced out"},
        {"Frame 1024", nullptr},  // a counter, not a setting
        {"A1", nullptr},          // one letter
        {"Level 12", "Level 12"},
        {"##w", nullptr},  // hidden label with no row label before it
        {"12345678901234567890123456789012345678901234567890123456789012345", nullptr},  // 65 bytes
    };
    frame("Controls", [&] {
        for (const auto& c : cases) ImGui::Button(c.label);
        ImGui::Checkbox("Show wrist HUD", &tick);
        propDragFloat("Point size", &f, 0.1f, 1, 20, "%.1f");
    });
    // Looks only at the accepted labels; the rejected ones are caught by the count below, which is
    // three from the table plus the checkbox and the property row.
    for (const auto& c : cases)
        if (c.recordedAs) { EXPECT_NE(recordOf(c.recordedAs), nullptr) << c.label; }
    EXPECT_EQ(searchRecords().size(), 5u) << "the other labels are rejected";
    ASSERT_NE(recordOf("Show wrist HUD"), nullptr);
    EXPECT_EQ(recordOf("Show wrist HUD")->kind, kSearchCheckable);
    EXPECT_EQ(recordOf("Show wrist HUD")->panel, "Controls");
    ASSERT_NE(recordOf("Point size"), nullptr) << "a property row's control is recorded under its row label";
    EXPECT_EQ(recordOf("Point size")->kind, kSearchInputable);
    EXPECT_TRUE(searchIndexChanged());
}

TEST_F(SettingsSearch, AHiddenLabelAfterARowLabelTakesItAndARejectedIdIsNotJudgedAgain)
{
    int choice = 0;
    frame("Controls", [&] {
        propLabel("Colour by");
        ImGui::Button("##w");
        // The choices are one string with a zero byte after each, and the literal's own closing
        // zero ends the list.
        propCombo("Colour mode", &choice, "Height\0Class\0");
    });
    ASSERT_NE(recordOf("Colour by"), nullptr);
    EXPECT_EQ(recordOf("Colour by")->kind, kSearchOther);
    ASSERT_NE(recordOf("Colour mode"), nullptr);
    EXPECT_EQ(recordOf("Colour mode")->kind, kSearchOpenable) << "the row's combo reports itself as openable";

    // Both frames submit the same label in the same window, so the button has the same id. It is
    // turned down in the first frame for want of a row label, and the label that precedes it in
    // the second comes too late.
    frame("Display", [&] { ImGui::Button("##lonely"); });
    frame("Display", [&] {
        propLabel("Late label");
        ImGui::Button("##lonely");
    });
    EXPECT_EQ(recordOf("Late label"), nullptr) << "the id was rejected and is not judged again";
}

TEST_F(SettingsSearch, OnlyIndexedPanelsAndTheOpenPanelInsideCardsAreRecorded)
{
    frame("Layers", [] { ImGui::Button("Rename layer"); });
    frame("Open", [] {
        ImGui::Button("Browse...");
        // endCard is called only when beginCard returned true, as with ImGui's own popups below.
        if (beginCard("Loading", kTeal, true)) {
            ImGui::Button("Keep colours");
            endCard();
        }
    });
    frame("Controls", [] {
        ImGui::Button("Open the popup");
        // Opened and begun in the same frame and under the same id stack, so the button inside is
        // really drawn. A popup is a window of its own, which is why its item does not count as
        // part of Controls.
        ImGui::OpenPopup("menu");
        if (ImGui::BeginPopup("menu")) {
            ImGui::Button("Inside a popup");
            ImGui::EndPopup();
        }
    });
    EXPECT_EQ(recordOf("Rename layer"), nullptr);
    EXPECT_EQ(recordOf("Browse..."), nullptr) << "outside every card of the Open panel";
    ASSERT_NE(recordOf("Keep colours"), nullptr);
    ASSERT_EQ(recordOf("Keep colours")->path.size(), 1u);
    EXPECT_EQ(settingPathText(*recordOf("Keep colours")), "Open > Loading");
    EXPECT_EQ(recordOf("Inside a popup"), nullptr);
    EXPECT_NE(recordOf("Open the popup"), nullptr);
    for (const char* skipped : {"Layers", "Outliner", "Properties", "Command line", "Control points", "Spectator 3D",
                                "VR mirror", "Phone link"})
        EXPECT_TRUE(searchSkipsPanel(skipped)) << skipped;
    EXPECT_FALSE(searchSkipsPanel("layers")) << "names compare byte for byte";
}

TEST_F(SettingsSearch, AnIdMetInAnotherPanelMovesThereAndDockedPanelsGoByTheirOwnName)
{
    // Docked panels are drawn as children of their dock region, named after the panel being drawn.
    auto docked = [&](const char* panel) {
        frame("##dock-left", [&] {
            DockedPanelScope scope(panel);
            ImGui::BeginChild((std::string("##panel ") + panel).c_str(), ImVec2(0, 0));
            ImGui::PushOverrideID(0x5151);
            ImGui::Button("Reset");
            ImGui::PopID();
            ImGui::EndChild();
        });
    };
    frame("Controls", [] {
        ImGui::PushOverrideID(0x5151);
        ImGui::Button("Reset");
        ImGui::PopID();
    });
    ASSERT_NE(recordOf("Reset"), nullptr);
    EXPECT_EQ(recordOf("Reset")->panel, "Controls");
    docked("Display");
    EXPECT_EQ(recordOf("Reset")->panel, "Display") << "the docked panel's name, not its region window's";
    EXPECT_EQ(searchRecords().size(), 1u);
    docked("Layers");
    EXPECT_EQ(recordOf("Reset")->panel, "Display") << "a skipped panel records nothing";
}

TEST_F(SettingsSearch, TheFileRoundTripsAndDamagedLinesAreSkipped)
{
    const std::string prefix = std::string(kSearchFilePrefix);
    // After the line with the version, each record is a line of tab-separated fields: id, kind,
    // panel, label, a field that is 0 throughout here, the number of sections, then title, key and
    // header item for each section. A tab must close the line, so the line for 13 is dropped,
    // while the carriage return after 17 does no harm. A bad line costs only itself: 12 and 17
    // survive on either side of the damaged ones.
    readSearchIndexText(prefix + "3.3.7\n"
                        "12\t1\tControls\tShow wrist HUD\t0\t0\t\n"
                        "13\t1\tControls\tNo final tab\t0\t0\n"                              // six fields
                        "14\t0\tControls\tToo many sections\t0\t2147483647\t\n"             // count past the fields
                        "15\t0\tControls\tNegative\t0\t-1\t\n"
                        "0\t0\tControls\tZero id\t0\t0\t\n"
                        "16\t0\tControls\t\t0\t0\t\n"                                      // empty label
                        "17\t2\tDisplay\tSize\t0\t2\tOuter\t5\t100\tInner\t6\t101\t\r\n"
                        "junk\n");
    EXPECT_EQ(searchIndexVersion(), "3.3.7");
    ASSERT_EQ(searchRecords().size(), 2u);
    const SearchRecord* hud = findSearchRecord(12);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->label, "Show wrist HUD");
    const SearchRecord* size = findSearchRecord(17);
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size->path.size(), 2u);
    EXPECT_EQ(size->path[1].title, "Inner");
    EXPECT_EQ(size->path[1].key, 6u);
    EXPECT_EQ(size->path[1].headerItem, 101u);
    EXPECT_EQ(settingPathText(*size), "Display > Outer > Inner");

    // Reading keeps the version found in the file; writing replaces it with the current one, in
    // memory as well as on disk.
    ASSERT_TRUE(writeSearchIndex());
    EXPECT_EQ(searchIndexVersion(), kSearchVersion);
    std::string bytes, error;
    ASSERT_TRUE(platform::readWholeFile(dir_.path() / kSearchFileName, bytes, error)) << error;
    EXPECT_NE(bytes.find(prefix + "3.3.8\n"), std::string::npos);
    EXPECT_NE(bytes.find("\n12\t1\tControls\tShow wrist HUD\t0\t0\t\n"), std::string::npos) << bytes;

    // Empties the index in memory, so the two records found next can only have come from the file.
    resetSettingsSearch();
    readSearchIndex();
    EXPECT_TRUE(searchIndexFileRead());
    EXPECT_EQ(searchRecords().size(), 2u);
    EXPECT_EQ(searchIndexVersion(), kSearchVersion);

    resetSettingsSearch();
    // The first line does not fit the expected prefix, so even the well-formed record after it is
    // ignored and the version stays empty.
    readSearchIndexText("ZELTA search index 2 3.3.8\n12\t1\tControls\tShow wrist HUD\t0\t0\t\n");
    EXPECT_TRUE(searchRecords().empty()) << "another format is not read";
    EXPECT_EQ(searchIndexVersion(), "");
}

TEST_F(SettingsSearch, AFailedWriteKeepsTheOldFileAndTheChangedFlag)
{
    readSearchIndexText(std::string(kSearchFilePrefix) + "3.3.8\n12\t1\tControls\tShow wrist HUD\t0\t0\t\n");
    ASSERT_TRUE(writeSearchIndex());
    // Adds a record that the file lacks, which raises the changed flag and gives the flush
    // something to write.
    frame("Controls", [] { ImGui::Button("Another setting"); });
    ASSERT_TRUE(searchIndexChanged());
    {
        // Makes a write fail as on a full disk for as long as the scope lives. The closing brace
        // ends that before the second flush, which must then succeed.
        platform::FileFailureScope full(platform::FileOp::Write, 1, ENOSPC, 0);
        flushSearchIndex();
    }
    // The flag is lowered only by a flush that reached the disk; lowering it after the failure
    // would lose the new record without a word.
    EXPECT_TRUE(searchIndexChanged()) << "the next close of the search tries again";
    std::string bytes, error;
    ASSERT_TRUE(platform::readWholeFile(dir_.path() / kSearchFileName, bytes, error));
    EXPECT_NE(bytes.find("Show wrist HUD"), std::string::npos) << "the old file is whole";
    EXPECT_EQ(bytes.find("Another setting"), std::string::npos);
    flushSearchIndex();
    EXPECT_FALSE(searchIndexChanged());
}

TEST_F(SettingsSearch, EntriesAreOnePerLabelAndPathAndCardHeadersAreSections)
{
    frame("Controls", [] {
        if (beginCard("Wrist HUD", kTeal, true)) {
            // Different pushed ids give the two buttons different item ids, so they are separate
            // items to the index and are merged only when the entries are built.
            ImGui::PushID(1);
            ImGui::Button("Reset");
            ImGui::PopID();
            ImGui::PushID(2);
            ImGui::Button("Reset");  // same label and path: one line
            ImGui::PopID();
            endCard();
        }
    });
    const std::vector<SettingsEntry> entries = settingsSearchEntries();
    int resets = 0, sections = 0;
    for (const SettingsEntry& e : entries) {
        if (e.label == "Reset") {
            ++resets;
            EXPECT_EQ(e.path, "Controls > Wrist HUD");
        }
        // The card's header becomes an entry of its own, and its path stops at the panel: a
        // section is not listed inside itself.
        if (e.label == "Wrist HUD") {
            ++sections;
            EXPECT_EQ(e.kind, kSearchSection);
            EXPECT_EQ(e.path, "Controls");
        }
    }
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(sections, 1);
}

}  // namespace
}  // namespace zelt::ui
