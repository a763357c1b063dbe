// An entity's point ids: kept inside the record for short lists, read and changed as a vector's are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "scene/drawing.h"
#include "scene/point_ids.h"

namespace {

// Allocations made on this thread: the drawing copy below is counted, not what other tests' threads do.
thread_local std::size_t allocationsHere = 0;

}  // namespace

void* operator new(std::size_t n)
{
    ++allocationsHere;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using zelt::draw::PointIds;

std::vector<std::uint32_t> idsUpTo(std::uint32_t n)
{
    std::vector<std::uint32_t> ids(n);
    std::iota(ids.begin(), ids.end(), 100u);
    return ids;
}

// Each edit done to a vector and to the list from the same ids: they hold the same ids after, whether the list
// starts inside the record, crosses out of it, or starts on the heap.
TEST(PointIds, EditsGiveWhatAVectorsGive)
{
    struct Edit {
        const char* name;
        std::function<void(std::vector<std::uint32_t>&)> onVector;
        std::function<void(PointIds&)> onList;
    };
    const std::vector<Edit> edits = {
        {"push three", [](auto& v) { v.push_back(1), v.push_back(2), v.push_back(3); },
         [](auto& v) { v.push_back(1), v.push_back(2), v.push_back(3); }},
        {"pop", [](auto& v) { if (!v.empty()) v.pop_back(); }, [](auto& v) { if (!v.empty()) v.pop_back(); }},
        {"insert at the front", [](auto& v) { v.insert(v.begin(), 7); }, [](auto& v) { v.insert(v.begin(), 7); }},
        {"insert its own ids in the middle",
         [](auto& v) { const std::vector<std::uint32_t> c = v; v.insert(v.begin() + std::ptrdiff_t(v.size() / 2), c.begin(), c.end()); },
         [](auto& v) { v.insert(v.begin() + std::ptrdiff_t(v.size() / 2), v.begin(), v.end()); }},
        {"erase the first two", [](auto& v) { v.erase(v.begin(), v.begin() + std::ptrdiff_t(std::min<std::size_t>(2, v.size()))); },
         [](auto& v) { v.erase(v.begin(), v.begin() + std::ptrdiff_t(std::min<std::size_t>(2, v.size()))); }},
        {"resize to six", [](auto& v) { v.resize(6, 9); }, [](auto& v) { v.resize(6, 9); }},
        {"resize to one", [](auto& v) { v.resize(1, 9); }, [](auto& v) { v.resize(1, 9); }},
        {"assign five", [](auto& v) { v = {5, 4, 3, 2, 1}; }, [](auto& v) { v = {5, 4, 3, 2, 1}; }},
        {"clear and push", [](auto& v) { v.clear(), v.push_back(8); }, [](auto& v) { v.clear(), v.push_back(8); }},
    };
    for (std::uint32_t start : {0u, 2u, 4u, 5u, 9u})
        for (const Edit& edit : edits) {
            std::vector<std::uint32_t> expected = idsUpTo(start);
            PointIds list(expected);
            edit.onVector(expected);
            edit.onList(list);
            const std::string where = std::string(edit.name) + " from " + std::to_string(start) + " ids";
            EXPECT_EQ(std::vector<std::uint32_t>(list), expected) << where;
            EXPECT_TRUE(list == expected) << where;
            EXPECT_GE(list.capacity(), list.size()) << where;
        }
}

TEST(PointIds, CopiesAndMovesKeepTheIdsOnBothSidesApart)
{
    for (std::uint32_t n : {3u, 12u}) {
        PointIds a(idsUpTo(n));
        PointIds copy = a;
        copy[0] = 1;
        EXPECT_EQ(a[0], 100u) << n << " ids: the copy is its own";
        PointIds moved = std::move(a);
        EXPECT_TRUE(moved == idsUpTo(n)) << n;
        EXPECT_TRUE(a.empty()) << n;
        a.push_back(4);
        EXPECT_EQ(moved.size(), n) << n << " ids: the list moved from is usable and apart";
        moved = copy;
        EXPECT_TRUE(moved == copy) << n;
        EXPECT_EQ(moved.heapBytes() > 0, n > PointIds::kInline) << n;
    }
}

// A snapshot or an undo step copies every entity of the drawing: a drawing of lines copies without an
// allocation per line.
TEST(PointIds, ADrawingOfLinesCopiesWithoutAnAllocationPerLine)
{
    zelt::draw::Drawing d;
    std::uint32_t last = d.createPoint({0, 0, 0});
    for (int i = 1; i <= 10000; ++i) {
        const std::uint32_t next = d.createPoint({double(i), 0, 0});
        ASSERT_NE(d.addLine(last, next), 0u);
        last = next;
    }
    const std::size_t before = allocationsHere;
    const zelt::draw::Drawing copy(d);
    const std::size_t made = allocationsHere - before;
    EXPECT_EQ(copy.entities.size(), 10000u);
    EXPECT_LT(made, 1000u) << "allocations for a copy of 10,000 lines";
}

}  // namespace
