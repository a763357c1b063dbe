#pragma once
// Pieces shared by the draw command families: the weld tolerance, the current layer, the preview of an
// entity through a scratch drawing, and regular polygons.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/cad_command.h"
#include "scene/drawing.h"

namespace zelt {

inline constexpr double kDrawWeldTolerance = 0.001;

// The current layer's name, read when an entity is added.
struct DrawLayer {
    char name[32] = {'0', 0};
    int colour = 0;
};
DrawLayer drawLayer(CadCtx& ctx);

// Runs `body` on an empty scratch drawing and appends the shown segments of the entity it returns (id 0:
// nothing) to the preview; the real drawing is never touched.
void previewEntity(const std::function<std::uint32_t(draw::Drawing&)>& body, CadPreview& out);

// Factories of the command table rows.
std::unique_ptr<CadCmd> makeChainCmd(bool spline);
std::unique_ptr<CadCmd> makeRectCmd();
std::unique_ptr<CadCmd> makePointCmd();
std::unique_ptr<CadCmd> makeXLineCmd(bool ray);
std::unique_ptr<CadCmd> makePolygonCmd();
std::unique_ptr<CadCmd> makeCircleCmd();
std::unique_ptr<CadCmd> makeArcCmd();
std::unique_ptr<CadCmd> makeEllipseCmd();

// Appends a circular arc to the preview: C + r (cos phi a + sin phi b) for phi from start over sweep, in
// max(12, |sweep| / 2 pi * 72) pieces.
void previewCircle(const glm::dvec3& centre, double radius, const glm::dvec3& a, const glm::dvec3& b,
                   double start, double sweep, CadPreview& out);

// Appends the draw rows after LINE, in table order.
void cadRegisterDrawCurves(std::vector<CadCmdDef>& table);

}  // namespace zelt

namespace zelt::draw {

// The n vertices of a regular polygon about C in the plane of normal N, counter-clockwise about N: P's
// projection is a vertex when inscribed, else the midpoint of a side. Empty for n <= 2, P on C or a zero N.
std::vector<glm::dvec3> regularPolygon(const glm::dvec3& centre, const glm::dvec3& p, int sides, bool inscribed,
                                       const glm::dvec3& normal);

}  // namespace zelt::draw
