#include "render/build_thread.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace zelt {

// The shared list is read a run at a time, each run under its locks: a list that stays as it was is copied whole,
// one that changes between two runs (its generation moved, or its length) gives no copy to build from.
TEST(BuildThread, ASharedListIsCopiedInRunsAndAChangeBetweenRunsGivesNoCopy)
{
    struct Case {
        const char* what;
        int changedAtRun;  // the run before which the list changes (0: never)
        bool resized;      // the change lengthens the list, the generation kept
        bool whole;
    };
    for (const Case& c : {Case{"unchanged", 0, false, true}, Case{"a new generation after the first run", 2, false, false},
                          Case{"longer after the second run", 3, true, false}}) {
        SCOPED_TRACE(c.what);
        std::vector<int> list(100000);
        std::iota(list.begin(), list.end(), 7);
        int generation = 1, runs = 0;
        SharedSource<int> source{&list,
                                 [&](const std::function<void()>& read) {
                                     if (++runs == c.changedAtRun) {
                                         if (c.resized) list.push_back(0);
                                         else ++generation;
                                     }
                                     read();
                                 },
                                 [&generation] { return generation == 1; }};
        std::vector<int> copy(5, -1);
        EXPECT_EQ(copyInRuns(source, copy), c.whole);
        // Its length, then four runs of 32,768 at most; a change ends the reading.
        EXPECT_EQ(runs, c.whole ? 5 : c.changedAtRun);
        if (c.whole) EXPECT_EQ(copy, list);
    }
}

}  // namespace zelt
