// Streamed detail across full-detail region changes, and access to the streamed points for picking.
#include "render/stream_pool.h"

namespace zelt {

bool StreamPool::resetForRegion(const LoadedOctree* oldCloud, const LoadedOctree* newCloud)
{
    if (!oldCloud || !newCloud || oldCloud == newCloud) return false;
    return resetForRegion(oldCloud->serial.value(), newCloud);
}

// Hands the streamed nodes of the old cloud to the new one by moving its entry to the new key, so
// that resident nodes the new cloud does not hold itself need no second read. On false nothing has
// changed, and a new key that already has an entry is left as it is.
bool StreamPool::resetForRegion(StreamCloudKey oldKey, const LoadedOctree* newCloud)
{
    if (!newCloud) return false;
    const StreamCloudKey newKey = newCloud->serial.value();
    if (oldKey == newKey || clouds_.count(newKey)) return false;
    auto it = clouds_.find(oldKey);
    if (it == clouds_.end()) return false;
    const StreamCloud& old = it->second;
    // The node table must be the very same object, since slots and CPU copies are indexed by node.
    if (!old.nodes || !old.source || old.nodes != newCloud->nodes || !newCloud->source ||
        old.source->describe() != newCloud->source->describe())
        return false;
    StreamCloud c = std::move(it->second);
    clouds_.erase(it);
    // Work under way carries the old key and will be discarded, so slots waiting for it must
    // become free to be requested again.
    for (NodeSlot& s : c.slots)
        if (s.state == NodeState::Requested || s.state == NodeState::Waiting) s.state = NodeState::Idle;
    ++c.epoch;
    c.source = newCloud->source;
    c.inCloud = inCloudFlags(c, *newCloud);
    for (std::uint32_t i = 0; i < c.slots.size(); ++i)
        if (c.inCloud[i] && c.slots[i].state == NodeState::Resident) freeResident(c, i);
    {
        std::lock_guard lock(mutex_);
        sources_.erase(oldKey);
        looks_.erase(oldKey);
        sources_[newKey] = {c.source, c.nodes};
        looks_[newKey] = {c.epoch, c.look};
        forgetQueuedLocked(oldKey);
    }
    clouds_.emplace(newKey, std::move(c));
    return true;
}

void StreamPool::keepForRegionMove(const LoadedOctree& cloud)
{
    const StreamCloudKey key = cloud.serial.value();
    auto it = clouds_.find(key);
    if (it == clouds_.end() || !it->second.nodes || it->second.nodes != cloud.nodes) return;
    StreamCloud& c = it->second;
    // Built on first need. Nodes without points are left out, and of two nodes with the same
    // offset the first is kept.
    if (c.offsetIndex.empty())
        for (std::uint32_t i = 0; i < c.nodes->size(); ++i)
            if ((*c.nodes)[i].count > 0) c.offsetIndex.emplace((*c.nodes)[i].byteOffset, i);
    std::vector<std::uint8_t> flags = inCloudFlags(c, cloud);
    bool changed = false;
    for (std::uint32_t i = 0; i < c.slots.size(); ++i) {
        if (!flags[i] || c.slots[i].state == NodeState::Idle) continue;
        if (c.slots[i].state == NodeState::Resident) freeResident(c, i);
        c.slots[i].state = NodeState::Idle;
        changed = true;
    }
    c.inCloud = std::move(flags);
    // Without a change the epoch stays, so reads under way can still arrive.
    if (!changed) return;
    ++c.epoch;
    // The epoch covers the whole cloud, so raising it also voids requests for nodes that are not
    // flagged. Left as Requested, their slots would wait for arrivals that are thrown away.
    for (NodeSlot& s : c.slots)
        if (s.state == NodeState::Requested || s.state == NodeState::Waiting) s.state = NodeState::Idle;
    std::lock_guard lock(mutex_);
    auto look = looks_.find(key);
    if (look != looks_.end()) look->second.epoch = c.epoch;
    forgetQueuedLocked(key);
}

// Passes references into the pool's own CPU copies, so `visit` must not drop or free nodes while
// it runs.
void StreamPool::forEachStreamedNode(const LoadedOctree& cloud,
                                     const std::function<void(const OctNode&, const std::vector<OctPoint>&)>& visit) const
{
    const StreamCloud* c = findCloud(cloud.serial.value());
    if (!c || !c->nodes) return;
    for (std::uint32_t i = 0; i < c->slots.size(); ++i)
        if (c->slots[i].state == NodeState::Resident && !c->cpuPoints[i].empty()) visit((*c->nodes)[i], c->cpuPoints[i]);
}

bool StreamPool::lookTransform(const LoadedOctree& cloud, std::array<double, 16>& out) const
{
    const StreamCloud* c = findCloud(cloud.serial.value());
    if (!c || !c->look) return false;
    out = c->look->transform;
    return true;
}

}  // namespace zelt
