#include "model/mesh_cleanup.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <queue>
#include <tuple>

#include <glm/geometric.hpp>

#include "core/flat_key_table.h"
#include "core/radix_sort.h"
#include "model/mesh_polygon.h"

namespace zelt {

namespace {

// No face, or a face in no region yet.
constexpr std::uint32_t kNoRegion = ~std::uint32_t(0);

// i taken round a loop of n corners, for 0 <= i < 2n: cheaper than the remainder in the inner loops.
std::size_t wrap(std::size_t i, std::size_t n) { return i >= n ? i - n : i; }

// Appends count items of a loop of n, from its item first < n on round the loop (count <= n): at most two
// copies of a run each.
template <class T>
void appendAround(std::vector<T>& out, const T* loop, std::size_t n, std::size_t first, std::size_t count)
{
    const std::size_t toEnd = std::min(count, n - first);
    out.insert(out.end(), loop + first, loop + first + toEnd);
    out.insert(out.end(), loop, loop + (count - toEnd));
}

glm::dvec3 unitNormal(const glm::dvec3& n)
{
    const double length = glm::length(n);
    return length > 1e-18 ? n / length : glm::dvec3(0.0);
}

glm::dvec3 unitFaceNormal(const MeshGeom& mesh, const std::vector<std::int32_t>& face)
{
    return unitNormal(faceNormal(mesh, face));
}

// The corners of a loop of n that dropCollinearVertices keeps, into kept: all but those on a straight, forward
// run that no other face uses (uses: each vertex's occurrences in all faces).
void keptCorners(const MeshGeom& mesh, const std::vector<int>& uses, const std::int32_t* face, std::size_t n,
                 std::vector<std::int32_t>& kept)
{
    kept.clear();
    for (std::size_t i = 0; i < n; ++i) {
        // A corner other faces use stays whatever its place: most do, and they are passed over unmeasured.
        if (uses[std::size_t(face[i])] != 1) {
            kept.push_back(face[i]);
            continue;
        }
        const glm::dvec3& p = mesh.verts[std::size_t(face[i])];
        const glm::dvec3 e1 = p - mesh.verts[std::size_t(face[i == 0 ? n - 1 : i - 1])];
        const glm::dvec3 e2 = mesh.verts[std::size_t(face[wrap(i + 1, n)])] - p;
        const bool straight =
            glm::length(glm::cross(e1, e2)) <= glm::length(e1) * 1e-9 * glm::length(e2) && glm::dot(e1, e2) > 0;
        if (!straight) kept.push_back(face[i]);
    }
}

// The pairwise merge, pass by pass: each pass merges the first mergeable pair scanning from face 0 (the first face
// b, then b's first edge whose face across it merges) and then rescans. Only the faces beside a merged pair can
// change their answer, so a face found unmergeable stays so until a merge touches its edges; faces keep their
// first index (a removed face is only marked) so the scan order is the faces' order at every pass.
class PairwiseMerger {
public:
    explicit PairwiseMerger(MeshGeom& mesh)
        : mesh_(mesh), state_(mesh.faces.size()), newEdgeIds_(16), isDirty_(mesh.faces.size(), 0)
    {
        seenAt_.assign(mesh.verts.size(), 0);
        numberEdges();
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            addEdges(f);
            markDirty(f);
        }
    }

    // Runs passes until none merges or maxMerges merges were made; removes the merged-away faces, then drops
    // the collinear corners.
    void run(int maxMerges)
    {
        for (int merges = 0; merges < maxMerges;) {
            std::size_t b = 0;
            if (!dirty_.empty()) {
                b = dirty_.top();  // below the scan: lower than any face it has still to reach
                dirty_.pop();
            } else {
                while (scan_ < state_.size() && !isDirty_[scan_]) ++scan_;
                if (scan_ == state_.size()) break;
                b = scan_++;
            }
            if (!isDirty_[b]) continue;  // an entry left from before a merge took the face
            isDirty_[b] = false;
            std::size_t w = 0;
            if (!firstMerge(b, w, merged_)) continue;  // stays clean until a merge beside it
            apply(b, w);
            ++merges;
        }
        dropCollinearAndWriteBack();
    }

private:
    // dropCollinearVertices on the kept faces' outlines in the pool, which then go back to the faces. The kept
    // faces move down in order; one that neither a merge nor the collinear corners changed keeps its own list:
    // after a merge stopped by the count most faces are such.
    void dropCollinearAndWriteBack()
    {
        std::vector<int> uses(mesh_.verts.size(), 0);
        for (std::size_t f = 0; f < state_.size(); ++f) {
            const std::int32_t* corners = cornersOf(f);
            for (std::size_t i = 0; i < edgeCount(f); ++i) ++uses[std::size_t(corners[i])];
        }
        std::vector<std::int32_t> kept;
        std::size_t written = 0;
        for (std::size_t f = 0; f < mesh_.faces.size(); ++f) {
            auto& face = mesh_.faces[f];
            if (!state_[f].live) {
                std::vector<std::int32_t>().swap(face);
                continue;
            }
            const std::int32_t* corners = cornersOf(f);
            const std::size_t n = edgeCount(f);
            if (n >= 4) keptCorners(mesh_, uses, corners, n, kept);
            if (n >= 4 && kept.size() >= 3 && kept.size() < n) face.assign(kept.begin(), kept.end());
            else if (state_[f].merged) face.assign(corners, corners + n);
            if (written != f) mesh_.faces[written] = std::move(face);
            ++written;
        }
        mesh_.faces.resize(written);
    }

    // The faces holding one directed edge: nearly always one, kept inline; any others in a list of their own.
    struct Holders {
        std::int32_t first = -1;
        std::int32_t more = -1;  // index into more_, or -1
    };

    // A face holds each of its edges once for each corner it starts at, and counts those that have ever had a
    // second holder (h.more set, which stays).
    void addHolder(Holders& h, std::int32_t f)
    {
        if (h.first < 0) {
            h.first = f;
            if (h.more >= 0) ++state_[std::size_t(f)].twiceHeld;
            return;
        }
        if (h.more < 0) {
            ++state_[std::size_t(h.first)].twiceHeld;
            h.more = std::int32_t(more_.size());
            more_.emplace_back();
        }
        ++state_[std::size_t(f)].twiceHeld;
        more_[std::size_t(h.more)].push_back(f);
    }

