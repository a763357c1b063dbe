// Building the scan-job world: rooms, doors, windows, walls, slabs, roof, furniture, terrain and vegetation.
#include "synth/scanjob_model.h"

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

// Footprint sides in metres, a along x and b along y until build() swaps them for a turned piece.
// Pieces with againstWall set are pushed to one of the four room walls, the others land anywhere
// in the room.
struct FurnitureType {
    double a, b;
    bool againstWall;
};

// Row i is the footprint of type i in TriMesh::addFurniture. A new row also needs the 9 in the
// type draw of build() raised.
constexpr FurnitureType kFurniture[9] = {{1.4, 0.8, false}, {0.5, 0.5, false}, {2.0, 1.5, true},
                                         {1.2, 0.6, true},  {0.9, 0.3, true},  {0.4, 0.4, false},
                                         {0.6, 0.6, false}, {0.6, 0.6, false}, {1.2, 0.6, true}};

// Zero inside the rectangle and on its edge, otherwise the straight distance to the nearest edge
// or corner: from (5, 5) to the rectangle 0..2 by 0..1 it is hypot(3, 4) = 5.
double distanceToRect(double px, double py, double x0, double y0, double x1, double y1)
{
    const double dx = std::max({x0 - px, 0.0, px - x1});
    const double dy = std::max({y0 - py, 0.0, py - y1});
    return std::hypot(dx, dy);
}

}  // namespace

// Reads params, keepOut and the road edges, so build() must have set them first, and the
// parameters it was given must outlive later calls, since only their address is kept.
double ScanJobModel::groundHeight(double x, double y) const
{
    const ScanJobParams& P = *params;
    auto waves = [&](double px, double py) {
        return P.roughness * (0.5 * std::sin(0.31 * px - 0.2 * py + 1.1) +
                              std::sin(0.13 * px + 0.7) * std::cos(0.09 * py - 0.3) +
                              0.35 * std::cos(0.23 * py + 0.5 * px));
    };
    auto hill = [&](double px, double py) {
        // A radius of zero or less means no hill and also avoids the division by zero below.
        if (!(P.hillR > 0)) return 0.0;
        const double hx = P.siteW * P.hillX - P.siteW / 2, hy = P.siteD * P.hillY - P.siteD / 2;
        return P.hillH * std::exp(-((px - hx) * (px - hx) + (py - hy) * (py - hy)) / (2 * P.hillR * P.hillR));
    };
    // Smoothstep over the first 4 m outside the keep-out rectangle: 0 at its edge, 0.5 at 2 m, 1
    // from 4 m on. The terrain therefore meets the house at height 0 without a kink.
    auto blend = [&](double px, double py) {
        const double d = distanceToRect(px, py, keepOut[0], keepOut[1], keepOut[2], keepOut[3]);
        const double s = std::min(d / 4, 1.0);
        return s * s * (3 - 2 * s);
    };
    // The height is taken on the road's centre line, so the road is level across its width and
    // follows the terrain only along x, 3 cm lower.
    if (y >= roadY0 && y <= roadY1) {
        const double ym = (roadY0 + roadY1) / 2;
        return blend(x, ym) * (waves(x, ym) + hill(x, ym)) - 0.03;
    }
    return blend(x, y) * (waves(x, y) + hill(x, y));
}

// The corners must follow each other around the outline; the quad is split along p0-p2 and both
// halves keep its winding.
void ScanJobModel::addQuad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, std::uint8_t kind)
{
    tris.addTri(p0, p1, p2, kind);
    tris.addTri(p0, p2, p3, kind);
}

