// The parked-edits file: its bytes round trip, and every cut, damaged or crafted file is refused whole.
#include "cloud/parked_edits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelt {
namespace {

std::shared_ptr<const EditJournal> journal(std::vector<std::uint64_t> deleted, std::vector<std::uint64_t> reclassified)
{
    auto j = std::make_shared<EditJournal>();
    j->deleted = deleted;
    j->deletedClasses.assign(deleted.size(), 2);
    j->reclassified = reclassified;
    j->oldClasses.assign(reclassified.size(), 1);
    j->newClasses.assign(reclassified.size(), 6);
    return j;
}

void putU64At(std::string& bytes, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) bytes[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

TEST(ParkedEdits, TheFileRoundTripsAndLeavesEmptyJournalsOut)
{
    EXPECT_EQ(parkedEditsPath("/p/site.zelt"), "/p/site.zelt.edits");
    EXPECT_EQ(parkedEditsPath(""), "");
    JournalMap map{{"/b.las", journal({3, 9, 40}, {5})}, {"/a.las", journal({}, {})}, {"/c.las", journal({}, {7, 8})}};
    const std::string bytes = encodeParkedEdits(map, 1234, -5);
    ASSERT_EQ(bytes.compare(0, 12, std::string("ZELTAEDITS1\n")), 0);
    // Header, then the two non-empty records in path order; nine bytes an edited point plus the counts.
    EXPECT_EQ(bytes.size(), 32u + (4 + 6 + 5 * 8 + 3 * 9 + 1 * 10) + (4 + 6 + 5 * 8 + 2 * 10));
    ParkedEditsContent out;
    ASSERT_EQ(decodeParkedEdits(bytes, true, 1234, -5, out), ParkedEditsRead::applied);
    ASSERT_EQ(out.journals.size(), 2u);
    EXPECT_EQ(out.journals["/b.las"]->deleted, (std::vector<std::uint64_t>{3, 9, 40}));
    EXPECT_EQ(out.journals["/b.las"]->newClasses, (std::vector<std::uint8_t>{6}));
    EXPECT_EQ(out.journals["/c.las"]->reclassified, (std::vector<std::uint64_t>{7, 8}));
    EXPECT_EQ(out.deleted, 3u);
    EXPECT_EQ(out.reclassified, 3u);

    // A header with no records is a file like any other: applied, with nothing in it.
    ParkedEditsContent none;
    EXPECT_EQ(decodeParkedEdits(encodeParkedEdits({}, 1, 2), true, 1, 2, none), ParkedEditsRead::applied);
    EXPECT_TRUE(none.journals.empty());
}

TEST(ParkedEdits, CutDamagedAndCraftedFilesAreNeverAppliedInPart)
{
    JournalMap map{{"/a.las", journal({1, 2}, {4})}, {"/b.las", journal({10, 20, 30}, {})}};
    const std::string good = encodeParkedEdits(map, 77, 88);
    const std::size_t firstRecord = 32, firstDeletedCount = firstRecord + 4 + 6;
    std::string classShort = good;  // the first record's class count says one byte fewer than its points
    putU64At(classShort, firstDeletedCount + 8 + 2 * 8, 1);
    std::string goingDown = good;   // the first record's second deleted index below the first
    putU64At(goingDown, firstDeletedCount + 8 + 8, 0);
    std::string repeated = good;    // an index given twice
    putU64At(repeated, firstDeletedCount + 8 + 8, 1);
    std::string wrapping = good;    // 8 x count wraps to 8 in 64 bits: the bounds test must not be fooled
    putU64At(wrapping, firstDeletedCount, (std::uint64_t(1) << 61) + 1);
    std::string hugeBytes = good;   // a byte array longer than the file
    putU64At(hugeBytes, firstDeletedCount + 8 + 2 * 8, ~std::uint64_t(0));
    std::string longPath = good;    // a path length past the end
    for (int i = 0; i < 4; ++i) longPath[firstRecord + std::size_t(i)] = char(0xFF);
    std::string badMagic = good;
    badMagic[3] = 'x';
    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t size;
        std::int64_t time;
        bool stampOk;
        ParkedEditsRead expected;
    };
    const Case cases[] = {
        {"ends inside the magic", good.substr(0, 11), 77, 88, true, ParkedEditsRead::unreadable},
        {"another magic", badMagic, 77, 88, true, ParkedEditsRead::unreadable},
        {"empty", std::string(), 77, 88, true, ParkedEditsRead::unreadable},
        {"ends inside the project size", good.substr(0, 16), 77, 88, true, ParkedEditsRead::otherState},
        {"ends inside the project time", good.substr(0, 24), 77, 88, true, ParkedEditsRead::otherState},
        {"project of another size", good, 78, 88, true, ParkedEditsRead::otherState},
        {"project of another time", good, 77, 89, true, ParkedEditsRead::otherState},
        {"project stamp unreadable", good, 77, 88, false, ParkedEditsRead::otherState},
        {"ends inside the record count", good.substr(0, 30), 77, 88, true, ParkedEditsRead::damaged},
        {"ends inside the second record", good.substr(0, good.size() - 3), 77, 88, true, ParkedEditsRead::damaged},
        {"class array one byte short", classShort, 77, 88, true, ParkedEditsRead::damaged},
        {"index list goes down", goingDown, 77, 88, true, ParkedEditsRead::damaged},
        {"index given twice", repeated, 77, 88, true, ParkedEditsRead::damaged},
        {"index count that wraps 8 x count", wrapping, 77, 88, true, ParkedEditsRead::damaged},
        {"byte count past the end", hugeBytes, 77, 88, true, ParkedEditsRead::damaged},
        {"path past the end", longPath, 77, 88, true, ParkedEditsRead::damaged},
        {"trailing bytes are not looked at", good + "junk", 77, 88, true, ParkedEditsRead::applied},
    };
    for (const Case& c : cases) {
        ParkedEditsContent out;
        out.deleted = 99;
        EXPECT_EQ(decodeParkedEdits(c.bytes, c.stampOk, c.size, c.time, out), c.expected) << c.what;
        if (c.expected != ParkedEditsRead::applied) {
            EXPECT_TRUE(out.journals.empty()) << c.what << ": nothing of a refused file is handed out";
            EXPECT_EQ(out.deleted, 0u) << c.what;
        }
    }
}

}  // namespace
}  // namespace zelt