    void removeHolder(Holders& h, std::int32_t f)
    {
        std::vector<std::int32_t>* more = h.more < 0 ? nullptr : &more_[std::size_t(h.more)];
        if (more) --state_[std::size_t(f)].twiceHeld;
        if (h.first == f) {
            if (!more || more->empty()) {
                h.first = -1;
            } else {
                h.first = more->back();
                more->pop_back();
            }
            return;
        }
        more->erase(std::find(more->begin(), more->end(), f));
    }

    std::int32_t lastHolder(const Holders& h) const
    {
        std::int32_t top = h.first;
        if (h.more >= 0)
            for (std::int32_t f : more_[std::size_t(h.more)]) top = std::max(top, f);
        return top;
    }

    static std::uint64_t key(std::int32_t from, std::int32_t to)
    {
        return std::uint64_t(std::uint32_t(from)) << 32 | std::uint32_t(to);
    }

    // Numbers the directed edges of all faces, grouped by their first vertex and in the order of the second, and
    // links each with its reverse; each face's list of its corners' edge numbers takes its place in one pool, in
    // face order.
    void numberEdges()
    {
        const std::size_t vertexCount = mesh_.verts.size();
        std::size_t corners = 0;
        for (const auto& face : mesh_.faces) corners += face.size();
        // The corners are copied into the pool, where the merges work on them; each face keeps its own list
        // until the end.
        cornerPool_.resize(corners);
        std::vector<std::uint32_t> start(vertexCount + 2, 0);
        std::uint32_t at = 0;
        for (std::size_t f = 0; f < mesh_.faces.size(); ++f) {
            const auto& face = mesh_.faces[f];
            if (f + 4 < mesh_.faces.size()) __builtin_prefetch(mesh_.faces[f + 4].data());  // lists lie anywhere
            const auto count = std::uint32_t(face.size());
            state_[f].first = at, state_[f].count = state_[f].capacity = count;
            std::copy(face.begin(), face.end(), cornerPool_.begin() + at);
            for (std::int32_t c : face) ++start[std::size_t(c) + 2];
            at += count;
        }
        for (std::size_t v = 2; v < start.size(); ++v) start[v] += start[v - 1];
        std::vector<std::pair<std::uint32_t, std::uint32_t>> outgoing(corners);  // (to, corner) by from
        for (std::size_t f = 0; f < state_.size(); ++f) {
            const std::int32_t* face = cornersOf(f);
            const std::size_t n = edgeCount(f);
            for (std::size_t i = 0; i < n; ++i) {
                const auto corner = std::uint32_t(state_[f].first + i);
                outgoing[start[std::size_t(face[i]) + 1]++] = {std::uint32_t(face[wrap(i + 1, n)]), corner};
            }
        }
        edgePool_.resize(corners);
        vertexEdges_.assign(vertexCount + 1, 0);
        sortedTo_.reserve(corners);
        for (std::size_t v = 0; v < vertexCount; ++v) {
            vertexEdges_[v] = std::uint32_t(sortedTo_.size());
            const auto first = outgoing.begin() + start[v], end = outgoing.begin() + start[v + 1];
            std::sort(first, end);
            for (auto it = first; it != end; ++it) {
                if (it == first || it->first != (it - 1)->first) sortedTo_.push_back(it->first);
                edgePool_[it->second] = std::uint32_t(sortedTo_.size() - 1);
            }
        }
        vertexEdges_[vertexCount] = std::uint32_t(sortedTo_.size());
        holders_.resize(sortedTo_.size());
        reverse_.reserve(sortedTo_.size());
        newell_.reserve(sortedTo_.size());
        // Edge by edge in number order: each vertex's own position is read once for all the edges leaving it.
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const glm::dvec3 from = mesh_.verts[v];
            for (std::uint32_t id = vertexEdges_[v]; id < vertexEdges_[v + 1]; ++id) {
                newell_.push_back(newellTerm(from, mesh_.verts[sortedTo_[id]]));
                reverse_.push_back(std::int32_t(givenEdge(std::int32_t(sortedTo_[id]), std::int32_t(v))));
            }
        }
    }

    // The number of an edge some face held at the start, or -1.
    long givenEdge(std::int32_t from, std::int32_t to) const
    {
        if (from < 0 || std::size_t(from) >= mesh_.verts.size()) return -1;
        const auto first = sortedTo_.begin() + vertexEdges_[std::size_t(from)];
        const auto end = sortedTo_.begin() + vertexEdges_[std::size_t(from) + 1];
        const auto it = std::lower_bound(first, end, std::uint32_t(to));
        return it != end && *it == std::uint32_t(to) ? long(it - sortedTo_.begin()) : -1;
    }

    // The directed edge's number, or -1 when no face has held it.
    long findEdge(std::int32_t from, std::int32_t to) const
    {
        const long given = givenEdge(from, to);
        if (given >= 0) return given;
        const long made = newEdgeIds_.find(key(from, to));
        return made < 0 ? -1 : long(sortedTo_.size()) + made;
    }

    // The directed edge's number, numbering an edge no face has held yet and linking it with its reverse.
    std::uint32_t edgeId(std::int32_t from, std::int32_t to)
    {
        const long known = findEdge(from, to);
        if (known >= 0) return std::uint32_t(known);
        const auto id = std::uint32_t(sortedTo_.size() + newEdgeIds_.numberOf(key(from, to)).first);
        holders_.emplace_back();
        newell_.push_back(newellTerm(mesh_.verts[std::size_t(from)], mesh_.verts[std::size_t(to)]));
        const long back = findEdge(to, from);
        reverse_.push_back(std::int32_t(back));
        if (back >= 0) reverse_[std::size_t(back)] = std::int32_t(id);
        return id;
    }

    // Face f's corners' edge numbers, in the pool, and in the same places of their own pool its corners, which
    // the merges work on; the faces the merges changed take them at the end.
    const std::uint32_t* edgesOf(std::size_t f) const { return edgePool_.data() + state_[f].first; }
    const std::int32_t* cornersOf(std::size_t f) const { return cornerPool_.data() + state_[f].first; }
    std::size_t edgeCount(std::size_t f) const { return state_[f].count; }
    // Read only for the pairs whose normals agree: not kept in the face's record, which stays the smaller.
    const glm::dvec3& firstCorner(std::size_t f) const { return mesh_.verts[std::size_t(cornersOf(f)[0])]; }

