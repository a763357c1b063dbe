// The farmland's finish: post fences along the borders of pastures, some with a hedgerow, and herds of cattle
// that move once during the survey.
#include "synth/river/builder.h"
#include "synth/river/land_use.h"
#include "synth/river/noise.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

constexpr int kCow = 38, kWoodDeck = 41;

// Scaling by 2^32 makes a fraction that depends only on the two keys and the seed, so fence
// choices draw nothing from rng.
double unitHash(std::int32_t a, std::int32_t b, std::uint32_t seed) { return hashCorner(a, b, seed) / 4294967296.0; }

}  // namespace

// Walks the pairs of neighbouring parcels, samples points along the line midway between their two
// centres, and sets a post at each point that passes all the tests below.
void Builder::makeFences()
{
    const int posts = addMaterial(kWoodDeck, 1, 120, 100, 78);
    // Only four of the eight neighbour directions are listed because the other parcel covers the
    // opposite four. Each pair thus comes up once, with b greater than a, which keeps its hash
    // keys in a fixed order.
    const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    for (int r = 0; r < parcelRows; ++r) {
        for (int c = 0; c < parcelCols; ++c) {
            const int a = r * parcelCols + c;
            for (const auto& st : steps) {
                const int nc = c + st[0], nr = r + st[1];
                if (nc < 0 || nc >= parcelCols || nr < 0 || nr >= parcelRows) continue;
                const int b = nr * parcelCols + nc;
                const Parcel& A = parcels[std::size_t(a)];
                const Parcel& B = parcels[std::size_t(b)];
                const bool pa = A.kind == Pasture, pb = B.kind == Pasture;
                if (!pa && !pb) continue;
                // A border between two pastures is fenced for about half of the pairs, while a
                // border between pasture and other land goes on unconditionally.
                if (pa && pb && !(unitHash(a, b, seed + 911) >= 0.5)) continue;
                const bool hedge = unitHash(a, b, seed + 912) < 0.3;
                const Vec2 Ap{A.x, A.y}, Bp{B.x, B.y};
                // e is t turned a quarter turn left, so M + s * e is equally far from both
                // centres. That is why the distance to A alone is enough in the test against third
                // parcels.
                const Vec2 M = 0.5 * (Ap + Bp), t = unitVector(Bp - Ap), e{-t.y, t.x};
                // The run of 2.4 parcel sizes is deliberately generous; the ownership and distance
                // tests trim it to the part where the two parcels meet.
                for (double s = -1.2 * parcelSize; s <= 1.2 * parcelSize; s += 2.5) {
                    const Vec2 X = M + s * e;
                    if (X.x < 3 || X.y < 3 || X.x > siteLength - 3 || X.y > siteWidth - 3) continue;
                    int parcel = -1;
                    const int code = landCover(X.x, X.y, &parcel);
                    if (parcel != a && parcel != b) continue;
                    const double dA = length(X - Ap);
                    // Adding 0.5 rounds to the nearest grid index: with a parcel size of 100, x =
                    // 130 gives int(1.8) = 1. The nine cells around it are searched for a third
                    // parcel whose centre is over 0.5 m closer, which ends the fence at the
                    // corner.
                    const int i0 = int(X.x / parcelSize + 0.5), j0 = int(X.y / parcelSize + 0.5);
                    bool off = false;
                    for (int dj = -1; dj <= 1 && !off; ++dj)
                        for (int di = -1; di <= 1 && !off; ++di) {
                            const int ci = i0 + di, cj = j0 + dj;
                            if (ci < 0 || ci >= parcelCols || cj < 0 || cj >= parcelRows) continue;
                            const int q = cj * parcelCols + ci;
                            if (q == a || q == b) continue;
                            const Parcel& Q = parcels[std::size_t(q)];
                            off = length(X - Vec2{Q.x, Q.y}) < dA - 0.5;
                        }
                    if (off) continue;
                    // The range test relies on the order of the land use codes from Town to
                    // Channel, so a code inserted between them is excluded too.
                    if (code == RiverWoods || (code >= Town && code <= Channel)) continue;
                    const std::uint64_t k = scene.cellIndex(X.x, X.y);
                    if (roadClearance[k] < 8) continue;
                    const int fx = std::clamp(int(std::floor(X.x)), 0, footprintNx - 1);
                    const int fy = std::clamp(int(std::floor(X.y)), 0, footprintNy - 1);
                    if (footprint[std::size_t(fy) * std::size_t(footprintNx) + std::size_t(fx)] != 0) continue;
                    const double g = scene.ground[k];
                    // The box starts 0.1 m below the cell's ground height, so that a post does not
                    // hover where the ground dips.
                    addOrientedBox(X, std::atan2(e.y, e.x), 0.06, 0.06, g - 0.1, g + 1.3, posts);
                    if (!hedge) continue;
                    // Hedge plants are keyed by position in cells a third of a metre wide, not by
                    // the parcel pair.
                    const int ix = int(3 * X.x), iy = int(3 * X.y);
                    if (!(unitHash(ix, iy, seed + 913) < 0.45)) continue;
                    // Heights start at 1 m and stay below 5.5 m. A hash of 0.5 gives 3.25 m and
                    // kind 6, one of 0.8 gives 4.6 m and kind 4.
                    const double height = 1 + 4.5 * unitHash(ix, iy, seed + 914);
                    addPlant(X.x + 0.4, X.y + 0.3, height > 3.6 ? 4 : 6, height, {0, 0});
                }
            }
        }
    }
}

