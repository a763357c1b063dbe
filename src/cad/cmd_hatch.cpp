// HATCH: a hatched or filled face found from a point inside an area, or hatching set on closed curves.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "cad/cad_boundary.h"
#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cmd_draw_shared.h"
#include "cad/cmd_text.h"
#include "scene/polygon.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Records farther than this from the plane through the pick do not bound the area.
constexpr double kPlaneTolerance = 0.01;

class HatchCmd : public CadCmd {
public:
    void start(CadCtx&) override { prompt(); }

    void keyword(CadCtx&, const std::string& kw) override
    {
        AnnotationSettings& s = annotationSettings();
        if (kw == "Pattern") {
            ask(CadInputKeyword, "Enter a pattern", {"SOLid", "LINes", "CROss"});
        } else if (kw == "Spacing") {
            ask(CadInputNumber, "Specify the hatch spacing", {}, nullptr, false, fmtFixed(s.hatchSpacing, 3));
        } else if (kw == "Angle") {
            ask(CadInputNumber, "Specify the hatch angle", {}, nullptr, false, fmtFixed(s.hatchAngle, 1));
        } else if (kw == "Select") {
            ask(CadInputSelect, "Select closed lines and curves");
        } else if (kw == "SOLid" || kw == "LINes" || kw == "CROss") {
            s.hatchPattern = kw == "SOLid" ? 0 : kw == "LINes" ? 1 : 2;
            prompt();
        }
    }

    void number(CadCtx&, double x) override
    {
        AnnotationSettings& s = annotationSettings();
        if (request.prompt.find("spacing") != std::string::npos) {
            // A spacing must survive the float it is kept in.
            if (x > 1e-4 && x < 1e30) s.hatchSpacing = float(x);
        } else if (std::isfinite(x) && std::fabs(x) < 1e30) {
            s.hatchAngle = float(x);
        }
        prompt();
    }

    void selected(CadCtx& ctx) override
    {
        const std::vector<unsigned> ids = ctx.selectedEntities();
        const AnnotationSettings s = annotationSettings();
        int count = 0;
        ctx.edit([&](draw::Drawing& d) {
            for (unsigned id : ids) {
                draw::Entity* e = d.findEntity(id);
                if (!e || !e->isClosed()) continue;
                e->fl = s.hatchPattern == 0 ? 1 : 0;
                e->hp = std::uint8_t(s.hatchPattern);
                e->hs = s.hatchSpacing;
                e->ha = s.hatchAngle;
                ++count;
            }
            return count > 0;
        });
        std::string text = std::to_string(count) + " closed object(s) hatched";
        if (count == 0) text += " -- pick closed polylines, circles, splines or ellipses";
        ctx.log(text);
        ctx.clearSelection();
        setDone();
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (request.kind != CadInputPoint) return;
        hatchAt(ctx, p);
        prompt();
    }

private:
    void prompt()
    {
        const AnnotationSettings& s = annotationSettings();
        ask(CadInputPoint,
            std::string("Pick internal point (") + hatchPatternName(s.hatchPattern) + ", spacing " +
                fmtFixed(s.hatchSpacing, 3) + ", angle " + fmtFixed(s.hatchAngle, 1) + ")",
            {"Select", "Pattern", "Spacing", "Angle"}, nullptr, true);
    }

    void hatchAt(CadCtx& ctx, const glm::dvec3& p)
    {
        if (!ctx.shared) return;
        VrShared& vr = *ctx.shared;
        const glm::dvec3 n = ctx.planeNormal();
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        std::unordered_map<std::string, bool> visible;
        for (const LayerInfo& l : vr.copyLayers()) visible.emplace(l.name, l.visible);
        std::vector<BoundarySegment> segments;
        {
            std::lock_guard lock(vr.stateMutex);
            for (const LineRecord& r : vr.lines) {
                if (r.construction) continue;
                const auto it = visible.find(r.layer);
                if (it != visible.end() && !it->second) continue;
                if (std::fabs(glm::dot(n, r.a - p)) > kPlaneTolerance || std::fabs(glm::dot(n, r.b - p)) > kPlaneTolerance)
                    continue;
                segments.push_back({glm::dot(u, r.a - p), glm::dot(v, r.a - p), glm::dot(u, r.b - p), glm::dot(v, r.b - p)});
            }
        }
        std::vector<BoundaryPoint> polygon;
        std::string reason;
        if (!findBoundary(segments, 0.0, 0.0, polygon, &reason)) {
            ctx.log("Hatch: " + reason);
            return;
        }
        const AnnotationSettings s = annotationSettings();
        const DrawLayer layer = drawLayer(ctx);
        Face face;
        for (const BoundaryPoint& q : polygon) face.vertices.push_back(p + q[0] * u + q[1] * v);
        face.normal = newellNormal(face.vertices);
        face.colour = {std::uint8_t((layer.colour >> 16) & 255), std::uint8_t((layer.colour >> 8) & 255),
                       std::uint8_t(layer.colour & 255), 255};
        std::memcpy(face.layer, layer.name, sizeof face.layer);
        face.layer[sizeof face.layer - 1] = '\0';
        face.fill = s.hatchPattern == 0 ? 1 : 0;
        face.hatch = std::uint8_t(s.hatchPattern);
        face.hatchSpacing = s.hatchSpacing;
        face.hatchAngle = s.hatchAngle;
        // The list before, the append and the list after are taken in one hold of the lock, so a face the VR
        // session adds meanwhile never becomes part of this step (and is never undone with it).
        UndoStep step;
        step.kind = UndoFaces;
        {
            std::lock_guard lock(vr.facesMutex);
            step.facesBefore = vr.snapshotFacesLocked();
            vr.faces.push_back(face);
            step.facesAfter = vr.snapshotFacesLocked();
        }
        vr.facesRevision.fetch_add(1);
        if (ctx.history) ctx.history->pushUndo(std::move(step));
        ctx.log("Hatched an area of " + std::to_string(polygon.size()) + " corners");
    }
};

}  // namespace

std::unique_ptr<CadCmd> makeHatchCmd() { return std::make_unique<HatchCmd>(); }

}  // namespace zelt
