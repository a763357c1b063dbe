// Where the scanner stands: the middle of every room, every doorway, a ring around the house and a loose grid
// over the rest of the site, clear of trunks and bushes.
#include "synth/scanjob_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {

// Appends rooms, doors, ring and grid in that order, keeping what the vector already holds.
// Headings, jitter and nudges all draw from the one engine, so adding, dropping or reordering a
// U() call shifts the stations after it. Rooms, doors, trees and bushes must already be in the
// model, because they are only read here.
void ScanJobModel::planStations(const ScanJobParams& P, ScanRng& rng, std::vector<Station>& stations) const
{
    auto U = [&] { return drawU64(rng); };
    const double W = P.houseW, D = P.houseD, h = P.tripodH;
    const int nx = std::clamp(P.roomsX, 1, 8);
    // Indoors the scanner centre stays below the lintels and the ceiling slab: a tripod taller than the
    // openings would put it inside the wall and every beam would start inside a solid.
    const double roomZ = std::min(h, P.wallH - 0.15), doorZ = std::min(h, P.doorH - 0.15);
    char name[64];
    if (P.stationsRooms) {
        for (int i = 0; i < int(rooms.size()); ++i) {
            const ScanRoom& m = rooms[i];
            // Counts rooms row by row, nx to a row: with nx = 3, index 4 gives 4 % 3 + 1 = 2 and 4
            // / 3 + 1 = 2, hence room_2_2.
            std::snprintf(name, sizeof name, "room_%d_%d", i % nx + 1, i / nx + 1);
            stations.push_back({name, "room", i, (m.x0 + m.x1) / 2, (m.y0 + m.y1) / 2, roomZ, 2 * M_PI * U()});
        }
    }
    if (P.stationsDoors) {
        for (const ScanDoor& d : doors) {
            Station s;
            if (d.isMain) {
                s.name = "door_main";
                s.kind = "door_main";
            } else {
                std::snprintf(name, sizeof name, "door_%d-%d", d.roomA + 1, d.roomB + 1);
                s.name = name;
                s.kind = "door";
            }
            s.room = d.roomA;
            s.x = d.x;
            s.y = d.y;
            s.z = doorZ;
            s.heading = 2 * M_PI * U();
            stations.push_back(s);
        }
    }
    if (!P.stationsOutside) return;
    const double sp = std::max(P.scanSpacing, 2.0);
    // Free means at least 0.6 m outside the house rectangle along x or y, and clear of each trunk
    // by 0.8 m and each bush by 0.5 m beyond its radius.
    auto isFree = [&](double x, double y) {
        if (!(x <= -W / 2 - 0.6 || x >= W / 2 + 0.6 || y <= -D / 2 - 0.6 || y >= D / 2 + 0.6)) return false;
        for (std::size_t i = 0; i < treeBases.size(); ++i)
            if (std::hypot(x - treeBases[i].x, y - treeBases[i].y) < treeTrunkRadii[i] + 0.8) return false;
        for (std::size_t i = 0; i < bushBases.size(); ++i)
            if (std::hypot(x - bushBases[i].x, y - bushBases[i].y) < bushRadii[i] + 0.5) return false;
        return true;
    };
    const double hx = W / 2 + 3.5, hy = D / 2 + 3.5;
    // The first corner is repeated so that side e can run from corner e to corner e + 1 without
    // wrapping the index.
    const double corners[5][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}, {-hx, -hy}};
    int ring = 0;
    for (int e = 0; e < 4; ++e) {
        const double ax = corners[e][0], ay = corners[e][1], bx = corners[e + 1][0], by = corners[e + 1][1];
        const double L = std::hypot(bx - ax, by - ay);
        const int n = std::max(1, int(std::ceil(L / sp)));
        // j stops before n because the end corner starts the next side. A 14 x 10 m house has
        // sides of 21 and 17 m; at 10 m spacing n is 3 and 2, so the ring gets 10 stations.
        for (int j = 0; j < n; ++j) {
            double x = ax + (bx - ax) * j / n, y = ay + (by - ay) * j / n;
            // Each nudge is at most 0.35 m per axis. After the eighth the station stays where it
            // is, so the ring count depends only on house size and spacing.
            for (int move = 0; move < 8 && !isFree(x, y); ++move) {
                y += (U() - 0.5) * 0.7;
                x += (U() - 0.5) * 0.7;
            }
            std::snprintf(name, sizeof name, "out_ring_%02d", ring++);
            const double z = groundHeight(x, y) + h;
            stations.push_back({name, "outside", -1, x, y, z, 2 * M_PI * U()});
        }
    }
    const int gx = std::max(1, int(std::ceil(P.siteW / sp))), gy = std::max(1, int(std::ceil(P.siteD / sp)));
    for (int iy = 0; iy < gy; ++iy) {
        for (int ix = 0; ix < gx; ++ix) {
            // Cell centre plus a jitter of up to 0.15 * sp either way: a 60 m site at 10 m spacing
            // has six columns, the first centred on -25 m and shifted by at most 1.5 m.
            double x = (ix + 0.5) * P.siteW / gx - P.siteW / 2 + (U() - 0.5) * 0.3 * sp;
            double y = (iy + 0.5) * P.siteD / gy - P.siteD / 2 + (U() - 0.5) * 0.3 * sp;
            x = std::clamp(x, 2 - P.siteW / 2, P.siteW / 2 - 2);
            y = std::clamp(y, 2 - P.siteD / 2, P.siteD / 2 - 2);
            // The ring already covers the house and a 2 m band beyond it. Cells skipped here have
            // used their two jitter draws, and their numbers stay as gaps in the names.
            if (-hx - 2 < x && x < hx + 2 && -hy - 2 < y && y < hy + 2) continue;
            bool ok = isFree(x, y);
            for (int move = 0; move < 8 && !ok; ++move) {
                x += (U() - 0.5) * 2;
                y += (U() - 0.5) * 2;
                ok = isFree(x, y);
            }
            if (!ok) continue;
            std::snprintf(name, sizeof name, "out_grid_%02d_%02d", ix, iy);
            const double z = groundHeight(x, y) + h;
            stations.push_back({name, "outside", -1, x, y, z, 2 * M_PI * U()});
        }
    }
}

}  // namespace zelt
