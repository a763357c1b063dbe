#pragma once
// Pieces shared by the modify command families: the selection-set command base, the transforms they apply,
// copies of standalone Points, the array kernels and the factories of the table rows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "cad/cad_command.h"
#include "scene/drawing.h"

namespace zelt {

// The most copies an array or a repeated copy makes, and the most rows or columns: a typed count beyond
// these is refused, since the copies would not fit in memory.
inline constexpr int kArrayMaxItems = 100000;
inline constexpr int kArrayMaxRowsOrColumns = 10000;

// A command that acts on the selection made at its first step.
class SelCmd : public CadCmd {
public:
    void start(CadCtx& ctx) override;
    void selected(CadCtx& ctx) override;
    bool takesSelection() const override { return true; }
    virtual void afterSelect(CadCtx&) {}

protected:
    std::vector<unsigned> entities_;
    std::vector<unsigned> points_;

    // Moves the selection (or, with `copy`, new copies of it) by the matrix as one undoable edit; true
    // when the drawing changed.
    bool xform(CadCtx& ctx, const glm::dmat4& m, double scale, bool copy);
};

// The affine part of a matrix as the drawing's three rows of four, and back.
draw::Transform toDrawTransform(const glm::dmat4& m);
glm::dmat4 fromDrawTransform(const draw::Transform& t);
// The turn by `degrees` about the axis through `base` along `axis`, counter-clockwise seen from where the
// axis points (right-hand rule).
glm::dmat4 rotationMatrix(const glm::dvec3& base, const glm::dvec3& axis, double degrees);
// The uniform scale by f about `base`.
glm::dmat4 scalingMatrix(const glm::dvec3& base, double f);
// The reflection across the plane through a that holds the line a-b and the normal n; false when the line
// runs along n (no such plane).
bool mirrorMatrix(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& n, glm::dmat4& out);

// Counts typed for repeats: rounded half away from zero in double, at least `least`; false (with the
// sentence in *why) beyond `most` or for a value that is not a number.
bool typedCount(double x, int least, int most, int& out, std::string* why);

// Applies the transform to entities and standalone Points (each point once); with `copy` to new copies
// of them, whose ids replace the lists. True when there was anything to move.
bool transformSelection(draw::Drawing& d, std::vector<std::uint32_t>& entities, std::vector<std::uint32_t>& points,
                        const draw::Transform& t, double scale, bool copy);

// Copies of standalone Points with fresh ids (key 0), in the given order; ids that name no point are skipped.
std::vector<std::uint32_t> copyPoints(draw::Drawing& d, const std::vector<std::uint32_t>& ids);

// Rectangular copies: every (level, row, column) but (0, 0, 0), columns innermost; the new entity ids.
std::vector<std::uint32_t> gridCopies(draw::Drawing& d, const std::vector<std::uint32_t>& ids, int rows, int columns,
                                      int levels, const glm::dvec3& rowStep, const glm::dvec3& columnStep,
                                      const glm::dvec3& levelStep);
// Copies round the axis through `centre`; turned with the circle when `rotate`, else only moved so the
// selection's centre follows the circle. The source stays as item 0.
std::vector<std::uint32_t> polarCopies(draw::Drawing& d, const std::vector<std::uint32_t>& ids,
                                       const glm::dvec3& centre, const glm::dvec3& axis, int items, double fillDegrees,
                                       bool rotate, const glm::dvec3& selectionCentre);

// The placement that carries up to three source points onto their destinations; false when they define
// none. `rows` is the affine transform, `factor` its uniform scale.
bool alignTransform(const std::vector<glm::dvec3>& src, const std::vector<glm::dvec3>& dst, std::size_t n, bool scale,
                    glm::dmat4& out, double& factor);
// An orthonormal frame: u along p1 - p0, n normal to the plane of the three points (or to u and a helper
// axis without p2), v = n x u; false for coincident or collinear points.
bool frameFromPoints(const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3* p2, glm::dmat3& out);

// Whether the screen position lies inside the polygon by the even-odd rule.
bool screenPolygonContains(const std::vector<ScreenPoint>& polygon, const ScreenPoint& p);

// The properties MATCHPROP copies, switched for the whole program run.
struct MatchSwitches {
    bool layer = true, colour = true, linetype = true, transparency = true, hatch = true, text = true;
};
MatchSwitches& matchSwitches();
// Copies the switched-on properties of the source onto the destination.
void matchProperties(const draw::Entity& source, draw::Entity& dest, const MatchSwitches& on);
// "Matching: Layer Colour ...  -- type one to switch it".
std::string matchSettingsText(const MatchSwitches& on);

// Factories of the table rows.
std::unique_ptr<CadCmd> makeSelectCmd();
std::unique_ptr<CadCmd> makeEraseCmd();
std::unique_ptr<CadCmd> makeExplodeCmd();
std::unique_ptr<CadCmd> makeJoinCmd();
std::unique_ptr<CadCmd> makeMoveCmd(bool copy);
std::unique_ptr<CadCmd> makeRotateCmd();
std::unique_ptr<CadCmd> makeScaleCmd();
std::unique_ptr<CadCmd> makeMirrorCmd();
std::unique_ptr<CadCmd> makeArrayCmd(int type);
std::unique_ptr<CadCmd> makeAlignCmd();
std::unique_ptr<CadCmd> makeStretchCmd();
std::unique_ptr<CadCmd> makeMatchCmd();

}  // namespace zelt
