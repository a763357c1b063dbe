#pragma once
// The drafting layer's view pixels and the interface library's vector carry the same two floats; these convert
// where the mouse goes in to the drafting commands and where their points come back to be drawn. `origin` is the
// view image's screen position: view pixels are relative to it, the interface's positions are not.
#include <vector>

#include <imgui.h>

#include "cad/cad_view.h"
#include "cad/screen_point.h"

namespace zelt {

inline ScreenPoint toScreenPoint(const ImVec2& p) { return {p.x, p.y}; }
inline ScreenPoint toScreenPoint(const ImVec2& p, const ImVec2& origin) { return {p.x - origin.x, p.y - origin.y}; }
inline ImVec2 toImVec2(const ScreenPoint& p) { return {p.x, p.y}; }
inline ImVec2 toImVec2(const ScreenPoint& p, const ImVec2& origin) { return {p.x + origin.x, p.y + origin.y}; }

inline std::vector<ScreenPoint> toScreenPoints(const std::vector<ImVec2>& points)
{
    std::vector<ScreenPoint> out;
    out.reserve(points.size());
    for (const ImVec2& p : points) out.push_back(toScreenPoint(p));
    return out;
}

// The view's projection of a world point into view pixels, for drawing code that keeps the interface's vector;
// false when it does not project. `screen` ends as the view leaves it, as if the view had written it itself.
inline bool worldToImVec2(const CadView& view, const glm::dvec3& world, ImVec2& screen)
{
    ScreenPoint s = toScreenPoint(screen);
    const bool projects = view.worldToScreen(world, s);
    screen = toImVec2(s);
    return projects;
}

}  // namespace zelt
