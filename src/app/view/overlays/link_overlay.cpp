/*
 * Works out the colours and label of a connection line from plain numbers, with no drawing and no
 * access to the app. The alpha setting goes through alphaOf each time, so lines and underlay fade
 * together.
 */
#include "app/view/overlays/link_overlay.h"
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

int alphaOf(float alpha, float scale)
{
    // std::clamp would let a NaN through to lround, so a non-finite alpha counts as opaque first.
    const float a = std::clamp(std::isfinite(alpha) ? alpha : 1.0f, 0.05f, 1.0f);
    return int(std::lround(scale * a));
}

}  // namespace

ImU32 linkColour(bool hasConfidence, double confidence, float alpha)
{
    const int a = alphaOf(alpha, 230.0f);
    if (!hasConfidence) return IM_COL32(170, 170, 175, a);
    const double c = std::clamp(std::isfinite(confidence) ? confidence : 0.0, 0.0, 1.0);
    // Red holds until 0.5 and then falls, while green rises until 0.5 and then holds: 0.25 gives
    // (235, 107), 0.75 gives (117, 215).
    const int r = int(235.0 * (c < 0.5 ? 1.0 : 1.0 - 2.0 * (c - 0.5)));
    const int g = int(215.0 * (c < 0.5 ? 2.0 * c : 1.0));
    return IM_COL32(r, g, 45, a);
}

ImU32 linkUnderlay(float alpha) { return IM_COL32(10, 12, 18, alphaOf(alpha, 200.0f)); }

LinkJudgement judgeLink(double overlap, bool hasConfidence, double confidence, float alpha)
{
    if (overlap < 0) return {IM_COL32(235, 59, 225, alphaOf(alpha, 230.0f)), "linked"};
    if (!hasConfidence) return {linkColour(false, 0, alpha), "by hand"};
    char label[40];
    std::snprintf(label, sizeof label, "conf %.0f%%", 100.0 * confidence);
    return {linkColour(true, confidence, alpha), label};
}

}  // namespace zelt
