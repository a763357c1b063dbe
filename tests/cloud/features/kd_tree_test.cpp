#include "cloud/features/kd_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <random>
#include <set>
#include <vector>

namespace zelt {
namespace {

std::vector<float> randomCloud(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-10, 10);
    std::vector<float> p(std::size_t(n) * 3);
    for (float& v : p) v = u(rng);
    return p;
}

std::vector<float> griddedCloud(int side)
{
    std::vector<float> p;
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            for (int z = 0; z < 3; ++z) p.insert(p.end(), {x * 0.1f, y * 0.1f, z * 0.1f});
    return p;
}

std::vector<float> duplicateHeavyCloud(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(0, 20);
    std::vector<float> p;
    for (int i = 0; i < n; ++i) p.insert(p.end(), {float(u(rng)), float(u(rng) % 4), 0.0f});
    return p;
}

// The tree's answer against a brute-force scan: the same sorted distances, and the same index set wherever
// the k-th distance is not shared with a point left out.
void expectMatchesBruteForce(const std::vector<float>& pts, int k, int queries)
{
    KdTree tree;
    const int n = int(pts.size() / 3);
    tree.build(pts.data(), n);
    std::vector<int> idx(static_cast<std::size_t>(k));
    std::vector<float> d2(static_cast<std::size_t>(k));
    for (int q = 0; q < std::min(n, queries); ++q) {
        const float* query = &pts[std::size_t(q) * 3];
        KnnHeap heap{0, k, idx.data(), d2.data()};
        tree.knn(0, query, k, heap);
        std::vector<std::pair<float, int>> all;
        for (int i = 0; i < n; ++i) {
            const float dx = pts[std::size_t(i) * 3] - query[0], dy = pts[std::size_t(i) * 3 + 1] - query[1],
                        dz = pts[std::size_t(i) * 3 + 2] - query[2];
            all.push_back({dx * dx + dy * dy + dz * dz, i});
        }
        std::sort(all.begin(), all.end());
        ASSERT_EQ(heap.count, std::min(k, n));
        std::vector<float> got(d2.begin(), d2.begin() + heap.count);
        std::sort(got.begin(), got.end());
        for (int i = 0; i < heap.count; ++i) ASSERT_EQ(got[std::size_t(i)], all[std::size_t(i)].first) << "query " << q;
        EXPECT_EQ(*std::max_element(d2.begin(), d2.begin() + heap.count), d2[0]) << "entry 0 is the farthest";
        const bool tied = heap.count < n && all[std::size_t(heap.count)].first == all[std::size_t(heap.count - 1)].first;
        if (tied) continue;
        std::set<int> want, have(idx.begin(), idx.begin() + heap.count);
        for (int i = 0; i < heap.count; ++i) want.insert(all[std::size_t(i)].second);
        EXPECT_EQ(have, want) << "query " << q;
    }
}

TEST(KdTree, AgreesWithBruteForceOnRandomGriddedAndDuplicateClouds)
{
    for (int k : {1, 2, 11, 65}) {
        expectMatchesBruteForce(randomCloud(3000, 1), k, 300);
        expectMatchesBruteForce(griddedCloud(30), k, 300);
        expectMatchesBruteForce(duplicateHeavyCloud(2000, 2), k, 300);
    }
}

TEST(KdTree, TwelvePointsAreOneLeafAndAQueryFindsItselfFirst)
{
    const std::vector<float> pts = randomCloud(12, 3);
    KdTree tree;
    EXPECT_EQ(tree.build(pts.data(), 12), 0);
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.nodes[0].axis, -1);
    int idx[1];
    float d2[1];
    KnnHeap heap{0, 1, idx, d2};
    tree.knn(0, &pts[15], 1, heap);
    EXPECT_EQ(idx[0], 5);
    EXPECT_EQ(d2[0], 0.0f);
}

TEST(ChunkedLoop, WorkerCountsFollowTheChunksAndTheHardware)
{
    struct Case {
        std::uint64_t n, chunk, hw, workers;
    } cases[] = {{100, 4096, 16, 1}, {8191, 4096, 16, 1}, {8192, 4096, 16, 2}, {1u << 30, 4096, 16, 15},
                 {1u << 30, 4096, 2, 1}, {1u << 30, 4096, 1, 1}, {1u << 30, 4096, 0, 1}};
    for (const Case& c : cases) EXPECT_EQ(chunkedWorkerCount(c.n, c.chunk, c.hw), c.workers) << c.n << " " << c.hw;
}

TEST(ChunkedLoop, CoversEveryItemOnceAndEndsItsProgressAtTheTopOfItsRange)
{
    std::vector<std::atomic<int>> seen(100000);
    CancelProgress control;
    ASSERT_TRUE(parallelChunked(seen.size(), 4096, [&](std::uint64_t a, std::uint64_t b) {
        for (std::uint64_t i = a; i < b; ++i) seen[i].fetch_add(1);
    }, 0.45f, 0.10f, &control, {8, -1}));
    for (auto& s : seen) ASSERT_EQ(s.load(), 1);
    EXPECT_FLOAT_EQ(control.progress.load(), 0.55f);
    // Below one chunk: one store, of offset + scale.
    CancelProgress small;
    int calls = 0;
    ASSERT_TRUE(parallelChunked(10, 4096, [&](std::uint64_t, std::uint64_t) { ++calls; }, 0.6f, 0.35f, &small));
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(small.progress.load(), 0.95f);
}

// A chunk whose body throws (out of memory, say), on a started thread or on the caller's: the other threads take
// no new chunk, and the exception reaches the caller once every thread is joined.
TEST(ChunkedLoop, AChunkThatThrowsStopsTheOthersAndReachesTheCallerAfterTheJoin)
{
    for (std::uint64_t throwingChunk : {0ull, 37ull, 255ull}) {
        std::atomic<std::uint64_t> items{0};
        EXPECT_THROW(parallelChunked(1u << 20, 4096, [&](std::uint64_t a, std::uint64_t b) {
            if (a / 4096 == throwingChunk) throw std::bad_alloc();
            items += b - a;
        }, 1, 0, nullptr, {8, -1}), std::bad_alloc) << throwingChunk;
        const std::uint64_t after = items.load();
        EXPECT_LT(after, 1u << 20);
        EXPECT_EQ(items.load(), after) << "nothing runs on after the throw";
    }
}

TEST(ChunkedLoop, AThreadThatCannotStartFailsTheLoopAfterJoiningTheOthers)
{
    std::atomic<std::uint64_t> items{0};
    EXPECT_FALSE(parallelChunked(1u << 20, 4096, [&](std::uint64_t a, std::uint64_t b) { items += b - a; }, 1, 0,
                                 nullptr, {8, 3}));
    // The three started threads were joined (nothing runs on after the return).
    const std::uint64_t after = items.load();
    EXPECT_LE(after, 1u << 20);
    EXPECT_EQ(items.load(), after);
}

}  // namespace
}  // namespace zelt
