#pragma once
// What the Properties panel shows of one dimension: its heading, the coordinate rows its kind has, whether it is
// associated, and the fields of a geometric-tolerance frame, which must fit the dimension's 39-character text.
#include <array>
#include <string>

#include "scene/dimension.h"

namespace zelt::ui {

// The section heading of a kind; a kind outside the table takes the nearest end's.
const char* dimensionHeading(int kind);

// The labels of the three coordinate rows (point "dc", "a", "b") of kinds 2 to 9; null where the kind has none.
struct DimensionRowLabels {
    const char* c = nullptr;
    const char* a = nullptr;
    const char* b = nullptr;
};
DimensionRowLabels dimensionRowLabels(int kind);

// "Associative": kept free, with its object, following two lines, a curve, n Points, or nothing.
std::string dimensionAssociation(const Dimension& dim);

// A frame's five fields: the characteristic's number, the tolerance and the three datums; missing fields are
// empty. `frameCharacteristic` reads the first one as a number held to 0..13.
using ToleranceFields = std::array<std::string, 5>;
ToleranceFields splitToleranceFields(const std::string& text);
int frameCharacteristic(const ToleranceFields& fields);
// The fields joined with "|"; false (and `out` untouched) when the text would not fit the dimension's text.
inline constexpr std::size_t kFrameTextLimit = sizeof(Dimension::name) - 1;
bool joinToleranceFields(const ToleranceFields& fields, std::string& out);

}  // namespace zelt::ui
