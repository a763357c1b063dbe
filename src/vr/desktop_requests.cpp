/*
 * Serves what the desktop has posted, by comparing each request counter with the last value the
 * session saw. Requests are not queued: if two arrive between frames, the counter differs once and
 * only the latest values are used. The view is handled first and published back every frame,
 * requested or not. Line edits then run through commitVrEdit, except the two that merely change
 * the selection.
 */
#include "vr/desktop_requests.h"

#include "cad/cad_edit_ops.h"
#include "scene/navigation_check.h"
#include "scene/vr_shared.h"
#include "vr/edit_commit.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelt {

void serveViewHandOver(VrSession& s)
{
    VrShared& sh = *s.shared;
    const std::uint64_t requests = sh.navigationRequestCounter.load();
    if (requests != s.panels.navSetSeen) {
        // Marked as seen before the check, so that an unusable view is reported once and not on
        // every frame.
        s.panels.navSetSeen = requests;
        std::array<float, 16> matrix;
        float scale;
        {
            std::lock_guard lock(sh.navigationMutex);
            matrix = sh.navigationRequest;
            scale = sh.navigationRequestScale;
        }
        if (usableNavigation(matrix, scale)) {
            s.navTransform = glm::make_mat4(matrix.data());
            // Both scales are set together, so the jump to the new view does not remain as a
            // difference between this frame and the last.
            s.frameScale = s.prevScale = std::clamp(scale, s.sessionScaleMin, s.sessionScaleMax);
            sh.cloudScale.store(s.frameScale);
        } else {
            std::printf("[diag] the handed-over view is not usable (not finite, singular or scale <= 0) -- "
                        "kept the current one\n");
        }
    }
    // The earlier lock ended with its block, so the two do not nest. After a hand-over this
    // publishes the scale as clamped, which may differ from the one requested.
    std::lock_guard lock(sh.navigationMutex);
    std::memcpy(sh.navigation.data(), glm::value_ptr(s.navTransform), sizeof sh.navigation);
    sh.navigationScale = s.frameScale;
}

void serveLineEdit(VrSession& s)
{
    VrShared& sh = *s.shared;
    const std::uint64_t requests = sh.lineEditRequests.load();
    if (requests == s.panels.lineEditSeen) return;
    s.panels.lineEditSeen = requests;
    const std::int32_t op = sh.lineEditOp.load();
    // Operations 5 (select none) and 9 (select all lines) touch only the session's selection and
    // make no undo step.
    if (op == 5) {
        s.vrLineSel.clear();
    } else if (op == 9) {
        std::lock_guard lock(sh.stateMutex);
        s.vrLineSel.resize(sh.lines.size());
        // Operation 0 may also run with points alone; the others need at least one selected line.
        for (std::size_t i = 0; i < s.vrLineSel.size(); ++i) s.vrLineSel[i] = std::int32_t(i);
    } else if (!s.vrLineSel.empty() || (op == 0 && !s.vrSelectedPointIds.empty())) {
        char layerName[32] = {};
        bool hasLayer = false;
        if (op == draw::EditSetLayer) {
            std::lock_guard lock(sh.layersMutex);
            if (!sh.layers.empty()) {
                const int i = std::clamp(sh.activeLayer.load(), 0, int(sh.layers.size()) - 1);
                // Copying 31 bytes into a zeroed array of 32 keeps the terminator. The request
                // holds a pointer to this array, so it has to outlive the commit below.
                std::memcpy(layerName, sh.layers[std::size_t(i)].name, 31);
                hasLayer = true;
            }
        }
        draw::EditRequest request;
        request.op = op;
        request.offset = {sh.lineEditOffset[0].load(), sh.lineEditOffset[1].load(), sh.lineEditOffset[2].load()};
        request.count = sh.lineEditCount.load();
        request.axis = sh.lineEditParam.load();
        request.distance = double(sh.lineEditDistance.load());
        request.usePlane = s.plane.workPlaneActive;
        // The work plane is kept relative to the cloud; adding the origin in doubles brings it to
        // the drawing's coordinates.
        request.planePoint = glm::dvec3(s.plane.workPlaneOrigin) + s.cloudOrigin;
        request.planeNormal = glm::dvec3(s.plane.workPlaneNormal);
        request.text = hasLayer ? layerName : nullptr;
        const std::vector<std::uint32_t> points = op == 0 ? s.vrSelectedPointIds : std::vector<std::uint32_t>{};
        std::string message;
        VrEditContext context{sh, s.vrLineSel, s.cloudOrigin};
        const bool changed = commitVrEdit(context, [&](draw::Drawing& d, std::vector<std::uint32_t>& ids) {
            // With only points selected ids is empty, so applyEdit is skipped and the result rests
            // on found.
            bool edited = !ids.empty() && draw::applyEdit(d, ids, request, &message);
            bool found = false;
            for (std::uint32_t id : points)
                if (draw::DrawPoint* p = d.findPoint(id)) {
                    // Points are not erased here: they lose their standalone flag, and
                    // dropUnusedPoints then decides which of them go.
                    p->f = std::uint8_t(p->f & ~draw::kPointStandalone);
                    found = true;
                }
            if (!points.empty()) d.dropUnusedPoints();
            return edited || found;
        });
        if (!changed && !message.empty()) showToast(s, message, 2.0);
        // The point selection is dropped even if nothing changed, in the shared list and the
        // session's alike, with the generation raised in between.
        if (!points.empty()) {
            {
                std::lock_guard lock(sh.editMutex);
                sh.selectedPointIds.clear();
            }
            sh.selectedPointsGeneration.fetch_add(1);
            s.vrSelectedPointIds.clear();
        }
    }
    sh.vrSelectedLineCount.store(std::int32_t(s.vrLineSel.size()));
}

void serveDesktopRequests(VrSession& s)
{
    serveViewHandOver(s);
    serveLineEdit(s);
}

}  // namespace zelt
