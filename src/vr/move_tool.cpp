/*
 * Collects two picks and turns their difference into one edit of the selected lines.
 * placeMovePoint snaps each pick to a selected line's end, stores it in the session's snap state
 * and, on the second, runs moveCopyExtrude inside commitVrEdit. The two helpers that read the
 * shared lines take stateMutex themselves, and both have released it before the commit starts. A
 * finished or refused edit clears the picks, so the next pick is an origin again.
 */
#include "vr/move_tool.h"

#include "cad/cad_curve_queries.h"
#include "scene/vr_shared.h"
#include "vr/drawing_tools.h"
#include "vr/edit_commit.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace zelt {
namespace {

const char* const kModeNames[3] = {"Move", "Copy", "Extrude"};
const char* const kModeDone[3] = {"Moved", "Copied", "Extruded"};

// The end of a selected line nearest p relative to its own tolerance; p when none is within it.
glm::vec3 snapToSelectedEnd(VrSession& s, const glm::vec3& p)
{
    VrShared& shared = *s.shared;
    const float r = std::max(0.2f, shared.sphereSize.load()) * 0.02f / std::max(1e-5f, s.frameScale);
    float best = 1.0f;
    glm::vec3 pick = p;
    std::lock_guard lock(shared.stateMutex);
    for (std::int32_t i : s.vrLineSel) {
        if (i < 0 || std::size_t(i) >= shared.lines.size()) continue;
        const glm::vec3 a(shared.lines[std::size_t(i)].a - s.cloudOrigin), b(shared.lines[std::size_t(i)].b - s.cloudOrigin);
        // Capping the reach at 0.24 of the length keeps the zones around a line's two ends apart.
        // Distances are compared as fractions of this reach: with r = 0.1, an end 0.04 away on a
        // line of length 1 scores 0.4 and beats an end 0.03 away on a line of length 0.2, which
        // scores 0.625.
        const float t = std::min(0.24f * glm::length(b - a), r);
        if (t < 1e-9f) continue;
        for (const glm::vec3& end : {a, b})
            if (glm::length(p - end) / t <= best) best = glm::length(p - end) / t, pick = end;
    }
    return pick;
}

bool selectionHasObjectLine(VrSession& s)
{
    VrShared& shared = *s.shared;
    std::lock_guard lock(shared.stateMutex);
    for (std::int32_t i : s.vrLineSel)
        if (i >= 0 && std::size_t(i) < shared.lines.size() && shared.objectOfLine(i) != 0) return true;
    return false;
}

}  // namespace

// A move leaves ids as they are. Copy and extrude replace them with the duplicates; the joining
// lines an extrusion adds are not put in the selection. Modes other than 0 and 1 extrude.
bool moveCopyExtrude(draw::Drawing& d, std::vector<std::uint32_t>& ids, int mode, const glm::dvec3& offset)
{
    if (ids.empty()) return false;
    if (mode == 0) {
        const draw::Transform move{{{1, 0, 0, offset.x}, {0, 1, 0, offset.y}, {0, 0, 1, offset.z}}};
        d.transformPoints(draw::entityPointIds(d, ids), move);
        return true;
    }
    const std::vector<std::uint32_t> sources = ids;
    std::vector<std::uint32_t> copies = draw::duplicateEntities(d, sources, offset);
    ids = copies;
    if (mode == 1) return true;
    std::unordered_map<std::uint32_t, std::uint32_t> copyOf;
    for (std::size_t i = 0; i < std::min(sources.size(), copies.size()); ++i) {
        const draw::Entity* source = d.findEntity(sources[i]);
        const draw::Entity* copy = d.findEntity(copies[i]);
        if (!source || !copy) continue;
        for (std::size_t j = 0; j < std::min(source->pts.size(), copy->pts.size()); ++j) {
            if (j == 0 && source->k == draw::KindCircle) continue;  // the centre is not on the rim
            // Where sources share a point, emplace keeps the first pairing, so that point is
            // joined to one copy only.
            copyOf.emplace(source->pts[j], copy->pts[j]);
        }
    }
    // Layer and colour come from the first source and are copied out, so adding lines below does
    // not rely on an entity pointer.
    char layer[32] = {};
    draw::Rgba colour = draw::kDefaultRgba;
    if (const draw::Entity* first = d.findEntity(sources[0])) {
        std::copy(first->li, first->li + sizeof layer, layer);
        colour = first->rgba;
    }
    for (std::uint32_t id : draw::entityPointIds(d, sources)) {
        const auto it = copyOf.find(id);
        if (it != copyOf.end()) d.addLine(id, it->second, layer, colour.data());
    }
    return true;
}

void placeMovePoint(VrSession& s, int hand, const glm::vec3& p)
{
    VrShared& shared = *s.shared;
    VrSnapState& snap = s.snap;
    if (s.vrLineSel.empty()) {
        showToast(s, "Move: select lines first", 1.5);
        vrHapticPulse(s, hand, 0.2f, 0.02f);
        return;
    }
    snap.placedPoints.push_back(snapToSelectedEnd(s, p));
    shared.vrPlacedPointCount.store(std::int32_t(snap.placedPoints.size()));
    // Read anew at each pick, so the mode in force at the second one decides. The clamp also keeps
    // the name tables in range.
    const int mode = std::clamp(shared.moveMode.load(), 0, 2);
    if (snap.placedPoints.size() >= 2) {
        if (mode == 2 && selectionHasObjectLine(s)) {
            showToast(s, "Extrude: that is an object -- edit it (on the desktop) to extrude its lines", 2.5);
            vrHapticPulse(s, hand, 0.2f, 0.02f);
            clearPlacedPoints(s);
            return;
        }
        const glm::dvec3 offset(snap.placedPoints[1] - snap.placedPoints[0]);
        VrEditContext context{shared, s.vrLineSel, s.cloudOrigin};
        // The copies come back as the selection, so a second copy continues the series.
        commitVrEdit(context, [&](draw::Drawing& d, std::vector<std::uint32_t>& ids) {
            return moveCopyExtrude(d, ids, mode, offset);
        });
        showToast(s, kModeDone[mode], 1.2);
        vrHapticPulse(s, hand, 0.7f, 0.05f);
        clearPlacedPoints(s);
        return;
    }
    showToast(s, std::string(kModeNames[mode]) + ": pick destination", 1.5);
    vrHapticPulse(s, hand, 0.4f, 0.03f);
}

}  // namespace zelt
