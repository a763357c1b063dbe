/*
 * Folds an object's placement, entities, points and faces into one 64-bit number, and converts its
 * placement, axes and ids between the forms other code uses. Both signature functions share
 * signatureOver and differ only in the faces their callback feeds it, so equal face sequences give
 * equal numbers. The order of folding is part of the value: placement, entities, member points,
 * then faces. The id readers answer 0 for no object.
 */
#include "model/modifier_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/flat_key_table.h"
#include "scene/object_frame.h"

namespace zelt {

namespace {

// The value in units of 1e-7 m, rounded half away from zero; far or non-finite values saturate.
std::uint64_t quantised(double a)
{
    const double scaled = a * 1e7;
    if (!std::isfinite(scaled)) return std::uint64_t(0x7ff8000000000000ull);
    // The bound stays below the 64-bit signed limit of about 9.22e18, since llround has no defined
    // result past it. A coordinate of 0.12345678 becomes 1234568.
    if (scaled >= 9e18) return std::uint64_t(9000000000000000000ll);
    if (scaled <= -9e18) return std::uint64_t(-9000000000000000000ll);
    return std::uint64_t(std::llround(scaled));
}

// The signature with the faces handed over by `eachFace`, which calls its argument with every face in order.
template <class EachFace>
std::uint64_t signatureOver(const draw::Drawing& drawing, std::uint32_t objectId, const EachFace& eachFace);

}  // namespace

// Depends on order: folding a then b generally differs from b then a. The added constant makes
// even a zero input change v, and the sums wrap as unsigned arithmetic does.
std::uint64_t combineHash(std::uint64_t v, std::uint64_t x)
{
    return v ^ (x + 0x9e3779b97f4a7c15ull + (v << 6) + (v >> 2));
}

std::uint64_t objectGeometrySignature(const draw::Drawing& drawing, const std::vector<Face>& faces,
                                      std::uint32_t objectId)
{
    return signatureOver(drawing, objectId, [&](const auto& take) {
        for (const Face& face : faces) take(face);
    });
}

std::uint64_t objectGeometrySignature(const draw::Drawing& drawing, const std::vector<Face>& faces,
                                      const std::function<bool(const Face&)>& leftOut, const std::vector<Face>& more,
                                      std::uint32_t objectId)
{
    return signatureOver(drawing, objectId, [&](const auto& take) {
        // An empty leftOut keeps every face. The kept faces come first and `more` behind them,
        // because the hash depends on that order.
        for (const Face& face : faces)
            if (!leftOut || !leftOut(face)) take(face);
        for (const Face& face : more) take(face);
    });
}

namespace {

template <class EachFace>
std::uint64_t signatureOver(const draw::Drawing& drawing, std::uint32_t objectId, const EachFace& eachFace)
{
    const draw::Object* o = drawing.findObject(objectId);
    if (!o) return 0;
    std::uint64_t v = 0x14650fb0739d0383ull;
    for (int axis = 0; axis < 3; ++axis) {
        v = combineHash(v, quantised(o->pv[axis]));
        v = combineHash(v, quantised(o->rt[axis]));
        v = combineHash(v, quantised(o->sc[axis]));
    }
    std::vector<std::uint32_t> entityIds, members;
    drawing.objectContents(objectId, &entityIds, &members);
    for (std::uint32_t id : entityIds) {
        const draw::Entity* e = drawing.findEntity(id);
        if (!e) continue;
        v = combineHash(v, std::uint64_t(std::int64_t(e->k)));
        for (std::uint32_t p : e->pts) {
            // An entity's points count as members too, so faces drawn on them pass the test below.
            // Their ids are folded here in the entity's own order, so reordering its points
            // changes the signature.
            members.push_back(p);
            v = combineHash(v, p);
        }
    }
    // The member points once each in increasing id order, and a flat table of them for the faces' corners: the
    // faces walked are every face of the drawing (a large result beside its source among them).
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    FlatKeyTable<> isMember(members.size());
    for (std::uint32_t id : members) {
        isMember.insert(id);
        const draw::DrawPoint* p = drawing.findPoint(id);
        // A member id without a point adds nothing to the hash here, but stays in the table for
        // the corner test.
        if (!p) continue;
        v = combineHash(v, id);
        for (int axis = 0; axis < 3; ++axis) v = combineHash(v, quantised(p->p[axis]));
    }
    eachFace([&](const Face& face) {
        const auto& ids = face.cornerPointIds;
        if (ids.empty()) return;
        bool inside = true;
        for (std::uint32_t id : ids) inside = inside && isMember.contains(id);
        // One corner outside the object leaves the whole face out, so faces shared with foreign
        // points do not affect the signature.
        if (!inside) return;
        for (std::uint32_t id : ids) v = combineHash(v, std::uint64_t(id ^ 0xf00du));
    });
    return v;
}

}  // namespace

std::string formatPlacement(const draw::Object& object)
{
    char text[256];
    // Nine numbers of at most 16 characters, eight blanks and the terminator need 153 bytes, so
    // the buffer cannot cut the text.
    std::snprintf(text, sizeof text, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", object.pv.x, object.pv.y,
                  object.pv.z, object.rt.x, object.rt.y, object.rt.z, object.sc.x, object.sc.y, object.sc.z);
    return text;
}

// The field order must match formatPlacement. Numbers are stored as they are read, so after a
// false return the record may be partly changed; text behind the ninth number is ignored.
bool parsePlacement(std::string_view text, draw::Object& object)
{
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double* fields[9] = {&object.pv.x, &object.pv.y, &object.pv.z, &object.rt.x, &object.rt.y,
                         &object.rt.z, &object.sc.x, &object.sc.y, &object.sc.z};
    for (double* field : fields)
        if (!(in >> *field)) return false;
    return true;
}

ModifierFrame objectModifierFrame(const draw::Object& object)
{
    ModifierFrame frame;
    frame.origin = object.pv;
    const draw::Mat3 r = draw::rotationFromEulerDeg(object.rt);
    // The second index of r picks the axis and the first its component: axes[1] is r[0][1],
    // r[1][1], r[2][1].
    for (int axis = 0; axis < 3; ++axis)
        frame.axes[axis] = {r[0][std::size_t(axis)], r[1][std::size_t(axis)], r[2][std::size_t(axis)]};
    return frame;
}

std::uint32_t booleanPartnerId(const Modifier& modifier)
{
    const double obj = std::trunc(modifier.param("obj", 0));
    // The range is tested before the cast, which is undefined for a double that does not fit. An
    // "obj" of 7.9 gives 7, and 0.5 gives 0.
    return obj >= 1 && obj <= 4294967295.0 ? std::uint32_t(obj) : 0;
}

std::uint32_t leadingObjectId(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        value = value * 10 + std::uint64_t(text[i] - '0');
        // Leaving here also keeps value from overflowing its 64 bits on a long run of digits.
        // "12abc" gives 12, "4294967296" gives 0.
        if (value > 0xffffffffull) return 0;  // no object has such an id
    }
    if (!any || negative) return 0;
    return std::uint32_t(value);
}

}  // namespace zelt
