#pragma once
// Driving the running program like a user: items found by their label through the automation pipe, clicks
// and typing through xdotool (keys held over a frame, since a press and release between two frames is lost);
// and the drawing of a saved project read back.
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "scene/vr_shared.h"
#include "project/project_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <regex>
#include <string>
#include <thread>

namespace zelt::test {

// The program started on the settings folder dir (with env added to its environment), its first frames laid
// out, and its automation pipe open on c. Call it under ASSERT_NO_FATAL_FAILURE.
inline void startAndConnect(const TempDir& dir, AppProcess& app, platform::PipeConnection& c,
                            const std::vector<std::string>& env = {})
{
    ASSERT_TRUE(app.start(dir.path(), env));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    settleFrames(c);
}

struct ItemRect {
    int x = 0, y = 0, w = 0, h = 0;
    std::string centre() const { return std::to_string(x + w / 2) + " " + std::to_string(y + h / 2); }
};

// The first shown item of some width with the label, waiting for it to appear.
inline bool findItem(platform::PipeConnection& c, const std::string& label, ItemRect& out)
{
    int r[4];
    if (!waitShownItem(c, label, r)) return false;
    out = {r[0], r[1], r[2], r[3]};
    return true;
}
// A click at the item's centre, each step waiting until the program took it in.
inline bool clickItem(platform::PipeConnection& c, const ItemRect& r)
{
    return sendInput(c, "mousemove " + r.centre() + " click 1") == 0;
}

// Types the text and Enter into the field that has the keyboard, the Enter a tap the program saw.
inline bool typeLine(platform::PipeConnection& c, const std::string& text)
{
    return (text.empty() || sendInput(c, "type --delay 30 '" + text + "'") == 0) && sendInput(c, "key Return") == 0;
}

// Whether a text field of the UI holds the keyboard, within the next `frames` frames.
inline bool textInputWithinFrames(platform::PipeConnection& c, int frames)
{
    const int until = frameNumber(c) + frames;
    for (int now = frameNumber(c); now >= 0 && !pastTestDeadline(); now = frameNumber(c)) {
        if (askAutomation(c, R"({"cmd":"windows"})").find("\"want_text_input\":true") != std::string::npos) return true;
        if (now >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

// The command line clicked until it holds the keyboard: a busy frame can miss the click, or a command that ends a
// frame later lets go of it, and the keys typed next would reach the view instead. False when it never took it.
inline bool clickIntoCommandLine(platform::PipeConnection& c)
{
    for (int attempt = 0; attempt < 5 && !pastTestDeadline(); ++attempt) {
        ItemRect field;
        if (!findItem(c, "##cadin", field) || !clickItem(c, field)) return false;
        if (textInputWithinFrames(c, 20)) return true;
        std::fprintf(stderr, "[test] the command line did not take the keyboard: clicked again\n");
    }
    return false;
}

// One command's lines typed into the command line, which is clicked first (it lets go of the keyboard when a
// command ends).
inline bool typeCommand(platform::PipeConnection& c, std::initializer_list<const char*> lines)
{
    if (!clickIntoCommandLine(c)) return false;
    for (const char* line : lines)
        if (!typeLine(c, line)) return false;
    return true;
}

// A command whose repeat does no harm (SELECT ALL), typed again until `took` holds on the program's state within
// some frames of the typing: a key a busy frame lost leaves it undone, or waiting for a line (Escape ends that
// before the next try). False when it never took.
template <class Took>
bool typeCommandUntil(platform::PipeConnection& c, std::initializer_list<const char*> lines, Took&& took)
{
    for (int attempt = 0; attempt < 3 && !pastTestDeadline(); ++attempt) {
        if (attempt > 0) {
            std::fprintf(stderr, "[test] the typed command did not take: typed again\n");
            if (!clickIntoCommandLine(c) || sendInput(c, "key Escape") != 0) return false;
        }
        if (!typeCommand(c, lines)) return false;
        for (const int until = frameNumber(c) + 30; frameNumber(c) < until && !pastTestDeadline();) {
            if (took()) return true;
            settleFrames(c, 2);
        }
    }
    return took();
}

// SELECT ALL typed until the program's state holds a selection (read through the assistant link: the program runs
// with assistantLinkEnv).
inline bool selectAllTyped(platform::PipeConnection& c)
{
    // The link answers once the program has started it: until then no answer tells whether the command took.
    while (selectedLineCount() < 0) {
        if (pastTestDeadline()) return false;
        settleFrames(c, 2);
    }
    return typeCommandUntil(c, {"SELECT", "ALL", ""}, [] { return selectedLineCount() > 0; });
}

// Two lines drawn on the command line: (-3,0,1)-(-1,0,1) and (1,0,-1)-(3,0,-1).
inline bool drawTwoLines(platform::PipeConnection& c)
{
    // The field lets go of the keyboard when a command ends: it is clicked again for the next one.
    return typeCommand(c, {"LINE", "#-3,0,1", "#-1,0,1", ""}) && typeCommand(c, {"LINE", "#1,0,-1", "#3,0,-1", ""});
}

// Ctrl+Shift+S, the path typed into the save dialog and Save (the keys pressed again when a frame missed them).
inline bool saveAsThroughDialog(platform::PipeConnection& c, const std::string& path)
{
    ItemRect tab;
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        // The keys of the program reach it once no text field holds the keyboard: a click on the view's tab.
        if (!findItem(c, "Spectator 3D", tab) || !clickItem(c, tab)) return false;
        if (sendInput(c, "key ctrl+shift+s") != 0) return false;
        int r[4];
        asked = attempt == 2 ? waitShownItem(c, "##fd_path", r) : shownWithinFrames(c, "##fd_path", r, 30);
    }
    return asked && answerFileDialog(c, path, "Save##fd_ok");
}

// One geometry value per entity of a saved project's drawing, sorted, so two drawings compare entity for entity.
inline std::vector<std::uint64_t> savedDrawing(const std::filesystem::path& project)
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
    return out;
}

}  // namespace zelt::test