// Cuts the run into boxes: full height between openings, plus one below and one above each
// opening. A run from -5 to 5 with h = 2.7 and a door 1 wide and 2.1 high at 0 gives -5..-0.5, the
// lintel 2.1..2.7 and 0.5..5. The openings come by value because they are sorted here; the
// caller's list keeps its order.
void ScanJobModel::addWallRun(bool alongX, double from, double to, double line, double t, double h,
                              std::vector<WallOpening> openings, std::uint8_t kind)
{
    std::sort(openings.begin(), openings.end(),
              [](const WallOpening& a, const WallOpening& b) { return a.centre < b.centre; });
    auto piece = [&](double s0, double s1, double z0, double z1) {
        if (alongX)
            tris.addBox({s0, line - t / 2, z0}, {s1, line + t / 2, z1}, kind);
        else
            tris.addBox({line - t / 2, s0, z0}, {line + t / 2, s1, z1}, kind);
    };
    double cursor = from;
    for (const WallOpening& o : openings) {
        // Clipping to the cursor and the end of the run keeps overlapping openings from producing
        // boxes that run backwards; an opening with nothing left is skipped.
        const double lo = std::max(o.centre - o.width / 2, cursor), hi = std::min(o.centre + o.width / 2, to);
        if (lo >= hi) continue;
        if (lo - cursor >= 1e-6 && h >= 1e-6) piece(cursor, lo, 0, h);
        cursor = hi;
        if (hi - lo >= 1e-6) {
            // A door has bottom 0 and so gets no box below it. The 1e-6 limits drop slivers
            // without volume.
            if (o.bottom >= 1e-6) piece(lo, hi, 0, o.bottom);
            if (h - o.top >= 1e-6) piece(lo, hi, o.top, h);
        }
    }
    if (to - cursor >= 1e-6 && h >= 1e-6) piece(cursor, to, 0, h);
}

void ScanJobModel::addWindowGlass(const std::vector<WallOpening>& openings, bool alongX, double line)
{
    for (const WallOpening& o : openings) {
        // A bottom above 0 is what marks a window; doors start at 0 and stay open. The pane is a
        // single sheet without thickness at the given line.
        if (!(o.bottom > 0)) continue;
        const double s0 = o.centre - o.width / 2, s1 = o.centre + o.width / 2;
        auto at = [&](double s, double z) { return alongX ? Vec3{s, line, z} : Vec3{line, s, z}; };
        tris.addTri(at(s0, o.bottom), at(s1, o.bottom), at(s1, o.top), kGlass);
        tris.addTri(at(s0, o.bottom), at(s1, o.top), at(s0, o.top), kGlass);
    }
}

