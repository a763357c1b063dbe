#pragma once
// Driving the running program like a user: items found by their label through the automation pipe, clicks
// and typing through xdotool (keys held over a frame, since a press and release between two frames is lost);
// and the drawing of a saved project read back.
#include "app/automation_client.h"
#include "scene/vr_shared.h"
#include "project/project_document.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// Two lines drawn on the command line: (-3,0,1)-(-1,0,1) and (1,0,-1)-(3,0,-1).
inline bool drawTwoLines(platform::PipeConnection& c)
{
    ItemRect field;
    if (!findItem(c, "##cadin", field)) return false;
    // The field lets go of the keyboard when a command ends: it is clicked again for the next one.
    for (const char* text : {"LINE", "#-3,0,1", "#-1,0,1", "", "LINE", "#1,0,-1", "#3,0,-1", ""}) {
        if (std::string(text) == "LINE" && !clickItem(c, field)) return false;
        if (!typeLine(c, text)) return false;
    }
    return true;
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