    void addEdges(std::size_t f)
    {
        const std::uint32_t* edges = edgesOf(f);
        for (std::size_t i = 0; i < edgeCount(f); ++i) addHolder(holders_[edges[i]], std::int32_t(f));
    }

    void removeEdges(std::size_t f)
    {
        const std::uint32_t* edges = edgesOf(f);
        for (std::size_t i = 0; i < edgeCount(f); ++i) removeHolder(holders_[edges[i]], std::int32_t(f));
    }

    // Every live face holding an edge the reverse of one of face f's edges is beside f: appended to beside_.
    void collectNeighbours(std::size_t f)
    {
        const std::uint32_t* edges = edgesOf(f);
        for (std::size_t i = 0; i < edgeCount(f); ++i) {
            const std::uint32_t e = edges[i];
            if (reverse_[e] < 0) continue;
            const Holders* holders = &holders_[std::size_t(reverse_[e])];
            if (holders->first < 0) continue;
            beside_.push_back(holders->first);
            if (holders->more >= 0)
                for (std::int32_t g : more_[std::size_t(holders->more)]) beside_.push_back(g);
        }
    }

    // Whether no edge of face f has ever had a second holder (none has while more_ is empty).
    bool edgesHeldOnce(std::size_t f) const { return state_[f].twiceHeld == 0; }

    // The first test of a merge of b with w: their planes agree. Taken into its callers: it runs for nearly
    // every pair looked at.
    __attribute__((always_inline)) bool planesMatch(std::size_t b, const glm::dvec3& nb, std::size_t w)
    {
        // Nearly every pair tried leans apart: their corners are read only for the pairs whose normals agree.
        if (!(glm::dot(nb, normal(w)) >= 0.999999999)) return false;
        const glm::dvec3 offset = firstCorner(w) - firstCorner(b);
        return std::abs(glm::dot(offset, nb)) <= 1e-7;
    }

    // The merge of b with the face across b's edges that the pass would make first: false when none merges.
    // Whether b merges with a face w depends on w only, not on the edge that found it.
    bool firstMerge(std::size_t b, std::size_t& wOut, std::vector<std::int32_t>& mergedOut)
    {
        const std::size_t nbCorners = edgeCount(b);
        if (nbCorners == 0) return false;
        auto& across = across_;
        // Across each edge: the face holding its reverse (the last such face in order), or -1. The merge that
        // made b may have left them already.
        if (acrossOf_ != long(b)) {
            across.resize(nbCorners);
            acrossHeldOnce_ = true;
            acrossFrom(edgesOf(b), nbCorners, across.data(), acrossHeldOnce_);
            acrossOf_ = long(b);
        }
        const glm::dvec3 nb = normal(b);
        // A face refused once is refused at every later edge of b: marked with this call's stamp, it is passed
        // over without a search, so b's faces across are tried in the same order as before, each once.
        if (++refuseStamp_ == 0) {
            for (FaceState& face : state_) face.refusedAt = 0;
            refuseStamp_ = 1;
        }
        for (std::size_t e = 0; e < nbCorners; ++e) {
            const long candidate = across[e];
            if (candidate < 0 || std::size_t(candidate) == b) continue;
            const std::size_t w = std::size_t(candidate);
            if (state_[w].refusedAt == refuseStamp_) continue;
            if (mergeWith(b, nb, across, w, mergedOut)) {
                wOut = w;
                return true;
            }
            state_[w].refusedAt = refuseStamp_;
        }
        return false;
    }

