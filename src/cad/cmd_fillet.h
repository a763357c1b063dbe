#pragma once
// Corners of two Lines: where they meet, rounded with a tangent arc (FILLET) or cut with a line (CHAMFER),
// and the settings the two commands share for the program run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/cad_command.h"
#include "scene/drawing.h"

namespace zelt::draw {

// Where two Lines meet: the corner point, and per line the end that stays, the index (0 or 1) of the end that
// moves and the unit direction from the corner toward the end that stays.
struct CornerRecord {
    glm::dvec3 corner{0.0};
    glm::dvec3 kept[2]{glm::dvec3(0.0), glm::dvec3(0.0)};
    std::size_t moving[2] = {1, 1};
    glm::dvec3 direction[2]{glm::dvec3(0.0), glm::dvec3(0.0)};
};

// The corner of two Lines in one plane, also when they stop short of each other or run past each other. A pick
// point tells which side of a crossing stays; without one the end farther from the corner stays. False with
// the reason in *error; nothing is changed.
bool cornerOf(const Drawing& drawing, std::uint32_t first, const glm::dvec3* firstPick, std::uint32_t second,
              const glm::dvec3* secondPick, CornerRecord& out, std::string* error = nullptr);

// Rounds the corner with an arc of radius r (r at most 1e-12: both lines run to the corner and share its
// point). True when the drawing changed; every refusal is found before anything changes.
bool filletLines(Drawing& drawing, std::uint32_t first, const glm::dvec3& firstPick, std::uint32_t second,
                 const glm::dvec3& secondPick, double radius, std::string* error = nullptr);

// Cuts the corner with a line from d1 along the first line to d2 along the second (both 0: a sharp corner).
bool chamferLines(Drawing& drawing, std::uint32_t first, const glm::dvec3& firstPick, std::uint32_t second,
                  const glm::dvec3& secondPick, double d1, double d2, std::string* error = nullptr);

}  // namespace zelt::draw

namespace zelt {

// Shared by every run of FILLET and CHAMFER; not saved.
struct CornerSettings {
    double radius = 0.0;
    double distance1 = 0.5;
    double distance2 = 0.5;
    double angle = 45.0;  // degrees
    bool angleMode = false;
};
CornerSettings& cornerSettings();
void resetCornerSettings();

// The second chamfer distance in angle mode: length L on the first line at angle A (degrees) to it, for lines
// of unit directions u1 and u2.
double chamferSecondDistance(double length, double angleDegrees, const glm::dvec3& u1, const glm::dvec3& u2);

std::unique_ptr<CadCmd> makeCornerCmd(bool chamfer);
// Appends the FILLET and CHAMFER rows.
void cadRegisterCornerCommands(std::vector<CadCmdDef>& table);

}  // namespace zelt
