// The Blender link window in the real window, against the stand-in for Blender (blender_peer.py, which plays
// Blender's side of the folder from the protocol alone): it opens 470 wide from File > Blender link..., its
// check boxes are kept in the settings file, "Link on" writes the acknowledgement, "Send everything" writes a
// push the peer reads back, the peer's acknowledgement shows as a connected Blender, and "Take Blender's now"
// brings the peer's push into the drawing while taking its edits as they come is off.
#include "app/assistant_calls.h"
#include "app/exchange/blender_peer.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "support/outside_tools.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;
using test::Rect;

// The rectangle of the named window from the automation's window list; false while it is not shown.
bool windowRect(test::Ui& ui, const std::string& name, Rect& out)
{
    const std::string reply = ui.ask(R"({"cmd":"windows"})");
    const std::regex rx("\\{\"name\":\"" + name + R"re(","id":\d+,"root":"[^"]*",)re" +
                        R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\],"clip":\[[^\]]*\],"visible":true)re");
    std::smatch m;
    if (!std::regex_search(reply, m, rx)) return false;
    out = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), reply};
    return true;
}

// Waits until the file exists and holds the text (the program writes it when a frame took the click).
bool fileHolds(const fs::path& path, const std::string& text)
{
    while (!test::pastTestDeadline()) {
        std::error_code ec;
        if (fs::exists(path, ec) && test::readFile(path).find(text) != std::string::npos) return true;
        test::Ui::nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

JsonValue peer(const std::vector<std::string>& args) { return test::blenderPeer(args); }

std::string objectNames()
{
    const JsonValue state = test::callAssistantTool("zelta_state", R"({"objects":50})");
    std::string names;
    for (const JsonValue& o : state.get("drawing").get("objects").items) names += o.get("name").asString() + ";";
    return names;
}

TEST(BlenderLinkGui, TheWindowsControlsTalkToTheStandInPeer)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const fs::path folder = dir / "ZELTA" / "BlenderLink", settings = dir / "zelta_blender.txt";
    std::vector<std::string> env = test::assistantLinkEnv("zeltablend");
    env.push_back("LOCALAPPDATA=" + dir.path().string());
    test::AppProcess app;
    test::Ui ui;
    Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, drawing, env));
    ASSERT_TRUE(ui.send("mousemove " + drawing.centre() + " key shift+a"));
    ASSERT_TRUE(ui.click("Cube")) << "the Add pop-up: " << ui.last;
    ASSERT_TRUE(ui.waitFor("Added: Cube", nullptr, 0, true)) << ui.last;

    ASSERT_TRUE(ui.chooseMenu("File", "Blender link...")) << ui.last;
    Rect box;
    ASSERT_TRUE(ui.waitFor("Link on", &box)) << ui.last;
    EXPECT_FALSE(box.checked()) << "the link starts off";
    Rect window;
    ASSERT_TRUE(windowRect(ui, "Blender link", window)) << "a floating window: " << ui.last;
    EXPECT_EQ(window.w, 470) << "its first width";
    ASSERT_TRUE(ui.waitFor(folder.string())) << "the per-user link folder: " << ui.last;

    // The check boxes are settings: each click rewrites the settings file.
    ASSERT_TRUE(ui.click("Send my edits as I make them"));
    ASSERT_TRUE(fileHolds(settings, "autosend=0")) << test::readFile(settings);
    ASSERT_TRUE(ui.click("Take Blender's edits as they come"));
    ASSERT_TRUE(fileHolds(settings, "autorecv=0")) << test::readFile(settings);
    ASSERT_TRUE(ui.click("Only the selected objects"));
    ASSERT_TRUE(fileHolds(settings, "selonly=1")) << test::readFile(settings);
    EXPECT_NE(test::readFile(settings).find("autosend=0"), std::string::npos) << "the earlier ones kept";

    ASSERT_TRUE(ui.click("Link on"));
    ASSERT_TRUE(ui.waitFor("On. Folder: " + folder.string())) << ui.last;
    ASSERT_TRUE(fileHolds(folder / "zelta_ack.json", "\"session\":")) << "switching on acknowledges";
    std::smatch session;
    const std::string ack = test::readFile(folder / "zelta_ack.json");
    ASSERT_TRUE(std::regex_search(ack, session, std::regex("\"session\":\"([0-9a-f]{12})\""))) << ack;
    EXPECT_EQ(test::readFile(settings).find("linkon"), std::string::npos) << "the link's state is not a setting";

    // Send everything: the peer reads the cube (the selection) back from the folder.
    ASSERT_TRUE(ui.click("Send everything"));
    ASSERT_TRUE(ui.waitFor("Sent #1: 1 object(s) (everything)")) << ui.last;
    ASSERT_TRUE(fileHolds(folder / "to_blender.json", "\"seq\":1")) << "the manifest after its buffer";
    const JsonValue sent = peer({"check", folder.string()});
    EXPECT_EQ(sent.get("session").asString(), session[1].str());
    EXPECT_EQ(sent.get("full").number(0), 1.0) << "a push of everything";
    ASSERT_EQ(sent.get("objects").size(), 1u) << "the selected cube alone";
    const JsonValue& cube = sent.get("objects").at(std::uint64_t(0));
    EXPECT_EQ(cube.get("name").asString(), "Cube");
    EXPECT_EQ(cube.get("faces").size(), 6u);
    EXPECT_EQ(cube.get("world").size(), 8u);

    // The peer answers: the window shows Blender connected.
    peer({"ack", folder.string(), "peer00000001", "0"});
    ASSERT_TRUE(ui.waitFor("Blender 4.2.0 connected")) << ui.last;

    // A push of the peer's waits while its edits are not taken as they come; "Take Blender's now" takes it.
    const fs::path spec = dir / "push.json";
    test::writeFile(spec, R"({"seq":1,"objects":[{"key":"b1","name":"FromBlender","layer":"0","loc":[0,0,0],)"
                          R"("rot":[0,0,0],"scale":[1,1,1],"verts":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]]}]})");
    peer({"push", folder.string(), spec.string()});
    ASSERT_TRUE(ui.click("Take Blender's now"));
    ASSERT_TRUE(ui.waitFor("From Blender #1: 1 new, 0 updated")) << ui.last;
    EXPECT_NE(objectNames().find("FromBlender;"), std::string::npos) << objectNames();
    EXPECT_EQ(test::screenshot("blender_link_window.png"), 0);

    // Switching off: the box clears, the status says so.
    ASSERT_TRUE(ui.click("Link on"));
    ASSERT_TRUE(ui.rowChecked("Link on", 0, false) == false) << ui.last;
    ASSERT_TRUE(ui.waitFor("Off")) << ui.last;
    ASSERT_TRUE(windowRect(ui, "Blender link", window));
    EXPECT_EQ(window.w, 470) << "the width stays";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// Start Blender with a Blender slow to say its version: the window goes on drawing while it is asked, and
