#pragma once
// Inside and nearness tests of plane points against a closed outline made of segments (outer outline and
// holes, even-odd rule), through bands of v so that a test reads about four segments.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace zelt {

struct PlaneSegment {
    glm::dvec2 a, b;
};
using PlaneSegments = std::vector<PlaneSegment>;

class OutlineIndex {
public:
    // Refers to `segments`, which must outlive the index.
    void build(const PlaneSegments& segments);
    bool contains(const glm::dvec2& p) const;
    bool isNear(const glm::dvec2& p, double distance) const;

private:
    const PlaneSegments* segments_ = nullptr;
    double vmin_ = 0, vmax_ = 0, inverseBand_ = 0;
    std::int32_t bands_ = 0;
    std::vector<std::uint32_t> offsets_, members_;
};

// The even-odd test over every segment; an empty list gives false.
bool pointInOutline(const glm::dvec2& p, const PlaneSegments& segments);
double distanceToSegment2d(const glm::dvec2& p, const PlaneSegment& s);

// A plane frame: origin and unit axes (U, V in the plane, N its normal).
struct PlaneFrame {
    glm::dvec3 origin{0.0}, u{1, 0, 0}, v{0, 1, 0}, n{0, 0, 1};
};
glm::dvec2 projectToFrame(const glm::dvec3& p, const PlaneFrame& f);

}  // namespace zelt