    // Across each of count edges: the last face holding its reverse, or -1; heldOnce falls when a reverse has
    // ever had a second holder.
    void acrossFrom(const std::uint32_t* edges, std::size_t count, long* across, bool& heldOnce) const
    {
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t back = reverse_[edges[i]];
            if (back < 0) {
                across[i] = -1;
                continue;
            }
            const Holders& holders = holders_[std::size_t(back)];
            across[i] = lastHolder(holders);
            heldOnce = heldOnce && holders.more < 0;
        }
    }

    bool mergeWith(std::size_t b, const glm::dvec3& nb, const std::vector<long>& across, std::size_t w,
                   std::vector<std::int32_t>& merged)
    {
        const std::int32_t* fb = cornersOf(b);
        const std::int32_t* fw = cornersOf(w);
        const std::size_t nbCorners = edgeCount(b), nwCorners = edgeCount(w);
        if (!planesMatch(b, nb, w)) return false;
        std::size_t k = 0, runStarts = 0, start = 0;
        bool before = across[nbCorners - 1] == long(w);
        for (std::size_t i = 0; i < nbCorners; ++i) {
            const bool marked = across[i] == long(w);
            if (marked) {
                ++k;
                if (!before) ++runStarts, start = i;
            }
            before = marked;
        }
        if (k == 0 || k >= nbCorners || k >= nwCorners || runStarts != 1) return false;
        const std::int32_t s = fb[start], end = fb[wrap(start + k, nbCorners)];
        merged.clear();
        appendAround(merged, fb, nbCorners, wrap(start + k, nbCorners), nbCorners - k + 1);
        const std::int32_t* sInW = std::find(fw, fw + nwCorners, s);
        if (sInW == fw + nwCorners) return false;
        const std::size_t sAt = std::size_t(sInW - fw);
        for (std::size_t j = 1; j < nwCorners; ++j) {
            const std::int32_t c = fw[wrap(sAt + j, nwCorners)];
            if (c == end) break;
            merged.push_back(c);
        }
        mergeStart_ = start, mergeRun_ = k, mergeSAt_ = sAt;
        ++stamp_;
        for (std::int32_t c : merged) {
            if (seenAt_[std::size_t(c)] == stamp_) return false;  // the outline would repeat a vertex
            seenAt_[std::size_t(c)] = stamp_;
        }
        return true;
    }

    // Face b takes the outline in merged_ (into the pools), face w goes.
    void apply(std::size_t b, std::size_t w)
    {
        auto& merged = merged_;
        // Where every edge the merge changes has one holder, a face beside b or w finds the same faces across
        // its edges as before but b in place of w: one that merged with none of them before can now merge only
        // with the new b, so it is looked at again only when its plane matches b's. Elsewhere every face beside
        // them is.
        bool heldOnce = more_.empty() || (edgesHeldOnce(b) && edgesHeldOnce(w));
        beside_.clear();
        // Where no edge across b has had a second holder, the faces beside b are those firstMerge found across
        // it (in across_, looked at below before the others).
        if (!acrossHeldOnce_) collectNeighbours(b);
        collectNeighbours(w);
        removeEdges(w);
        // The merged outline runs along b's edges from the run's end round to its start, then along w's: b stops
        // holding the run's edges and holds the part from w instead.
        const std::uint32_t* eb = edgesOf(b);
        const std::uint32_t* ew = edgesOf(w);
        const std::int32_t* fw = cornersOf(w);
        const std::size_t nb = edgeCount(b), nw = edgeCount(w), fromB = nb - mergeRun_;
        for (std::size_t j = 0; j < mergeRun_; ++j)
            removeHolder(holders_[eb[wrap(mergeStart_ + j, nb)]], std::int32_t(b));
        auto& edges = edgeScratch_;
        edges.clear();
        const std::size_t runEnd = wrap(mergeStart_ + mergeRun_, nb), fromW = merged.size() - fromB;
        appendAround(edges, eb, nb, runEnd, fromB);
        appendAround(edges, ew, nw, mergeSAt_, fromW);
        // w never came back to the run's end: a new closing edge.
        const bool closed = fw[wrap(mergeSAt_ + fromW, nw)] != merged.front();
        if (closed) edges.back() = edgeId(merged.back(), merged.front());
        // The list stays in b's place when it fits, else takes a new one at the pool's end.
        FaceState& span = state_[b];
        if (edges.size() > span.capacity) {
            span.capacity = std::uint32_t(edges.size() + edges.size() / 2);
            span.first = std::uint32_t(edgePool_.size());
            edgePool_.resize(edgePool_.size() + span.capacity);
            cornerPool_.resize(edgePool_.size());
        }
        span.count = std::uint32_t(edges.size());
        std::copy(edges.begin(), edges.end(), edgePool_.begin() + span.first);
        std::copy(merged.begin(), merged.end(), cornerPool_.begin() + span.first);
        state_[w].count = 0;
        state_[b].known = false;
        state_[b].merged = true;
        state_[w].live = false;
        // The merged face's edges are edges the two faces had, so the faces beside it were marked above.
        for (std::size_t j = fromB; j < edges.size(); ++j) addHolder(holders_[edges[j]], std::int32_t(b));
        isDirty_[w] = false;
        markDirty(b);
        heldOnce = heldOnce && (more_.empty() || edgesHeldOnce(b));
        const auto lookAgain = [&](std::size_t f) __attribute__((always_inline)) {
            if (f == b || f == w || isDirty_[f]) return;
            if (!heldOnce || planesMatch(f, normal(f), b)) markDirty(f);
        };
        // A face met again gets the same answer: one across several edges in a row is looked at once.
        long last = -1;
        if (acrossHeldOnce_)
            for (const long g : across_)
                if (g >= 0 && g != last) lookAgain(std::size_t(g)), last = g;
        for (const std::int32_t g : beside_)
            if (g != last) lookAgain(std::size_t(g)), last = g;
        keepAcross(b, runEnd, fromB, closed);
    }

    // The faces across b's edges after its merge, for the scan that looks at b next. Across the edges b kept, they
    // are those found before: where each reverse had one holder at most, the merge changed the holders of w's
    // edges and of the run's, none of them the reverse of a kept edge (that would have been across w). Across
    // w's edges they are looked up. A kept edge across b itself, or a new closing edge (which may be the
    // reverse of a kept one), leaves them to be looked up afresh.
    void keepAcross(std::size_t b, std::size_t runEnd, std::size_t fromB, bool closed)
    {
        acrossOf_ = -1;
        if (!acrossHeldOnce_ || closed) return;
        const std::size_t nbOld = across_.size();
        auto& next = nextAcross_;
        next.clear();
        appendAround(next, across_.data(), nbOld, runEnd, fromB);
        for (const long g : next)
            if (g == long(b)) return;
        const std::size_t count = edgeCount(b);
        next.resize(count);
        bool heldOnce = true;
        acrossFrom(edgesOf(b) + fromB, count - fromB, next.data() + fromB, heldOnce);
        across_.swap(next);
        acrossHeldOnce_ = heldOnce;
        acrossOf_ = long(b);
    }

    void markDirty(std::size_t f)
    {
        if (isDirty_[f]) return;
        isDirty_[f] = true;
        if (f < scan_) dirty_.push(f);  // the scan finds the faces it has not passed yet
    }

    // The face's unit normal, kept until the face changes: its edges' Newell parts summed in corner order, as
    // faceNormal sums them.
    const glm::dvec3& normal(std::size_t f)
    {
        FaceState& n = state_[f];
        if (!n.known) {
            glm::dvec3 sum(0.0);
            const std::uint32_t* edges = edgesOf(f);
            for (std::size_t i = 0; i < edgeCount(f); ++i) sum += newell_[edges[i]];
            n.normal = unitNormal(sum);
            n.known = true;
        }
        return n.normal;
    }

    MeshGeom& mesh_;
    // What the merges keep of each face, in one record: a merge reads most of it for each face it meets.
    struct FaceState {
        glm::dvec3 normal{0.0};  // the unit normal, while known
        std::uint32_t first = 0, count = 0, capacity = 0;  // its span of edgePool_ and cornerPool_
        std::uint32_t refusedAt = 0;  // the stamp of the last search that refused it
        std::uint32_t twiceHeld = 0;  // its corners whose edge has ever had a second holder
        bool known = false, live = true;
        bool merged = false;  // whether a merge changed its outline
    };
    std::vector<FaceState> state_;
    // Edge numbers: the edges of the faces as given, by first vertex (vertexEdges_) and second (sortedTo_), then
    // those first made by a merge.
    std::vector<std::uint32_t> vertexEdges_, sortedTo_;
    FlatKeyTable<> newEdgeIds_;
    std::vector<Holders> holders_;    // by edge number
    std::vector<std::int32_t> reverse_;  // by edge number: the reversed edge's number, or -1
    std::vector<glm::dvec3> newell_;     // by edge number: its part of a face's Newell normal
    std::vector<std::uint32_t> edgePool_;
    std::vector<std::int32_t> cornerPool_;
    std::vector<std::int32_t> merged_;
    std::vector<std::uint32_t> edgeScratch_;
    std::vector<std::vector<std::int32_t>> more_;
    std::vector<long> across_;  // the faces across the edges of face acrossOf_ (-1: none), as they stand
    long acrossOf_ = -1;
    std::vector<long> nextAcross_;
    bool acrossHeldOnce_ = true;  // whether each of those edges' reverses has had one holder at most
    std::vector<std::int32_t> beside_;  // the faces beside a merged pair
    std::uint32_t refuseStamp_ = 0;
    std::vector<std::uint32_t> seenAt_;  // per vertex: the stamp of the last outline that held it
    std::uint32_t stamp_ = 0;
    std::size_t mergeStart_ = 0, mergeRun_ = 0, mergeSAt_ = 0;  // the accepted merge's run in b and s in w
    // The faces to look at again, lowest first: those at or past scan_ by their flags, those below it in dirty_.
    std::size_t scan_ = 0;
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> dirty_;
    // Per face: whether to look at it again, apart from the records: the faces beside a merge are mostly
    // waiting already, and this is all that is read of them.
    std::vector<unsigned char> isDirty_;
};