// Blender starts once it has answered.
TEST(BlenderLinkGui, StartBlenderKeepsTheWindowDrawingWhileBlenderIsAskedItsVersion)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const fs::path bin = dir / "bin", blender = bin / "blender";
    const fs::path asked = dir / "asked", answered = dir / "answered", letGo = dir / "let-go", ran = dir / "ran";
    fs::create_directories(bin);
    // Asked its version, the stand-in notes it and answers once the test lets it (at most 20 s later); started
    // as Blender, it notes its arguments.
    test::writeFile(blender, "#!/bin/sh\nif [ \"$1\" = --version ]; then\n  : > '" + asked.string() +
                                 "'\n  n=0\n  while [ ! -e '" + letGo.string() +
                                 "' ] && [ $n -lt 200 ]; do sleep 0.1; n=$((n+1)); done\n  : > '" +
                                 answered.string() + "'\n  echo 'Blender 4.2.0'\nelse\n  echo \"$@\" > '" +
                                 ran.string() + "'\nfi\n");
    fs::permissions(blender, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::vector<std::string> env = {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"),
                                          "LOCALAPPDATA=" + dir.path().string(),
                                          "XDG_CONFIG_HOME=" + (dir / "config").string()};
    test::AppProcess app;
    test::Ui ui;
    Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, drawing, env));

    // The window's first drawing finds Blender on PATH and asks it for its version.
    ASSERT_TRUE(ui.chooseMenu("File", "Blender link...")) << ui.last;
    ASSERT_TRUE(ui.waitFor(blender.string())) << ui.last;
    ASSERT_TRUE(fileHolds(asked, "")) << "the stand-in was asked for its version";
    ASSERT_TRUE(ui.click("Start Blender")) << ui.last;
    const int pressed = test::frameNumber(ui.pipe);
    int frame = pressed;
    while (!fs::exists(answered) && frame < pressed + 10 && !test::pastTestDeadline()) {
        test::Ui::nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        frame = test::frameNumber(ui.pipe);
    }
    ASSERT_FALSE(fs::exists(answered)) << "the frames stood still while Blender was asked: frame " << frame
                                       << " against " << pressed << " at the press";
    ASSERT_TRUE(ui.waitFor("Blender link: asking " + blender.string() + " for its version; Blender starts when it answers"))
        << ui.last;
    EXPECT_FALSE(fs::exists(ran)) << "not started before its version has come";

    test::writeFile(letGo, "");
    ASSERT_TRUE(ui.waitFor("Blender starting with the ZELTA link add-on; your objects are waiting in the link folder"))
        << ui.last;
    ASSERT_TRUE(fileHolds(ran, "--addons zelta_link")) << "Blender started with the add-on on";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
