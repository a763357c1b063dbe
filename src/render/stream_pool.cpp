/*
 * Shares a fixed range of point slots among the octree nodes of several clouds and fills them from
 * the octree files on background threads. Each frame uploadArrivals turns candidates into
 * requests, ioThread reads them and applies the look, and a later uploadArrivals places the
 * results in slots and hands them out for upload; frameEnd then closes the frame. Slot tables and
 * free ranges belong to the UI thread, while the queues, sources and looks are shared under
 * mutex_. A raised epoch marks a cloud's outstanding work as void.
 */
#include "render/stream_pool.h"

#include <algorithm>
#include <exception>
#include <new>

#include "cloud/octree/octree_reader.h"
#include "core/thread_start.h"

namespace zelt {

namespace {

std::uint64_t roundUp64(std::uint64_t n) { return (n + 63) / 64 * 64; }

}  // namespace

StreamPool::StreamPool()
{
    clouds_.max_load_factor(1.0f);
    // Reserved up front so that push_back does not reallocate: if that threw, the thread just
    // started would be destroyed while still joinable, which ends the program.
    ioThreads.reserve(kIoThreads);
    try {
        for (int i = 0; i < kIoThreads; ++i) ioThreads.push_back(startThread([this] { ioThread(); }));
    } catch (...) {
        stopThreads();  // the readers already started end before the refusal goes on
        throw;
    }
}

StreamPool::~StreamPool() { stopThreads(); }

void StreamPool::stopThreads()
{
    {
        // quit_ changes under the mutex so that a reader which has just found its wait condition
        // false cannot miss the notification and sleep on, leaving join to wait for ever.
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (auto& t : ioThreads)
        if (t.joinable()) t.join();
    ioThreads.clear();
}

void StreamPool::setCapacity(std::uint64_t points)
{
    // Whole units of 64, at most 2^32 - 128 points, so that offsets and range lengths fit in 32
    // bits. A wish for 130 points gives 128, one below 64 gives 0.
    points = std::min<std::uint64_t>(points / 64 * 64, 4294967168ull);
    if (points == capacity_) return;
    std::vector<StreamCloudKey> keys;
    for (const auto& [key, c] : clouds_) keys.push_back(key);
    // The clouds give up their slots before the free list is rebuilt, since old offsets mean
    // nothing in the new range. Their entries stay.
    for (StreamCloudKey key : keys) dropCloud(key);
    freeRanges_.clear();
    residentPoints_ = 0;
    capacity_ = points;
    if (points >= 64) freeRanges_[0] = std::uint32_t(points);
}

const StreamCloud* StreamPool::findCloud(StreamCloudKey key) const
{
    auto it = clouds_.find(key);
    return it == clouds_.end() ? nullptr : &it->second;
}

// Reaches just what is queued. A node that a thread is reading at this moment is in none of these
// lists and is caught by its epoch when it arrives.
void StreamPool::forgetQueuedLocked(StreamCloudKey cloud)
{
    auto same = [cloud](const auto& r) { return r.cloud == cloud; };
    requests_.erase(std::remove_if(requests_.begin(), requests_.end(), same), requests_.end());
    arrivals_.erase(std::remove_if(arrivals_.begin(), arrivals_.end(), same), arrivals_.end());
    candidates_.erase(std::remove_if(candidates_.begin(), candidates_.end(), same), candidates_.end());
}

void StreamPool::freeResident(StreamCloud& c, std::uint32_t node)
{
    NodeSlot& s = c.slots[node];
    const std::uint64_t n = (*c.nodes)[node].count;
    freeRange(s.offset, n);
    residentPoints_ -= std::min(residentPoints_, n);
    s.state = NodeState::Idle;
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<OctPoint>().swap(c.cpuPoints[node]);
}

// Voids the cloud's streaming but keeps its entry, so that it can stream again under the new
// epoch. Slots marked TooLarge return to Idle too, which gives them another chance after a change
// of capacity.
void StreamPool::dropCloud(StreamCloudKey key)
{
    auto it = clouds_.find(key);
    std::uint32_t epoch = 0;
    if (it != clouds_.end()) {
        StreamCloud& c = it->second;
        for (std::uint32_t i = 0; i < c.slots.size(); ++i) {
            if (c.slots[i].state == NodeState::Resident) freeResident(c, i);
            c.slots[i].state = NodeState::Idle;
        }
        epoch = ++c.epoch;
    }
    std::lock_guard lock(mutex_);
    if (it != clouds_.end()) {
        auto look = looks_.find(key);
        // The readers compare a request's epoch with this copy. Left behind the cloud's own, it
        // would make them skip the requests of the new epoch.
        if (look != looks_.end()) look->second.epoch = epoch;
    }
    forgetQueuedLocked(key);
}

void StreamPool::dropMissingClouds(const std::vector<StreamCloudKey>& keep)
{
    std::vector<StreamCloudKey> gone;
    for (const auto& [key, c] : clouds_)
        if (std::find(keep.begin(), keep.end(), key) == keep.end()) gone.push_back(key);
    for (StreamCloudKey key : gone) {
        // Runs before the erase, while the slot table still tells which ranges to give back, and
        // outside the lock below, because it takes the non-recursive mutex_ itself.
        dropCloud(key);
        {
            std::lock_guard lock(mutex_);
            sources_.erase(key);
            looks_.erase(key);
        }
        clouds_.erase(key);
    }
}

// First fit from the lowest offset. With 256 points free at offset 0, a request for 100 takes 128
// there and leaves 128 free at offset 128. A request for 0 succeeds without taking a range.
bool StreamPool::allocate(std::uint64_t points, std::uint32_t& offset)
{
    const std::uint64_t n = roundUp64(points);
    if (n == 0) {
        offset = 0;
        return true;
    }
    for (auto it = freeRanges_.begin(); it != freeRanges_.end(); ++it) {
        if (it->second < n) continue;
        offset = it->first;
        const std::uint32_t rest = it->second - std::uint32_t(n);
        freeRanges_.erase(it);
        if (rest > 0) freeRanges_[offset + std::uint32_t(n)] = rest;
        return true;
    }
    return false;
}

// `points` must be the count given to allocate, since the same rounding recovers the length.
// Neighbours are merged so that large nodes find room again: with 0..64 and 128..192 free, giving
// back 64..128 first joins the range behind it, then the one in front, and leaves 0..192.
void StreamPool::freeRange(std::uint32_t offset, std::uint64_t points)
{
    std::uint32_t n = std::uint32_t(roundUp64(points));
    if (n == 0) return;
    freedThisFrame_ = true;
    auto next = freeRanges_.lower_bound(offset);
    if (next != freeRanges_.end() && std::uint64_t(offset) + n == next->first) {
        n += next->second;
        next = freeRanges_.erase(next);
    }
    if (next != freeRanges_.begin()) {
        auto prev = std::prev(next);
        if (std::uint64_t(prev->first) + prev->second == offset) {
            prev->second += n;
            return;
        }
    }
    freeRanges_[offset] = n;
}

bool StreamPool::evict(std::uint64_t points)
{
    const std::uint64_t need = roundUp64(points);
    auto roomExists = [&] {
        return std::any_of(freeRanges_.begin(), freeRanges_.end(), [&](const auto& r) { return r.second >= need; });
    };
    struct Victim {
        StreamCloud* cloud;
        std::uint32_t node;
        std::uint32_t lastUsed;
    };
    std::vector<Victim> victims;
    // Nodes used in this frame or the one before are spared: at frame 10 a node last used in frame
    // 8 may go, one from frame 9 may not.
    for (auto& [key, c] : clouds_)
        for (std::uint32_t i = 0; i < c.slots.size(); ++i)
            if (c.slots[i].state == NodeState::Resident && c.slots[i].lastUsed + 1 < frameCounter_)
                victims.push_back({&c, i, c.slots[i].lastUsed});
    std::sort(victims.begin(), victims.end(), [](const Victim& a, const Victim& b) { return a.lastUsed < b.lastUsed; });
    const std::uint64_t enough = std::max<std::uint64_t>(points, capacity_ / 20);
    std::uint64_t freed = 0;
    for (const Victim& v : victims) {
        // The total alone is not enough, as the freed ranges may be scattered. Eviction goes on
        // until one range holds the whole node or the victims run out.
        if (freed >= enough && roomExists()) break;
        freed += (*v.cloud->nodes)[v.node].count;
        freeResident(*v.cloud, v.node);
    }
    return roomExists();
}

void StreamPool::ioThread()
{
    std::shared_ptr<OctreeSource> readerSource;
    std::unique_ptr<OctreeReader> reader;
    for (;;) {
        StreamRequest req;
        SourceEntry src;
        std::shared_ptr<const StreamLook> look;
        {
            std::unique_lock lock(mutex_);
            if (requests_.empty() && reader) {
                // Idle: let go of the last cloud's files, so that a closed cloud's files are not held open.
                lock.unlock();
                reader.reset();
                readerSource.reset();
                lock.lock();
            }
            wake_.wait(lock, [&] { return quit_ || !requests_.empty(); });
            if (quit_) return;
            req = requests_.back();
            requests_.pop_back();
            auto s = sources_.find(req.cloud);
            auto l = looks_.find(req.cloud);
            if (s == sources_.end() || l == looks_.end() || l->second.epoch != req.epoch || !l->second.look) continue;
            // These shared pointers keep the nodes, source and look alive for the read below,
            // which runs without the lock even if the cloud is dropped meanwhile.
            src = s->second;
            look = l->second.look;
        }
        StreamArrival arrival{req.cloud, req.node, req.epoch, {}};
        // A node that cannot be read (its memory, a damaged file) arrives without points, as a failed read does.
        try {
            if (src.source && src.nodes && req.node < src.nodes->size()) {
                const OctNode& node = (*src.nodes)[req.node];
                if (readerSource != src.source) {
                    reader = std::make_unique<OctreeReader>(src.source);
                    readerSource = src.source;
                }
                std::vector<OctPoint> points(node.count);
                if (reader->read(octree_file::points, node.byteOffset, points.data(), std::uint64_t(node.count) * 16)) {
                    std::vector<std::uint8_t> classes;
                    if (look->needsClasses() || (look->journal && !look->journal->reclassified.empty())) {
                        // A point takes 16 bytes and its class one, hence the division in the read
                        // below: a node at byte 1600 of the points starts at byte 100 of the
                        // classes.
                        classes.resize(node.count);
                        // Without its classes a node streams without class hiding and colours.
                        if (!reader->read(octree_file::classes, node.byteOffset / 16, classes.data(), node.count))
                            classes.clear();
                    }
                    applyStreamLook(*look, node.firstPoint(), points.data(), classes.empty() ? nullptr : classes.data(),
                                    node.count);
                    arrival.points = std::move(points);
                }
            }
        } catch (const std::exception&) {
            arrival.points.clear();
            reader.reset();
            readerSource.reset();
        }
        // A failed read is handed over too, without points, because that is what lets
        // uploadArrivals set the slot back to Idle for another try.
        std::lock_guard lock(mutex_);
        try {
            arrivals_.push_back(std::move(arrival));
        } catch (const std::bad_alloc&) {
            // No room to hand it over: the node is not shown, and the reader goes on with the next request.
        }
    }
}

StreamPool::UploadStep StreamPool::uploadArrivals(std::uint64_t byteBudget)
{
    UploadStep step;
    freedThisFrame_ = false;
    std::deque<StreamArrival> arrived;
    bool wakeThreads = false;
    {
        std::lock_guard lock(mutex_);
        auto current = [&](StreamCloudKey key, std::uint32_t epoch) -> StreamCloud* {
            auto it = clouds_.find(key);
            return it != clouds_.end() && it->second.epoch == epoch ? &it->second : nullptr;
        };
        // Requests no thread took yet are withdrawn: this frame's selection proposes anew.
        for (const StreamRequest& r : requests_)
            if (StreamCloud* c = current(r.cloud, r.epoch))
                if (r.node < c->slots.size() && c->slots[r.node].state == NodeState::Requested)
                    c->slots[r.node].state = NodeState::Idle;
        requests_.clear();
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const StreamRequest& a, const StreamRequest& b) { return a.priority > b.priority; });
        // The slot state keeps a node from being queued twice: a second candidate for it finds
        // Requested and is passed over, as are waiting and resident nodes.
        for (const StreamRequest& r : candidates_) {
            if (requests_.size() >= kMaxRequests) break;
            StreamCloud* c = current(r.cloud, r.epoch);
            if (!c || r.node >= c->slots.size() || c->slots[r.node].state != NodeState::Idle) continue;
            c->slots[r.node].state = NodeState::Requested;
            requests_.push_back(r);
        }
        std::reverse(requests_.begin(), requests_.end());  // the threads take from the back: largest first
        arrived.swap(arrivals_);
        wakeThreads = !requests_.empty();
    }
    if (wakeThreads) wake_.notify_all();