// The mesh's vertices binned in a uniform grid of (x, y) columns, for the vertices inside an edge's box. The
// vertices are kept column by column, x then y, each column's in order of height, so that a box costs one
// look-up per column and reads from one array only the vertices of its height range.
class VertexGrid {
public:
    VertexGrid(const std::vector<glm::dvec3>& verts, double cell) : verts_(verts), perCell_(1.0 / cell)
    {
        if (verts.empty()) return;
        lo_ = hi_ = verts[0];
        for (const auto& v : verts) lo_ = glm::min(lo_, v), hi_ = glm::max(hi_, v);
        for (int a = 0; a < 3; ++a) dims_[a] = std::min<long long>(cellOf(hi_[a], a) + 1, 1 << 20);
        // A grid of not many more columns than vertices keeps where each column starts in one array, small
        // enough to stay in cache; a sparser one (a long thin mesh) numbers its occupied columns in a table.
        const auto columnCount = std::size_t(dims_[0] * dims_[1]);
        if (columnCount <= 4 * verts.size() + 64) {
            binDense(columnCount);
            return;
        }
        std::vector<KeyedIndex> keyed(verts.size());
        for (std::size_t j = 0; j < verts.size(); ++j) keyed[j] = {cellKey(verts[j]), std::uint32_t(j)};
        radixSortByKey(keyed);
        // Each column's vertices by height, then index: the heights are read once into the pairs sorted, and
        // the indices go back in that order (a column's keys all share its bits, the only ones read on).
        std::vector<std::pair<double, std::uint32_t>> byHeight;
        for (std::size_t i = 0; i < keyed.size();) {
            std::size_t j = i;
            const std::uint64_t column = keyed[i].key >> kAxisBits;
            while (j < keyed.size() && keyed[j].key >> kAxisBits == column) ++j;
            runs_.emplace_back(std::uint32_t(i), std::uint32_t(j));
            byHeight.clear();
            for (std::size_t k = i; k < j; ++k) byHeight.emplace_back(height(verts[keyed[k].index]), keyed[k].index);
            std::sort(byHeight.begin(), byHeight.end());
            for (std::size_t k = i; k < j; ++k) keyed[k].index = byHeight[k - i].second;
            i = j;
        }
        order_.resize(verts.size());
        for (std::size_t i = 0; i < keyed.size(); ++i) order_[i] = std::int32_t(keyed[i].index);
        copyPositions();
        columns_ = FlatKeyTable<>(runs_.size());
        for (const auto& [first, end] : runs_) columns_.numberOf(keyed[first].key >> kAxisBits);
    }

    // Calls visit(j, position) for every vertex whose column meets the box [lo, hi] and whose height lies in
    // the box's; false (nothing visited) when the box covers more than maxCells cells.
    template <class Visit>
    bool forEachInBox(const glm::dvec3& lo, const glm::dvec3& hi, long long maxCells, Visit&& visit) const
    {
        if (verts_.empty()) return true;
        long long from[3], to[3], cells = 1;
        for (int a = 0; a < 3; ++a) {
            from[a] = std::clamp<long long>(cellOf(lo[a], a), 0, dims_[a] - 1);
            to[a] = std::min<long long>(cellOf(hi[a], a), dims_[a] - 1);
            if (to[a] < from[a]) return true;
            cells *= to[a] - from[a] + 1;
            if (cells > maxCells) return false;
        }
        for (long long x = from[0]; x <= to[0]; ++x)
            for (long long y = from[1]; y <= to[1]; ++y) {
                std::uint32_t first = 0, end = 0;
                if (!columnStart_.empty()) {
                    const std::size_t at = columnIndex(std::uint64_t(x), std::uint64_t(y));
                    first = columnStart_[at], end = columnStart_[at + 1];
                    if (first == end) continue;
                } else {
                    const long run = columns_.find(std::uint64_t(x) << kAxisBits | std::uint64_t(y));
                    if (run < 0) continue;
                    std::tie(first, end) = runs_[std::size_t(run)];
                }
                // A column runs through the whole height of the mesh: its vertices below the box are passed over
                // by a search.
                std::uint32_t i = firstAtLeast(first, end, lo.z);
                for (; i < end && z_[i] <= hi.z; ++i) visit(order_[i], sorted_[i]);
            }
        return true;
    }

private:
    // The vertices by column number counted into place (in index order), then each column's by height and
    // index: the order the general path sorts them into, without sorting the cells' keys.
    void binDense(std::size_t columnCount)
    {
        const std::size_t n = verts_.size();
        std::vector<std::uint32_t> columnOf(n);
        columnStart_.assign(columnCount + 1, 0);
        for (std::size_t j = 0; j < n; ++j) {
            const glm::dvec3& v = verts_[j];
            const auto x = std::uint64_t(std::clamp<long long>(cellOf(v.x, 0), 0, dims_[0] - 1));
            const auto y = std::uint64_t(std::clamp<long long>(cellOf(v.y, 1), 0, dims_[1] - 1));
            columnOf[j] = std::uint32_t(columnIndex(x, y));
            ++columnStart_[columnOf[j] + 1];
        }
        for (std::size_t c = 1; c <= columnCount; ++c) columnStart_[c] += columnStart_[c - 1];
        std::vector<std::uint32_t> next(columnStart_.begin(), columnStart_.end() - 1);
        order_.resize(n);
        for (std::size_t j = 0; j < n; ++j) order_[next[columnOf[j]]++] = std::int32_t(j);
        std::vector<std::pair<double, std::int32_t>> byHeight;
        for (std::size_t c = 0; c < columnCount; ++c) {
            const std::uint32_t first = columnStart_[c], end = columnStart_[c + 1];
            if (end - first < 2) continue;
            byHeight.clear();
            for (std::uint32_t k = first; k < end; ++k)
                byHeight.emplace_back(height(verts_[std::size_t(order_[k])]), order_[k]);
            std::sort(byHeight.begin(), byHeight.end());
            for (std::uint32_t k = first; k < end; ++k) order_[k] = byHeight[k - first].second;
        }
        copyPositions();
    }

