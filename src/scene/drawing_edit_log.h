#pragma once
// Where one edit wrote the point and entity stores, noted by the drawing's own methods while the log runs: the
// records no write reached at each store's front and back. An edit that writes only through those methods (never
// into the stores directly) hands the log to the undo step and the publication, which then take the changed
// records from it instead of comparing two whole drawings. A method that rewrites a store wholesale (the index
// rebuilt, the points repaired in one pass) marks that store unknown: it is compared as before.
// A copy of a drawing starts with no log running: the log is about one drawing object, not its value.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zelt::draw {

class PointWeldIndex;

// One store's untouched ends, counted in records of the store as the log found it.
struct StoreWrites {
    bool known = true;
    std::size_t startSize = 0;  // the store's size when the log started
    std::size_t front = 0;      // records at the front no write reached
    std::size_t back = 0;       // records at the back no write reached

    void start(std::size_t size)
    {
        known = true;
        startSize = front = back = size;
    }
    // A record put in at `at` of a store of `size` records (size before), rewritten at `at`, or taken out at `at`.
    void inserted(std::size_t at, std::size_t size) { reach(at, size - std::min(at, size)); }
    void rewritten(std::size_t at, std::size_t size) { reach(at, size - std::min(at + 1, size)); }
    void erased(std::size_t at, std::size_t size) { rewritten(at, size); }

private:
    void reach(std::size_t at, std::size_t after)
    {
        front = std::min(front, at);
        back = std::min(back, after);
    }
};

class DrawingEditLog {
public:
    DrawingEditLog() = default;
    DrawingEditLog(const DrawingEditLog&) {}
    DrawingEditLog& operator=(const DrawingEditLog&)
    {
        stop();
        return *this;
    }

    // Starts noting writes into stores of these sizes; `nextId` is the drawing's counter (ids from it on are new).
    // `weld`, when given, holds every point of the drawing by position and is kept up to date by the log's writes.
    void start(std::size_t points, std::size_t entities, std::uint32_t nextId, PointWeldIndex* weld = nullptr)
    {
        running_ = true;
        firstNewId_ = nextId;
        points_.start(points);
        entities_.start(entities);
        weld_ = weld;
    }
    void stop()
    {
        running_ = false;
        weld_ = nullptr;
    }
    bool running() const { return running_; }
    std::uint32_t firstNewId() const { return firstNewId_; }
    const StoreWrites& points() const { return points_; }
    const StoreWrites& entities() const { return entities_; }
    // The weld index while it still holds every point where it is (null once a point may have moved unseen).
    PointWeldIndex* weld() const { return running_ ? weld_ : nullptr; }

    // Writes noted by the drawing's methods; nothing while the log is not running.
    void pointInserted(std::size_t at, std::size_t size)
    {
        if (running_) points_.inserted(at, size);
    }
    void entityInserted(std::size_t at, std::size_t size)
    {
        if (running_) entities_.inserted(at, size);
    }
    void pointErased(std::size_t at, std::size_t size)
    {
        if (running_) points_.erased(at, size);
    }
    // A record handed out for writing: it may change in any field (a point's position too, so the weld index
    // can no longer be trusted for this edit).
    void pointOpened(std::size_t at, std::size_t size)
    {
        if (!running_) return;
        points_.rewritten(at, size);
        weld_ = nullptr;
    }
    void entityOpened(std::size_t at, std::size_t size)
    {
        if (running_) entities_.rewritten(at, size);
    }
    void pointsRewritten()
    {
        if (!running_) return;
        points_.known = false;
        weld_ = nullptr;
    }
    void entitiesRewritten()
    {
        if (running_) entities_.known = false;
    }

private:
    bool running_ = false;
    std::uint32_t firstNewId_ = 0;
    StoreWrites points_, entities_;
    PointWeldIndex* weld_ = nullptr;
};

}  // namespace zelt::draw
