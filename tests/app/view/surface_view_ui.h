#pragma once
// The start the surface window tests share: the program on a project that holds a surface, the view's tab
// clicked, and the view's middle; then items found by a part of their label and the pointer moved and pressed,
// each step waiting until the program took it in.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace zelt::test {

struct SurfaceViewUi : Ui {
    int cx = 0, cy = 0;  // the middle of the view, once started

    // The program started on the project, the pipe connected and the view's tab clicked so that the view takes
    // the keys. Call it under ASSERT_NO_FATAL_FAILURE.
    void start(AppProcess& app, const TempDir& dir, const std::filesystem::path& project)
    {
        ASSERT_TRUE(app.start(dir.path(), {}, {project.string()}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(connect());
        settle(5);
        Rect tab;
        ASSERT_TRUE(waitFor("Spectator 3D", &tab)) << last;
        ASSERT_TRUE(at(tab.x + tab.w / 2, tab.y + tab.h / 2, "click 1"));
        int view[4];
        ASSERT_TRUE(viewWindow(view)) << last;
        cx = view[0] + view[2] / 2, cy = view[1] + view[3] / 2;
    }
    void settle(int frames = 3) { settleFrames(pipe, frames); }
    // The view's window as the snapshot lists it.
    bool viewWindow(int r[4])
    {
        last = askAutomation(pipe, R"({"cmd":"windows"})");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        for (int i = 0; i < 4; ++i) r[i] = std::stoi(m[i + 1]);
        return r[2] > 0 && r[3] > 0;
    }
    bool shown(const std::string& part, bool* disabled = nullptr)
    {
        last = askAutomation(pipe, R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + part + "\"}");
        if (disabled) *disabled = last.find("\"disabled\":true") != std::string::npos;
        return last.find("\"found\":true") != std::string::npos;
    }
    bool waitShown(const std::string& part, int frames = 60)
    {
        for (int i = 0; i < frames; ++i) {
            if (shown(part)) return true;
            nudge();
            settle(1);
        }
        return false;
    }
    // The pointer to (x, y), then the rest of the input line.
    bool at(int x, int y, const std::string& then = "")
    {
        const bool ok = send("mousemove " + std::to_string(x) + " " + std::to_string(y) + " " + then);
        settle(3);
        return ok;
    }
};

}  // namespace zelt::test