    std::uint64_t left = byteBudget;
    std::deque<StreamArrival> kept;
    for (StreamArrival& a : arrived) {
        auto it = clouds_.find(a.cloud);
        if (it == clouds_.end() || it->second.epoch != a.epoch) continue;
        StreamCloud& c = it->second;
        if (a.node >= c.slots.size()) continue;
        NodeSlot& slot = c.slots[a.node];
        if (slot.state == NodeState::Idle || slot.state == NodeState::Resident || slot.state == NodeState::TooLarge)
            continue;
        const std::uint64_t count = (*c.nodes)[a.node].count;
        if (a.points.empty() && count > 0) {
            slot.state = NodeState::Idle;  // the read failed; a later selection may ask again
            continue;
        }
        if (roundUp64(count) > capacity_) {
            slot.state = NodeState::TooLarge;
            continue;
        }
        const std::uint64_t bytes = count * 16;
        // A node bigger than a whole frame's budget goes alone, in a frame that uploaded nothing before it;
        // otherwise it would never stream and nor would anything below it.
        const bool aloneOversized = bytes > byteBudget && left == byteBudget;
        // With a budget of 67108864 bytes, a node of 5000000 points needs 80000000 and goes up if
        // nothing went before it. That leaves 0, so later nodes with points wait for the next
        // frame.
        if (bytes > left && !aloneOversized) {
            slot.state = NodeState::Waiting;
            kept.push_back(std::move(a));
            continue;
        }
        std::uint32_t offset = 0;
        if (!allocate(count, offset) && !(evict(count) && allocate(count, offset))) {
            slot.state = NodeState::Idle;
            continue;
        }
        slot.state = NodeState::Resident;
        slot.offset = offset;
        // Counts as a use, so that a later arrival in this loop cannot evict the node just placed.
        slot.lastUsed = frameCounter_;
        residentPoints_ += count;
        left -= std::min(left, bytes);
        c.cpuPoints[a.node] = a.points;
        step.uploads.push_back({offset, std::move(a.points), a.node});
    }
    {
        std::lock_guard lock(mutex_);
        // Kept arrivals go first next frame, so a waiting node is not overtaken for ever.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) arrivals_.push_front(std::move(*it));
    }
    step.freed = freedThisFrame_;
    return step;
}

// Comes after uploadArrivals in a frame, since it discards the candidates that step draws on. The
// counter is the clock that lastUsed is measured against.
void StreamPool::frameEnd()
{
    ++frameCounter_;
    std::lock_guard lock(mutex_);
    candidates_.clear();
}

StreamPool::Stats StreamPool::stats()
{
    std::lock_guard lock(mutex_);
    return {residentPoints_, requests_.size()};
}

}  // namespace zelt
