#pragma once
// Two notices over a 3D view image: the first-person line that tells the flying speed, and the main view's banner
// after a cloud landed under a global shift. Where they sit and how strong the banner is are plain functions.
#include <imgui.h>

namespace zelt {

inline constexpr double kShiftBannerSeconds = 6.0;
inline constexpr const char* kShiftBannerText = "Global shift applied, press F to focus the point cloud";

// The banner's strength `age` seconds after the landing: full until its last second, then fading; 0 outside
// 0 <= age < 6 s.
float shiftBannerFade(double age);

// The left edge and top of the first-person line whose text is `textSize`: at the image's top right, or, in the
// frame that turns flying on while the axis ball still shows, left of the ball centred on it; never left of
// image left + 8.
ImVec2 firstPersonLineAt(const ImVec2& imageMin, const ImVec2& imageSize, const ImVec2& textSize, bool beside,
                         const ImVec2& ballCentre);

class App;

// The two notices of the view swapped into the App's 3D view, over its image.
void drawFirstPersonLine(App& app, ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize);
void drawGlobalShiftBanner(App& app, ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize);

// The clouds' pivot points and the current cloud's gizmo (its hub, and its arrows while armed).
void drawCloudGizmo(App& app, ImDrawList* list, const ImVec2& imageMin);

}  // namespace zelt
