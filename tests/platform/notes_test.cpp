#include "platform/notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(NotesRing, KeepsTheLast128OldestFirstAndCutsLongText)
{
    const std::uint32_t before = zelt::noteCount();
    for (int i = 0; i < 200; ++i) zelt::note("test note %d", i);
    std::string longText(400, 'x');
    zelt::note("%s", longText.c_str());

    std::vector<std::string> seen;
    std::vector<std::uint32_t> numbers;
    zelt::forEachNote([&](const zelt::NoteView& v) {
        seen.emplace_back(v.text);
        numbers.push_back(v.number);
    });
    ASSERT_EQ(seen.size(), 128u);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_EQ(numbers.back(), before + 200);
    EXPECT_EQ(seen.back().size(), 231u);
    EXPECT_EQ(seen[0], "test note " + std::to_string(200 - 127));
}

}  // namespace
