// The triangle primitives and the material constructor that everything built in the valley is made of.
#include "synth/river/builder.h"
#include "synth/river/ray_caster.h"

#include <cmath>

namespace zelt::synth::river {

namespace {

std::array<float, 3> toFloat(Vec3 p) { return {float(p.x), float(p.y), float(p.z)}; }

}  // namespace

// Splits the quad along the diagonal p0-p2, so the corners must be given in order around the
// outline; both triangles then wind the same way.
void Builder::addQuad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, int material)
{
    const std::uint32_t m = std::uint32_t(material);
    scene.triangles.push_back({toFloat(p0), toFloat(p1), toFloat(p2), m});
    scene.triangles.push_back({toFloat(p0), toFloat(p2), toFloat(p3), m});
}

// Builds the top and four sides but no underside. The angle is in radians, and the sizes are half
// extents measured from the centre.
void Builder::addOrientedBox(Vec2 centre, double angle, double halfLength, double halfWidth, double z0, double z1,
                             int material)
{
    const Vec2 u{std::cos(angle), std::sin(angle)}, v{-u.y, u.x};
    auto corner = [&](double s, double t, double z) {
        const Vec2 p = centre + s * u + t * v;
        return Vec3{p.x, p.y, z};
    };
    const double a = halfLength, b = halfWidth;
    addQuad(corner(-a, -b, z1), corner(a, -b, z1), corner(a, b, z1), corner(-a, b, z1), material);
    // The first corner is repeated at the end so that side k can always run from ring[k] to ring[k
    // + 1].
    const double ring[5][2] = {{-a, -b}, {a, -b}, {a, b}, {-a, b}, {-a, -b}};
    for (int k = 0; k < 4; ++k) {
        const double *p = ring[k], *q = ring[k + 1];
        addQuad(corner(p[0], p[1], z0), corner(q[0], q[1], z0), corner(q[0], q[1], z1), corner(p[0], p[1], z1),
                material);
    }
}

// A negative class or colour channel takes the default from the surface-kind row, while 0 is a
// real value and is kept. The result is the index that triangles store as their material.
int Builder::addMaterial(int surfaceKind, int cls, int r, int g, int b)
{
    const SurfaceKind& k = surfaceKinds[surfaceKind];
    Material m;
    m.kind = std::uint8_t(surfaceKind);
    m.cls = std::uint8_t(cls < 0 ? int(k.cls) : cls);
    m.r = std::uint8_t(r < 0 ? k.r : r);
    m.g = std::uint8_t(g < 0 ? k.g : g);
    m.b = std::uint8_t(b < 0 ? k.b : b);
    scene.materials.push_back(m);
    return int(scene.materials.size()) - 1;
}

}  // namespace zelt::synth::river
