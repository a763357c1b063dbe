// The flat lookup by id answers as the drawing's own index does (an entry counts only where the record at its
// position carries the id), whether it takes a table or the index, and takes the table for a store whose ids
// are sparse when the caller looks up as many ids as a pass over a far larger store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene/drawing_records.h"
#include "scene/id_index.h"
#include "scene/object_members.h"

namespace zelt::draw {
namespace {

struct LookupCase {
    std::string what;
    std::vector<std::uint32_t> ids;  // the store's ids in store order
    std::uint32_t idBound = 0;       // 0: the highest id plus one
    std::size_t lookups = 0;
    bool table = false;  // whether every record's id is its own and the table answers for all
};

TEST(FlatLookup, AnswersAsTheIndexWithOrWithoutATable)
{
    std::vector<std::uint32_t> sparse, repeated, beyond;
    for (std::uint32_t i = 0; i < 2000; ++i) sparse.push_back(3000000 + 40 * i);
    repeated = sparse;
    repeated[1500] = repeated[20];
    beyond = sparse;
    const std::vector<LookupCase> cases = {
        {"sparse ids, a lookup per record", sparse, 0, 0, false},
        {"sparse ids, looked up for a pass over a far larger store", sparse, 0, 200000, true},
        {"sparse ids, too few lookups for the table", sparse, 0, 2000, false},
        {"an id repeated: the last record holds it", repeated, 0, 200000, false},
        {"a record at the bound given", beyond, 3000000 + 40 * 1999, 200000, false},
        {"dense ids", {5, 6, 7, 9, 12}, 0, 0, true},
    };
    for (const LookupCase& c : cases) {
        std::vector<DrawPoint> store(c.ids.size());
        IdIndex index;
        std::uint32_t highest = 0;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            store[i].id = c.ids[i];
            index.set(c.ids[i], i);
            highest = std::max(highest, c.ids[i]);
        }
        const std::uint32_t bound = c.idBound ? c.idBound : highest + 1;
        const FlatLookup<DrawPoint> lookup(store, index, bound, c.lookups);
        EXPECT_EQ(lookup.idsUnique(), c.table) << c.what;
        std::vector<std::uint32_t> asked = {0, 1, highest + 1, highest + 40, bound};
        for (const std::uint32_t id : c.ids) asked.insert(asked.end(), {id - 1, id, id + 1});
        for (const std::uint32_t id : asked) {
            const std::size_t at = index.position(id);
            const std::uint32_t expected =
                at < store.size() && store[at].id == id ? std::uint32_t(at) : FlatLookup<DrawPoint>::kNone;
            EXPECT_EQ(lookup.position(id), expected) << c.what << ": id " << id;
            EXPECT_EQ(lookup.find(id), expected == FlatLookup<DrawPoint>::kNone ? nullptr : &store[expected])
                << c.what << ": id " << id;
        }
    }
}

}  // namespace
}  // namespace zelt::draw
