// The icon painter: each kind is a handful of strokes in unit coordinates, so every icon scales with the UI
// font and stays crisp without image assets.
#include "ui/tool_icons.h"

#include "ui/skin.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace zelt::ui {

namespace {

constexpr float kPi = 3.14159265358979f;

ImVec2 P(float u, float v) { return ImVec2(u, v); }

ImU32 withAlpha(ImU32 colour, unsigned alpha)
{
    return (colour & ~IM_COL32_A_MASK) | (ImU32(alpha) << IM_COL32_A_SHIFT);
}

ImU32 scaledRgb(ImVec4 c, float factor, float alpha)
{
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x * factor, c.y * factor, c.z * factor, alpha));
}

// The bin of Erase and Delete; also what a kind without a drawing of its own shows.
void binIcon(const IconPen& p)
{
    p.line(-0.8f, -0.6f, 0.8f, -0.6f);
    p.polyline({P(-0.3f, -0.6f), P(-0.25f, -0.9f), P(0.25f, -0.9f), P(0.3f, -0.6f)}, false);
    p.polyline({P(-0.6f, -0.6f), P(-0.5f, 0.9f), P(0.5f, 0.9f), P(0.6f, -0.6f)}, false);
    p.line(-0.18f, -0.3f, -0.18f, 0.6f);
    p.line(0.18f, -0.3f, 0.18f, 0.6f);
}

void ellipse(const IconPen& p, float u, float v, float rx, float ry)
{
    for (int i = 0; i <= 24; ++i) {
        const float a = 2 * kPi * float(i) / 24.0f;
        p.list->PathLineTo(p.at(u + rx * std::cos(a), v + ry * std::sin(a)));
    }
    p.list->PathStroke(p.colour, ImDrawFlags_Closed, p.thickness);
}

void dashedSquare(const IconPen& p, float h)
{
    // Four dashes of 0.25 along each side.
    const float step = 2 * h / 4.0f;
    for (int i = 0; i < 4; ++i) {
        const float a = -h + step * float(i) + (step - 0.25f) / 2, b = a + 0.25f;
        p.line(a, -h, b, -h);
        p.line(a, h, b, h);
        p.line(-h, a, -h, b);
        p.line(h, a, h, b);
    }
}

void chevron(const IconPen& p, bool pointsRight)
{
    const float s = pointsRight ? 1.0f : -1.0f;
    p.polyline({P(-0.45f * s, -0.7f), P(0.15f * s, 0.0f), P(-0.45f * s, 0.7f)}, false);
    p.polyline({P(0.05f * s, -0.7f), P(0.65f * s, 0.0f), P(0.05f * s, 0.7f)}, false);
}

