#include "scene/face_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "scene/polygon.h"

namespace zelt {
namespace {

// A face of another size has a field the comparison and the packed record below do not know yet.
static_assert(sizeof(Face) == 128, "identicalFace and FaceList keep every field of Face: add the new one");

// Every field but the corners and the point ids.
bool sameFields(const Face& a, const Face& b)
{
    return a.normal == b.normal && a.colour == b.colour && std::memcmp(a.layer, b.layer, sizeof a.layer) == 0 &&
           a.fill == b.fill && a.hatch == b.hatch && a.hatchSpacing == b.hatchSpacing && a.hatchAngle == b.hatchAngle &&
           a.colourByLayer == b.colourByLayer && a.outline == b.outline && a.objectId == b.objectId;
}

bool sameBits(const glm::dvec3& a, const glm::dvec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The pool slot of a shared corner by its point id: a table by id while the ids are about as dense as the
// corners (a mesh's points), else a hash map. kNone where the id has no slot yet.
class SlotsById {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    SlotsById(std::uint32_t maxId, std::size_t corners)
    {
        if (std::size_t(maxId) <= 4 * corners + 1024) table_.assign(std::size_t(maxId) + 1, kNone);
    }
    std::uint32_t& slot(std::uint32_t id)
    {
        if (!table_.empty()) return table_[id];
        return map_.try_emplace(id, kNone).first->second;
    }

private:
    std::vector<std::uint32_t> table_;
    std::unordered_map<std::uint32_t, std::uint32_t> map_;
};

template <class T>
std::size_t vectorBytes(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T);
}

std::uint32_t index32(std::size_t n)
{
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("face list of more than 2^32 corners");
    return std::uint32_t(n);
}

}  // namespace

FaceList::FaceList(const std::vector<Face>& faces)
{
    std::size_t cornerCount = 0;
    std::uint32_t maxId = 0;
    for (const Face& f : faces) {
        cornerCount += f.vertices.size();
        if (f.cornerPointIds.size() == f.vertices.size())
            for (std::uint32_t id : f.cornerPointIds) maxId = std::max(maxId, id);
    }
    index32(cornerCount);
    records_.reserve(faces.size());
    cornerRefs_.reserve(cornerCount);
    SlotsById slots(maxId, cornerCount);
    // Compared as bytes, from a zeroed start: a padding byte would be zero in both.
    static_assert(sizeof(Style) == 56, "a style has no padding");
    std::unordered_map<std::string, std::uint32_t> styleSlots;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Face& f = faces[i];
        Record r{index32(cornerRefs_.size()), 0, NoIds, false};
        Style style;
        std::memset(&style, 0, sizeof style);
        style.colour = f.colour;
        style.hatchSpacing = f.hatchSpacing;
        style.hatchAngle = f.hatchAngle;
        style.outline = f.outline;
        style.objectId = f.objectId;
        std::memcpy(style.layer, f.layer, sizeof style.layer);
        style.fill = f.fill;
        style.hatch = f.hatch;
        style.colourByLayer = f.colourByLayer;
        // Faces come in runs of one style: the last one is looked at first.
        if (!styles_.empty() && std::memcmp(&styles_.back(), &style, sizeof style) == 0) {
            r.style = index32(styles_.size() - 1);
        } else {
            const std::string key(reinterpret_cast<const char*>(&style), sizeof style);
            const auto [known, added] = styleSlots.try_emplace(key, index32(styles_.size()));
            if (added) styles_.push_back(style);
            r.style = known->second;
        }
        const bool paired = !f.vertices.empty() && f.cornerPointIds.size() == f.vertices.size();
        r.ids = paired ? IdsOfCorners : f.cornerPointIds.empty() ? NoIds : IdsApart;
        if (r.ids == IdsApart) idsApart_.emplace_back(std::uint32_t(i), f.cornerPointIds);
        r.ownNormal = !sameBits(f.normal, newellNormal(f.vertices));
        if (r.ownNormal) normalsApart_.emplace_back(std::uint32_t(i), f.normal);
        for (std::size_t k = 0; k < f.vertices.size(); ++k) {
            const glm::dvec3& p = f.vertices[k];
            if (!paired) {
                cornerRefs_.push_back(index32(corners_.size()));
                corners_.push_back({p, 0});
                continue;
            }
            // The same point at the same place (to the bit) is one corner; a face whose corner left its
            // point's place keeps a corner of its own.
            const std::uint32_t id = f.cornerPointIds[k];
            std::uint32_t& slot = slots.slot(id);
            if (slot != SlotsById::kNone && sameBits(corners_[slot].position, p)) {
                cornerRefs_.push_back(slot);
                continue;
            }
            const std::uint32_t at = index32(corners_.size());
            corners_.push_back({p, id});
            if (slot == SlotsById::kNone) slot = at;
            cornerRefs_.push_back(at);
        }
        records_.push_back(r);
    }
    corners_.shrink_to_fit();
    styles_.shrink_to_fit();
    bytes_ = sizeof *this + vectorBytes(records_) + vectorBytes(cornerRefs_) + vectorBytes(corners_) +
             vectorBytes(styles_) + vectorBytes(idsApart_) + vectorBytes(normalsApart_);
    for (const auto& [face, ids] : idsApart_) bytes_ += ids.heapBytes();
}

