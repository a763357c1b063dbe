// A project saved in the running program: a LAS opened from the command line, lines typed on the command line,
// Ctrl+Shift+S through the program's own save dialog, and the pack on disk holding the drawing and the points.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "cloud/pack_reader.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "project/project_document.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    std::string centre() const { return std::to_string(x + w / 2) + " " + std::to_string(y + h / 2); }
};

// The first visible item with the label, waiting for it to appear.
bool findItem(platform::PipeConnection& c, const std::string& label, Rect& out, double seconds = 10)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::smatch m;
    while (std::chrono::steady_clock::now() < until) {
        // An item of no width (a hidden tab's twin) comes first at times: the next one with the label is looked at.
        for (int nth = 0; nth < 4; ++nth) {
            const std::string reply = test::askAutomation(
                c, R"({"cmd":"find","label":")" + label + R"(","visible_only":true,"nth":)" + std::to_string(nth) + "}");
            if (reply.find("\"found\":true") == std::string::npos ||
                !std::regex_search(reply, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
                break;
            if (std::stoi(m[3]) == 0) continue;
            out = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool click(const Rect& r) { return test::runShell("xdotool mousemove " + r.centre() + " sleep 0.3 click 1 sleep 0.3") == 0; }

bool typeLine(const std::string& text)
{
    // `xdotool type` takes every later word as text, so the Enter is a second call; the key is held over a
    // frame or two, since a press and release between two frames is not seen.
    const std::string typing = text.empty() ? "" : "xdotool type --delay 30 '" + text + "' && ";
    return test::runShell(typing + "xdotool sleep 0.1 keydown Return sleep 0.15 keyup Return sleep 0.3") == 0;
}

// The drawing of a saved project: one geometry value per entity, sorted, so two drawings compare entity for entity.
std::vector<std::uint64_t> savedDrawing(const fs::path& project, std::size_t* pointCount = nullptr)
{
    VrShared scene;
    std::string error;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    EXPECT_TRUE(loadProjectJson(project.string(), scene, request, error)) << error;
    std::vector<std::uint64_t> out;
    for (const auto& e : scene.drawing.entities) out.push_back(entityGeometryHash(scene.drawing, e));
    std::sort(out.begin(), out.end());
    if (pointCount) *pointCount = scene.drawing.points.size();
    return out;
}

TEST(ProjectSaveGui, ANewProjectIsSavedThroughTheSaveDialog)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "site.las";
    const std::uint64_t points = 20000;
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, points, &error)) << error;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded", 60)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    platform::PipeConnection c;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    Rect field, tab, pathBox, ok;
    ASSERT_TRUE(findItem(c, "##cadin", field));
    // The field lets go of the keyboard when a command ends: it is clicked again for the next one.
    for (const char* text : {"LINE", "#-3,0,1", "#-1,0,1", "", "LINE", "#1,0,-1", "#3,0,-1", ""}) {
        if (std::string(text) == "LINE") ASSERT_TRUE(click(field));
        ASSERT_TRUE(typeLine(text));
    }
    // The keys of the program reach it once no text field holds the keyboard.
    // Ctrl+Shift+S asks where to save (pressed again when a frame missed it).
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        ASSERT_TRUE(findItem(c, "Spectator 3D", tab));
        ASSERT_TRUE(click(tab));
        ASSERT_EQ(test::runShell("xdotool keydown ctrl+shift+s sleep 0.2 keyup ctrl+shift+s sleep 0.3"), 0);
        asked = findItem(c, "##fd_path", pathBox, 3);
    }
    ASSERT_TRUE(asked) << "the save dialog opens";
    ASSERT_TRUE(click(pathBox));
    const fs::path target = dir / "job.zelta";
    ASSERT_EQ(test::runShell("xdotool keydown ctrl+a sleep 0.2 keyup ctrl+a sleep 0.1 type --delay 20 '" + (dir / "job").string() + "'"), 0);
    ASSERT_TRUE(findItem(c, "Save##fd_ok", ok));
    ASSERT_TRUE(click(ok));
    ASSERT_TRUE(app.waitForText("[project] Project saved: job.zelta (", 60)) << app.stderrText();
    c.close();

    // Saved: closing asks nothing.
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();

    auto pack = pack::PackFile::open(target.string());
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->toc.clouds.size(), 1u);
    EXPECT_EQ(pack->toc.clouds[0].pointCount, points);
    EXPECT_EQ(savedDrawing(target).size(), 2u) << "the two typed lines";
}

}  // namespace
}  // namespace zelt
