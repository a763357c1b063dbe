#pragma once
// The kit the lesson scenes are built from: the point record, colours, the two random draws and the
// primitives that sample planes, walls, boxes, blobs, cylinders and spheres into a point list. The draws are
// defined bit for bit (not by a library's distribution classes), so a lesson is a pure function of its seed.
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace zelt {

struct Pt {
    double x = 0, y = 0, z = 0;
    std::uint16_t r = 0, g = 0, b = 0;
    std::uint8_t cls = 0;
};

struct Col {
    double r = 0, g = 0, b = 0;
};

using PtList = std::vector<Pt>;
using LessonRng = std::mt19937;

inline Col operator*(Col c, double f) { return {c.r * f, c.g * f, c.b * f}; }

inline constexpr Col kNoiseGrey{0.55, 0.55, 0.55};
inline constexpr Col kConcrete{0.62, 0.61, 0.58};
inline constexpr Col kLeafGreen{0.2, 0.42, 0.16};

// Uniform in [0, 1) from two consecutive 32-bit outputs (53 bits).
double drawU(LessonRng& rng);
// Normal with deviation s by the polar method; the second value of each pair is dropped.
double drawN(LessonRng& rng, double s);

// A 0..1 channel as 16 bits: clamped, times 65535, rounded half away from zero.
std::uint16_t channel16(double c);
Pt makePt(double x, double y, double z, Col c, std::uint8_t cls);

using HeightFn = std::function<double(double, double)>;
using ColourFn = std::function<Col(double, double, double)>;

void addSurface(PtList& pts, LessonRng& rng, double x0, double y0, double x1, double y1, double spacing,
                const HeightFn& height, const ColourFn& colour, std::uint8_t cls, double noiseSigma);
void addPlate(PtList& pts, LessonRng& rng, double x0, double y0, double x1, double y1, double z, double spacing,
              Col colour, std::uint8_t cls, double jitter);
void addWall(PtList& pts, LessonRng& rng, double ax, double ay, double bx, double by, double z0, double z1,
             double spacing, Col colour, std::uint8_t cls);
void addBox(PtList& pts, LessonRng& rng, double x0, double y0, double x1, double y1, double z0, double z1,
            double spacing, Col colour, std::uint8_t cls);
void addCrown(PtList& pts, LessonRng& rng, double cx, double cy, double cz, double sigmaH, double sigmaV, int count,
              Col colour, std::uint8_t cls);
void addTrunk(PtList& pts, LessonRng& rng, double cx, double cy, double z0, double z1, double radius, double spacing,
              Col colour, std::uint8_t cls);
void addBlob(PtList& pts, LessonRng& rng, double x0, double y0, double z0, double x1, double y1, double z1, int count,
             Col colour, std::uint8_t cls);
void addSphere(PtList& pts, LessonRng& rng, double cx, double cy, double cz, double radius, double spacing,
               Col colour, std::uint8_t cls, bool upperHalfOnly);
void addDamBody(LessonRng& rng, PtList& pts, double width, double height, double crestWidth, double slope);

double terrainHeight(double x, double y, double amplitude);
// Dark earth at lo, light at hi (no draw).
Col earthRamp(double z, double lo, double hi);
// The base colour scaled by 0.9 + 0.2u (one draw).
Col tinted(LessonRng& rng, Col base);

// The class colour table as 0..255 values (unlisted classes grey 150).
void classColour(std::uint8_t cls, std::uint8_t rgb[3]);
void colourByClass(PtList& pts);
PtList selectByClass(const PtList& pts, const std::function<bool(std::uint8_t)>& keep);

void addBushClump(PtList& pts, LessonRng& rng, double x, double y, double height, double sigma, int count,
                  std::uint8_t cls);
void addVehicle(PtList& pts, LessonRng& rng, double x, double y, double scale, Col colour);

}  // namespace zelt
