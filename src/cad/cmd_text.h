#pragma once
// The annotation draw commands (TEXT, MTEXT, MLEADER, HATCH) and the settings they share for the program run.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/cad_command.h"

namespace zelt {

// Shared by every run of the annotation commands; not saved.
struct AnnotationSettings {
    double textHeight = 0.25;
    int hatchPattern = 1;  // 0 SOLID, 1 LINES, 2 CROSS
    float hatchSpacing = 0.25f;
    float hatchAngle = 45.0f;  // degrees
};
AnnotationSettings& annotationSettings();
// Back to the values at program start (a script run starts from them).
void resetAnnotationSettings();

// "SOLID", "LINES", "CROSS" by pattern number.
const char* hatchPatternName(int pattern);

// The angle a text stores for the in-plane direction d: measured against perpendicularUnit(n).
double textAngleOf(const glm::dvec3& normal, const glm::dvec3& direction);

std::unique_ptr<CadCmd> makeTextCmd();
std::unique_ptr<CadCmd> makeMTextCmd();
std::unique_ptr<CadCmd> makeLeaderCmd();
std::unique_ptr<CadCmd> makeHatchCmd();

// Appends the TEXT, MTEXT, MLEADER and HATCH rows (after the other draw rows).
void cadRegisterAnnotationCommands(std::vector<CadCmdDef>& table);

}  // namespace zelt