// The house is centred on the origin with its floor at z = 0. The random draws form one sequence,
// so adding, removing or reordering a draw changes everything built after it for the same seed.
// Doors, trees, bushes, triangles and counters are appended to, so the model is expected to be
// empty at the start.
void ScanJobModel::build(const ScanJobParams& P, ScanRng& rng)
{
    params = &P;
    auto U = [&] { return drawU64(rng); };
    const double W = P.houseW, D = P.houseD, H = P.wallH, t = P.wallThickness, dw = P.doorW, dh = P.doorH;
    const double ww = P.windowW;
    keepOut[0] = -W / 2 - 2.5;
    keepOut[1] = -D / 2 - 2.5;
    keepOut[2] = W / 2 + 2.5;
    keepOut[3] = D / 2 + 2.5;
    // roadPos is a fraction of the site depth: 0.1 on a 60 m site puts the centre line at y = -24.
    // The road runs along x over the whole site.
    const double yr = P.siteD * P.roadPos - P.siteD / 2;
    roadY0 = yr - P.roadW / 2;
    roadY1 = yr + P.roadW / 2;

    const int nx = std::clamp(P.roomsX, 1, 8), ny = std::clamp(P.roomsY, 1, 8);
    std::vector<double> xs(nx + 1), ys(ny + 1);
    for (int i = 0; i <= nx; ++i) xs[i] = i * W / nx - W / 2;
    for (int j = 0; j <= ny; ++j) ys[j] = j * D / ny - D / 2;
    // Only inner lines move, by at most 0.15 of the mean room width, so neighbouring lines stay at
    // least 0.7 of it apart. With W = 10 and two rooms, a draw of 0.9 moves the middle line by
    // 0.6.
    for (int i = 1; i < nx; ++i) xs[i] += (U() - 0.5) * 0.3 * W / nx;
    for (int j = 1; j < ny; ++j) ys[j] += (U() - 0.5) * 0.3 * D / ny;

    rooms.assign(std::size_t(nx) * ny, {});
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c) {
            ScanRoom& m = rooms[c + nx * r];
            // Room bounds are the inner wall faces. Exterior walls lie wholly inside the house
            // outline and take the full t, while inner walls are centred on their line and take
            // half from each side.
            m.x0 = c == 0 ? t - W / 2 : xs[c] + t / 2;
            m.x1 = c == nx - 1 ? W / 2 - t : xs[c + 1] - t / 2;
            m.y0 = r == 0 ? t - D / 2 : ys[r] + t / 2;
            m.y1 = r == ny - 1 ? D / 2 - t : ys[r + 1] - t / 2;
        }

    // Doors: a random spanning tree from the entrance room, so every room is reachable.
    const int e = nx / 2;
    std::vector<std::pair<int, int>> pairs;
    std::vector<char> marked(rooms.size(), 0);
    std::vector<int> stack{e};
    marked[e] = 1;
    // Depth-first walk: a room stays on the stack until it has no unmarked neighbour, and each
    // newly marked room adds one pair, so there is one door fewer than rooms.
    while (!stack.empty()) {
        const int top = stack.back(), c = top % nx, r = top / nx;
        int cand[4], n = 0;
        if (c > 0 && !marked[top - 1]) cand[n++] = top - 1;
        if (c < nx - 1 && !marked[top + 1]) cand[n++] = top + 1;
        if (r > 0 && !marked[top - nx]) cand[n++] = top - nx;
        if (r < ny - 1 && !marked[top + nx]) cand[n++] = top + nx;
        if (n == 0) {
            stack.pop_back();
            continue;
        }
        // The modulo keeps the index in range should the product round up to n.
        const int pick = cand[int(std::floor(U() * n)) % n];
        marked[pick] = 1;
        pairs.push_back({top, pick});
        stack.push_back(pick);
    }
    // Extra doors are appended to the same list, so the search below stops at the tree's pairs.
    const std::size_t treeCount = pairs.size();
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c) {
            const int i = c + nx * r;
            // Looking only towards larger x and y visits each shared wall once.
            for (int other : {c < nx - 1 ? i + 1 : -1, r < ny - 1 ? i + nx : -1}) {
                if (other < 0) continue;
                bool tree = false;
                for (std::size_t k = 0; k < treeCount; ++k)
                    if ((pairs[k].first == i && pairs[k].second == other) ||
                        (pairs[k].first == other && pairs[k].second == i))
                        tree = true;
                if (tree) continue;
                if (P.extraDoorChance > U()) pairs.push_back({i, other});
            }
        }

    // yLines[j] collects the openings of the wall along x at ys[j], xLines[i] those of the wall
    // along y at xs[i]; the first and last of each are the exterior walls.
    std::vector<std::vector<WallOpening>> yLines(ny + 1), xLines(nx + 1);
    // Keeps 0.4 m between the door edge and the room corner: in a room from 0 to 4 a 0.9 m door is
    // centred within 0.85..3.15. If the wall is too short for that, the door goes to the middle
    // and no number is drawn.
    auto place = [&](double lo, double hi) {
        const double lower = lo + 0.4 + dw / 2, upper = hi - 0.4 - dw / 2;
        return upper > lower ? lower + U() * (upper - lower) : (lo + hi) / 2;
    };
    for (auto [a, b] : pairs) {
        const int lo = std::min(a, b), hi = std::max(a, b);
        const ScanRoom& m = rooms[lo];
        // Two rooms in the same column are neighbours in y, so their door is in a wall along x;
        // otherwise they share a wall along y.
        if (lo % nx == hi % nx) {
            const int r = lo / nx;
            const double x = place(m.x0, m.x1);
            yLines[r + 1].push_back({x, dw, 0, dh});
            doors.push_back({lo, hi, x, ys[r + 1], 0, 1, 0});
        } else {
            const int c = hi % nx;
            const double y = place(m.y0, m.y1);
            xLines[c].push_back({y, dw, 0, dh});
            doors.push_back({lo, hi, xs[c], y, 0, 0, 0});
        }
    }
    const ScanRoom& entrance = rooms[e];
    const double mainX = (entrance.x0 + entrance.x1) / 2;
    yLines[0].push_back({mainX, dw, 0, dh});
    // The main door leads outside, which roomB = -1 records.
    doors.push_back({e, -1, mainX, t / 2 - D / 2, 0, 1, 1});

    // Windows on the exterior sides of every room.
    const int wpw = std::clamp(P.windowsPerWall, 0, 4);
    // Leaves at least 0.2 m of wall above the window, whatever sill and height were asked for.
    const double wtop = std::min(P.windowSill + P.windowH, H - 0.2);
    for (int i = 0; i < int(rooms.size()); ++i) {
        const ScanRoom& m = rooms[i];
        const int c = i % nx, r = i / nx;
        struct Side {
            bool on;
            double s0, len;
            std::vector<WallOpening>* list;
            bool front;
        };
        const Side sides[4] = {{r == 0, m.x0, m.x1 - m.x0, &yLines[0], true},
                               {r == ny - 1, m.x0, m.x1 - m.x0, &yLines[ny], false},
                               {c == 0, m.y0, m.y1 - m.y0, &xLines[0], false},
                               {c == nx - 1, m.y0, m.y1 - m.y0, &xLines[nx], false}};
        for (const Side& s : sides) {
            if (!s.on || wpw < 1 || ww + 0.6 > s.len) continue;
            // Each window needs its width plus 0.6 m, and the windows sit in equal shares of the
            // wall: 4 m with 1.2 m windows holds two, centred 1 m and 3 m along.
            const int n = std::min(int(std::floor(s.len / (ww + 0.6))), wpw);
            for (int k = 0; k < n; ++k) {
                const double centre = s.s0 + (k + 0.5) * s.len / n;
                // Drops a window that would come within 0.3 m of the main door.
                if (s.front && i == e && std::fabs(centre - mainX) < (dw + ww) / 2 + 0.3) continue;
                s.list->push_back({centre, ww, P.windowSill, wtop});
                ++windowCount;
            }
        }
    }

    // The front and back walls run the full width and own the corners; the side walls stop at
    // their inner faces, so the corners are not built twice. Both doors and windows must be in the
    // lists by now.
    addWallRun(true, -W / 2, W / 2, t / 2 - D / 2, t, H, yLines[0], kWallExterior);
    addWallRun(true, -W / 2, W / 2, D / 2 - t / 2, t, H, yLines[ny], kWallExterior);
    addWallRun(false, t - D / 2, D / 2 - t, t / 2 - W / 2, t, H, xLines[0], kWallExterior);
    addWallRun(false, t - D / 2, D / 2 - t, W / 2 - t / 2, t, H, xLines[nx], kWallExterior);
    for (int i = 1; i < nx; ++i) addWallRun(false, t - D / 2, D / 2 - t, xs[i], t, H, xLines[i], kWallInterior);
    for (int j = 1; j < ny; ++j) addWallRun(true, t - W / 2, W / 2 - t, ys[j], t, H, yLines[j], kWallInterior);
    addWindowGlass(yLines[0], true, t / 2 - D / 2);
    addWindowGlass(yLines[ny], true, D / 2 - t / 2);
    addWindowGlass(xLines[0], false, t / 2 - W / 2);
    addWindowGlass(xLines[nx], false, W / 2 - t / 2);

    tris.addBox({-W / 2, -D / 2, -0.3}, {W / 2, D / 2, 0}, kFloor);
    tris.addBox({-W / 2, -D / 2, H}, {W / 2, D / 2, H + 0.25}, kCeiling);
    const double zb = H + 0.25, o = P.roofOverhang;
    const double X0 = -W / 2 - o, X1 = W / 2 + o, Y0 = -D / 2 - o, Y1 = D / 2 + o;
    if (P.roofKind == 1) {
        const double k = std::tan(std::clamp(P.roofPitchDeg, 5.0, 60.0) * M_PI / 180);
        if (W >= D) {
            // The ridge follows the longer side. zr is measured from the eaves and zg from the
            // wall, so the gable lies below the roof by the slope times the overhang: D = 8,
            // overhang 0.5 and 45 degrees give 4.5 and 4 above zb.
            const double zr = zb + k * Y1, zg = zb + k * D / 2;
            addQuad({X0, Y0, zb}, {X1, Y0, zb}, {X1, 0, zr}, {X0, 0, zr}, kRoof);
            addQuad({X0, Y1, zb}, {X0, 0, zr}, {X1, 0, zr}, {X1, Y1, zb}, kRoof);
            tris.addTri({-W / 2, -D / 2, zb}, {-W / 2, D / 2, zb}, {-W / 2, 0, zg}, kWallExterior);
            tris.addTri({W / 2, -D / 2, zb}, {W / 2, 0, zg}, {W / 2, D / 2, zb}, kWallExterior);
        } else {
            const double zr = zb + k * X1, zg = zb + k * W / 2;
            addQuad({X0, Y0, zb}, {0, Y0, zr}, {0, Y1, zr}, {X0, Y1, zb}, kRoof);
            addQuad({X1, Y0, zb}, {X1, Y1, zb}, {0, Y1, zr}, {0, Y0, zr}, kRoof);
            tris.addTri({-W / 2, -D / 2, zb}, {0, -D / 2, zg}, {W / 2, -D / 2, zb}, kWallExterior);
            tris.addTri({-W / 2, D / 2, zb}, {W / 2, D / 2, zb}, {0, D / 2, zg}, kWallExterior);
        }
        // Closes the underside of the gable roof, overhang included.
        addQuad({X0, Y0, zb}, {X0, Y1, zb}, {X1, Y1, zb}, {X1, Y0, zb}, kWallExterior);
    } else {
        tris.addBox({X0, Y0, zb}, {X1, Y1, zb + 0.2}, kRoof);
    }

    // Furniture, kept clear of the room centre and its doorways (where stations stand).
    const int fmin = std::max(P.furnitureMin, 0), fmax = std::max(P.furnitureMax, fmin);
    for (int i = 0; i < int(rooms.size()); ++i) {
        const ScanRoom& m = rooms[i];
        std::vector<std::pair<double, double>> clear{{(m.x0 + m.x1) / 2, (m.y0 + m.y1) / 2}};
        for (const ScanDoor& d : doors)
            if (d.roomA == i || d.roomB == i) clear.push_back({d.x, d.y});
        std::vector<ScanRoom> placed;
        // An upper bound, not a promise: a piece too big for the room, or without a free spot
        // after 40 tries, is left out.
        const int n = fmin + int(std::floor(U() * (fmax - fmin + 1)));
        for (int p = 0; p < n; ++p) {
            const int type = int(std::floor(U() * 9)) % 9;
            const FurnitureType& ft = kFurniture[type];
            double fx = ft.a, fy = ft.b;
            if (!(U() >= 0.5)) std::swap(fx, fy);
            // Guarantees that the position draws below have at least 0.2 m of play and never a
            // negative range.
            if (fx > (m.x1 - m.x0) - 0.8 || fy > (m.y1 - m.y0) - 0.8) continue;
            for (int attempt = 0; attempt < 40; ++attempt) {
                double x, y;
                auto drawX = [&] { return m.x0 + 0.3 + U() * (m.x1 - m.x0 - 0.6 - fx); };
                auto drawY = [&] { return m.y0 + 0.3 + U() * (m.y1 - m.y0 - 0.6 - fy); };
                if (!ft.againstWall) {
                    x = drawX();
                    y = drawY();
                } else {
                    const int side = int(std::floor(U() * 4)) % 4;
                    if (side == 0) x = m.x0 + 0.05, y = drawY();
                    else if (side == 1) x = m.x1 - 0.05 - fx, y = drawY();
                    else if (side == 2) y = m.y0 + 0.05, x = drawX();
                    else y = m.y1 - 0.05 - fy, x = drawX();
                }
                bool bad = false;
                // Pieces closer than 0.25 m on both axes count as colliding.
                for (const ScanRoom& q : placed)
                    if (q.x0 <= x + fx + 0.25 && x <= q.x1 + 0.25 && q.y0 <= y + fy + 0.25 && y <= q.y1 + 0.25)
                        bad = true;
                for (auto [px, py] : clear)
                    if (distanceToRect(px, py, x, y, x + fx, y + fy) < 1.1) bad = true;
                if (bad) continue;
                placed.push_back({x, y, x + fx, y + fy});
                tris.addFurniture(type, x, y, x + fx, y + fy);
                ++furnitureCount;
                break;
            }
        }
    }

    // Terrain on a grid of about 0.5 m, left out under the floor.
    const int gx = std::max(int(std::ceil(2 * P.siteW)), 2), gy = std::max(int(std::ceil(2 * P.siteD)), 2);
    // Cells share their corner vertices, stored row by row with gx + 1 per row, so neighbouring
    // triangles meet exactly.
    std::vector<Vec3> verts(std::size_t(gx + 1) * (gy + 1));
    for (int j = 0; j <= gy; ++j)
        for (int i = 0; i <= gx; ++i) {
            const double x = i * P.siteW / gx - P.siteW / 2, y = j * P.siteD / gy - P.siteD / 2;
            verts[std::size_t(j) * (gx + 1) + i] = {x, y, groundHeight(x, y)};
        }
    // 192 per tree is 24 for the trunk plus 168 for the canopy, and 100 is one bush; these follow
    // from the segment counts used below.
    tris.reserve(tris.size() + std::size_t(2) * gx * gy + std::size_t(std::max(P.trees, 0)) * 192 +
                 std::size_t(std::max(P.bushes, 0)) * 100);
    for (int j = 0; j < gy; ++j)
        for (int i = 0; i < gx; ++i) {
            const Vec3 a = verts[std::size_t(j) * (gx + 1) + i], b = verts[std::size_t(j) * (gx + 1) + i + 1];
            const Vec3 c = verts[std::size_t(j + 1) * (gx + 1) + i + 1], d = verts[std::size_t(j + 1) * (gx + 1) + i];
            const double cx = (a.x + b.x + c.x + d.x) / 4, cy = (a.y + b.y + c.y + d.y) / 4;
            // Only cells centred more than 0.6 m inside the outline are left out, so the ground
            // reaches under the house edge and leaves no gap there.
            if (0.6 - W / 2 < cx && cx < W / 2 - 0.6 && 0.6 - D / 2 < cy && cy < D / 2 - 0.6) continue;
            // The kind goes by the cell centre but the height by each vertex, so the step to the
            // road is spread over the cells at its edge.
            const std::uint8_t kind = (roadY0 <= cy && cy <= roadY1) ? kRoad : kGround;
            tris.addTri(a, b, c, kind);
            tris.addTri(a, c, d, kind);
        }

    // The object's radius widens both the keep-out rectangle and the road strip, so crowns and
    // bushes reach into neither.
    auto blocked = [&](double x, double y, double r) {
        if (keepOut[0] - r < x && x < keepOut[2] + r && keepOut[1] - r < y && y < keepOut[3] + r) return true;
        return roadY0 - r < y && y < roadY1 + r;
    };
    for (int k = 0; k < std::max(P.trees, 0); ++k) {
        for (int attempt = 0; attempt < 60; ++attempt) {
            const double x = 2 - P.siteW / 2 + U() * (P.siteW - 4);
            const double y = 2 - P.siteD / 2 + U() * (P.siteD - 4);
            const double h = P.treeHMin + U() * std::max(P.treeHMax - P.treeHMin, 0.0);
            const double r = (0.22 + 0.13 * U()) * h;
            bool bad = blocked(x, y, r);
            // The new crown must stay 2 m clear of the trunks already standing; crowns may still
            // overlap.
            for (std::size_t q = 0; !bad && q < treeBases.size(); ++q)
                if (std::hypot(x - treeBases[q].x, y - treeBases[q].y) < r + treeTrunkRadii[q] + 2) bad = true;
            if (bad) continue;
            const double g = groundHeight(x, y), rt = 0.12 + 0.03 * h;
            // The trunk starts 0.2 m below ground so that no gap shows on a slope. For h = 10 it
            // ends 4.5 m up, inside the canopy that spans 3.9 to 11.1 m, so it needs no caps.
            tris.addCylinder({x, y, g - 0.2}, rt, 0.45 * h + 0.2, 12, kTrunk, false);
            const double ry = (0.85 + 0.3 * U()) * r;
            tris.addEllipsoid({x, y, g + 0.75 * h}, r, ry, 0.36 * h, 8, 12, kCanopy);
            treeBases.push_back({x, y, g});
            // Kept in step with treeBases: the distance checks read both lists with the same
            // index.
            treeTrunkRadii.push_back(rt);
            break;
        }
    }
    for (int k = 0; k < std::max(P.bushes, 0); ++k) {
        for (int attempt = 0; attempt < 60; ++attempt) {
            const double x = 1.5 - P.siteW / 2 + U() * (P.siteW - 3);
            const double y = 1.5 - P.siteD / 2 + U() * (P.siteD - 3);
            const double r = 0.5 + 0.7 * U();
            bool bad = blocked(x, y, r);
            // Bushes are tested against trees only, so two bushes may grow into each other.
            for (std::size_t q = 0; !bad && q < treeBases.size(); ++q)
                if (std::hypot(x - treeBases[q].x, y - treeBases[q].y) < r + treeTrunkRadii[q] + 2) bad = true;
            if (bad) continue;
            const double g = groundHeight(x, y);
            const double ry = (0.8 + 0.4 * U()) * r;
            // The centre is 0.45 r up and the half height 0.7 r, so a bush with r = 1 sinks 0.25 m
            // into the ground and rises 1.15 m above it.
            tris.addEllipsoid({x, y, g + 0.45 * r}, r, ry, 0.7 * r, 6, 10, kBush);
            bushBases.push_back({x, y, g});
            bushRadii.push_back(r);
            break;
        }
    }
}

}  // namespace zelt
