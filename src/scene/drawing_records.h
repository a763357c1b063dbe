#pragma once
// The four record types of a drawing (points, entities, objects, object definitions) and their defaults.
// Field names are the names under which the project document stores them.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/entity_text.h"
#include "scene/point_ids.h"

namespace zelt::draw {

using Rgba = std::array<std::uint8_t, 4>;
inline constexpr Rgba kDefaultRgba{255, 234, 0, 255};

// Entity kinds (`Entity::k`).
enum EntityKind : std::uint8_t {
    KindLine = 0,
    KindCircle = 1,
    KindCircle3P = 2,
    KindArc = 3,
    KindSpline = 4,
    KindPolyline = 5,
    KindEllipse = 6,
    KindText = 7,
    KindMText = 8,
    KindLeader = 9,
    KindXLine = 10,
    KindRay = 11,
};
inline constexpr int kEntityKindCount = 12;

// Point flags (`DrawPoint::f`).
inline constexpr std::uint8_t kPointStandalone = 1;   // a Point kept without any entity
inline constexpr std::uint8_t kPointColourByLayer = 2;
inline constexpr std::uint8_t kPointLocalValid = 4;   // local coordinates valid (written by linked copies)
inline constexpr std::uint8_t kPointKeep = 8;         // kept although no entity uses it

// Entity flags (`Entity::f`).
inline constexpr std::uint8_t kEntityClosed = 1;
inline constexpr std::uint8_t kEntityColourByLayer = 2;

// Object flags (`Object::f`).
inline constexpr std::uint8_t kObjectColourByLayer = 1;
inline constexpr std::uint8_t kObjectHidden = 2;
inline constexpr std::uint8_t kObjectLocked = 4;

// Copies text into a fixed, NUL-terminated field, cutting it to the field's size minus one. Null gives "".
template <std::size_t N>
inline void setFixedText(char (&field)[N], const char* text)
{
    std::size_t n = 0;
    if (text) {
        while (n + 1 < N && text[n] != '\0') ++n;
        std::memcpy(field, text, n);
    }
    std::memset(field + n, 0, N - n);
}

// The fields are in the order that leaves the record the least padding (a mesh holds about a point a face).
struct DrawPoint {
    std::uint32_t id = 0;
    std::uint32_t ob = 0;
    glm::dvec3 p{0.0, 0.0, 0.0};
    glm::dvec3 lc{0.0, 0.0, 0.0};
    Rgba rgba = kDefaultRgba;
    std::int32_t ky = 0;
    char li[32] = {};
    char nm[32] = {};
    char cd[16] = {};
    std::uint8_t f = kPointColourByLayer;
};

struct Entity {
    std::uint32_t id = 0;
    std::uint8_t k = KindLine;
    std::uint8_t f = kEntityColourByLayer;
    PointIds pts;
    double r = 0.0;
    glm::dvec3 n{0.0, 0.0, 1.0};
    Rgba rgba = kDefaultRgba;
    char li[32] = {};
    std::uint32_t ob = 0;
    std::uint8_t ds = 0;
    float dl = 0.5f;
    std::int32_t ky = 0;
    std::uint8_t fl = 0;
    std::uint8_t hp = 0;
    std::uint8_t jt = 0;  // beside the other single bytes: the record has no padding to carry
    float hs = 0.25f;
    float ha = 45.0f;
    double ra = 1.0;
    double a0 = 0.0;
    double a1 = 0.0;
    EntityText tx;
    double th = 0.25;
    double ta = 0.0;
    double bw = 0.0;

    // Circles, whole ellipses and closed splines and polylines; an Arc never is.
    bool isClosed() const;
};

struct ObjectAttribute {
    std::string k;
    std::string v;
};

struct Object {
    std::uint32_t id = 0;
    char nm[64] = {};
    glm::dvec3 pv{0.0, 0.0, 0.0};
    glm::dvec3 rt{0.0, 0.0, 0.0};
    glm::dvec3 sc{1.0, 1.0, 1.0};
    Rgba rgba = kDefaultRgba;
    char li[32] = {};
    std::uint8_t f = kObjectColourByLayer;
    std::uint32_t pa = 0;
    std::uint32_t df = 0;
    std::int32_t ky = 0;
    std::vector<ObjectAttribute> at;
    // The slot id of the cloud the object was made from (0: drawn, or none known), whose system its files
    // declare; saved and renumbered on opening as a surface's.
    std::uint64_t sourceCloud = 0;

    // The value of the first attribute of that name (compared exactly); empty when the object has none.
    std::string attr(const std::string& name) const;
    // The same without a copy: the value, or null when the object has none of that name.
    const std::string* findAttr(const std::string& name) const;
    // Sets the first attribute of that name, appending it when missing.
    void setAttr(const std::string& name, const std::string& value);
    // Removes every attribute of that name; the others keep their order.
    void removeAttr(const std::string& name);
};

struct Def {
    std::uint32_t id = 0;
    char nm[64] = {};
    std::uint64_t sg = 0;
    std::int32_t nk = 1;
};

// One straight piece of a tessellated entity.
struct Segment {
    glm::dvec3 a{0.0, 0.0, 0.0};
    glm::dvec3 b{0.0, 0.0, 0.0};
    std::uint32_t entity = 0;
    std::uint8_t construction = 0;  // 1 for the edges of a note's box
};

// "Line", "Circle", ... for 0..11, "?" for anything else.
const char* entityKindName(int kind);
// "Dashed" 1, "Dotted" 2, "Dash-dot" 3, "Solid" for every other value.
const char* lineTypeName(int lineType);

}  // namespace zelt::draw
