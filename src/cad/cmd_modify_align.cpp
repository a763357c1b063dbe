// ALIGN: moves, turns and optionally scales the selection so that source points land on destinations.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cmd_modify_shared.h"

namespace zelt {

// Places the selection by up to three pairs of source and destination points. AlignCmd collects
// the points alternately, source first, and Enter after a complete pair ends the input early.
// alignTransform then builds one matrix from the pairs, using frameFromPoints when there are
// three, and SelCmd::xform applies it as one edit. Scaling is offered only for exactly two pairs.
bool frameFromPoints(const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3* p2, glm::dmat3& out)
{
    auto unit = [](const glm::dvec3& v) {
        const double len = glm::length(v);
        // Too short or non-finite vectors become zero, so the tests against 0.5 below only have to
        // tell length 1 from length 0.
        return len > 1e-300 && std::isfinite(len) ? v / len : glm::dvec3(0.0);
    };
    const glm::dvec3 u = unit(p1 - p0);
    if (glm::length(u) < 0.5) return false;
    glm::dvec3 w;
    // Without a third point the helper axis is z unless u runs nearly along it, then x, so the
    // cross product cannot vanish. For u = (1,0,0) it gives (0,-1,0).
    if (p2)
        w = glm::cross(u, *p2 - p0);
    else
        w = std::fabs(u.z) < 0.9 ? glm::cross(u, glm::dvec3(0, 0, 1)) : glm::cross(u, glm::dvec3(1, 0, 0));
    const glm::dvec3 n = unit(w);
    if (glm::length(n) < 0.5) return false;
    // The columns u, n x u and n form a right-handed frame, so a product of two such frames turns
    // without mirroring.
    out = glm::dmat3(u, glm::cross(n, u), n);
    return true;
}

bool alignTransform(const std::vector<glm::dvec3>& src, const std::vector<glm::dvec3>& dst, std::size_t n, bool scale,
                    glm::dmat4& out, double& factor)
{
    // Bounds n by both lists, so the indexing below stays inside them. With one pair the rotation
    // stays the identity and the result is a pure move.
    n = std::min({n, src.size(), dst.size()});
    if (n < 1) return false;
    factor = 1.0;
    glm::dmat3 rot(1.0);
    if (n >= 2) {
        const double ls = glm::length(src[1] - src[0]);
        const double ld = glm::length(dst[1] - dst[0]);
        // Written as a negated comparison so that a NaN length is refused as well.
        if (!(ls >= 1e-12) || !(ld >= 1e-12)) return false;
        // A source distance of 2 and a destination distance of 5 give a factor of 2.5.
        if (scale) factor = ld / ls;
    }
    if (n == 2) {
        const glm::dvec3 a = (src[1] - src[0]) / glm::length(src[1] - src[0]);
        const glm::dvec3 b = (dst[1] - dst[0]) / glm::length(dst[1] - dst[0]);
        const glm::dvec3 axis = glm::cross(a, b);
        const double c = std::clamp(glm::dot(a, b), -1.0, 1.0);
        // Parallel directions leave no axis to turn about. Equal directions need no turn; opposite
        // ones get a half turn about an axis perpendicular to a.
        if (glm::length(axis) < 1e-12) {
            if (c < 0) {
                const glm::dvec3 h = std::fabs(a.z) < 0.9 ? glm::dvec3(0, 0, 1) : glm::dvec3(1, 0, 0);
                rot = glm::dmat3(rotationMatrix(glm::dvec3(0.0), glm::cross(a, h), 180.0));
            }
        } else {
            // The cross product's length is the sine and c the cosine: from (1,0,0) to (0,1,0)
            // this gives 90 degrees about z.
            rot = glm::dmat3(rotationMatrix(glm::dvec3(0.0), axis, glm::degrees(std::atan2(glm::length(axis), c))));
        }
    } else if (n >= 3) {
        glm::dmat3 fs, fd;
        if (!frameFromPoints(src[0], src[1], &src[2], fs) || !frameFromPoints(dst[0], dst[1], &dst[2], fd))
            return false;
        // The transpose of an orthonormal frame is its inverse, so this goes from the source frame
        // into the destination frame. The third points fix only the plane and need not coincide.
        rot = fd * glm::transpose(fs);
    }
    const glm::dmat3 linear = factor * rot;
    out = glm::dmat4(linear);
    // The shift makes the first source point land exactly on its destination. With factor 2, no
    // turn, source x 1 and destination x 5, the shift is 3, and 2 * 1 + 3 = 5.
    out[3] = glm::dvec4(dst[0] - linear * src[0], 1.0);
    return true;
}

namespace {

const char* const kOrdinals[] = {"first", "second", "third"};

class AlignCmd : public SelCmd {
public:
    void afterSelect(CadCtx& ctx) override { nextStep(ctx); }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        // Equal sizes mean the next point is a source, so src_ is never more than one ahead of
        // dst_.
        if (src_.size() == dst_.size())
            src_.push_back(p);
        else
            dst_.push_back(p);
        nextStep(ctx);
    }

    void enter(CadCtx& ctx) override
    {
        // Enter with no points, or with a source still lacking its destination, ends the command
        // without moving anything.
        if (src_.size() == dst_.size() && !src_.empty()) {
            askScale(ctx);
            return;
        }
        ctx.clearSelection();
        setDone();
    }

    void keyword(CadCtx& ctx, const std::string& kw) override { doAlign(ctx, kw == "Yes"); }

    void preview(CadCtx&, const glm::dvec3* cursor, CadPreview& out) override
    {
        for (std::size_t i = 0; i < dst_.size(); ++i) out.segments.emplace_back(src_[i], dst_[i]);
        if (cursor && src_.size() > dst_.size()) out.segments.emplace_back(src_.back(), *cursor);
    }

private:
    std::vector<glm::dvec3> src_, dst_;

    void nextStep(CadCtx& ctx)
    {
        const std::size_t a = src_.size() + dst_.size();
        // Also keeps a / 2 within the three ordinals; a = 3, for instance, asks for the second
        // destination.
        if (a >= 6) {
            askScale(ctx);
            return;
        }
        const std::string ordinal = kOrdinals[a / 2];
        // The last argument is true from the second source point on, when enter() has a complete
        // pair to work with.
        if (a % 2 == 0)
            ask(CadInputPoint, "Specify " + ordinal + " source point", {}, nullptr, a > 1);
        else
            ask(CadInputPoint, "Specify " + ordinal + " destination point", {}, &src_.back());
    }

    void askScale(CadCtx& ctx)
    {
        if (src_.size() == 2)
            ask(CadInputKeyword, "Scale objects based on alignment points?", {"Yes", "No"}, nullptr, false, "No");
        else
            doAlign(ctx, false);
    }

    void doAlign(CadCtx& ctx, bool scale)
    {
        glm::dmat4 m;
        double factor = 1.0;
        if (alignTransform(src_, dst_, std::min(src_.size(), dst_.size()), scale, m, factor))
            xform(ctx, m, factor, false);
        else
            ctx.log("Align: the points do not define a placement");
        // The selection is dropped and the command ends whether or not a placement was found.
        ctx.clearSelection();
        setDone();
    }
};

}  // namespace

std::unique_ptr<CadCmd> makeAlignCmd() { return std::make_unique<AlignCmd>(); }

}  // namespace zelt
