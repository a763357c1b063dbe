// Makes the picture window's frames at build time: 60 pictures of 512 x 512 RGBA, a globe of survey points
// turning once a second under a sweeping scan line above the program's name, each encoded as PNG, written as a
// C++ source that keeps the PNG files in the program.
// Usage: zelt_picture_frames OUTPUT.cpp
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>

namespace {

constexpr int kSide = 512, kFrames = 60, kGlobePoints = 420;
constexpr double kPi = 3.14159265358979323846;

struct Picture {
    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(std::size_t(kSide) * kSide * 4, 0);
    // Paints over what is there ("over" with straight alpha).
    void blend(int x, int y, const std::uint8_t c[3], double a)
    {
        if (x < 0 || y < 0 || x >= kSide || y >= kSide || a <= 0) return;
        std::uint8_t* p = &rgba[(std::size_t(y) * kSide + std::size_t(x)) * 4];
        const double below = p[3] / 255.0, out = a + below * (1 - a);
        for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(std::lround((c[k] * a + p[k] * below * (1 - a)) / out));
        p[3] = std::uint8_t(std::lround(out * 255));
    }
    // A filled disc with a one-pixel soft edge, in whole steps of alpha so the PNG stays small.
    void disc(double cx, double cy, double r, const std::uint8_t c[3], double a)
    {
        for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
            for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const double cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
                blend(x, y, c, std::round(cover * 4) / 4 * a);
            }
    }
};

Picture frame(int index)
{
    Picture p;
    const double turn = 2 * kPi * index / kFrames;
    const std::uint8_t backdrop[3] = {14, 18, 28};
    p.disc(256, 236, 214, backdrop, 0.86);
    const std::uint8_t rim[3] = {40, 170, 160};
    for (int i = 0; i < 180; ++i) {
        const double a = 2 * kPi * i / 180;
        p.disc(256 + 214 * std::cos(a), 236 + 214 * std::sin(a), 1.2, rim, 0.9);
    }
    // The scan line sweeps down and back up once a loop.
    const double scan = std::cos(turn);
    struct Dot {
        double x, y, depth, height;
    };
    std::vector<Dot> dots;
    const double golden = kPi * (3 - std::sqrt(5.0));
    for (int i = 0; i < kGlobePoints; ++i) {
        const double z = 1 - 2 * (i + 0.5) / kGlobePoints, ring = std::sqrt(1 - z * z), a = golden * i + turn;
        const double x = ring * std::cos(a), y = ring * std::sin(a);
        // Tilted towards the viewer by 20 degrees.
        const double tilt = 0.35, yv = y * std::cos(tilt) - z * std::sin(tilt), zv = y * std::sin(tilt) + z * std::cos(tilt);
        dots.push_back({256 + 150 * x, 226 - 150 * zv, yv, z});
    }
    std::sort(dots.begin(), dots.end(), [](const Dot& a, const Dot& b) { return a.depth > b.depth; });
    for (const Dot& d : dots) {
        const double near = (1 - d.depth) / 2;  // 0 at the back, 1 at the front
        const bool lit = std::abs(d.height - scan) < 0.08;
        const std::uint8_t teal[3] = {70, 200, 190}, amber[3] = {255, 200, 80};
        p.disc(d.x, d.y, lit ? 3.5 : 1.5 + 1.5 * near, lit ? amber : teal, lit ? 1.0 : 0.35 + 0.6 * near);
    }
    // The program's name under the globe, in the blocky built-in font scaled up.
    static char buffer[40000];
    char name[] = "ZELTA";
    const int quads = stb_easy_font_print(0, 0, name, nullptr, buffer, sizeof buffer);
    const double scale = 7.0, width = stb_easy_font_width(name) * scale;
    const std::uint8_t white[3] = {235, 240, 248};
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads; ++q, v += 16) {
        const double x0 = 256 - width / 2 + v[0] * scale, y0 = 392 + v[1] * scale;
        const double x1 = 256 - width / 2 + v[8] * scale, y1 = 392 + v[9] * scale;
        for (int y = int(std::lround(y0)); y < int(std::lround(y1)); ++y)
            for (int x = int(std::lround(x0)); x < int(std::lround(x1)); ++x) p.blend(x, y, white, 1.0);
    }
    return p;
}

void collect(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelt_picture_frames OUTPUT.cpp\n");
        return 2;
    }
    const std::string path = argv[1], temporary = path + ".part";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "zelt_picture_frames: cannot write %s\n", temporary.c_str());
        return 1;
    }
    std::fprintf(out, "// Made by zelt_picture_frames: the picture window's frames as PNG files.\n"
                      "#include \"app/panels/floating/picture_frames.h\"\n\nnamespace zelt {\nnamespace {\n\n");
    for (int i = 0; i < kFrames; ++i) {
        const Picture p = frame(i);
        std::vector<std::uint8_t> png;
        if (!stbi_write_png_to_func(collect, &png, kSide, kSide, 4, p.rgba.data(), kSide * 4)) {
            std::fprintf(stderr, "zelt_picture_frames: frame %d could not be encoded\n", i);
            std::fclose(out);
            std::remove(temporary.c_str());
            return 1;
        }
        std::fprintf(out, "const unsigned char kFrame%d[%zu] = {", i, png.size());
        for (std::size_t k = 0; k < png.size(); ++k) std::fprintf(out, "%s%u,", k % 24 == 0 ? "\n" : "", png[k]);
        std::fprintf(out, "\n};\n");
    }
    std::fprintf(out, "\nstruct Frame {\n    const unsigned char* bytes;\n    std::size_t size;\n};\n"
                      "const Frame kFrames[%d] = {\n", kFrames);
    for (int i = 0; i < kFrames; ++i) std::fprintf(out, "    {kFrame%d, sizeof kFrame%d},\n", i, i);
    std::fprintf(out, "};\n\n}  // namespace\n\n"
                      "bool pictureFrameFile(int index, const unsigned char*& bytes, std::size_t& size)\n{\n"
                      "    if (index < 0 || index >= %d) return false;\n"
                      "    bytes = kFrames[index].bytes;\n    size = kFrames[index].size;\n    return true;\n}\n\n"
                      "}  // namespace zelt\n", kFrames);
    const bool written = std::fclose(out) == 0;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "zelt_picture_frames: cannot write %s\n", path.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
