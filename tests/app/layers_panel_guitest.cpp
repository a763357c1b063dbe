// The Layers panel in the running program: layers are added, renamed (a name in use is refused), hidden,
// locked and deleted from their rows; drawing goes with its layer through a rename and a delete; a cloud's eye
// hides the cloud in the 3D view.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

namespace zelt {
namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    std::string reply;
    bool checked() const { return reply.find("\"checked\":true") != std::string::npos; }
    std::string centre() const { return std::to_string(x + w / 2) + " " + std::to_string(y + h / 2); }
};

struct Ui {
    platform::PipeConnection pipe;
    std::string last;

    bool connect()
    {
        std::string error;
        return platform::connectPipe(links::kAutomationPipeName, 10000, pipe, error);
    }
    // The nth visible item with this label (or containing it).
    bool find(const std::string& label, Rect& r, int nth = 0, bool contains = false)
    {
        last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"label":")" + label + "\",\"nth\":" +
                                             std::to_string(nth) + (contains ? R"(,"contains":true)" : "") + "}");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        r = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), last};
        return r.w > 0;
    }
    // An idle program draws a new frame (and publishes what it shows) only on input: a nudge of the pointer.
    static void nudge() { test::runShell("xdotool mousemove_relative 1 0 sleep 0.05 mousemove_relative -- -1 0 sleep 0.05"); }
    bool waitFor(const std::string& label, double seconds, Rect* out = nullptr, int nth = 0, bool contains = false)
    {
        Rect r;
        for (int i = 0; i < int(seconds * 5); ++i) {
            if (find(label, r, nth, contains)) {
                if (out) *out = r;
                return true;
            }
            nudge();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    bool gone(const std::string& label, double seconds)
    {
        Rect r;
        for (int i = 0; i < int(seconds * 5); ++i) {
            if (!find(label, r)) return true;
            nudge();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Every item with exactly this label, top to bottom (rows of a table share their widgets' labels).
    std::vector<Rect> rows(const std::string& label)
    {
        last = test::askAutomation(pipe, R"({"cmd":"list","max":2000,"q":")" + label + "\"}");
        std::vector<Rect> out;
        const std::regex item(
            R"re("label":"([^"]*)".*?"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\].*?"checkable":(true|false),"checked":(true|false))re");
        for (auto it = std::sregex_iterator(last.begin(), last.end(), item); it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            if (m[1] != label || std::stoi(m[4]) == 0) continue;
            // An item may be listed twice (its box and its state); the state is on the checkable one.
            Rect r{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]),
                   m[7] == "true" ? "\"checked\":true" : ""};
            auto same = std::find_if(out.begin(), out.end(), [&](const Rect& o) { return o.x == r.x && o.y == r.y; });
            if (same == out.end())
                out.push_back(r);
            else if (m[6] == "true")
                *same = r;
        }
        std::sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) { return a.y < b.y; });
        return out;
    }
    bool clickRow(const std::string& label, std::size_t row)
    {
        const std::vector<Rect> all = rows(label);
        if (row >= all.size()) return false;
        // The pointer moves off after the click: the frames that follow publish the row's new state.
        return test::runShell("xdotool mousemove " + all[row].centre() + " sleep 0.25 click 1 sleep 0.3 mousemove_relative 3 0 sleep 0.2 mousemove_relative -- -3 0 sleep 0.3") == 0;
    }
    // Whether the row's toggle is on, once it shows `expected` (or after two seconds).
    bool rowChecked(const std::string& label, std::size_t row, bool expected)
    {
        bool on = false;
        for (int i = 0; i < 20; ++i) {
            const std::vector<Rect> all = rows(label);
            on = row < all.size() && all[row].checked();
            if (on == expected) break;
            nudge();
        }
        return on;
    }
    bool click(const std::string& label, int nth = 0, const std::string& how = "click 1")
    {
        Rect r;
        if (!waitFor(label, 10, &r, nth)) return false;
        return test::runShell("xdotool mousemove " + r.centre() + " sleep 0.25 " + how + " sleep 0.4") == 0;
    }
    // A panel whose tab lies beyond the tab strip's end: its numpad key (with Ctrl) hides it and shows it again
    // at the front. The window takes the keys once it was clicked (at `at`).
    bool bringPanelToFront(const std::string& key, const std::string& at)
    {
        return test::runShell("xdotool mousemove " + at + " sleep 0.2 click 1 sleep 0.3 key ctrl+" + key +
                              " sleep 0.8 key ctrl+" + key + " sleep 0.8") == 0;
    }
};

int typeLine(const std::string& text)
{
    // `xdotool type` takes every later word as text, so the Enter is a second call.
    const std::string typing = text.empty() ? "" : "xdotool type --delay 40 '" + text + "' && ";
    return test::runShell(typing + "xdotool sleep 0.1 key Return sleep 0.4");
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool screenshot(const std::filesystem::path& path, const Rect& r, Image& out)
{
    if (test::runShell("import -window root -crop " + std::to_string(r.w) + "x" + std::to_string(r.h) + "+" +
                       std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage -depth 8 " + path.string()) != 0)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    if (magic != "P6" || maxval != 255) return false;
    in.get();
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
    return bool(in);
}

// Pixels that differ from the view's background (13, 15, 23).
std::size_t cloudPixels(const Image& image)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (std::abs(image.rgb[i] - 13) + std::abs(image.rgb[i + 1] - 15) + std::abs(image.rgb[i + 2] - 23) > 30) ++n;
    return n;
}

TEST(LayersPanelGui, LayerRowsAndCloudEyes)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "survey.las";
    const auto maker = std::filesystem::path(ZELT_BINARY_DIR) / "tests/tools/zelt_make_sample";
    ASSERT_EQ(test::runShell(maker.string() + " " + las.string() + " 100000 > /dev/null"), 0);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ", 90)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Ui ui;
    ASSERT_TRUE(ui.connect());
    std::string windows = test::askAutomation(ui.pipe, R"({"cmd":"windows"})");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(windows, m, std::regex(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) << windows;
    const Rect view{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), {}};
    Rect field;
    ASSERT_TRUE(ui.find("##cadin", field)) << ui.last;
    ASSERT_TRUE(ui.bringPanelToFront("KP_Add", view.centre()));
    ASSERT_TRUE(ui.waitFor("0##lname", 10)) << "the first layer is listed: " << ui.last;
    ASSERT_TRUE(ui.waitFor("survey", 30, nullptr, 0, true)) << "the cloud is listed under it: " << ui.last;

    // The cloud's eye hides it in the 3D view and shows it again.
    Image shown, hidden, again;
    ASSERT_TRUE(screenshot(dir / "shown.ppm", view, shown));
    Rect eye;
    ASSERT_TRUE(ui.find("##cvis", eye)) << ui.last;
    EXPECT_TRUE(eye.checked());
    ASSERT_TRUE(ui.click("##cvis"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(screenshot(dir / "hidden.ppm", view, hidden));
    ASSERT_TRUE(ui.find("##cvis", eye));
    EXPECT_FALSE(eye.checked());
    const std::size_t area = std::size_t(view.w) * std::size_t(view.h);
    EXPECT_GT(cloudPixels(shown), area / 100) << "the cloud is drawn first";
    EXPECT_LT(cloudPixels(hidden), cloudPixels(shown) / 10) << "its eye shut, the view shows no cloud";
    ASSERT_TRUE(ui.click("##cvis"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(screenshot(dir / "again.ppm", view, again));
    EXPECT_GT(cloudPixels(again), area / 100) << "its eye open again, the cloud is back";

    // A new layer, named as it is added.
    ASSERT_TRUE(ui.click("Add layer##laddtop"));
    ASSERT_TRUE(ui.waitFor("##lrename", 5)) << ui.last;
    ASSERT_EQ(test::runShell("xdotool key ctrl+a"), 0);
    ASSERT_EQ(typeLine("Walls"), 0);
    ASSERT_TRUE(ui.waitFor("Walls##lname", 5)) << ui.last;

    // A rename to a name another layer has is refused: the two layers' items would merge.
    ASSERT_TRUE(ui.click("Walls##lname", 0, "click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(ui.waitFor("##lrename", 5)) << ui.last;
    ASSERT_EQ(test::runShell("xdotool key ctrl+a"), 0);
    ASSERT_EQ(typeLine("0"), 0);
    EXPECT_TRUE(ui.waitFor("Walls##lname", 5)) << "the rename was refused";
    Rect r;
    EXPECT_FALSE(ui.find("0##lname", r, 1)) << "no second layer named 0";

    // Eye and padlock of the new layer (the second row of each column).
    ASSERT_EQ(ui.rows("##lvis").size(), 2u) << ui.last;
    ASSERT_TRUE(ui.clickRow("##lvis", 1));
    EXPECT_FALSE(ui.rowChecked("##lvis", 1, false)) << "hidden";
    EXPECT_TRUE(ui.rowChecked("##lvis", 0, true)) << "the other layer stays shown";
    ASSERT_TRUE(ui.clickRow("##lvis", 1));
    EXPECT_TRUE(ui.rowChecked("##lvis", 1, true)) << "shown again";
    ASSERT_TRUE(ui.clickRow("##lock", 1));
    EXPECT_TRUE(ui.rowChecked("##lock", 1, true)) << "locked";
    ASSERT_TRUE(ui.clickRow("##lock", 1));
    EXPECT_FALSE(ui.rowChecked("##lock", 1, false)) << "unlocked";

    // A line drawn on the active layer goes with it through a rename, and an undo brings the old name back.
    ASSERT_TRUE(ui.click("Walls##lname"));
    ASSERT_EQ(test::runShell("xdotool mousemove " + field.centre() + " sleep 0.3 click 1 sleep 0.3"), 0);
    for (const char* text : {"LINE", "#0,0,0", "#2,0,0", ""}) ASSERT_EQ(typeLine(text), 0);
    Rect loose, walls;
    ASSERT_TRUE(ui.waitFor("   Drawings (1)##loose", 10, &loose)) << ui.last;
    ASSERT_TRUE(ui.find("Walls##lname", walls));
    EXPECT_GT(loose.y, walls.y) << "the line lies on the new layer";
    ASSERT_TRUE(ui.click("Walls##lname", 0, "click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(ui.waitFor("##lrename", 5));
    ASSERT_EQ(test::runShell("xdotool key ctrl+a"), 0);
    ASSERT_EQ(typeLine("Kerbs"), 0);
    Rect kerbs;
    ASSERT_TRUE(ui.waitFor("Kerbs##lname", 5, &kerbs)) << ui.last;
    ASSERT_TRUE(ui.find("   Drawings (1)##loose", loose));
    EXPECT_GT(loose.y, kerbs.y) << "the line went with the renamed layer";
    // Back to the old name for the steps below (the rename's undo step is checked headless).
    ASSERT_TRUE(ui.click("Kerbs##lname", 0, "click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(ui.waitFor("##lrename", 5));
    ASSERT_EQ(test::runShell("xdotool key ctrl+a"), 0);
    ASSERT_EQ(typeLine("Walls"), 0);
    ASSERT_TRUE(ui.waitFor("Walls##lname", 5, &walls)) << ui.last;

    // A layer holding drawing asks before it goes; its line moves to the first layer.
    ASSERT_TRUE(ui.click("X", 1));
    ASSERT_TRUE(ui.waitFor("Delete layer", 5)) << ui.last;
    ASSERT_TRUE(ui.click("Delete layer"));
    EXPECT_TRUE(ui.gone("Walls##lname", 5)) << ui.last;
    EXPECT_TRUE(ui.waitFor("   Drawings (1)##loose", 5)) << "the line was moved, not lost";

    // A layer without content goes at once.
    ASSERT_TRUE(ui.click("Add layer##laddtop"));
    ASSERT_TRUE(ui.waitFor("##lrename", 5));
    ASSERT_EQ(typeLine(""), 0);
    ASSERT_TRUE(ui.waitFor("Layer 1##lname", 5)) << ui.last;

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    test::answerQuitQuestion(20);  // the drawn line is unsaved
    EXPECT_EQ(app.waitForExit(60), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
