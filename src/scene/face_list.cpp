#include "scene/face_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "core/key_numbers.h"
#include "core/parallel.h"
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

// A value's bytes hashed, folded to 32 bits (a value laid out with no padding), so that a record's style field
// can hold its style's hash until the styles are numbered.
struct FoldedBytesHash {
    template <class T>
    std::uint64_t operator()(const T& value) const
    {
        const std::string_view bytes(reinterpret_cast<const char*>(&value), sizeof value);
        const std::size_t h = std::hash<std::string_view>()(bytes);
        return std::uint32_t(h ^ (h >> 32));
    }
};

// The fields a face shares with the faces of its mesh, from a face into its style or from a style into a face:
// one list of them for both ways.
template <class From, class To>
void copySharedFields(const From& from, To& to)
{
    to.colour = from.colour;
    std::memcpy(to.layer, from.layer, sizeof to.layer);
    to.hatchSpacing = from.hatchSpacing;
    to.hatchAngle = from.hatchAngle;
    to.outline = from.outline;
    to.objectId = from.objectId;
    to.fill = from.fill;
    to.hatch = from.hatch;
    to.colourByLayer = from.colourByLayer;
}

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
    // Compared and hashed as bytes, from a zeroed start: a padding byte would be zero in both.
    static_assert(sizeof(Style) == 56, "a style has no padding");
    const auto styleOf = [](const Face& f) {
        Style style;
        std::memset(&style, 0, sizeof style);
        copySharedFields(f, style);
        return style;
    };
    // What each face decides alone (its ids' form, whether its normal is its corners', its style's hash, held in
    // its record's style until the styles are numbered) is worked out in chunks side by side first; the corners
    // then are shared in one pass in order.
    records_.resize(faces.size());
    const std::uint64_t threads = parallelWorkerCount(faces.size());
    std::vector<std::pair<std::size_t, std::uint32_t>> counted(threads, {0, 0});  // corners, largest paired id
    parallelFor(faces.size(), threads, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        auto& [cornerCount, maxId] = counted[chunk];
        for (std::uint64_t i = begin; i < end; ++i) {
            const Face& f = faces[i];
            Record& r = records_[i];
            cornerCount += f.vertices.size();
            const bool paired = !f.vertices.empty() && f.cornerPointIds.size() == f.vertices.size();
            if (paired)
                for (std::uint32_t id : f.cornerPointIds) maxId = std::max(maxId, id);
            r.ids = paired ? IdsOfCorners : f.cornerPointIds.empty() ? NoIds : IdsApart;
            r.ownNormal = !sameBits(f.normal, newellNormal(f.vertices));
            r.style = std::uint32_t(FoldedBytesHash()(styleOf(f)));
        }
    });
    std::size_t cornerCount = 0;
    std::uint32_t maxId = 0;
    for (const auto& [corners, id] : counted) {
        cornerCount += corners;
        maxId = std::max(maxId, id);
    }
    index32(cornerCount);
    cornerRefs_.reserve(cornerCount);
    SlotsById slots(maxId, cornerCount);
    KeyNumbers<Style, FoldedBytesHash, SameBytes<Style>> styleNumbers;
    const std::vector<Style>& styles = styleNumbers.keys();
    // The corners kept, by where they are in the faces: the pool is made once at its size when they are known.
    std::vector<std::pair<const glm::dvec3*, std::uint32_t>> kept;
    kept.reserve(cornerCount);
    std::uint32_t lastHash = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Face& f = faces[i];
        Record& r = records_[i];
        const std::uint32_t hash = r.style;
        const Style style = styleOf(f);
        // Faces come in runs of one style: the last one is looked at first.
        if (!styles.empty() && hash == lastHash && SameBytes<Style>()(styles.back(), style))
            r.style = index32(styles.size() - 1);
        else
            r.style = styleNumbers.numberOf(style, hash).first;
        lastHash = hash;
        r.cornerAt = index32(cornerRefs_.size());
        if (r.ids == IdsApart) idsApart_.emplace_back(std::uint32_t(i), f.cornerPointIds);
        if (r.ownNormal) normalsApart_.emplace_back(std::uint32_t(i), f.normal);
        const bool paired = r.ids == IdsOfCorners;
        for (std::size_t k = 0; k < f.vertices.size(); ++k) {
            const glm::dvec3& p = f.vertices[k];
            if (!paired) {
                cornerRefs_.push_back(index32(kept.size()));
                kept.emplace_back(&p, 0);
                continue;
            }
            // The same point at the same place (to the bit) is one corner; a face whose corner left its
            // point's place keeps a corner of its own.
            const std::uint32_t id = f.cornerPointIds[k];
            std::uint32_t& slot = slots.slot(id);
            if (slot != SlotsById::kNone && sameBits(*kept[slot].first, p)) {
                cornerRefs_.push_back(slot);
                continue;
            }
            const std::uint32_t at = index32(kept.size());
            kept.emplace_back(&p, id);
            if (slot == SlotsById::kNone) slot = at;
            cornerRefs_.push_back(at);
        }
    }
    corners_.resize(kept.size());
    const auto fill = [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t k = begin; k < end; ++k) corners_[k] = {*kept[k].first, kept[k].second};
    };
    parallelFor(kept.size(), parallelWorkerCount(kept.size()), fill);
    styles_ = styleNumbers.takeKeys();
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
    Face f;
    copySharedFields(styles_[r.style], f);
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
