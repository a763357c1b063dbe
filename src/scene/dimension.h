#pragma once
// Dimension records and the project's one dimension style. A dimension is a few definition points and a
// kind; what is drawn is derived from them on demand.
#include <array>
#include <string>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

enum DimensionKind : std::int32_t {
    DimAligned = 0,
    DimPointLabel = 1,
    DimAngular = 2,
    DimRadius = 3,
    DimDiameter = 4,
    DimOrdinate = 5,
    DimLinear = 6,
    DimArc = 7,
    DimJogged = 8,
    DimCentreMark = 9,
    DimCentreLine = 10,
    DimTolerance = 11,
};
inline constexpr int kDimensionKindCount = 12;

inline constexpr std::uint8_t kDimAutoBreaks = 1;
inline constexpr std::uint8_t kDimDisassociated = 2;

struct Dimension {
    glm::dvec3 a{0.0};                 // "a"
    glm::dvec3 b{0.0};                 // "b"
    glm::dvec3 off{0.0};               // "off"
    std::int32_t kind = DimAligned;    // "k"
    char name[40] = {};                // "nm"
    std::int32_t object = 0;           // "ob"
    std::array<double, 9> placement{0, 0, 0, 0, 0, 0, 1, 1, 1};  // "ox"
    glm::dvec3 c{0.0};                 // "dc": centre, vertex or datum
    glm::dvec3 dir{1.0, 0.0, 0.0};     // "dd"
    glm::dvec3 extra{0.0};             // "dm"
    std::array<std::int32_t, 5> refs{};  // "rf": point ids of a, b, c; entity; second entity
    std::uint8_t flags = 0;            // "fl"
    std::vector<glm::dvec3> breaks;    // "bk"
    double breakGap = 0.1;             // "bg"
    // Not stored: state of the association follow-up.
    bool associatedOnce = false;
    std::array<glm::dvec3, 3> pointCache{};
    std::array<double, 12> entityCache{};
    std::uint64_t serial = 0;          // stable identity for "continue from the last dimension"; not stored

    // Grip 0 at a, 1 at b, 2 at the dimension line or text anchor.
    bool hasGrip(int grip) const;

    // What is drawn, before and after the break gaps are cut; false when the kind has no geometry or the
    // points are degenerate.
    bool buildRawGeometry(struct DimGeometry& out) const;
    bool buildGeometry(struct DimGeometry& out) const;
    glm::dvec3 textAnchor() const;
    // Sets the offset from a picked position (the dimension line or text goes there).
    void placeAt(const glm::dvec3& picked);
    // The text in mode 0 (Unicode symbols), 1 (DXF control codes) or 2 (plain ASCII).
    std::string formatText(double value, const struct DimStyle& style, int mode) const;
};

struct DimStyle {
    std::int32_t decimals = 3;
    std::int32_t angleDecimals = 1;
    char suffix[8] = {' ', 'm', 0, 0, 0, 0, 0, 0};
    double dxfTextHeight = 0.1;
    double arrowSize = 0.08;
    double baselineSpacing = 0.4;
    std::int32_t toleranceMode = 0;  // 0 none, 1 symmetric, 2 deviation, 3 limits
    double upperTolerance = 0.0;
    double lowerTolerance = 0.0;
    double centreMark = 0.1;
    double breakGap = 0.1;

    int lengthDecimals() const { return decimals < 0 ? 0 : decimals > 8 ? 8 : decimals; }
    int angleDecimalsUsed() const { return angleDecimals < 0 ? 0 : angleDecimals > 6 ? 6 : angleDecimals; }
};

struct DimSegment {
    glm::dvec3 a, b;
};
struct DimArrow {
    glm::dvec3 tip, dir;
};

struct DimGeometry {
    std::vector<DimSegment> segments;
    std::vector<DimArrow> arrows;
    glm::dvec3 textPos{0.0};
    glm::dvec3 textDir{1.0, 0.0, 0.0};
    double value = 0.0;
};

std::string formatTolerance(double value, const DimStyle& style, bool angle, int mode);
std::string formatGdtFrame(const std::string& specification, int mode);
const char* gdtCharacteristicName(int index);
const char* gdtCharacteristicSymbol(int index);

}  // namespace zelt
