// The per-frame bookkeeping of a streaming cloud (its tree, spacings and look) and the choice of the nodes a
// view draws and requests.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "render/stream_pool.h"

namespace zelt {

namespace {

// glm indexes a matrix column first, so the 16 values are read column by column: element 13 lands
// in column 3, row 1, the y of the translation.
glm::dmat4 toMatrix(const std::array<double, 16>& m)
{
    glm::dmat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c][r] = m[std::size_t(c * 4 + r)];
    return out;
}

void buildTree(StreamCloud& c)
{
    const auto& nodes = *c.nodes;
    const std::size_t n = nodes.size();
    c.firstChild.assign(n, -1);
    c.childCount.assign(n, 0);
    std::unordered_map<std::uint64_t, std::uint32_t> byId;
    byId.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) byId.emplace(nodes[i].id, i);
    // A node's id shifted right by 3 is its parent's id, so ids 80 to 87 share parent 10. Node 0
    // is the root and needs no lookup.
    for (std::uint32_t i = 1; i < n; ++i) {
        auto p = byId.find(nodes[i].id >> 3);
        if (p == byId.end()) continue;
        const std::uint32_t parent = p->second;
        // The children of a node are kept as one unbroken run, a first index and a count. Children
        // at 5, 6 and 7 set the first to 5, then 6 == 5 + 1 and 7 == 5 + 2 extend the run.
        if (c.firstChild[parent] < 0) {
            c.firstChild[parent] = std::int32_t(i);
            c.childCount[parent] = 1;
        } else if (std::int64_t(i) == c.firstChild[parent] + c.childCount[parent]) {
            ++c.childCount[parent];
        }
    }
}

void buildSpacing(StreamCloud& c)
{
    const auto& nodes = *c.nodes;
    std::vector<std::vector<std::uint32_t>> leafCounts;
    for (const OctNode& node : nodes)
        if (node.isLeaf() && node.count > 0) {
            if (leafCounts.size() <= node.level) leafCounts.resize(std::size_t(node.level) + 1);
            leafCounts[node.level].push_back(node.count);
        }
    std::vector<std::uint32_t> median(leafCounts.size(), 0);
    for (std::size_t l = 0; l < leafCounts.size(); ++l) {
        auto& v = leafCounts[l];
        if (v.empty()) continue;
        // This puts the middle count in place without a full sort. An even number of counts gives
        // the upper middle: 10, 20, 30, 40 yields 30.
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        median[l] = v[v.size() / 2];
    }
    const float grid = float(std::clamp(c.gridResolution, 8, 512));
    c.spacing.assign(nodes.size(), 0.0f);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const OctNode& node = nodes[i];
        // A node without a positive size, NaN included, keeps spacing 0, which turns off the pixel
        // test in selectNodes for it.
        if (!(node.size > 0)) continue;
        if (node.isLeaf()) {
            // A leaf's points are taken to cover a surface, so their spacing is the side over the
            // root of the count: side 8 and median 1600 give 8 / 40 = 0.2. A level without a
            // median has no filled leaf, so the fallback count is 0 and the floor of 4 gives half
            // the side.
            const std::uint32_t m = node.level < median.size() && median[node.level] > 0 ? median[node.level] : node.count;
            c.spacing[i] = node.size / std::sqrt(std::max(4.0f, float(m)));
        } else {
            c.spacing[i] = node.size / grid;
        }
    }
}

}  // namespace

std::vector<std::uint8_t> StreamPool::inCloudFlags(const StreamCloud& c, const LoadedOctree& cloud) const
{
    const auto& nodes = *c.nodes;
    std::unordered_map<std::uint64_t, std::uint32_t> local;
    const std::unordered_map<std::uint64_t, std::uint32_t>* index = &c.offsetIndex;
    if (c.offsetIndex.empty()) {
        local.reserve(nodes.size());
        // emplace keeps the first entry for an offset, so an empty node sharing an offset with a
        // filled one could hide it; empty nodes are left out.
        for (std::uint32_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].count > 0) local.emplace(nodes[i].byteOffset, i);
        index = &local;
    }
    std::vector<std::uint8_t> flags(nodes.size(), 0);
    for (const LoadedNode& ln : cloud.loadedNodes) {
        // byteOffset counts in units 16 times finer than fileFirst: a fileFirst of 1000 matches
        // the node at offset 16000.
        auto it = index->find(ln.fileFirst * 16);
        if (it != index->end()) flags[it->second] = 1;
    }
    return flags;
}

void StreamPool::update(const LoadedOctree& cloud, const StreamLook& lookInput)
{
    if (!cloud.nodes || cloud.nodes->empty() || !cloud.source) return;
    const StreamCloudKey key = cloud.serial.value();
    StreamCloud& c = clouds_[key];
    const bool rebuild = !c.source || c.nodes != cloud.nodes || c.source->describe() != cloud.source->describe();
    if (rebuild) {
        // A key seen before still has state for the old node list, so that is dropped before the
        // fields are replaced.
        if (c.nodes) dropCloud(key);
        c.nodes = cloud.nodes;
        c.source = cloud.source;
        c.gridResolution = cloud.gridResolution;
        c.offsetIndex.clear();
        buildTree(c);
        buildSpacing(c);
        c.slots.assign(c.nodes->size(), NodeSlot{});
        c.cpuPoints.assign(c.nodes->size(), {});
        c.inCloud = inCloudFlags(c, cloud);
    } else {
        if (c.source != cloud.source) {
            c.source = cloud.source;
            std::lock_guard lock(mutex_);
            sources_[key].source = cloud.source;
        }
        // An unchanged look ends here and leaves the epoch as it was. Past this point the cloud is
        // dropped and a new epoch begins.
        if (c.look && lookSignature(lookInput) == c.lookSignature) return;
        dropCloud(key);
    }
    c.lookSignature = lookSignature(lookInput);
    c.look = std::make_shared<const StreamLook>(lookInput);
    ++c.epoch;
    // Source and look are replaced under one lock, so whoever holds the mutex sees an epoch
    // together with the look that belongs to it.
    std::lock_guard lock(mutex_);
    sources_[key] = {c.source, c.nodes};
    looks_[key] = {c.epoch, c.look};
}

