#pragma once
// The phone link in the program: its settings read at start-up and the link opened when switched on, the
// phone's input applied once a frame to the main 3D view, the "Phone link" window, and the 3D cursor and the
// window-mode marker drawn over the main view.
#include "app/common/chrome_services.h"
#include "links/phone_input.h"
#include "links/phone_pointing.h"
#include "links/phone_settings.h"
#include "links/phone_window_mode.h"

#include <cstdint>
#include <vector>

struct ImDrawList;
struct ImVec2;

namespace zelt {

class App;

class PhoneLinkPart final : public PhoneViewService {
public:
    explicit PhoneLinkPart(App& app);
    ~PhoneLinkPart();

    // Start-up, after the UI context exists: the settings, then the link when they or ZELTA_PHONE switch it on.
    void start();
    void stop();
    // Once a frame, before the overlays.
    void applyInput();
    // The window, while its panel is shown.
    void drawWindow();
    // While the main view is drawn: its picture rectangle (UI coordinates), then the cursor and the marker on
    // its draw list.
    void setViewRect(float x, float y, float width, float height);
    void drawOverView(ImDrawList* drawList);
    // Over the main view's image (its corner and size), in its window's draw list.
    void drawOverMainView(const ImVec2& at, const ImVec2& size) override;

    // A render-space point in world coordinates (needs an open cloud).
    glm::dvec3 worldOf(const glm::vec3& render) const;

    links::PhoneLinkSettings settings;
    bool active = false;        // a fresh state was applied this frame
    bool cursorShown = false;   // the 3D cursor
    glm::vec3 cursor{0.0f};     // render space
    bool markerShown = false;
    double markerTime = -100;
    double lastInput = -100.0;  // UI seconds of the last input from the phone (the frame loop's pacing reads it)

private:
    bool viewFresh() const;
    bool focused() const;
    void applyEvents(const std::vector<std::uint8_t>& events, bool focus, bool& changed);
    void placePoint();
    void releaseMouse();
    bool pickCloudPoint(const glm::vec3& near, glm::vec3& picked) const;
    void measureMillimetresPerPixel(double now);
    void windowMode(double now, double dt, std::uint32_t flags);
    bool project(const glm::vec3& render, ImVec2& out) const;
    void drawCursor(ImDrawList* drawList);

    App& app_;
    links::PhonePassState pass_;
    links::PhoneCursorPass cursorPass_;
    links::PhoneAimPass aimPass_;
    links::PhoneHeadState head_;
    links::PhonePreview preview_;
    glm::vec2 lastAim_{-1, -1};
    bool aimPlaced_ = false;
    std::vector<int> keysToRelease_;
    bool mouseHeld_ = false;
    double mmMeasured_ = -100;
    bool recentreHead_ = false;
    glm::dvec3 lastPlaced_{0.0};
    bool placedAny_ = false;
    std::uint8_t placedCount_ = 0;
    links::PhoneViewRect viewRect_;
    int viewRectFrame_ = -100;
};

}  // namespace zelt
