// The road bridge over the river: a hogged deck with footways and parapets, its piers and abutments, and its
// outline and carriageway edges as truth lines.
#include "synth/river/builder.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

// Sweeps one cross-section along the bridge axis and hangs the supports and truth lines on it. The
// lambda P turns distance from the south end, offset to the left and absolute height into a site
// point, and top gives the deck height that the sections, piers and edge lines share. The ground
// is read under piers and abutments, so the road corridors must already be cut.
constexpr int kBridge = 28, kBridgeRoad = 29;

}  // namespace

void Builder::makeBridge()
{
    const int deck = addMaterial(kBridgeRoad, -1, -1, -1, -1);
    const int structure = addMaterial(kBridge, -1, -1, -1, -1);
    const int parapet = addMaterial(kBridge, 17, 176, 176, 172);

    const Vec2 S = bridgeSouthEnd, a = bridgeAxis, q{-a.y, a.x};
    const double t = length(bridgeNorthEnd - S);
    const double A = mainRoadHalfWidth, B = A + 1.5, C = A + 1.75;
    auto P = [&](double s, double d, double h) {
        const Vec2 p = S + s * a + d * q;
        return Vec3{p.x, p.y, h};
    };
    // A parabola over the span: 0.02 m above deckZ at both ends and 0.37 m at mid-span. The clamp
    // keeps it level on the pieces that run past the ends.
    auto top = [&](double s) {
        const double u = 2 * std::clamp(s, 0.0, t) / t - 1;
        return deckZ + 0.02 + 0.35 * (1 - u * u);
    };

    // The pieces cover -1 to t + 1, lapping 1 m over each bank so that no gap opens at the road. A
    // 60 m span gives 12 pieces of 5.17 m.
    const int n = std::max(int(std::ceil(t / 5)), 4);
    for (int i = 0; i < n; ++i) {
        const double s0 = i * (t + 2) / n - 1, s1 = (i + 1) * (t + 2) / n - 1;
        const double z0 = top(s0), z1 = top(s1);
        addQuad(P(s0, -A, z0), P(s1, -A, z1), P(s1, A, z1), P(s0, A, z0), deck);
        for (double side : {-1.0, 1.0}) {
            const double a1 = side * A, b1 = side * B, c1 = side * C;
            addQuad(P(s0, a1, z0 + 0.18), P(s1, a1, z1 + 0.18), P(s1, b1, z1 + 0.18), P(s0, b1, z0 + 0.18), structure);
            addQuad(P(s0, a1, z0), P(s1, a1, z1), P(s1, a1, z1 + 0.18), P(s0, a1, z0 + 0.18), structure);
            addQuad(P(s0, b1, z0 + 0.18), P(s1, b1, z1 + 0.18), P(s1, b1, z1 + 1.05), P(s0, b1, z0 + 1.05), parapet);
            addQuad(P(s0, b1, z0 + 1.05), P(s1, b1, z1 + 1.05), P(s1, c1, z1 + 1.05), P(s0, c1, z0 + 1.05), parapet);
            addQuad(P(s0, c1, z0 - 1.25), P(s1, c1, z1 - 1.25), P(s1, c1, z1 + 1.05), P(s0, c1, z0 + 1.05), structure);
        }
        addQuad(P(s0, -C, z0 - 1.25), P(s1, -C, z1 - 1.25), P(s1, C, z1 - 1.25), P(s0, C, z0 - 1.25), structure);
    }

    const double across = std::atan2(q.y, q.x);
    // A 100 m span rounds to 4 bays, so 3 piers stand at 25, 50 and 75 m.
    const long m = std::max(std::lround(t / 24) - 1, 1L);
    for (long j = 1; j <= m; ++j) {
        const double s = double(j) * t / double(m + 1);
        const Vec2 G = S + s * a;
        const double g = scene.groundHeight(G.x, G.y), h = top(s);
        // Near the banks the deck is too low for a pier and its crosshead.
        if (h - g < 2.5) continue;
        addOrientedBox(G, across, A + 0.6, 0.55, g - 1, h - 1.25, structure);
        addOrientedBox(G, across, A + 1.55, 0.9, h - 2.05, h - 1.25, structure);
    }
    for (const Vec2 c : {S - 0.6 * a, bridgeNorthEnd + 0.6 * a})
        addOrientedBox(c, across, A + 2.55, 0.5, scene.groundHeight(c.x, c.y) - 2, deckZ - 0.02, structure);

    TruthLine outline;
    outline.layer = "BRIDGE_TRUTH";
    outline.closed = true;
    outline.points = {P(0, -C, deckZ), P(t, -C, deckZ), P(t, C, deckZ), P(0, C, deckZ)};
    scene.truthLines.push_back(std::move(outline));
    for (double side : {-1.0, 1.0}) {
        TruthLine edge;
        edge.layer = "ROADS_TRUTH";
        // Nine points follow the hog, whereas the outline stays flat at deckZ.
        for (int k = 0; k <= 8; ++k) edge.points.push_back(P(k * t / 8, side * A, top(k * t / 8)));
        scene.truthLines.push_back(std::move(edge));
    }
}

}  // namespace zelt::synth::river