void drawKind(const IconPen& p, int kind)
{
    switch (kind) {
    case 0:  // the arrow pointer of Select, with its tail
        p.fill({P(-0.55f, -0.9f), P(-0.55f, 0.55f), P(-0.2f, 0.2f), P(0.3f, 0.2f)});
        p.line(-0.25f, 0.15f, 0.15f, 0.85f);
        break;
    case 1:
        dashedSquare(p, 0.9f);
        p.dot(-0.3f, 0.2f, 0.12f);
        p.dot(0.15f, -0.3f, 0.12f);
        p.dot(0.3f, 0.35f, 0.12f);
        break;
    case 2:
        p.line(-0.75f, 0.75f, 0.75f, -0.75f);
        p.dot(-0.75f, 0.75f, 0.17f);
        p.dot(0.75f, -0.75f, 0.17f);
        break;
    case 3:
        p.polyline({P(-0.85f, 0.6f), P(-0.3f, -0.5f), P(0.25f, 0.4f), P(0.85f, -0.6f)}, false);
        for (ImVec2 q : {P(-0.85f, 0.6f), P(-0.3f, -0.5f), P(0.25f, 0.4f), P(0.85f, -0.6f)}) p.dot(q.x, q.y, 0.14f);
        break;
    case 4: p.rect(-0.85f, -0.6f, 0.85f, 0.6f); break;
    case 5:
        p.ring(0, 0, 0.82f);
        p.dot(0, 0, 0.12f);
        break;
    case 6:
        p.arc(0, 0.35f, 0.85f, 1.05f * kPi, 1.95f * kPi);
        p.dot(-0.82f, 0.25f, 0.14f);
        p.dot(0.82f, 0.25f, 0.14f);
        break;
    case 7: p.bezier(P(-0.9f, 0.6f), P(-0.4f, -1.2f), P(0.3f, 1.2f), P(0.9f, -0.6f)); break;
    case 8:
        p.line(-0.8f, 0, -0.3f, 0);
        p.line(0.3f, 0, 0.8f, 0);
        p.line(0, -0.8f, 0, -0.3f);
        p.line(0, 0.3f, 0, 0.8f);
        p.dot(0, 0, 0.16f);
        break;
    case 9:
        p.line(-0.7f, -0.75f, 0.7f, -0.75f);
        p.line(0, -0.75f, 0, 0.8f);
        p.line(-0.3f, 0.8f, 0.3f, 0.8f);
        break;
    case 10:
        p.line(-0.8f, 0.05f, 0.8f, 0.05f);
        p.arrowHead(-0.8f, 0.05f, kPi, 0.3f);
        p.arrowHead(0.8f, 0.05f, 0, 0.3f);
        p.line(-0.8f, -0.6f, -0.8f, 0.7f);
        p.line(0.8f, -0.6f, 0.8f, 0.7f);
        break;
    case 11:
        p.polyline({P(-0.85f, 0.5f), P(-0.3f, -0.3f), P(0.3f, 0.3f), P(0.85f, -0.5f)}, false);
        p.line(-0.6f, -0.8f, 0.6f, 0.8f);
        break;
    case 12: p.fill({P(-0.8f, 0.6f), P(-0.5f, -0.7f), P(0.8f, -0.4f), P(0.6f, 0.75f)}); break;
    case 13:
        p.line(-0.85f, 0, 0.85f, 0);
        p.line(0, -0.85f, 0, 0.85f);
        p.arrowHead(0.85f, 0, 0, 0.3f);
        p.arrowHead(-0.85f, 0, kPi, 0.3f);
        p.arrowHead(0, 0.85f, kPi / 2, 0.3f);
        p.arrowHead(0, -0.85f, -kPi / 2, 0.3f);
        break;
    case 14:
        p.rect(-0.85f, -0.85f, 0.35f, 0.35f);
        p.rect(-0.35f, -0.35f, 0.85f, 0.85f);
        break;
    case 15:
        p.arc(0, 0, 0.75f, -kPi / 4, 1.35f * kPi);
        p.arrowHead(0.53f, -0.53f, 1.25f * kPi, 0.35f);
        p.line(0, 0, 0.45f, 0.45f);
        break;
    case 16:
        p.rect(-0.85f, -0.1f, 0.1f, 0.85f);
        p.line(-0.2f, 0.2f, 0.75f, -0.75f);
        p.polyline({P(0.3f, -0.85f), P(0.85f, -0.85f), P(0.85f, -0.3f)}, false);
        break;
    case 17:
        p.line(0, -0.95f, 0, 0.95f);
        p.polyline({P(-0.2f, -0.6f), P(-0.85f, 0.6f), P(-0.2f, 0.6f)}, true);
        p.polyline({P(0.2f, -0.6f), P(0.85f, 0.6f), P(0.2f, 0.6f)}, true);
        break;
    case 18:
        p.polyline({P(-0.85f, 0.85f), P(-0.85f, -0.85f), P(0.85f, -0.85f)}, false);
        p.polyline({P(-0.4f, 0.85f), P(-0.4f, -0.4f), P(0.85f, -0.4f)}, false);
        break;
    case 19:
        p.line(-0.85f, -0.5f, 0.85f, -0.5f);
        p.line(-0.85f, 0.5f, 0.85f, 0.5f);
        p.line(0.2f, -0.9f, 0.2f, 0.9f);
        break;
    case 21:
        p.polyline({P(-0.55f, -0.95f), P(-0.55f, 0.55f), P(0.95f, 0.55f)}, false);
        p.polyline({P(-0.95f, -0.55f), P(0.55f, -0.55f), P(0.55f, 0.95f)}, false);
        break;
    case 22:
        p.polyline({P(-0.9f, -0.3f), P(-0.2f, -0.8f), P(0.9f, -0.3f), P(0.2f, 0.2f)}, true);
        p.polyline({P(-0.9f, 0.3f), P(-0.2f, -0.2f), P(0.9f, 0.3f), P(0.2f, 0.8f)}, true);
        p.line(-0.2f, -0.8f, -0.2f, -0.2f);
        p.line(0.2f, 0.2f, 0.2f, 0.8f);
        break;
    case 23:
    case 48:
        p.polyline({P(-0.9f, 0.3f), P(-0.3f, -0.3f), P(0.9f, -0.3f), P(0.3f, 0.3f)}, true);
        p.line(-0.3f, 0.0f, 0.3f, 0.0f);
        p.line(0, -0.3f, 0, -0.95f);
        p.arrowHead(0, -0.95f, -kPi / 2, 0.3f);
        if (kind == 48) p.line(-0.6f, 0.6f, 0.6f, 0.6f);
        break;
    case 24:
        p.polyline({P(-0.9f, -0.15f), P(-0.15f, -0.9f), P(0.85f, -0.9f), P(0.85f, 0.1f), P(0.1f, 0.85f)}, true);
        p.dot(0.45f, -0.5f, 0.14f);
        break;
    case 25:
        p.rect(-0.85f, -0.85f, 0.85f, 0.85f);
        p.line(-0.85f, 0.0f, 0.0f, -0.85f);
        p.line(-0.85f, 0.85f, 0.85f, -0.85f);
        p.line(0.0f, 0.85f, 0.85f, 0.0f);
        break;
    case 26:
        p.polyline({P(0, -0.9f), P(0.86f, -0.28f), P(0.53f, 0.73f), P(-0.53f, 0.73f), P(-0.86f, -0.28f)}, true);
        break;
    case 27: ellipse(p, 0, 0, 0.9f, 0.55f); break;
    case 28:
        p.line(-0.85f, 0.75f, 0.1f, -0.5f);
        p.line(0.1f, -0.5f, 0.9f, -0.5f);
        p.arrowHead(-0.85f, 0.75f, std::atan2(1.25f, -0.95f), 0.35f);
        break;
    case 29:
        p.line(-0.85f, 0.7f, 0.85f, 0.7f);
        p.line(-0.85f, 0.7f, 0.6f, -0.8f);
        p.arc(-0.85f, 0.7f, 1.0f, -kPi / 4, 0);
        break;
    case 30:
        p.ring(0, 0, 0.8f);
        p.line(0, 0, 0.57f, -0.57f);
        p.dot(0, 0, 0.12f);
        break;
    case 31:
        p.line(-0.9f, 0, 0.9f, 0);
        p.line(0, -0.9f, 0, 0.9f);
        p.ring(0, 0, 0.45f);
        break;
    case 32:
        p.rect(-0.9f, -0.75f, 0.9f, 0.75f);
        p.dot(-0.4f, 0.2f, 0.12f);
        p.dot(0.35f, -0.25f, 0.12f);
        break;
    case 33:
        ellipse(p, 0.1f, -0.25f, 0.8f, 0.55f);
        p.bezier(P(-0.45f, 0.15f), P(-0.7f, 0.5f), P(-0.3f, 0.7f), P(-0.5f, 0.95f));
        break;
    case 34:
        p.ring(0, 0, 0.55f);
        p.dot(-0.2f, -0.15f, 0.1f);
        p.dot(0.2f, -0.2f, 0.1f);
        p.dot(-0.1f, 0.25f, 0.1f);
        p.dot(0.25f, 0.2f, 0.1f);
        p.line(0.45f, 0.45f, 0.9f, 0.9f);
        break;
    case 35:
        p.polyline({P(-0.9f, 0.75f), P(-0.9f, -0.7f), P(-0.35f, -0.7f), P(-0.2f, -0.5f), P(0.9f, -0.5f), P(0.9f, 0.75f)},
                   true);
        p.line(-0.9f, -0.25f, 0.9f, -0.25f);
        break;
    case 36: isoCubeIcon(p, 0); break;
    case 37:
        p.rect(-0.9f, -0.45f, 0.9f, 0.35f, 0.2f);
        p.ring(-0.42f, -0.05f, 0.2f);
        p.ring(0.42f, -0.05f, 0.2f);
        p.arc(0, 0.4f, 0.2f, kPi, 2 * kPi);
        break;
    case 38:
        p.polyline({P(-0.85f, 0.85f), P(-0.75f, 0.4f), P(0.45f, -0.8f), P(0.8f, -0.45f), P(-0.4f, 0.75f)}, true);
        p.line(0.25f, -0.6f, 0.6f, -0.25f);
        break;
    case 39:
    case 68:
        p.polyline({P(-0.9f, 0.2f), P(-0.3f, -0.6f), P(0.4f, -0.3f), P(0.9f, -0.7f), P(0.9f, 0.6f), P(-0.9f, 0.6f)},
                   true);
        if (kind == 68) p.line(-0.9f, 0.85f, 0.9f, 0.85f);
        break;
    case 40:
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) p.dot(-0.6f + 0.6f * float(c) + (r == 1 ? 0.15f : 0), -0.6f + 0.6f * float(r), 0.13f);
        break;
    case 41:
        p.rect(-0.9f, -0.5f, 0.9f, 0.5f, 0.35f);
        p.line(-0.6f, 0, -0.2f, 0);
        p.line(-0.4f, -0.2f, -0.4f, 0.2f);
        p.dot(0.35f, -0.12f, 0.1f);
        p.dot(0.6f, 0.12f, 0.1f);
        break;
    case 42:
        p.polyline({P(-0.9f, -0.2f), P(0, -0.7f), P(0.9f, -0.2f), P(0, 0.3f)}, true);
        p.polyline({P(-0.9f, 0.2f), P(0, 0.7f), P(0.9f, 0.2f)}, false);
        break;
    case 43:
        p.ring(0, 0, 0.85f);
        p.ring(0, 0, 0.5f);
        p.dot(0, 0, 0.14f);
        break;
    case 44:
        for (int i = -1; i <= 1; ++i) {
            const float v = 0.55f * float(i);
            p.line(-0.85f, v, 0.85f, v);
            const float u = i == 0 ? 0.3f : i < 0 ? -0.4f : -0.1f;
            p.fillRect(u - 0.13f, v - 0.18f, u + 0.13f, v + 0.18f);
        }
        break;
    case 45:
        p.fillRect(-0.85f, -0.85f, -0.45f, -0.5f);
        p.fillRect(0.0f, -0.15f, 0.4f, 0.2f);
        p.fillRect(0.0f, 0.5f, 0.4f, 0.85f);
        p.polyline({P(-0.65f, -0.5f), P(-0.65f, 0.68f), P(0.0f, 0.68f)}, false);
        p.line(-0.65f, 0.02f, 0.0f, 0.02f);
        break;
    case 46:
        p.rect(-0.95f, -0.75f, 0.95f, 0.75f, 0.1f);
        p.polyline({P(-0.6f, -0.3f), P(-0.25f, 0.0f), P(-0.6f, 0.3f)}, false);
        p.line(0, 0.35f, 0.55f, 0.35f);
        break;
    case 47:
        p.bezier(P(-0.9f, 0.6f), P(-0.3f, -0.3f), P(0.3f, -0.3f), P(0.9f, 0.6f));
        p.line(-0.5f, 0.15f, -0.75f, -0.2f);
        p.line(0, -0.07f, 0, -0.55f);
        p.line(0.5f, 0.15f, 0.75f, -0.2f);
        break;
    case 49:
        p.ring(0, 0, 0.85f);
        p.line(0, 0, 0, -0.55f);
        p.line(0, 0, 0.4f, 0.2f);
        break;
    case 50:
        p.polyline({P(-0.25f, -0.9f), P(-0.25f, -0.25f), P(-0.85f, 0.85f), P(0.85f, 0.85f), P(0.25f, -0.25f),
                    P(0.25f, -0.9f)},
                   false);
        p.line(-0.4f, -0.9f, 0.4f, -0.9f);
        p.line(-0.55f, 0.35f, 0.55f, 0.35f);
        break;
    case 51:
        ellipse(p, 0, 0.2f, 0.45f, 0.6f);
        p.ring(0, -0.65f, 0.22f);
        p.line(-0.45f, 0.0f, -0.85f, -0.2f);
        p.line(-0.45f, 0.4f, -0.85f, 0.6f);
        p.line(0.45f, 0.0f, 0.85f, -0.2f);
        p.line(0.45f, 0.4f, 0.85f, 0.6f);
        break;
    case 52:
        p.rect(-0.9f, -0.7f, 0.3f, 0.3f, 0.15f);
        p.rect(-0.3f, -0.3f, 0.9f, 0.7f, 0.15f);
        break;
    case 53:
        p.rect(-0.5f, -0.9f, 0.5f, 0.9f, 0.15f);
        p.line(-0.15f, 0.65f, 0.15f, 0.65f);
        break;
    case 54:
        p.arc(0.05f, 0.15f, 0.65f, kPi, 2.2f * kPi);
        p.arrowHead(-0.6f, 0.15f, kPi / 2, 0.32f);
        break;
    case 55:
        p.arc(-0.05f, 0.15f, 0.65f, 0.8f * kPi, 2 * kPi);
        p.arrowHead(0.6f, 0.15f, kPi / 2, 0.32f);
        break;
    case 56:
        p.polyline({P(-0.9f, 0.8f), P(-0.2f, 0.0f), P(0.2f, 0.0f), P(0.9f, -0.8f)}, false);
        p.rect(-0.9f, -0.8f, -0.4f, -0.3f);
        p.rect(0.4f, 0.3f, 0.9f, 0.8f);
        break;
    case 57: chevron(p, true); break;
    case 58: chevron(p, false); break;
    case 59: isoCubeIcon(p, 1); break;
    case 60: isoCubeIcon(p, 2); break;
    case 61: isoCubeIcon(p, 3); break;
    case 62:
        isoCubeIcon(p, 0);
        p.dot(0, 0.02f, 0.16f);
        break;
    case 63:
        p.polyline({P(-0.9f, -0.45f), P(-0.9f, -0.9f), P(-0.45f, -0.9f)}, false);
        p.polyline({P(0.45f, -0.9f), P(0.9f, -0.9f), P(0.9f, -0.45f)}, false);
        p.polyline({P(0.9f, 0.45f), P(0.9f, 0.9f), P(0.45f, 0.9f)}, false);
        p.polyline({P(-0.45f, 0.9f), P(-0.9f, 0.9f), P(-0.9f, 0.45f)}, false);
        p.rect(-0.4f, -0.4f, 0.4f, 0.4f);
        break;
    case 64:
        p.rect(-0.75f, -0.75f, 0.75f, 0.75f);
        p.line(-0.75f, 0, 0.75f, 0);
        p.line(0, -0.75f, 0, 0.75f);
        break;
    case 65:
        p.polyline({P(-0.45f, -0.7f), P(0.45f, -0.7f), P(0.9f, 0.7f), P(-0.9f, 0.7f)}, true);
        p.line(0, -0.7f, 0, 0.7f);
        p.line(-0.67f, 0, 0.67f, 0);
        break;
    case 67:
        p.dot(0, 0, 0.2f);
        p.line(-0.9f, 0.6f, 0.9f, 0.6f);
        p.line(-0.9f, -0.6f, 0.9f, -0.6f);
        break;
    case 69:
        p.bezier(P(-0.9f, 0), P(-0.4f, -0.65f), P(0.4f, -0.65f), P(0.9f, 0));
        p.bezier(P(-0.9f, 0), P(-0.4f, 0.65f), P(0.4f, 0.65f), P(0.9f, 0));
        p.dot(0, 0, 0.2f);
        p.line(-0.8f, 0.8f, 0.8f, -0.8f);
        break;
    case 70:
        p.ring(0, 0, 0.85f);
        p.dot(-0.4f, -0.3f, 0.14f);
        p.dot(0.1f, -0.5f, 0.14f);
        p.dot(0.45f, -0.1f, 0.14f);
        p.dot(-0.2f, 0.4f, 0.08f);
        break;
    case 71: {
        p.ring(0, 0, 0.85f);
        // The left half filled: a fan from the centre over the half circle.
        p.list->PathLineTo(p.at(0, -0.85f));
        p.list->PathArcTo(p.centre, 0.85f * p.scale, -kPi / 2, -1.5f * kPi, 20);
        p.list->PathFillConvex(p.colour);
        break;
    }
    case 72:
        p.line(-0.65f, -0.65f, 0.65f, 0.65f);
        p.line(-0.65f, 0.65f, 0.65f, -0.65f);
        break;
    case 73: p.polyline({P(-0.9f, 0.5f), P(-0.3f, -0.5f), P(0.3f, 0.5f), P(0.9f, -0.5f)}, false); break;
    case 74: p.fill({P(0, -0.85f), P(0.85f, 0.7f), P(-0.85f, 0.7f)}); break;
    case 75:
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c) p.dot(-0.3f + 0.6f * float(c), -0.6f + 0.6f * float(r), 0.13f);
        break;
    case 76: p.polyline({P(-0.6f, -0.3f), P(0, 0.3f), P(0.6f, -0.3f)}, false); break;
    case 77:
        p.arc(0, 0, 0.7f, -0.1f * kPi, 1.5f * kPi);
        p.arrowHead(0.69f, -0.11f, 0.45f * kPi, 0.32f);
        break;
    case 78:
        p.ring(-0.15f, -0.15f, 0.6f);
        p.line(0.28f, 0.28f, 0.85f, 0.85f);
        break;
    case 79:
        p.polyline({P(-0.9f, 0.85f), P(-0.5f, 0.85f), P(0.5f, 0.85f), P(0.9f, 0.85f)}, false);
        p.line(0, 0.85f, 0, -0.85f);
        p.arrowHead(0, -0.85f, -kPi / 2, 0.32f);
        break;
    default: binIcon(p); break;  // 20, 66
    }
}

}  // namespace