    // The positions and heights in order_'s order.
    void copyPositions()
    {
        sorted_.resize(order_.size());
        z_.resize(order_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) {
            sorted_[i] = verts_[std::size_t(order_[i])];
            z_[i] = height(sorted_[i]);
        }
    }

    static constexpr int kAxisBits = 21;

    std::size_t columnIndex(std::uint64_t x, std::uint64_t y) const
    {
        return std::size_t(x * std::uint64_t(dims_[1]) + y);
    }

    // The first of z_[first, end) not below z (end when none), by halving without a branch on the comparisons,
    // which come out either way as often.
    std::uint32_t firstAtLeast(std::uint32_t first, std::uint32_t end, double z) const
    {
        const double* base = z_.data() + first;
        std::size_t n = end - first;
        if (n == 0) return end;
        while (n > 1) {
            const std::size_t half = n / 2;
            base = base[half] < z ? base + half : base;
            n -= half;
        }
        return std::uint32_t(base - z_.data()) + (*base < z ? 1 : 0);
    }

    long long cellOf(double v, int axis) const
    {
        // A product in place of the quotient: vertices and boxes are placed by the same rising function, which is
        // all a box's cells need to hold the vertices inside it. At or above zero the conversion's truncation is
        // the floor.
        const double c = (v - lo_[axis]) * perCell_;
        return c < 0 ? -1 : c > double(1 << 20) ? (1 << 20) : (long long)c;
    }
    // A vertex's height in its column; one without a height (which no test takes) goes above all others.
    static double height(const glm::dvec3& v)
    {
        return std::isnan(v.z) ? std::numeric_limits<double>::infinity() : v.z;
    }
    std::uint64_t cellKey(const glm::dvec3& v) const
    {
        long long c[3];
        for (int a = 0; a < 3; ++a) c[a] = std::clamp<long long>(cellOf(v[a], a), 0, dims_[a] - 1);
        return std::uint64_t(c[0]) << (2 * kAxisBits) | std::uint64_t(c[1]) << kAxisBits | std::uint64_t(c[2]);
    }

    const std::vector<glm::dvec3>& verts_;
    double perCell_;  // cells a unit length
    glm::dvec3 lo_{0.0}, hi_{0.0};
    long long dims_[3] = {1, 1, 1};
    std::vector<std::int32_t> order_;
    std::vector<glm::dvec3> sorted_;     // the positions in order_'s order
    std::vector<double> z_;              // their heights, ascending within a column
    std::vector<std::uint32_t> columnStart_;  // by x * dims_[1] + y: where the column starts in order_, or empty
    FlatKeyTable<> columns_;             // else each occupied (x, y) column's number
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_;  // by column number: its vertices in order_
};

// Whether p lies in the box [lo, hi] (not when a coordinate is NaN). The tests are taken together, without a
// branch for each: most points tested lie just outside, on no side a branch could predict.
bool inBox(const glm::dvec3& p, const glm::dvec3& lo, const glm::dvec3& hi)
{
    return (p.x >= lo.x) & (p.y >= lo.y) & (p.z >= lo.z) & (p.x <= hi.x) & (p.y <= hi.y) & (p.z <= hi.z);
}

// The median edge length, from the squared lengths (the root keeps their order), of every face of a mesh of up
// to kMedianFaces faces and of evenly spaced faces of a larger one: it only sizes the T-junction grid's cells.
constexpr std::size_t kMedianFaces = 16384;

double medianEdgeLength(const MeshGeom& mesh)
{
    const std::size_t stride = mesh.faces.size() / kMedianFaces + 1;
    std::vector<double> lengths2;
    lengths2.reserve(mesh.faces.size() / stride * 4);
    for (std::size_t f = 0; f < mesh.faces.size(); f += stride) {
        const auto& face = mesh.faces[f];
        for (std::size_t i = 0; i < face.size(); ++i) {
            const glm::dvec3 d =
                mesh.verts[std::size_t(face[wrap(i + 1, face.size())])] - mesh.verts[std::size_t(face[i])];
            lengths2.push_back(glm::dot(d, d));
        }
    }
    if (lengths2.empty()) return 1.0;
    std::nth_element(lengths2.begin(), lengths2.begin() + long(lengths2.size() / 2), lengths2.end());
    return std::sqrt(lengths2[lengths2.size() / 2]);
}

}  // namespace

