#include "cloud/edit_journal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zelt {
namespace {

std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

TEST(EditJournal, EncodesTheDocumentedBytes)
{
    EXPECT_EQ(EditJournal::encode(EditJournal{}), "ZEJ1" + bytes({0, 0, 0, 0, 0}));
    EditJournal j;
    j.deleted = {5, 300};
    j.deletedClasses = {2, 6};
    EXPECT_EQ(EditJournal::encode(j), "ZEJ1" + bytes({0x02, 0x05, 0xA7, 0x02, 0x02, 2, 6, 0, 0, 0}));
}

TEST(EditJournal, RoundTripsAndIgnoresTrailingBytes)
{
    EditJournal j;
    j.deleted = {0, 1, 127, 128, 1ull << 40, ~0ull};
    j.deletedClasses = {1, 2, 3, 4, 5, 6};
    j.reclassified = {3, 200000};
    j.oldClasses = {2, 2};
    j.newClasses = {6, 255};
    j.generation = 9;
    EditJournal back;
    ASSERT_TRUE(EditJournal::decode(EditJournal::encode(j) + "junk", back));
    EXPECT_EQ(back.deleted, j.deleted);
    EXPECT_EQ(back.deletedClasses, j.deletedClasses);
    EXPECT_EQ(back.reclassified, j.reclassified);
    EXPECT_EQ(back.oldClasses, j.oldClasses);
    EXPECT_EQ(back.newClasses, j.newClasses);
    EXPECT_EQ(back.generation, 0u);
}

TEST(EditJournal, RefusesDamagedInputAndLeavesAnEmptyJournal)
{
    const std::string ok = "ZEJ1";
    struct Case {
        const char* what;
        std::string input;
    } cases[] = {
        {"short", "ZEJ"},
        {"magic", "ZEJ2" + bytes({0, 0, 0, 0, 0})},
        {"ends inside a varint", ok + bytes({0x01, 0x85})},
        {"varint too long", ok + bytes({0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01})},
        {"count beyond the input", ok + bytes({0x7F, 0x01})},
        {"byte array beyond the input", ok + bytes({0x00, 0x05, 1, 2})},
        {"missing parts", ok + bytes({0x00, 0x00})},
        {"classes do not match the deletions", ok + bytes({0x01, 0x05, 0x00, 0x00, 0x00, 0x00})},
        {"new classes do not match", ok + bytes({0x00, 0x00, 0x01, 0x05, 0x01, 2, 0x00})},
        // binary searches need ascending lists: a duplicate (delta 0) and a wrap-around are refused
        {"duplicate deletion", ok + bytes({0x02, 0x05, 0x00, 0x02, 1, 1, 0, 0, 0})},
        {"descending reclassification",
         ok + bytes({0x00, 0x00, 0x02, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 1, 1,
                     0x02, 2, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditJournal j;
        j.deleted = {1};
        j.deletedClasses = {1};
        EXPECT_FALSE(EditJournal::decode(c.input, j));
        EXPECT_TRUE(j.empty());
        EXPECT_TRUE(j.deletedClasses.empty());
    }
}

TEST(EditJournal, AppliesToARunOfPoints)
{
    EditJournal j;
    j.deleted = {99, 100, 150, 200};
    j.deletedClasses = {1, 1, 1, 1};
    j.reclassified = {100, 199, 200};
    j.oldClasses = {2, 2, 2};
    j.newClasses = {6, 7, 8};
    std::vector<OctPoint> pts(100);
    for (auto& p : pts) p.x = p.y = p.z = 1.0f, p.r = 9;
    std::vector<std::uint8_t> cls(100, 2);
    j.applyToRange(100, pts.data(), cls.data(), 100);  // the run [100, 200)
    for (int i = 0; i < 100; ++i) {
        const bool gone = i == 0 || i == 50;
        EXPECT_EQ(std::isnan(pts[i].x) && std::isnan(pts[i].y) && std::isnan(pts[i].z), gone) << i;
        EXPECT_EQ(pts[i].r, 9);
    }
    std::uint32_t bitsOfX;
    std::memcpy(&bitsOfX, &pts[0].x, 4);
    EXPECT_EQ(bitsOfX, 0x7FC00000u);
    EXPECT_EQ(cls[0], 6);
    EXPECT_EQ(cls[99], 7);
    EXPECT_EQ(cls[1], 2);
    // a run that holds no index changes nothing; null pointers are allowed
    std::vector<OctPoint> other(10);
    j.applyToRange(300, other.data(), nullptr, 10);
    EXPECT_EQ(other[0].x, 0.0f);
    j.applyToRange(100, nullptr, nullptr, 100);
}

TEST(EditJournal, AdjustsClassCountsWithoutGoingBelowZero)
{
    EditJournal j;
    j.reclassified = {10};
    j.oldClasses = {2};
    j.newClasses = {6};
    j.deleted = {10, 11};
    j.deletedClasses = {2, 3};
    std::vector<std::uint64_t> counts(256, 0);
    counts[2] = 5;
    j.adjustCounts(counts);
    EXPECT_EQ(counts[2], 4u);  // reclassified away
    EXPECT_EQ(counts[6], 0u);  // gained one, then deleted under its new class
    EXPECT_EQ(counts[3], 0u);  // was 0 already
    std::vector<std::uint64_t> wrongSize(10, 1);
    j.adjustCounts(wrongSize);
    EXPECT_EQ(wrongSize, std::vector<std::uint64_t>(10, 1));
}

}  // namespace
}  // namespace zelt