float toolIconThickness(float size) { return std::max(0.085f * size, 1.3f); }

void IconPen::line(float u0, float v0, float u1, float v1) const
{
    list->AddLine(at(u0, v0), at(u1, v1), colour, thickness);
}

void IconPen::polyline(std::initializer_list<ImVec2> units, bool closed) const
{
    for (const ImVec2& q : units) list->PathLineTo(at(q.x, q.y));
    list->PathStroke(colour, closed ? ImDrawFlags_Closed : ImDrawFlags_None, thickness);
}

void IconPen::fill(std::initializer_list<ImVec2> units) const
{
    for (const ImVec2& q : units) list->PathLineTo(at(q.x, q.y));
    list->PathFillConvex(colour);
}

void IconPen::rect(float u0, float v0, float u1, float v1, float rounding) const
{
    list->AddRect(at(u0, v0), at(u1, v1), colour, rounding * scale, ImDrawFlags_None, thickness);
}

void IconPen::fillRect(float u0, float v0, float u1, float v1, float rounding) const
{
    list->AddRectFilled(at(u0, v0), at(u1, v1), colour, rounding * scale);
}

void IconPen::ring(float u, float v, float r) const { list->AddCircle(at(u, v), r * scale, colour, 0, thickness); }

void IconPen::dot(float u, float v, float r) const { list->AddCircleFilled(at(u, v), std::max(r * scale, 1.0f), colour); }

