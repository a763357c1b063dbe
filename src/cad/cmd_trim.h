#pragma once
// TRIM, EXTEND, BREAK, BREAKATPOINT, LENGTHEN and OFFSET: their factories (the rows are among the modify
// commands), their run-wide settings and what OFFSET's edit does.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/cad_command.h"
#include "scene/drawing.h"

namespace zelt {

std::unique_ptr<CadCmd> makeTrimCmd(bool extend);
std::unique_ptr<CadCmd> makeBreakCmd(bool atPoint);
std::unique_ptr<CadCmd> makeLengthenCmd();
std::unique_ptr<CadCmd> makeOffsetCmd();

// The run-wide settings these commands keep between runs (never saved).
struct LengthenSettings {
    int mode = 0;  // 0 delta, 1 percent, 2 total, 3 dynamic
    double delta = 0.5;
    double percent = 100.0;
    double total = 1.0;
};
LengthenSettings& lengthenSettings();
double& offsetDistance();
// Back to the values a program run starts with (for scripts and tests).
void resetTrimSettings();

}  // namespace zelt

namespace zelt::draw {

// OFFSET's edit: one parallel copy of the target on the side of p (or through p), in the plane of normal n.
bool offsetEntity(Drawing& drawing, std::uint32_t targetId, const glm::dvec3& p, const glm::dvec3& n, bool through,
                  std::string* error);

}  // namespace zelt::draw