void StreamPool::selectNodes(const LoadedOctree& cloud, const StreamSelectInput& in,
                             std::vector<StreamDrawItem>& drawList)
{
    auto found = clouds_.find(cloud.serial.value());
    if (found == clouds_.end() || !found->second.look || capacity_ == 0) return;
    StreamCloud& c = found->second;
    const auto& nodes = *c.nodes;
    const glm::dmat4 T = toMatrix(c.look->transform);
    const glm::dmat4 M = glm::dmat4(in.clip) * T;
    auto row = [&](int r) { return glm::dvec4(M[0][r], M[1][r], M[2][r], M[3][r]); };
    // Each plane is a sum or difference of clip rows and is not negative for points inside: the
    // four sides, then clip z >= 0. The other end of the depth range is not tested.
    const glm::dvec4 planes[5] = {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1), row(2)};
    // Node boxes are stored untransformed, so the eye is brought into their space once instead of
    // moving each box.
    const glm::dvec3 eye = glm::dvec3(glm::inverse(T) * glm::dvec4(glm::dvec3(in.eye), 1.0));
    const double scale = std::max(1e-12, glm::length(glm::dvec3(T[0])));
    const double J = in.orthoExtent > 0 ? double(in.orthoExtent) / scale : 0.0;

    std::vector<StreamRequest> proposed;
    std::vector<std::uint32_t> stack;
    stack.reserve(256);
    stack.push_back(0);
    while (!stack.empty()) {
        const std::uint32_t i = stack.back();
        stack.pop_back();
        const OctNode& node = nodes[i];
        bool outside = false;
        for (const glm::dvec4& p : planes) {
            double d = p.w;
            // Takes the box corner farthest along the plane's normal; if even that lies behind,
            // the whole box does. Plane x - 10 with a box from 2 to 6 gives 6 - 10 = -4, outside.
            for (int a = 0; a < 3; ++a) d += p[a] * (double(node.min[a]) + (p[a] > 0 ? node.size : 0.0));
            if (d < 0) {
                outside = true;
                break;
            }
        }
        if (outside) continue;
        double S = 1e9;
        if (node.level > 0) {
            double dist = 0;
            if (J > 0) {
                S = node.size / J;
            } else {
                double d2 = 0;
                for (int a = 0; a < 3; ++a) {
                    const double lo = node.min[a], hi = double(node.min[a]) + node.size;
                    const double e = eye[a] < lo ? lo - eye[a] : eye[a] > hi ? eye[a] - hi : 0.0;
                    d2 += e * e;
                }
                dist = std::sqrt(d2);
                S = dist > 0 ? node.size / dist : 1e9;
            }
            if (double(in.minSize) > S) continue;
            const double spacing = c.spacing[i];
            if (in.pixelFloor > 0 && spacing > 0) {
                // Spacing and dist are both in node units, so the perspective case needs no scale:
                // 0.05 * 1000 / 20 = 2.5 pixels. The orthographic case has no such ratio and
                // multiplies by the scale.
                const double px = J > 0 ? spacing * scale * in.orthoPixels
                                  : (dist > 0 && in.focalPixels > 0) ? spacing * in.focalPixels / dist
                                                                      : 1e9;
                if (double(in.pixelFloor) > px) continue;
            }
        }
        bool descend = true;
        // Nodes already in the cloud, and empty ones, are neither drawn nor requested here, yet
        // their children are still visited.
        if (!c.inCloud[i] && node.count > 0) {
            NodeSlot& slot = c.slots[i];
            switch (slot.state) {
            case NodeState::Resident:
                slot.lastUsed = frameCounter_;
                drawList.push_back({slot.offset, node.count, c.spacing[i], i});
                break;
            case NodeState::Idle:
                // Stopping the descent at an idle node makes detail arrive from coarse to fine:
                // its children are not considered until it is resident.
                if (!requestsPaused) proposed.push_back({found->first, i, c.epoch, float(S)});
                descend = false;
                break;
            case NodeState::Waiting:
                slot.lastUsed = frameCounter_;
                descend = false;
                break;
            case NodeState::Requested:
                descend = false;
                break;
            case NodeState::TooLarge:
                break;  // it never streams, so its children stand in for it
            }
        }
        if (descend && c.firstChild[i] >= 0)
            for (std::uint32_t k = 0; k < c.childCount[i]; ++k) stack.push_back(std::uint32_t(c.firstChild[i]) + k);
    }
    if (proposed.empty()) return;
    // Proposals are gathered in a local list so that the mutex is held for the append alone, not
    // for the tree walk.
    std::lock_guard lock(mutex_);
    candidates_.insert(candidates_.end(), proposed.begin(), proposed.end());
}

}  // namespace zelt
