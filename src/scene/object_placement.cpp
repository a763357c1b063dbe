// Direct placement edits of objects: move with contents, new axes in place, new pivot in place.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "scene/drawing.h"
#include "scene/object_frame.h"

namespace zelt::draw {

namespace {

bool acceptableScale(const glm::dvec3& s)
{
    // The same bound the frame uses: a magnitude of 1e-12 or less would be read as 1, so it is refused.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(s[i]) || !(std::fabs(s[i]) > 1e-12)) return false;
    return true;
}

}  // namespace

bool Drawing::setObjectXform(std::uint32_t objectId, const glm::dvec3& pivot, const glm::dvec3& rotationDeg,
                             const glm::dvec3& scale)
{
    // A pivot or angle that is not a number would turn every member position into NaN.
    if (!findObject(objectId) || !acceptableScale(scale) || !isFinite(pivot) || !isFinite(rotationDeg))
        return false;
    const std::vector<std::uint32_t> tree = objectSubtree(objectId);
    std::unordered_map<std::uint32_t, ObjectFrame> oldFrames;
    for (std::uint32_t id : tree) oldFrames[id] = objectFrame(*findObject(id));
    for (DrawPoint& p : points) {
        auto it = oldFrames.find(p.ob);
        if (p.ob == 0 || it == oldFrames.end() || (p.f & kPointLocalValid)) continue;
        p.lc = it->second.worldToLocal(p.p);
        p.f |= kPointLocalValid;
    }
    struct Prepared {
        std::size_t index = 0;
        double radius = 0.0;
        glm::dvec3 normal{0.0};
        TextFrameLocal text;
    };
    std::vector<Prepared> prepared;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const Entity& e = entities[i];
        auto it = oldFrames.find(e.ob);
        if (e.ob == 0 || it == oldFrames.end()) continue;
        Prepared pr;
        pr.index = i;
        if (e.k == KindCircle) {
            normalRadiusToLocal(it->second.r, it->second.s, e.r, e.n, pr.radius, pr.normal);
            prepared.push_back(pr);
        } else if (e.k >= KindEllipse && e.k <= KindLeader) {
            pr.text = textFrameToLocal(it->second, e);
            prepared.push_back(pr);
        }
    }
    Object* o = findObject(objectId);
    const ObjectFrame before = oldFrames[objectId];
    o->pv = pivot;
    o->rt = rotationDeg;
    o->sc = scale;
    const ObjectFrame after = objectFrame(*o);
    if (tree.size() > 1) {
        Mat3 inverseBefore;
        if (invert(before.linear(), inverseBefore)) {
            const Mat3 d = multiply(after.linear(), inverseBefore);
            for (std::size_t i = 1; i < tree.size(); ++i) {
                Object* child = findObject(tree[i]);
                const ObjectFrame& cf = oldFrames[tree[i]];
                child->pv = pivot + multiply(d, cf.pivot - before.pivot);
                glm::dvec3 deg, sc;
                const glm::dvec3 hints = child->sc;
                if (decomposeRotationScale(multiply(d, cf.linear()), &hints, deg, sc)) {
                    child->rt = deg;
                    child->sc = sc;
                }
            }
        }
    }
    std::unordered_map<std::uint32_t, ObjectFrame> newFrames;
    for (std::uint32_t id : tree) newFrames[id] = objectFrame(*findObject(id));
    for (DrawPoint& p : points) {
        auto it = newFrames.find(p.ob);
        if (p.ob == 0 || it == newFrames.end()) continue;
        const glm::dvec3 w = it->second.localToWorld(p.lc);
        if (isFinite(w)) p.p = w;
    }
    for (const Prepared& pr : prepared) {
        Entity& e = entities[pr.index];
        const ObjectFrame& f = newFrames[e.ob];
        if (e.k == KindCircle) {
            double r = e.r;
            normalRadiusToWorld(f.r, f.s, pr.radius, pr.normal, r, e.n);
            if (r > 0.0 && std::isfinite(r)) e.r = r;
        } else {
            textFrameToWorld(f, pr.text, e);
        }
    }
    return true;
}

