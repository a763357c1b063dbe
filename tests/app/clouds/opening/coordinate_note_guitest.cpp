// A LAS whose GeoTIFF key directory lists one key more than its record holds opens without a coordinate system,
// and the sentence naming the damaged record is said at each open: in the notes notice and on the cloud's card
// when the open builds the octree, and again when a later open finds the octree built (then also in the
// history and in the assistant's zelta_open answer).
#include "app/app_process.h"
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/gui_driving.h"
#include "app/notes_notice.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "core/json_value.h"
#include "support/fixture_copy.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace zelt {
namespace {

// Adds one to the key count in the header of the file's GeoTIFF key directory (record 34735); false when the file
// holds none among its first records.
bool overstateKeyCount(const std::filesystem::path& las)
{
    std::fstream f(las, std::ios::in | std::ios::out | std::ios::binary);
    char head[16384] = {};
    f.read(head, sizeof head);
    std::uint16_t headerSize = 0, recordId = 0, length = 0, count = 0;
    std::uint32_t records = 0;
    std::memcpy(&headerSize, head + 94, 2);
    std::memcpy(&records, head + 100, 4);
    std::size_t at = headerSize;
    for (std::uint32_t i = 0; i < records && at + 54 + 8 <= sizeof head; ++i, at += 54 + length) {
        std::memcpy(&recordId, head + at + 18, 2);
        std::memcpy(&length, head + at + 20, 2);
        if (recordId != 34735) continue;
        std::memcpy(&count, head + at + 54 + 6, 2);
        ++count;
        f.clear();
        f.seekp(std::streamoff(at + 54 + 6));
        f.write(reinterpret_cast<const char*>(&count), 2);
        return f.good();
    }
    return false;
}

bool holds(const JsonValue& list, const std::string& text)
{
    return std::any_of(list.items.begin(), list.items.end(), [&](const JsonValue& v) { return v.asString() == text; });
}

TEST(CoordinateNoteGui, ADamagedKeyDirectoryIsSaidAtEachOpenAlsoWhenItsOctreeWasBuiltBefore)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    const auto copied = test::copiedFixture("las/simple1_3.las", dir.path());
    if (copied.empty()) GTEST_SKIP() << "the shared sample files hold no las/simple1_3.las";
    const auto las = dir / "damaged_keys.las";
    std::filesystem::rename(copied, las);
    ASSERT_TRUE(overstateKeyCount(las));
    const std::string why =
        "its GeoTIFF key directory lists 7 keys but its record holds 6; the cloud opens without a coordinate system.";
    const std::string note = las.string() + ": " + why;
    const auto pack = dir / "site.zelta";
    ASSERT_EQ(test::writeEmptyPack(pack, false), "");
    std::ofstream(dir / "imgui.ini") << "[ZELTA][Panels]\nSkin=2\n\n";

    for (const bool built : {false, true}) {
        SCOPED_TRACE(built ? "the octree built before" : "the octree built at this open");
        ASSERT_EQ(std::filesystem::exists(dir / "damaged_keys.octree" / "metadata.json"), built);
        test::AppProcess app;
        if (!built) {
            // Opened on its own, the cloud's octree is built beside it.
            ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()}, test::assistantLinkEnv("zeltacoordnote")))
                << app.stderrText();
        } else {
            ASSERT_TRUE(app.startOnProject(dir.path(), pack, test::assistantLinkEnv("zeltacoordnote")))
                << app.stderrText();
            const JsonValue opened = test::callAssistantTool("zelta_open", R"({"path":")" + las.string() + R"("})");
            EXPECT_TRUE(holds(opened.get("notes"), note)) << "the answer names the record: " << jsonWrite(opened);
            EXPECT_TRUE(holds(opened.get("printed"), note)) << "the history took it: " << jsonWrite(opened);
            ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();
        }
        test::Ui ui;
        ASSERT_TRUE(ui.connect());
        // The landing frame keeps the note.
        ASSERT_TRUE(test::notesNoticeHeld(ui, note, 30)) << app.stderrText();

        // The card says that the file's system could not be read, and why, apart from a file that states none.
        ASSERT_TRUE(ui.showFromMenu("View", "Properties", "Frame it")) << "the cloud card: " << ui.last;
        EXPECT_TRUE(ui.waitFor("could not be read")) << ui.last;
        EXPECT_TRUE(ui.waitFor(why)) << ui.last;
        EXPECT_FALSE(ui.shownWithinFrames("no coordinate system", 10));

        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
}

}  // namespace
}  // namespace zelt
