// Writes a small synthetic survey as a LAS 1.2 file for trying the program out: rolling ground with a road,
// a walled building and a few trees, coloured like a scan and classified (2 ground, 5 vegetation, 6 building,
// 11 road). Usage: zelt_make_sample OUTPUT.las [points]
#include "cloud/las_writer_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelt_make_sample OUTPUT.las [points]\n");
        return 2;
    }
    std::uint64_t total = 400000;
    if (argc > 2) {
        auto r = std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), total);
        if (r.ec != std::errc() || total == 0 || total > 50000000) {
            std::fprintf(stderr, "zelt_make_sample: the point count must be 1 to 50,000,000\n");
            return 2;
        }
    }
    const double origin[3] = {500000.0, 4200000.0, 100.0};
    zelt::LasStreamWriter writer;
    std::string error;
    if (!writer.open(argv[1], origin, false, &error)) {
        std::fprintf(stderr, "zelt_make_sample: %s\n", error.c_str());
        return 1;
    }
    std::mt19937_64 rng(20261221);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<zelt::OctPoint> pts;
    std::vector<std::uint8_t> cls, rgb;
    auto ground = [](double x, double y) { return 1.5 * std::sin(x * 0.05) + 1.0 * std::cos(y * 0.07); };
    auto add = [&](double x, double y, double z, std::uint8_t c, int r, int g, int b) {
        zelt::OctPoint p{};
        p.x = float(x);
        p.y = float(y);
        p.z = float(z);
        p.r = std::uint8_t(std::clamp(r, 0, 255));
        p.g = std::uint8_t(std::clamp(g, 0, 255));
        p.b = std::uint8_t(std::clamp(b, 0, 255));
        p.a = 200;
        pts.push_back(p);
        cls.push_back(c);
        rgb.insert(rgb.end(), {p.r, p.g, p.b});
    };
    for (std::uint64_t i = 0; i < total; ++i) {
        const double pick = u(rng);
        const int shade = int(u(rng) * 20);
        if (pick < 0.70) {  // ground and road
            const double x = u(rng) * 100, y = u(rng) * 100, z = ground(x, y);
            if (std::fabs(y - 30) < 3)
                add(x, y, z + 0.05, 11, 70 + shade, 70 + shade, 75 + shade);
            else
                add(x, y, z, 2, 90 + shade, 120 + shade, 60 + shade / 2);
        } else if (pick < 0.90) {  // building walls and roof: 20 x 12 m, 6 m high
            const double bx = 55, by = 55, w = 20, d = 12, h = 6, base = ground(bx, by);
            const double s = u(rng);
            if (s < 0.6) {
                const double along = u(rng) * 2 * (w + d), zz = base + u(rng) * h;
                double x, y;
                if (along < w) { x = bx + along; y = by; }
                else if (along < w + d) { x = bx + w; y = by + along - w; }
                else if (along < 2 * w + d) { x = bx + 2 * w + d - along; y = by + d; }
                else { x = bx; y = by + 2 * (w + d) - along; }
                add(x, y, zz, 6, 180 + shade, 170 + shade, 160 + shade);
            } else {
                add(bx + u(rng) * w, by + u(rng) * d, base + h, 6, 150 + shade, 60 + shade, 50 + shade);
            }
        } else {  // trees: crowns on trunks
            const int tree = int(u(rng) * 8);
            const double tx = 10 + tree * 11, ty = 75 + (tree % 3) * 6, base = ground(tx, ty);
            const double a = u(rng) * 6.2831853, rr = std::sqrt(u(rng)) * 2.5, hh = u(rng);
            add(tx + rr * std::cos(a), ty + rr * std::sin(a), base + 3 + hh * 4, 5, 40 + shade, 110 + shade * 2, 40);
        }
        if (pts.size() == 65536) {
            writer.addPoints(pts.data(), pts.size(), origin, cls.data(), rgb.data(), nullptr);
            pts.clear();
            cls.clear();
            rgb.clear();
        }
    }
    writer.addPoints(pts.data(), pts.size(), origin, cls.data(), rgb.data(), nullptr);
    if (!writer.finish(&error)) {
        std::fprintf(stderr, "zelt_make_sample: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %llu points\n", argv[1], static_cast<unsigned long long>(total));
    return 0;
}