std::pair<std::size_t, std::size_t> FaceList::cornersOf(std::size_t i) const
{
    const std::size_t end = i + 1 < records_.size() ? records_[i + 1].cornerAt : cornerRefs_.size();
    return {records_[i].cornerAt, end};
}

template <class T>
const T& FaceList::apartOf(const std::vector<std::pair<std::uint32_t, T>>& apart, std::size_t i)
{
    const auto it = std::lower_bound(apart.begin(), apart.end(), i,
                                     [](const auto& entry, std::size_t face) { return entry.first < face; });
    return it->second;
}

Face FaceList::shellOf(const Record& r) const
{
    const Style& s = styles_[r.style];
    Face f;
    f.colour = s.colour;
    std::memcpy(f.layer, s.layer, sizeof f.layer);
    f.hatchSpacing = s.hatchSpacing;
    f.hatchAngle = s.hatchAngle;
    f.outline = s.outline;
    f.objectId = s.objectId;
    f.fill = s.fill;
    f.hatch = s.hatch;
    f.colourByLayer = s.colourByLayer;
    return f;
}

void FaceList::cornersInto(std::size_t i, std::vector<glm::dvec3>& out) const
{
    const auto [begin, end] = cornersOf(i);
    out.clear();
    out.reserve(end - begin);
    for (std::size_t k = begin; k < end; ++k) out.push_back(corners_[cornerRefs_[k]].position);
}

Face FaceList::face(std::size_t i) const
{
    const Record& r = records_[i];
    Face f = shellOf(r);
    cornersInto(i, f.vertices);
    f.normal = r.ownNormal ? apartOf(normalsApart_, i) : newellNormal(f.vertices);
    const auto [begin, end] = cornersOf(i);
    if (r.ids == IdsOfCorners) {
        f.cornerPointIds.reserve(end - begin);
        for (std::size_t k = begin; k < end; ++k) f.cornerPointIds.push_back(corners_[cornerRefs_[k]].pointId);
    } else if (r.ids == IdsApart) {
        f.cornerPointIds = apartOf(idsApart_, i);
    }
    return f;
}

std::vector<Face> FaceList::faces() const
{
    std::vector<Face> out;
    out.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) out.push_back(face(i));
    return out;
}

bool FaceList::holds(const std::vector<Face>& faces) const
{
    if (faces.size() != records_.size()) return false;
    std::vector<glm::dvec3> corners;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Record& r = records_[i];
        const Face& f = faces[i];
        cornersInto(i, corners);
        Face shell = shellOf(r);
        shell.normal = r.ownNormal ? apartOf(normalsApart_, i) : newellNormal(corners);
        if (!sameFields(shell, f) || corners != f.vertices) return false;
        const auto [begin, end] = cornersOf(i);
        if (r.ids == NoIds && !f.cornerPointIds.empty()) return false;
        if (r.ids == IdsApart && f.cornerPointIds != apartOf(idsApart_, i)) return false;
        if (r.ids == IdsOfCorners) {
            if (f.cornerPointIds.size() != end - begin) return false;
            for (std::size_t k = begin; k < end; ++k)
                if (corners_[cornerRefs_[k]].pointId != f.cornerPointIds[k - begin]) return false;
        }
    }
    return true;
}

SharedFaces shareFaces(const std::vector<Face>& faces) { return std::make_shared<const FaceList>(faces); }

SharedFaces shareFaces(std::vector<Face>&& faces)
{
    SharedFaces list = shareFaces(faces);
    std::vector<Face>().swap(faces);
    return list;
}

std::vector<Face> facesOf(const SharedFaces& list) { return list ? list->faces() : std::vector<Face>(); }

bool identicalFace(const Face& a, const Face& b)
{
    return sameFields(a, b) && a.vertices == b.vertices && a.cornerPointIds == b.cornerPointIds;
}

bool identicalFaces(const std::vector<Face>& a, const std::vector<Face>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), identicalFace);
}

}  // namespace zelt
