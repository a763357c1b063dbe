#pragma once
// The two frame-driven halves of the settings search: the harvest pass, which shows every indexed panel for a
// few frames with its cards open so the item hook records its controls, then puts everything back; and the
// jump, which opens a chosen setting's panel and cards, scrolls the control into view and flashes a frame
// round it.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zelt {

struct SearchHarvest {
    int phase = 0;  // 0 idle, 1 visiting panels, 2 finishing
    std::size_t panelIndex = 0;
    int frameCounter = 0;
    bool openAfterwards = false;
    std::vector<std::pair<bool*, bool>> savedFlags;  // every registry row's flag and its value at the start
    std::string savedCards;
    std::vector<std::pair<std::string, std::string>> savedTabs;  // dock region id, its selected panel
    ImGuiID focusedWindow = 0;
    struct Visit {
        std::string name;
        bool* flag = nullptr;
    };
    std::vector<Visit> visits;
};

struct SearchJump {
    int phase = 0;  // 0 none, 1 seeking, 2 flashing
    int slot = 0;   // 0 the control flashes, 1 its section header
    int frameCounter = 0;
    int settledFrames = 0;  // frames of seeking while no section card was opening
    bool scrolled = false;
    double flashStart = 0;
    std::string panel, label, path;
};

// The alpha (0..255) of the flash t seconds after it began: a 9 rad/s pulse under an envelope that holds and
// then fades to nothing at 2.6 s.
int searchFlashAlpha(double t);

}  // namespace zelt