void IconPen::arc(float u, float v, float r, float from, float to) const
{
    list->PathArcTo(at(u, v), r * scale, from, to, 20);
    list->PathStroke(colour, ImDrawFlags_None, thickness);
}

void IconPen::bezier(ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3) const
{
    list->AddBezierCubic(at(p0.x, p0.y), at(p1.x, p1.y), at(p2.x, p2.y), at(p3.x, p3.y), colour, thickness);
}

void IconPen::arrowHead(float tipU, float tipV, float angle, float length) const
{
    polyline({ImVec2(tipU - length * std::cos(angle - 0.55f), tipV - length * std::sin(angle - 0.55f)),
              ImVec2(tipU, tipV),
              ImVec2(tipU - length * std::cos(angle + 0.55f), tipV - length * std::sin(angle + 0.55f))},
             false);
}

void isoCubeIcon(const IconPen& pen, int face)
{
    if (face >= 1 && face <= 3) {
        IconPen shade = pen;
        shade.colour = withAlpha(pen.colour, 0xC0);
        if (face == 1) shade.fill({P(0, -0.85f), P(0.78f, -0.42f), P(0, 0.02f), P(-0.78f, -0.42f)});
        if (face == 2) shade.fill({P(-0.78f, -0.42f), P(0, 0.02f), P(0, 0.88f), P(-0.78f, 0.45f)});
        if (face == 3) shade.fill({P(0, 0.02f), P(0.78f, -0.42f), P(0.78f, 0.45f), P(0, 0.88f)});
    }
    pen.polyline({P(0, -0.85f), P(0.78f, -0.42f), P(0.78f, 0.45f), P(0, 0.88f), P(-0.78f, 0.45f), P(-0.78f, -0.42f)},
                 true);
    pen.polyline({P(-0.78f, -0.42f), P(0, 0.02f), P(0.78f, -0.42f)}, false);
    pen.line(0, 0.02f, 0, 0.88f);
}