void insertTJunctionVertices(MeshGeom& mesh, double tol)
{
    // Candidates come from a grid of the vertices: the cells of the edge's box, or for an edge whose box meets
    // many cells (a long edge across a fine mesh) the cells along it. Either way every vertex within tol of the
    // edge is a candidate, and the same vertices pass the same tests as a scan of all of them.
    // Cells of four times the median edge length: a face's box meets one to a few cells, so a face costs a few
    // look-ups, and the vertices they hold are tested against its box before its edges.
    const double cell = std::max(4 * medianEdgeLength(mesh), tol * 16);
    const double gridCell = cell > 0 ? cell : 1.0;
    const VertexGrid grid(mesh.verts, gridCell);
    const long long maxCells = 64;
    std::vector<std::uint32_t> testedAt(mesh.verts.size(), 0);
    std::uint32_t edgeStamp = 0;
    std::vector<std::pair<double, std::int32_t>> found;
    std::vector<std::int32_t> out;
    std::vector<std::pair<std::int32_t, glm::dvec3>> nearFace;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        auto& face = mesh.faces[f];
        // The corners of the faces next in line are fetched ahead: they lie anywhere in the vertex list.
        if (f + 2 < mesh.faces.size()) __builtin_prefetch(mesh.faces[f + 2].data());
        if (f + 1 < mesh.faces.size())
            for (std::int32_t c : mesh.faces[f + 1]) __builtin_prefetch(&mesh.verts[std::size_t(c)]);
        out.clear();
        // The vertices in the cells of the face's box serve all of its edges (each edge's box lies inside it),
        // unless that box meets too many cells.
        glm::dvec3 faceLo(std::numeric_limits<double>::infinity()), faceHi(-std::numeric_limits<double>::infinity());
        for (std::int32_t c : face) {
            faceLo = glm::min(faceLo, mesh.verts[std::size_t(c)]);
            faceHi = glm::max(faceHi, mesh.verts[std::size_t(c)]);
        }
        nearFace.clear();
        // A vertex outside the face's grown box is outside each edge's (min and max of two corners lie within
        // those of all, and subtracting or adding tol keeps the order), so only those inside are kept.
        const glm::dvec3 nearLo = faceLo - tol, nearHi = faceHi + tol;
        const bool gathered =
            !face.empty() && grid.forEachInBox(nearLo, nearHi, maxCells, [&](std::int32_t j, const glm::dvec3& p) {
                if (inBox(p, nearLo, nearHi)) nearFace.emplace_back(j, p);
            });
        for (std::size_t i = 0; i < face.size(); ++i) {
            const std::int32_t a = face[i], b = face[wrap(i + 1, face.size())];
            out.push_back(a);
            const glm::dvec3 pa = mesh.verts[std::size_t(a)], pb = mesh.verts[std::size_t(b)];
            const glm::dvec3 d = pb - pa;
            const double length2 = glm::dot(d, d);
            if (length2 < 1e-24) continue;
            const glm::dvec3 lo = glm::min(pa, pb) - tol, hi = glm::max(pa, pb) + tol;
            found.clear();
            // Taken into each loop that calls it: it runs for every vertex near every edge.
            const auto test = [&](std::int32_t j, const glm::dvec3& p) __attribute__((always_inline)) {
                // The edge's own ends, a good share of the vertices near a face, are passed over first.
                if (j == a || j == b || !inBox(p, lo, hi)) return;
                const double s = glm::dot(p - pa, d) / length2;
                if (!(s > 1e-9 && s < 0.999999999)) return;
                if (glm::distance(p, pa + d * s) <= tol) found.emplace_back(s, j);
            };
            if (gathered) {
                for (const auto& [j, p] : nearFace) test(j, p);
            } else if (!grid.forEachInBox(lo, hi, maxCells, test)) {
                // A long edge: the boxes of pieces no longer than a cell, each vertex tested once. A vertex within
                // tol of the edge lies within tol of one piece; the boxes have room for the pieces' rounding too.
                ++edgeStamp;
                const auto once = [&](std::int32_t j, const glm::dvec3& p) {
                    if (testedAt[std::size_t(j)] == edgeStamp) return;
                    testedAt[std::size_t(j)] = edgeStamp;
                    test(j, p);
                };
                const long long pieces = (long long)std::ceil(std::sqrt(length2) / gridCell);
                for (long long k = 0; k < pieces; ++k) {
                    const glm::dvec3 q0 = pa + d * (double(k) / double(pieces));
                    const glm::dvec3 q1 = pa + d * (double(k + 1) / double(pieces));
                    grid.forEachInBox(glm::min(q0, q1) - 2 * tol, glm::max(q0, q1) + 2 * tol,
                                      std::numeric_limits<long long>::max(), once);
                }
            }
            std::sort(found.begin(), found.end());
            for (const auto& [s, j] : found) out.push_back(j);
        }
        if (out.size() != face.size()) face.assign(out.begin(), out.end());
    }
}

void dropCollinearVertices(MeshGeom& mesh)
{
    std::vector<int> uses(mesh.verts.size(), 0);
    for (const auto& face : mesh.faces)
        for (std::int32_t c : face) ++uses[std::size_t(c)];
    std::vector<std::int32_t> kept;
    for (auto& face : mesh.faces) {
        const std::size_t n = face.size();
        if (n < 4) continue;
        keptCorners(mesh, uses, face.data(), n, kept);
        if (kept.size() >= 3 && kept.size() < n) face.assign(kept.begin(), kept.end());
    }
}

void mergeCoplanarFaces(MeshGeom& mesh)
{
    PairwiseMerger(mesh).run(100000);  // ends with dropCollinearVertices on its outlines
}

