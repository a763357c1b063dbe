// The "Point cloud edit" panel in the running program: "Save Point Cloud..." asks for a name in the file
// dialog and writes the selected cloud under that name, every point once; the Transform card opens with
// its lock. One screenshot of the panel is kept in the build tree.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <thread>

namespace zelt {
namespace {

struct PanelUi {
    platform::PipeConnection pipe;
    std::string last;
    bool connect()
    {
        std::string error;
        return platform::connectPipe(links::kAutomationPipeName, 5000, pipe, error);
    }
    // The centre of the first drawn item (not a zero-sized placeholder) with exactly this label.
    bool locate(const std::string& label, int& x, int& y, double seconds = 10)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        const std::regex item(R"re("label":")re" + std::regex_replace(label, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                              R"re(","window":"[^"]*","root":"[^"]*","rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
        while (std::chrono::steady_clock::now() < until) {
            last = test::askAutomation(pipe, R"({"cmd":"list","visible_only":true})");
            for (std::sregex_iterator it(last.begin(), last.end(), item), end; it != end; ++it) {
                const std::smatch& m = *it;
                if (std::stoi(m[3]) == 0 || std::stoi(m[4]) == 0) continue;
                x = std::stoi(m[1]) + std::stoi(m[3]) / 2;
                y = std::stoi(m[2]) + std::stoi(m[4]) / 2;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        last = last.substr(0, 400);
        return false;
    }
    bool click(const std::string& label)
    {
        int x = 0, y = 0;
        if (!locate(label, x, y)) return false;
        return test::runShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                              " sleep 0.3 mousedown 1 sleep 0.15 mouseup 1 sleep 0.4") == 0;
    }
};

TEST(CloudEditPanelGui, SavePointCloudWritesTheSelectedCloudUnderTheNameGivenInTheDialog)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "survey.las";
    const auto maker = std::filesystem::path(ZELT_BINARY_DIR) / "tests/tools/zelt_make_sample";
    ASSERT_EQ(test::runShell(maker.string() + " " + las.string() + " 20000 > /dev/null"), 0);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ", 90)) << app.stderrText();
    // The points the cloud holds (the octree keeps one of points that share a cell).
    const std::string err = app.stderrText();
    unsigned long long points = 0;
    ASSERT_EQ(std::sscanf(err.c_str() + err.find("[view] the cloud is drawn: "), "[view] the cloud is drawn: %llu", &points), 1);
    PanelUi ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("Point cloud edit")) << ui.last;  // its tab
    ASSERT_TRUE(ui.click("Transform")) << ui.last;
    int x = 0, y = 0;
    EXPECT_TRUE(ui.locate("Unlock to edit", x, y)) << "the Transform card opened: " << ui.last;
    const auto shot = test::binaryDir() / "cloud_edit_panel.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    ASSERT_TRUE(ui.click("Save Point Cloud...")) << ui.last;
    ASSERT_TRUE(ui.locate("##fd_path", x, y)) << ui.last;
    const auto target = dir / "edited.las";
    // The pointer settles on the field before the press, so the frame that sees the press gives it the keyboard.
    // A busy frame can still miss the press or a key: while the dialog stays open, the name is typed and Save
    // pressed again.
    bool saved = false;
    for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
        if (!ui.locate("##fd_path", x, y, 5)) break;
        ASSERT_EQ(test::runShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                 " sleep 0.4 click 1 sleep 0.5 key ctrl+a sleep 0.3 type --delay 20 '" +
                                 target.string() + "'"),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        if (!ui.click("Save##fd_ok")) break;
        saved = app.waitForText("[cloud] Cloud saved as edited.las.", 20);
    }
    ASSERT_TRUE(saved || app.waitForText("[cloud] Cloud saved as edited.las.", 40)) << app.stderrText() << ui.last;
    // The public header's point count (offset 107) and one 26-byte record a point after the header.
    FILE* f = std::fopen(target.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char header[227] = {};
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    std::fclose(f);
    const unsigned count = header[107] | header[108] << 8 | header[109] << 16 | unsigned(header[110]) << 24;
    const unsigned offset = header[96] | header[97] << 8 | header[98] << 16 | unsigned(header[99]) << 24;
    EXPECT_EQ(count, points) << "every point once";
    EXPECT_EQ(std::filesystem::file_size(target), std::uintmax_t(offset) + points * 26u);

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