void drawToolIcon(ImDrawList* list, int kind, ImVec2 centre, float size, ImU32 colour)
{
    if (!list) return;
    const IconPen pen{list, centre, 0.4f * size, toolIconThickness(size), colour};
    if (kind < 0 || kind >= kToolIconKinds) {
        pen.ring(0, 0, 0.6f);
        return;
    }
    drawKind(pen, kind);
}

bool toolIconButton(const char* id, int kind, float size, bool selected, const char* tooltip, bool hasFlyout,
                    ImU32 accent)
{
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size, min.y + size);
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(size, size));
    // The item registry learns the button by its id text, lit when selected (it has no visible label).
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads g
    IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetItemID(), id,
                                GImGui->LastItemData.StatusFlags | ImGuiItemStatusFlags_Checkable |
                                    (selected ? ImGuiItemStatusFlags_Checked : 0));
    const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    const bool disabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) != 0;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float rounding = ImGui::GetStyle().FrameRounding;
    ImU32 iconColour = ImGui::GetColorU32(ImGuiCol_Text);
    ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
    if (accent != 0) {
        const ImVec4 a = ImGui::ColorConvertU32ToFloat4(accent);
        if (hovered || held)
            list->AddRectFilled(min, max, ImGui::ColorConvertFloat4ToU32(ImVec4(a.x, a.y, a.z, held ? 1.0f : 0.6f)),
                                rounding);
        else if (selected)
            list->AddRectFilled(min, max, scaledRgb(a, 0.55f, 0.95f), rounding);
        const bool lit = hovered || held || selected;
        const float m = std::max(0.07f * size, 2.0f);
        const float barTop = min.y + size * 0.22f, barBottom = min.y + size * 0.78f;
        list->AddRectFilled(ImVec2(min.x + 2, barTop), ImVec2(min.x + 2 + m, barBottom), lit ? 0xE6FFFFFFu : accent,
                            m / 2);
        if (lit) iconColour = IM_COL32_WHITE;
        centre.x += m / 2;
    } else if (selected) {
        list->AddRectFilled(min, max, scaledRgb(skinAccent(), 0.75f, 1.0f), rounding);
        iconColour = IM_COL32_WHITE;
    } else if (hovered || held) {
        list->AddRectFilled(min, max, ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered),
                            rounding);
    }
    if (disabled) iconColour = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    drawToolIcon(list, kind, centre, 0.62f * size, iconColour);
    if (hasFlyout && accent == 0) {
        const float leg = std::max(0.16f * size, 4.0f);
        const ImVec2 corner(max.x - 2, max.y - 2);
        list->AddTriangleFilled(corner, ImVec2(corner.x - leg, corner.y), ImVec2(corner.x, corner.y - leg), iconColour);
    }
    if (tooltip && *tooltip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tooltip);
    return clicked;
}

}  // namespace zelt::ui