bool Drawing::setObjectRotationScale(std::uint32_t objectId, const glm::dvec3& rotationDeg, const glm::dvec3& scale)
{
    Object* o = findObject(objectId);
    if (!o || !acceptableScale(scale) || !isFinite(rotationDeg)) return false;
    const Mat3 aOld = objectFrame(*o).linear();
    Object probe = *o;
    probe.rt = rotationDeg;
    probe.sc = scale;
    const Mat3 aNew = objectFrame(probe).linear();
    Mat3 aNewInv, aOldInv;
    if (!invert(aNew, aNewInv) || !invert(aOld, aOldInv)) return false;
    const Mat3 m = multiply(aNewInv, aOld);
    const Mat3 delta = multiply(aOldInv, aNew);
    std::vector<std::uint32_t> instances = o->df ? objectsOfDef(o->df) : std::vector<std::uint32_t>{};
    if (instances.empty()) instances.push_back(objectId);
    for (std::uint32_t fid : instances) {
        Object* f = findObject(fid);
        const ObjectFrame current = objectFrame(*f);
        for (DrawPoint& p : points)
            if (p.ob == fid && !(p.f & kPointLocalValid)) {
                p.lc = current.worldToLocal(p.p);
                p.f |= kPointLocalValid;
            }
        const Mat3 l = multiply(current.linear(), delta);
        bool exact = true;
        if (fid == objectId) {
            f->rt = rotationDeg;
            f->sc = scale;
        } else {
            glm::dvec3 deg, sc;
            const glm::dvec3 hints = f->sc;
            if (!decomposeRotationScale(l, &hints, deg, sc)) continue;  // left wholly as it was
            f->rt = deg;
            f->sc = sc;
            const Mat3 got = objectFrame(*f).linear();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    if (std::fabs(got[i][j] - l[i][j]) > (std::fabs(l[i][j]) + 1) * 1e-9) exact = false;
        }
        const ObjectFrame next = objectFrame(*f);
        for (DrawPoint& p : points) {
            if (p.ob != fid) continue;
            p.lc = multiply(m, p.lc);
            if (!exact) p.p = next.localToWorld(p.lc);
        }
    }
    if (Def* d = findDef(findObject(objectId)->df)) d->sg = objectSignature(objectId);
    return true;
}

bool Drawing::movePivot(std::uint32_t objectId, const glm::dvec3& pivot)
{
    Object* o = findObject(objectId);
    if (!o || !isFinite(pivot)) return false;
    const ObjectFrame frame = objectFrame(*o);
    for (DrawPoint& p : points)
        if (p.ob == objectId && !(p.f & kPointLocalValid)) {
            p.lc = frame.worldToLocal(p.p);
            p.f |= kPointLocalValid;
        }
    const glm::dvec3 delta = frame.worldToLocal(pivot);
    std::vector<std::uint32_t> instances = o->df ? objectsOfDef(o->df) : std::vector<std::uint32_t>{};
    if (std::find(instances.begin(), instances.end(), objectId) == instances.end()) instances.push_back(objectId);
    for (std::uint32_t id : instances) {
        Object* d = findObject(id);
        const ObjectFrame f = objectFrame(*d);
        for (DrawPoint& p : points)
            if (p.ob == id && !(p.f & kPointLocalValid)) {
                p.lc = f.worldToLocal(p.p);
                p.f |= kPointLocalValid;
            }
        d->pv = id == objectId ? pivot : d->pv + multiply(f.r, f.s * delta);
        for (DrawPoint& p : points)
            if (p.ob == id) p.lc -= delta;
    }
    if (Def* d = findDef(findObject(objectId)->df)) d->sg = objectSignature(objectId);
    return true;
}

}  // namespace zelt::draw
