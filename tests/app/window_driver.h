#pragma once
// Driving the running program's window from a test: items found by label in the automation snapshot and
// clicked with the pointer, optionally only among the items of one window (a menu's popup).
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"

namespace zelt::test {

struct WindowDriver {
    platform::PipeConnection pipe;
    std::string last;

    bool connect() { std::string e; return platform::connectPipe(links::kAutomationPipeName, 10000, pipe, e); }
    std::string ask(const std::string& request) { return last = test::askAutomation(pipe, request); }
    bool rectOf(const std::string& label, int& x, int& y, int& w, int& h, int nth = 0, const std::string& window = "")
    {
        ask(R"({"cmd":"find","visible_only":true,"label":")" + label + R"(","window":")" + window + R"(","nth":)" +
            std::to_string(nth) + "}");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        x = std::stoi(m[1]), y = std::stoi(m[2]), w = std::stoi(m[3]), h = std::stoi(m[4]);
        return w > 0;
    }
    // The nth visible item of that label; a label shown twice (a tab and its window) counts its shown ones.
    bool click(const std::string& label, int nth = 0, const std::string& window = "")
    {
        int x = 0, y = 0, w = 0, h = 0;
        for (int i = 0; i < 60 && w == 0; ++i) {
            for (int k = 0, shown = 0; k < 6 && w == 0; ++k)
                if (rectOf(label, x, y, w, h, k, window) && shown++ != nth) w = 0;
            if (w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (w == 0) return false;
        return test::runShell("xdotool mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) +
                              " sleep 0.3 click 1 sleep 0.4") == 0;
    }
    // The labels and disabled states of the items in the open menu (the popup window of that level).
    std::map<std::string, bool> menuItems(const std::string& window)
    {
        ask(R"({"cmd":"list","labeled_only":true,"window":")" + window + R"("})");
        std::map<std::string, bool> items;
        const std::regex item(R"re(\{"id":\d+,"label":"((?:[^"\\]|\\.)*)","window":"([^"]*)".*?"disabled":(true|false))re");
        for (auto it = std::sregex_iterator(last.begin(), last.end(), item); it != std::sregex_iterator(); ++it)
            if ((*it)[2] == window) items[(*it)[1]] = (*it)[3] == "true";
        return items;
    }
};

}  // namespace zelt::test
