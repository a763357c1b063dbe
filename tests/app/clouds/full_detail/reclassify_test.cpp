// Reclassifying points of a whole cloud through its journal: the merges of given points with the journal's
// entries, the loaded points and the whole-cloud histogram that follow, and the parked file read back.
#include "app/app_fixture.h"
#include "app/clouds/full_detail/part.h"
#include "app/project/flow.h"
#include "cloud/loaded_octree.h"
#include "cloud/parked_edits.h"
#include "platform/file_stamp.h"
#include "platform/utf8_path.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelt {
namespace {

// Builds a small cloud by hand and drives the app's journalReclassify and journalDelete on it,
// with no LAS file or octree behind it. Points are named by their index in the file, so a call can
// touch points in memory (100 to 107) and points that are not (5000 or 9000). The journal records
// both kinds, while the loaded classes change only for the first. The tests then read the merged
// journal, the loaded classes, the whole-cloud histogram and, where a project file exists, the
// parked copy on disk.
struct JournalReclassify : test::AppFixture {
    // Eight points in memory: file indices 100..107 in one loaded node; the file holds more.
    std::shared_ptr<LoadedOctree> addCloud(const std::string& path)
    {
        // The node maps memory slots to file indices by fileFirst: file index f sits in slot f -
        // 100, so 106 is slot 6.
        auto cloud = std::make_shared<LoadedOctree>();
        cloud->points.resize(8);
        cloud->classes.assign(8, 2);
        LoadedNode node;
        node.first = 0;
        node.count = 8;
        node.fileFirst = 100;
        cloud->loadedNodes.push_back(node);
        cloud->classCounts.assign(256, 0);
        // The whole-cloud count is far above the eight loaded points, so it can follow edits to
        // points that were never loaded.
        cloud->classCounts[2] = 1000;
        list->addLoadedCloud(cloud, path);
        return cloud;
    }
    // One row of the journal's three parallel arrays, so that a mismatch names the point along
    // with both of its classes.
    struct Entry {
        std::uint64_t index;
        std::uint8_t oldClass, newClass;
    };
    // A null journal gives an empty list, so a cloud without a journal compares equal to one whose
    // entries have all gone.
    static std::vector<Entry> entries(const EditJournal* j)
    {
        std::vector<Entry> out;
        if (j)
            for (std::size_t i = 0; i < j->reclassified.size(); ++i)
                out.push_back({j->reclassified[i], j->oldClasses[i], j->newClasses[i]});
        return out;
    }
};

// Comparing the vectors in EXPECT_EQ needs this; it stands in the namespace that holds the
// fixture, where argument-dependent lookup finds it.
bool operator==(const JournalReclassify::Entry& a, const JournalReclassify::Entry& b)
{
    return a.index == b.index && a.oldClass == b.oldClass && a.newClass == b.newClass;
}

TEST_F(JournalReclassify, GivenPointsMergeWithTheJournalAndAPointBackInItsOldClassLeavesIt)
{
    // The classes run parallel to the indices and give the class each point has at the time of the
    // call, not the one in the file. The expected journal is the whole of it, in ascending index
    // order.
    struct Step {
        std::vector<std::uint64_t> indices;
        std::vector<std::uint8_t> classes;
        std::uint8_t to;
        bool ok;
        std::vector<Entry> after;
        const char* why;
    };
    // The steps share one journal and each starts from what the one before left, so their order
    // matters. Point 103 goes 2 to 11, then 11 to 4: its entry keeps the old class 2 and becomes
    // (103, 2, 4), which is how a later return to 2 can be recognised.
    const Step steps[] = {
        {{101, 103, 5000}, {2, 2, 2}, 11, true, {{101, 2, 11}, {103, 2, 11}, {5000, 2, 11}}, "new entries"},
        {{101, 102, 105}, {11, 11, 2}, 11, true, {{101, 2, 11}, {103, 2, 11}, {105, 2, 11}, {5000, 2, 11}},
         "only 105 changes: 101 has the class in the journal, 102 in the file"},
        {{101, 103}, {11, 11}, 11, false, {{101, 2, 11}, {103, 2, 11}, {105, 2, 11}, {5000, 2, 11}},
         "nothing changes: refused"},
        {{103, 104}, {11, 2}, 4, true, {{101, 2, 11}, {103, 2, 4}, {104, 2, 4}, {105, 2, 11}, {5000, 2, 11}},
         "an entry moves on to a third class"},
        {{101, 105, 5000}, {11, 11, 11}, 2, true, {{103, 2, 4}, {104, 2, 4}}, "back in their old class: the entries go"},
        {{103, 104}, {4, 4}, 2, true, {}, "the journal ends empty"},
    };
    addCloud("/site/a.las");
    for (const Step& s : steps) {
        std::string error;
        std::uint64_t changed = 99;
        EXPECT_EQ(app->fullDetail.journalReclassify(0, s.indices, s.classes, s.to, &changed, &error), s.ok) << s.why;
        if (!s.ok) {
            EXPECT_EQ(error, "those points are in that class already");
        }
        // Checked after a refused step too: a refusal must leave the entries as they were.
        EXPECT_EQ(entries(app->fullDetail.editJournalFor("/site/a.las").get()), s.after) << s.why;
    }
    std::string error;
    // One index with no class is refused before anything is recorded, since the old class could
    // not be known.
    EXPECT_FALSE(app->fullDetail.journalReclassify(0, {101}, {}, 3, nullptr, &error));
    EXPECT_EQ(error, "internal: the classes do not match the points");
    // Index 4 lies past the single cloud in the list.
    EXPECT_FALSE(app->fullDetail.journalReclassify(4, {101}, {2}, 3, nullptr, &error));
    EXPECT_EQ(error, "No cloud is selected.");
}

// A delete merges with the journal's deleted points the same way: a point given twice, or deleted before, stays
// one entry, and only the points new to the journal leave memory.
TEST_F(JournalReclassify, DeletedPointsMergeWithTheJournalOnceEach)
{
    // The removed count covers only points new to the journal; the list after it is sorted and
    // holds each index once.
    struct Step {
        std::vector<std::uint64_t> indices;
        bool ok;
        std::uint64_t removed;
        std::vector<std::uint64_t> after;
        const char* why;
    };
    const Step steps[] = {
        {{103, 103, 105}, true, 2, {103, 105}, "a repeat counts once"},
        {{103, 103, 104}, true, 1, {103, 104, 105}, "103, deleted before and given twice, keeps its one entry"},
        {{105, 105}, false, 0, {103, 104, 105}, "nothing new: refused"},
    };
    auto cloud = addCloud("/site/a.las");
    for (const Step& s : steps) {
        std::string error;
        std::uint64_t removed = 99;
        const std::vector<std::uint8_t> classes(s.indices.size(), 2);
        EXPECT_EQ(app->fullDetail.journalDelete(0, s.indices, classes, &removed, &error), s.ok) << s.why;
        if (s.ok)
            EXPECT_EQ(removed, s.removed) << s.why;
        else
            EXPECT_EQ(error, "those points are deleted already") << s.why;
        const auto journal = app->fullDetail.editJournalFor("/site/a.las");
        // Fatal, because the next lines read through the pointer.
        ASSERT_TRUE(journal) << s.why;
        EXPECT_EQ(journal->deleted, s.after) << s.why;
        // The classes must stay parallel to the deleted indices through each merge, or the
        // histogram would charge the wrong class.
        EXPECT_EQ(journal->deletedClasses, std::vector<std::uint8_t>(s.after.size(), 2)) << s.why;
    }
    // The steps remove 2, 1 and 0 points: 1000 - 3 = 997. Counting the repeats as well would give
    // a lower number.
    EXPECT_EQ(cloud->classCounts[2], 997u) << "three points left the whole cloud's class 2";
}

TEST_F(JournalReclassify, LoadedPointsTakeTheClassTheHistogramFollowsAndTheJournalIsParked)
{
    // The project must exist as a real file, because the parked edits carry its size and time and
    // are checked against them when read back.
    const auto project = dir / "site.zelt";
    { std::ofstream(project) << "project"; }
    app->project.projectPath = utf8Of(project);
    auto cloud = addCloud("/site/a.las");
    std::string error;
    // 106 is deleted already (its class was 2 then): reclassifying it is still recorded.
    std::uint64_t removed = 0;
    ASSERT_TRUE(app->fullDetail.journalDelete(0, {106}, {2}, &removed, &error)) << error;
    EXPECT_EQ(cloud->classCounts[2], 999u);

    std::uint64_t changed = 0;
    ASSERT_TRUE(app->fullDetail.journalReclassify(0, {100, 101, 106, 9000}, {2, 2, 2, 2}, 5, &changed, &error)) << error;
    EXPECT_EQ(changed, 3u) << "100, 101 and 106 are in memory; 9000 is not";
    // Slots 0, 1 and 6 are file indices 100, 101 and 106. Slot 6 takes the new class although its
    // point is deleted, so the class is right if the delete is undone.
    EXPECT_EQ(cloud->classes, (std::vector<std::uint8_t>{5, 5, 2, 2, 2, 2, 5, 2}));
    EXPECT_EQ(cloud->loadedClassCounts[5], 3u);
    ASSERT_TRUE(cloud->journal);
    // Pointer equality: the cloud and the parked map hold one and the same journal, so an edit
    // through either is seen by both.
    EXPECT_EQ(cloud->journal, app->fullDetail.parkedJournals.at("/site/a.las"));
    // Four entries from 2 to 5 give -4 and +4, and the delete of 106 is charged to its present
    // class: 4 - 1 = 3. The histogram therefore goes from 999 to 996 in class 2, not to 995, as
    // the delete's charge moves from 2 to 5.
    const auto delta = journalClassDelta(cloud->journal.get());
    EXPECT_EQ(delta[2], -4) << "four points left class 2";
    EXPECT_EQ(delta[5], 3) << "four came into 5, and the deleted one counts against its new class";
    EXPECT_EQ(cloud->classCounts[2], 996u);
    EXPECT_EQ(cloud->classCounts[5], 3u);

    // The parked file holds the same journal and reads back against the project.
    const auto parked = pathFromUtf8(parkedEditsPath(utf8Of(project)));
    // The stamp must be that of the project file as it is now; decoding with another size or time
    // would not return applied.
    const platform::FileStamp stamp = platform::fileStamp(project);
    ParkedEditsContent content;
    ASSERT_EQ(decodeParkedEdits(test::readFile(parked), true, stamp.size, stamp.time, content), ParkedEditsRead::applied);
    ASSERT_EQ(content.journals.count("/site/a.las"), 1u);
    const EditJournal& back = *content.journals.at("/site/a.las");
    EXPECT_EQ(entries(&back), entries(cloud->journal.get()));
    EXPECT_EQ(back.deleted, (std::vector<std::uint64_t>{106}));
    EXPECT_EQ(content.reclassified, 4u);

    // All back: the journal keeps only the delete.
    ASSERT_TRUE(app->fullDetail.journalReclassify(0, {100, 101, 106, 9000}, {5, 5, 5, 5}, 2, &changed, &error));
    EXPECT_TRUE(cloud->journal->reclassified.empty());
    // The delete of 106 is charged to class 2 again: 1000 - 1 = 999, the value from before the
    // reclassification.
    EXPECT_EQ(cloud->classCounts[2], 999u);
    EXPECT_EQ(cloud->classCounts[5], 0u);
}

}  // namespace
}  // namespace zelt
