#pragma once
// The working records of an octree build, the lists that hold them and the nodes that wait their turn.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "cloud/octree/octree_format.h"
#include "core/parallel.h"
#include "platform/page_memory.h"

namespace zelt::octree_build {

namespace fs = std::filesystem;

#pragma pack(push, 1)
// The 21-byte record of temporary files and in-memory lists during a build.
struct WorkRec {
    float x, y, z;
    std::uint8_t rgba[4];
    std::uint8_t cls;
    std::uint8_t normal[4];
};
#pragma pack(pop)
static_assert(sizeof(WorkRec) == 21);

constexpr std::uint64_t kRecBytes = sizeof(WorkRec);

// Record lists are sized first and filled afterwards, often by several threads: growing them leaves the new
// records uninitialised instead of zeroing them on one thread first. Large lists take pages of their own, so
// lists that many workers grow and free side by side give their memory back instead of crowding the heap.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    static constexpr std::size_t kPagesFrom = 1u << 20;  // bytes
    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) < kPagesFrom) return std::allocator<T>::allocate(n);
        void* p = platform::allocatePages(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) < kPagesFrom) std::allocator<T>::deallocate(p, n);
        else platform::freePages(p, n * sizeof(T));
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using RecList = std::vector<WorkRec, UninitialisedAllocator<WorkRec>>;
constexpr std::size_t kChildFlush = 65536;
constexpr std::uint64_t kReadBatch = 65536;  // source points per read of a worker: small enough to stay in cache
// Source points per read of a worker converting the source: each holds its batch of decoded points (40 bytes a
// point) and the reader's raw records beside them, on every core at once, while the records for the whole cloud
// are held too. Small, so that all the workers' batches stay a few MB beside the records.
constexpr std::uint64_t kSourceBatch = 8192;
constexpr std::uint64_t kSplitProgressEvery = 4194304;
constexpr std::uint64_t kParallelSplitRecords = 262144;

struct Pending {
    std::uint64_t id = 1;
    std::int32_t level = 0;
    float min[3] = {0, 0, 0};
    float edge = 1;
    fs::path file;                  // empty when the records are in memory
    RecList records;                // a spilling build's records in memory
    std::uint64_t at = 0;           // a build held in memory: where its records start in its level's buffer
    std::uint64_t count = 0;
};

// Where a node's split puts a record: its cell of the node's sampling grid and its octant.
struct SplitGrid {
    SplitGrid(const Pending& node, std::int32_t resolution, float scale)
        : min{node.min[0], node.min[1], node.min[2]}
        , centre{node.min[0] + node.edge * 0.5f, node.min[1] + node.edge * 0.5f, node.min[2] + node.edge * 0.5f}
        , scale(scale)
        , resolution(resolution)
    {
    }
    std::uint32_t cell(const WorkRec& r) const
    {
        return static_cast<std::uint32_t>(
            (std::uint64_t(axisCell(r.x, min[0])) * resolution + axisCell(r.y, min[1])) * resolution +
            axisCell(r.z, min[2]));
    }
    std::uint8_t octant(const WorkRec& r) const { return static_cast<std::uint8_t>(octantOf(r.x, r.y, r.z, centre)); }

    float min[3];
    float centre[3];
    float scale;
    std::int32_t resolution;

private:
    int axisCell(float v, float m) const
    {
        const int c = static_cast<int>((v - m) * scale);
        return c < 0 ? 0 : c > resolution - 1 ? resolution - 1 : c;
    }
};

// Chunks of a node's records in file order each mark the cells they hold in a bit set of their own; a chunk's
// first record of a cell is the node's first when no earlier chunk holds that cell. Turns each chunk's set, word by
// word on `workers` threads, into the cells of the chunks before it, and hands each word's firsts of a chunk to
// `onFirsts(worker, chunk, word, firstBits)` on the way.
template <class SetOf, class OnFirsts>
void turnIntoCellsOfEarlierChunks(std::uint64_t chunks, std::uint64_t words, std::uint64_t workers, SetOf&& setOf,
                                  OnFirsts&& onFirsts)
{
    parallelFor(words, workers, [&](std::uint64_t worker, std::uint64_t wb, std::uint64_t we) {
        for (std::uint64_t w = wb; w < we; ++w) {
            std::uint64_t before = 0;
            for (std::uint64_t k = 0; k < chunks; ++k) {
                std::uint64_t& word = setOf(k)[w];
                const std::uint64_t own = word;
                word = before;
                onFirsts(worker, k, w, own & ~before);
                before |= own;
            }
        }
    });
}

inline Pending childCube(const Pending& node, int o)
{
    Pending c;
    c.id = node.id * 8 + std::uint64_t(o);
    c.level = node.level + 1;
    c.edge = node.edge * 0.5f;
    for (int a = 0; a < 3; ++a) c.min[a] = node.min[a] + ((o >> a) & 1 ? c.edge : 0.0f);
    return c;
}

}  // namespace zelt::octree_build