void mergeCoplanarRegions(MeshGeom& mesh, std::vector<std::int32_t>* groups, double minCos, double maxDistance)
{
    const std::size_t F = mesh.faces.size();
    if (F < 2) return;
    if (groups) groups->resize(F, 0);
    const auto groupOf = [&](std::size_t f) { return groups ? (*groups)[f] : 0; };
    // Each vertex's outgoing edges, as (end, face) in one flat list sorted within each vertex: the face across
    // an edge is a search of its end's short list for its start, the last face that holds the reverse edge.
    // Flat arrays made once to their size, not a node a key; a file's faces mostly come in an order where
    // neighbours share vertices, so the lists a run of faces reads lie together.
    const std::size_t V = mesh.verts.size();
    std::vector<std::uint32_t> firstOut(V + 1, 0);
    std::vector<glm::dvec3> normals(F);
    for (std::size_t f = 0; f < F; ++f) {
        normals[f] = unitFaceNormal(mesh, mesh.faces[f]);
        for (std::int32_t c : mesh.faces[f]) ++firstOut[std::size_t(c) + 1];
    }
    for (std::size_t v = 0; v < V; ++v) firstOut[v + 1] += firstOut[v];
    std::vector<std::uint64_t> outgoing(firstOut[V]);  // the end in the high half, the face in the low
    // Filled through each vertex's start as its cursor, which then stands at the next vertex's start: the
    // starts move back up by one afterwards, with no second list of cursors.
    for (std::size_t f = 0; f < F; ++f) {
        const auto& face = mesh.faces[f];
        for (std::size_t i = 0; i < face.size(); ++i)
            outgoing[firstOut[std::size_t(face[i])]++] =
                std::uint64_t(std::uint32_t(face[wrap(i + 1, face.size())])) << 32 | std::uint32_t(f);
    }
    for (std::size_t v = V; v > 0; --v) firstOut[v] = firstOut[v - 1];
    firstOut[0] = 0;
    for (std::size_t v = 0; v < V; ++v) {
        std::uint64_t* const from = outgoing.data() + firstOut[v];
        std::uint64_t* const to = outgoing.data() + firstOut[v + 1];
        if (to - from > 16) {
            std::sort(from, to);
            continue;
        }
        for (std::uint64_t* k = from + 1; k < to; ++k)  // most lists are a handful long
            for (std::uint64_t* j = k; j > from && j[-1] > j[0]; --j) std::swap(j[-1], j[0]);
    }
    const auto faceAcross = [&](std::int32_t from, std::int32_t to) {
        const std::uint64_t* const first = outgoing.data() + firstOut[std::size_t(to)];
        const std::uint64_t* const last = outgoing.data() + firstOut[std::size_t(to) + 1];
        const std::uint64_t end = std::uint64_t(std::uint32_t(from)) << 32;
        const std::uint64_t* const after = std::upper_bound(first, last, end | 0xFFFFFFFFull);
        return after != first && (after[-1] & ~0xFFFFFFFFull) == end ? std::uint32_t(after[-1]) : kNoRegion;
    };
    // The regions grown from each face not yet taken, in the faces' order: each region's faces lie together in
    // members, in the order they were taken.
    std::vector<std::uint32_t> regionOf(F, kNoRegion);
    std::vector<std::uint32_t> members, regionStart, stack;
    members.reserve(F);
    regionStart.reserve(F + 1);
    for (std::size_t seed = 0; seed < F; ++seed) {
        if (regionOf[seed] != kNoRegion) continue;
        const auto region = std::uint32_t(regionStart.size());
        regionStart.push_back(std::uint32_t(members.size()));
        regionOf[seed] = region;
        const glm::dvec3 n = normals[seed];
        const bool grows = glm::length(n) > 0.5;
        const glm::dvec3 p0 = mesh.verts[std::size_t(mesh.faces[seed][0])];
        stack.assign(1, std::uint32_t(seed));
        while (!stack.empty()) {
            const std::uint32_t q = stack.back();
            stack.pop_back();
            members.push_back(q);
            if (!grows) continue;
            const auto& face = mesh.faces[q];
            for (std::size_t i = 0; i < face.size(); ++i) {
                const std::uint32_t other = faceAcross(face[i], face[wrap(i + 1, face.size())]);
                if (other == kNoRegion || regionOf[other] != kNoRegion || groupOf(other) != groupOf(seed) ||
                    !(glm::dot(normals[other], n) >= minCos))
                    continue;
                bool near = true;
                for (std::int32_t c : mesh.faces[other])
                    near = near && std::abs(glm::dot(mesh.verts[std::size_t(c)] - p0, n)) <= maxDistance;
                if (!near) continue;
                regionOf[other] = region;
                stack.push_back(other);
            }
        }
    }
    regionStart.push_back(std::uint32_t(members.size()));
    std::vector<glm::dvec3>().swap(normals);

    // A region of two or more faces becomes the one loop its boundary edges make, walked from the first edge's
    // start; one whose boundary is not a single loop keeps its faces. The faces are taken over, not copied, and
    // written back into the list itself while each region has given one face: the place written is then never
    // past the region's first face (there are as many regions before it as places written, each with a first
    // face before it), and a region reads only its own faces, all at or past its first. From the first region
    // that keeps two or more faces, the rest go to a list of their own, appended at the end.
    std::size_t written = 0;
    bool inPlace = true;
    std::vector<std::vector<std::int32_t>> rest;
    std::vector<std::int32_t> restGroups;
    const auto put = [&](std::vector<std::int32_t>& face, std::int32_t group) {
        if (!inPlace) {
            rest.push_back(std::move(face));
            restGroups.push_back(group);
            return;
        }
        if (&face != &mesh.faces[written]) mesh.faces[written] = std::move(face);
        if (groups) (*groups)[written] = group;
        ++written;
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> boundary;  // (from, to), sorted by from for the walk
    std::vector<std::int32_t> walk;
    for (std::size_t r = 0; r + 1 < regionStart.size(); ++r) {
        const std::uint32_t* const first = members.data() + regionStart[r];
        const std::uint32_t* const last = members.data() + regionStart[r + 1];
        bool joined = false;
        if (last - first > 1) {
            boundary.clear();
            for (const std::uint32_t* m = first; m != last; ++m) {
                const auto& face = mesh.faces[*m];
                for (std::size_t i = 0; i < face.size(); ++i) {
                    const std::int32_t a = face[i], b = face[wrap(i + 1, face.size())];
                    const std::uint32_t across = faceAcross(a, b);
                    if (across != kNoRegion && regionOf[across] == r) continue;
                    boundary.emplace_back(a, b);
                }
            }
            walk.clear();
            if (boundary.size() >= 3) {
                const std::int32_t start = boundary.front().first;
                std::sort(boundary.begin(), boundary.end());
                // Two boundary edges from one corner: not a single loop.
                bool single = true;
                for (std::size_t k = 1; k < boundary.size() && single; ++k) single = boundary[k].first != boundary[k - 1].first;
                std::int32_t at = start;
                while (single) {
                    walk.push_back(at);
                    const auto it = std::lower_bound(boundary.begin(), boundary.end(), std::make_pair(at, std::numeric_limits<std::int32_t>::min()));
                    if (it == boundary.end() || it->first != at || walk.size() > boundary.size()) break;
                    at = it->second;
                    if (at == start) {
                        joined = walk.size() == boundary.size();
                        break;
                    }
                }
            }
        }
        if (joined) {
            put(walk, groupOf(*first));
            walk = {};
        } else {
            inPlace = inPlace && last - first == 1;
            for (const std::uint32_t* m = first; m != last; ++m) put(mesh.faces[*m], groupOf(*m));
        }
    }
    mesh.faces.resize(written);
    std::move(rest.begin(), rest.end(), std::back_inserter(mesh.faces));
    if (groups) {
        groups->resize(written);
        groups->insert(groups->end(), restGroups.begin(), restGroups.end());
    }
    dropCollinearVertices(mesh);
}

}  // namespace zelt
