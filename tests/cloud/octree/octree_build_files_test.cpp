// The octree build's piece writer: a write that throws (memory, as an exhausted allocator does) fails the build
// with its reason, on the build's own thread, instead of ending the program from the writer's.
#include "cloud/octree/octree_build_files.h"

#include <gtest/gtest.h>

#include <new>

namespace zelt::octree_build {
namespace {

TEST(PieceWriter, AWriteThatThrowsFailsTheBuildWithItsReason)
{
    int writes = 0;
    PieceWriter writer([&](const OutputPiece&, std::string&) -> bool {
        if (++writes == 2) throw std::bad_alloc();
        return true;
    });
    writer.submit(writer.take());
    ASSERT_TRUE(writer.drain());
    writer.submit(writer.take());
    EXPECT_FALSE(writer.drain());
    EXPECT_EQ(writer.error(), std::bad_alloc().what());
    EXPECT_EQ(writer.take(), nullptr) << "the first failure sticks";
    EXPECT_EQ(writes, 2);
}

}  // namespace
}  // namespace zelt::octree_build