// Moves an animal without animation: it is built at two places, and the time limits on each copy's
// material make the first vanish when the second appears.
void Builder::makeCattle()
{
    static const int coats[3][3] = {{232, 228, 218}, {120, 84, 58}, {40, 38, 36}};
    for (const Parcel& parcel : parcels) {
        if (parcel.kind != Pasture) continue;
        if (rng.uniform() >= 0.5) continue;
        // These draws come from the shared rng, so adding, removing or reordering one changes what
        // is generated after it for the same seed.
        const double hy = parcel.y - 40 + 80 * rng.uniform();
        const double hx = parcel.x - 40 + 80 * rng.uniform();
        const int herd = 8 + int(15 * rng.uniform());
        for (int c = 0; c < herd; ++c) {
            // The moment of the move lies between 0.15 and 0.85 of the survey, which leaves time
            // on both sides of it.
            const double tau = 0.15 + 0.7 * rng.uniform();
            Vec2 q1, q2;
            q1.y = hy + 14 * rng.gauss();
            q1.x = hx + 14 * rng.gauss();
            q2.y = q1.y + 22 * rng.gauss();
            q2.x = q1.x + 22 * rng.gauss();
            const double u = rng.uniform();
            const int coat = u < 0.6 ? 0 : (u < 0.85 ? 1 : 2);
            for (int copy = 0; copy < 2; ++copy) {
                const Vec2 Q = copy == 0 ? q1 : q2;
                if (Q.x < 4 || Q.y < 4 || Q.x > siteLength - 4 || Q.y > siteWidth - 4) continue;
                // Each copy is tested on its own, so an animal may exist only before or only after
                // its move.
                if (landCover(Q.x, Q.y) != Pasture || !canPlace(Q.x, Q.y, 2)) continue;
                // Body and head share the copy's material, so both come and go with it.
                const int m = addMaterial(kCow, 1, coats[coat][0], coats[coat][1], coats[coat][2]);
                // The huge limits leave the outer ends open, and both copies share tau as the
                // changeover.
                scene.materials[std::size_t(m)].presentFrom = copy == 0 ? -1e30f : float(tau);
                scene.materials[std::size_t(m)].presentUntil = copy == 0 ? float(tau) : 1e30f;
                const double phi = 2 * M_PI * rng.uniform();
                const double g = scene.groundHeight(Q.x, Q.y);
                addOrientedBox(Q, phi, 0.95, 0.3, g + 0.55, g + 1.32, m);
                addOrientedBox(Q + 1.1 * Vec2{std::cos(phi), std::sin(phi)}, phi, 0.25, 0.14, g + 0.9, g + 1.45, m);
                if (copy == 0) ++cattle;
            }
        }
    }
}

}  // namespace zelt::synth::river
