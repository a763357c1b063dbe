// The selection-set command base and the transforms, point copies and counts the modify commands share.
#include "cad/cmd_modify_shared.h"

#include <cmath>
#include <unordered_set>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "cad/cad_break_geometry.h"
#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"

namespace zelt {

// Gives the modify commands their common path from selection to edit. The base command asks for
// objects, stores their ids and hands over to afterSelect; a derived command later calls xform
// with a glm matrix. xform converts that matrix to the drawing's row form and runs
// transformSelection inside one edit. The matrix builders and the count check are free functions
// that keep no state.
void SelCmd::start(CadCtx&) { ask(CadInputSelect, "Select objects"); }

void SelCmd::selected(CadCtx& ctx)
{
    // Both lists must be filled before afterSelect, since derived commands and xform work from
    // them.
    entities_ = ctx.selectedEntities();
    points_ = ctx.selectedPoints();
    afterSelect(ctx);
}

bool SelCmd::xform(CadCtx& ctx, const glm::dmat4& m, double scale, bool copy)
{
    const draw::Transform t = toDrawTransform(m);
    return ctx.editMoved([&](draw::Drawing& d) {
        // Fresh lists for each call, because transformSelection rewrites them; entities_ and
        // points_ go on naming the original selection even after a copy.
        std::vector<std::uint32_t> e(entities_.begin(), entities_.end());
        std::vector<std::uint32_t> p(points_.begin(), points_.end());
        return transformSelection(d, e, p, t, scale, copy);
    });
}

draw::Transform toDrawTransform(const glm::dmat4& m)
{
    double rows[12];
    toRowMajor3x4(m, rows);
    draw::Transform t;
    // Rows lie one after another in fours, so the y shift (row 1, column 3) is read from rows[7].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) t[std::size_t(r)][std::size_t(c)] = rows[4 * r + c];
    return t;
}

glm::dmat4 fromDrawTransform(const draw::Transform& t)
{
    glm::dmat4 m(1.0);
    // glm indexes the column first, so the x shift t[0][3] goes to m[3][0]. The bottom row keeps
    // 0, 0, 0, 1 from the identity.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[c][r] = t[std::size_t(r)][std::size_t(c)];
    return m;
}

glm::dmat4 rotationMatrix(const glm::dvec3& base, const glm::dvec3& axis, double degrees)
{
    // A non-finite angle yields no turn at all, so no NaN gets into the coordinates.
    if (!std::isfinite(degrees)) return glm::dmat4(1.0);
    return fromDrawTransform(draw::rotationAbout(base, axis, degrees));
}

glm::dmat4 scalingMatrix(const glm::dvec3& base, double f)
{
    // Applied from right to left: base to the origin, scale, and back. With base x 10 and f 2, x
    // 12 becomes 2, then 4, then 14.
    return glm::translate(glm::dmat4(1.0), base) * glm::scale(glm::dmat4(1.0), glm::dvec3(f)) *
           glm::translate(glm::dmat4(1.0), -base);
}

bool mirrorMatrix(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& n, glm::dmat4& out)
{
    // This is the normal of the mirror plane. It vanishes when a and b coincide or the line runs
    // along n, and the negated test below refuses NaN too.
    const glm::dvec3 w = glm::cross(b - a, n);
    const double len = glm::length(w);
    if (!(len > 1e-15) || !std::isfinite(len)) return false;
    const glm::dvec3 m = w / len;
    out = glm::dmat4(1.0);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out[c][r] -= 2.0 * m[r] * m[c];
    // Keeps a on the plane. For m = (1,0,0) and a at x 3 the shift is 6, so x 5 goes to -5 + 6 =
    // 1.
    out[3] = glm::dvec4(2.0 * glm::dot(m, a) * m, 1.0);
    return true;
}

bool typedCount(double x, int least, int most, int& out, std::string* why)
{
    if (!std::isfinite(x)) {
        if (why) *why = "Requires a number.";
        return false;
    }
    // Rounded and bounded while still a double: converting a value beyond the int range is undefined.
    const double r = std::round(x);
    // Too large is refused but too small is raised: with limits 2 and 100, 100.5 rounds to 101 and
    // fails, while 0.7 rounds to 1 and gives 2. On failure out is left untouched.
    if (r > double(most)) {
        if (why) *why = "At most " + std::to_string(most) + " -- type a smaller number.";
        return false;
    }
    out = r < double(least) ? least : int(r);
    return true;
}

std::vector<std::uint32_t> copyPoints(draw::Drawing& d, const std::vector<std::uint32_t>& ids)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t id : ids) {
        const draw::DrawPoint* p = d.findPoint(id);
        if (!p) continue;
        draw::DrawPoint copy = *p;
        copy.id = d.takeId();
        // An id of 0 ends the copying; the points already added stay and are returned, so the
        // result can be shorter than the input.
        if (copy.id == 0) break;
        copy.ky = 0;
        d.addPointRecord(copy);
        out.push_back(copy.id);
    }
    return out;
}

bool transformSelection(draw::Drawing& d, std::vector<std::uint32_t>& entities, std::vector<std::uint32_t>& points,
                        const draw::Transform& t, double scale, bool copy)
{
    // Ids whose record has gone meanwhile (deleted by another edit) take no part.
    std::erase_if(entities, [&](std::uint32_t id) { return d.findEntity(id) == nullptr; });
    std::erase_if(points, [&](std::uint32_t id) { return d.findPoint(id) == nullptr; });
    if (copy) {
        // The copies are made in place with zero offset and replace the lists, so the transform
        // below moves them and leaves the originals where they are.
        entities = draw::duplicateEntities(d, entities, glm::dvec3(0.0));
        points = copyPoints(d, points);
    }
    if (entities.empty() && points.empty()) return false;
    d.transformEntityShapes(entities, t, scale);
    // A Point that is also a vertex of a moved entity has moved with it already.
    const std::vector<std::uint32_t> moved = draw::entityPointIds(d, entities);
    // Without this set a shared point would be transformed twice, and a move by 5 would carry it
    // 10.
    const std::unordered_set<std::uint32_t> done(moved.begin(), moved.end());
    std::vector<std::uint32_t> rest;
    for (std::uint32_t id : points)
        if (!done.count(id)) rest.push_back(id);
    d.transformPoints(rest, t);
    return true;
}

}  // namespace zelt
