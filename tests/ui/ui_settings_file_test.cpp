/*
 * Checks the path of the UI settings through imgui.ini: old window names are renamed in the text,
 * the file is replaced through a temporary, and the dock layout is saved and read back with
 * ImGui's own settings. The first two tests work on plain text and files. The fixture tests need a
 * live ImGui context, because settings are read into and written from the current one. Where a
 * test uses a dock, its handler is registered before the file is loaded, since ImGui hands a
 * section just to a handler it already knows.
 */
#include "ui/dock_space.h"
#include "ui/ui_settings_file.h"
#include "core/thread_start.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>

namespace zelt::ui {
namespace {

TEST(WindowNames, OldNamesBecomeCurrentOnes)
{
    struct Case {
        const char* what;
        std::string in, out;
        bool changed;
    };
    // The third case shows the collision rule: "Open V2" becomes "Open", so "Open/Save" keeps its
    // name instead of making a second "Open" section. The last case has a section head in the
    // middle of a line, which must stay as it is.
    std::vector<Case> cases = {
        {"current file untouched", "[Window][Open]\nPos=1,1\n[Window][View 3D]\n", "[Window][Open]\nPos=1,1\n[Window][View 3D]\n", false},
        {"File & VR ends as Open", "[Window][File & VR]\nPos=1,1\n", "[Window][Open]\nPos=1,1\n", true},
        {"Open/Save stays when Open exists", "[Window][Open V2]\n[Window][Open/Save]\n", "[Window][Open]\n[Window][Open/Save]\n", true},
        {"View 2D", "[Window][View 2D]\nSize=3,3\n", "[Window][View 3D]\nSize=3,3\n", true},
        {"only section heads", "Text=[Window][View 2D]\n", "Text=[Window][View 2D]\n", false},
    };
    for (const auto& c : cases) {
        bool changed = false;
        EXPECT_EQ(migrateWindowNames(c.in, changed), c.out) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
    }
}

TEST(SettingsFile, ReplacingWritesThroughATemporary)
{
    test::TempDir dir;
    auto path = dir / "imgui.ini";
    std::string error;
    ASSERT_TRUE(writeFileReplacing(path, "one", error)) << error;
    // The second write meets an existing file, so this exercises the replacement and not just the
    // creation.
    ASSERT_TRUE(writeFileReplacing(path, "two", error)) << error;
    std::string back;
    ASSERT_TRUE(readWholeFile(path, back));
    EXPECT_EQ(back, "two");
    EXPECT_FALSE(std::filesystem::exists(dir / "imgui.ini.tmp"));

    // A folder where the file should go: the rename fails, the error names the file, nothing is left behind.
    std::filesystem::create_directories(dir / "taken.ini" / "x");
    EXPECT_FALSE(writeFileReplacing(dir / "taken.ini", "three", error));
    EXPECT_NE(error.find("taken.ini"), std::string::npos);
    EXPECT_NE(error.find("system error"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "taken.ini.tmp"));
}

// Gives each test its own ImGui context. ctx_ must name the live context whenever a test ends,
// because TearDown destroys whatever it points to.
class SettingsWithContext : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = ImGui::CreateContext();
        // With no file name ImGui does not load or save an ini file by itself, so it cannot mix
        // the working directory's settings into the test.
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(SettingsWithContext, DockLayoutRoundTripsThroughImguiIni)
{
    test::TempDir dir;
    {
        // The inner scope ends the dock and the file object while the context they worked with
        // still exists.
        DockSpace dock;
        dock.registerSettingsHandler();
        UiSettingsFile file;
        file.load(dir / "imgui.ini");
        EXPECT_FALSE(file.existedAtStart());
        EXPECT_FALSE(dock.loadedFromSettings());
        dock.layout().dock("Layers", "bottom-right");
        std::string error;
        ASSERT_TRUE(file.save(error)) << error;
    }
    // A fresh context carries nothing over, so the layout found below must come from the file.
    // Assigning ctx_ again lets TearDown destroy the second context and not the first one twice.
    ImGui::DestroyContext(ctx_);
    ctx_ = ImGui::CreateContext();
    DockSpace dock;
    dock.registerSettingsHandler();
    UiSettingsFile file;
    file.load(dir / "imgui.ini");
    EXPECT_TRUE(file.existedAtStart());
    EXPECT_TRUE(dock.loadedFromSettings());
    EXPECT_EQ(dock.layout().regionIndexOf("Layers"), dock.layout().regionIndexById("bottom-right"));
}

TEST_F(SettingsWithContext, DamagedImguiIniFallsBackToTheDefaultLayout)
{
    test::TempDir dir;
    // The length 6 is needed because the junk begins with a null byte: without it the string would
    // end there and be empty. The unnamed stream closes at the end of the statement, so the bytes
    // are on disk before load() reads them.
    std::ofstream(dir / "imgui.ini", std::ios::binary)
        << "[Window][Open]\nPos=garbage\n\n[ZeltDock][Layout]\nRegion=left,0,0,9,1,0\nTab=left,Open\n"
        << std::string("\0\xff\x01[[[", 6);
    DockSpace dock;
    dock.registerSettingsHandler();
    UiSettingsFile file;
    file.load(dir / "imgui.ini");
    EXPECT_TRUE(file.existedAtStart());
    // That a file existed and that a layout was taken from it are separate answers. Here the first
    // is true and the second false, and no half-read region may remain in the layout.
    EXPECT_FALSE(dock.loadedFromSettings());
    EXPECT_TRUE(dock.layout().sameRegions(DockLayout::makeDefault()));
}

TEST_F(SettingsWithContext, AnOldFileIsRenamedAndWrittenBackOnce)
{
    test::TempDir dir;
    std::ofstream(dir / "imgui.ini") << "[Window][File & VR]\nPos=10,10\nSize=300,200\nCollapsed=0\n\n";
    UiSettingsFile file;
    // No save is asked for here: load() itself renames the section and writes the file back, which
    // the read below confirms.
    file.load(dir / "imgui.ini");
    std::string text;
    ASSERT_TRUE(readWholeFile(dir / "imgui.ini", text));
    EXPECT_NE(text.find("[Window][Open]"), std::string::npos);
    EXPECT_EQ(text.find("File & VR"), std::string::npos);
    // The stamp is taken after the first load has written the file, so a change after the second
    // load could only be a needless rewrite.
    auto stamp = std::filesystem::last_write_time(dir / "imgui.ini");
    UiSettingsFile again;
    again.load(dir / "imgui.ini");
    EXPECT_EQ(std::filesystem::last_write_time(dir / "imgui.ini"), stamp) << "a current file is not rewritten";
}

TEST_F(SettingsWithContext, AWantedSaveIsWrittenBehindTheFrameAndTheShutdownSaveLandsAfterIt)
{
    test::TempDir dir;
    DockSpace dock;
    dock.registerSettingsHandler();
    UiSettingsFile file;
    file.load(dir / "imgui.ini");
    // Copies the text, because ImGui owns the returned buffer and reuses it at the next call;
    // first and last must both survive later saves.
    auto settingsNow = [] {
        std::size_t size = 0;
        const char* data = ImGui::SaveIniSettingsToMemory(&size);
        return std::string(data, size);
    };
    ImGuiIO& io = ImGui::GetIO();
    // Resets the count, so the checks below see just the threads started from here on.
    clearThreadStartFailures();
    dock.layout().dock("Layers", "bottom-right");
    const std::string first = settingsNow();
    io.WantSaveIniSettings = true;
    file.saveIfWanted();
    EXPECT_FALSE(io.WantSaveIniSettings);
    EXPECT_EQ(threadStartCalls(), 1u) << "the frame hands the write to the file's own thread";
    // The write runs on another thread, so the file may be read only after this wait.
    file.waitForWrites();
    std::string text;
    ASSERT_TRUE(readWholeFile(dir / "imgui.ini", text));
    EXPECT_EQ(text, first);

    // A frame's save still waiting when the shutdown saves: the shutdown's newer settings are the ones kept.
    dock.layout().dock("Layers", "left");
    io.WantSaveIniSettings = true;
    file.saveIfWanted();
    dock.layout().dock("Layers", "top-right");
    const std::string last = settingsNow();
    // If both texts were equal, the last comparison could not tell the shutdown's save from the
    // frame's.
    ASSERT_NE(last, first);
    std::string error;
    ASSERT_TRUE(file.save(error)) << error;
    file.waitForWrites();
    ASSERT_TRUE(readWholeFile(dir / "imgui.ini", text));
    EXPECT_EQ(text, last);
    EXPECT_EQ(threadStartCalls(), 1u) << "one thread for the file's writes";
}

}  // namespace
}  // namespace zelt::ui
