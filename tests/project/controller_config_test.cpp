// The VR controller configuration file.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/file_faults.h"
#include "project/controller_config.h"
#include "scene/vr_shared.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// Checks the controller configuration's save and load: a saved file gives the same bindings back,
// damaged text is refused or mended, and a failed save leaves the earlier file alone. Both calls
// take a VrShared, so the tests seed its atomics, run one call and read the atomics again.
// validFile builds a document around a given bindClick list, with cursorSize 2 and twelve zero
// bindHold codes, so that a case varies only the part it is about.
std::string validFile(const std::string& click, const std::string& extra = "")
{
    return "{\n  \"version\": 1,\n  \"cursorSize\": 2,\n  \"bindClick\": [" + click +
           "],\n  \"bindHold\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]" + extra + "\n}\n";
}

TEST(ControllerConfig, SavedFileLoadsBackAndIsJson)
{
    test::TempDir dir;
    const std::string path = (dir / kControllerConfigFileName).string();
    VrShared a;
    // Tap codes run 0 to 11 and hold codes 20 down to 9, so the two lists differ in every slot but
    // 10 and swapped lists would show.
    for (int i = 0; i < 12; ++i) a.buttonTap[std::size_t(i)].store(i), a.buttonHold[std::size_t(i)].store(20 - i);
    a.cursorSize.store(2.5f);
    a.ctrlHudTilt[2].store(-42.125f);
    std::string error;
    ASSERT_TRUE(saveControllerConfig(path, a, error)) << error;
    std::string said;
    // A second parser reads the file because the project's own loader could accept text that is
    // not strict JSON.
    EXPECT_TRUE(test::runTool({test::kPython, "-c", "import json,sys; json.load(open(sys.argv[1]))", path}, said))
        << said;
    VrShared b;
    ASSERT_TRUE(loadControllerConfig(path, b, error)) << error;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(b.buttonTap[std::size_t(i)].load(), i);
        EXPECT_EQ(b.buttonHold[std::size_t(i)].load(), 20 - i);
    }
    EXPECT_FLOAT_EQ(b.cursorSize.load(), 2.5f);
    EXPECT_FLOAT_EQ(b.ctrlHudTilt[2].load(), -42.125f);
}

TEST(ControllerConfig, BadFilesAreRefusedOrMended)
{
    test::TempDir dir;
    const std::string path = (dir / "c.json").string();
    struct Case {
        std::string text;
        bool ok;
        int slot0;
        float cursor;
    };
    const Case cases[] = {
        {validFile("1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11"), false, 5, 9},           // eleven codes
        {validFile("21, -1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"), true, 0, 2},       // out of range -> none
        {validFile("1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"), false, 5, 9},      // stops at 1.5
        {validFile("3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", ", \"cursorThickness\": 1e999"), true, 3, 2},
        {"{\"cursorSize\": \"big\", \"bindClick\": [1,1,1,1,1,1,1,1,1,1,1,1], \"bindHold\": [1,1,1,1,1,1,1,1,1,1,1,1]}",
         true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path, std::ios::binary) << c.text;
        VrShared vr;
        // These seeds differ from what the files carry: a refused file must leave 5 and 9
        // standing, even though its cursorSize 2 comes before the broken bindings.
        vr.buttonTap[0].store(5);
        vr.cursorSize.store(9);
        vr.cursorThickness.store(6);
        std::string error;
        EXPECT_EQ(loadControllerConfig(path, vr, error), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, "not a valid controller config (missing bindings)");
        }
        EXPECT_EQ(vr.buttonTap[0].load(), c.slot0);
        EXPECT_FLOAT_EQ(vr.cursorSize.load(), c.cursor);
        EXPECT_FLOAT_EQ(vr.cursorThickness.load(), 6.0f);  // 1e999 is no float: kept
    }
}

TEST(ControllerConfig, AFailedSaveKeepsTheOldFile)
{
    test::TempDir dir;
    const std::string path = (dir / "c.json").string();
    std::ofstream(path, std::ios::binary) << "old";
    VrShared vr;
    std::string error;
    {
        // The fault lasts only for this block, so it covers the save and is gone before the file
        // is read back.
        platform::FileFailureScope fault(platform::FileOp::Write, 1, EIO);
        EXPECT_FALSE(saveControllerConfig(path, vr, error));
    }
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old");
    EXPECT_NE(error.find("cannot write " + path), std::string::npos);
}

}  // namespace
}  // namespace zelt
