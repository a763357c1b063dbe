// Paragraphs wrapped at their blanks: a file name with a full stop stays whole on its line.
#include "ui/text_wrap.h"

#include <gtest/gtest.h>

#include <string>

namespace zelt::ui {
namespace {

TEST(TextWrap, LinesBreakAtBlanksOnlyAndALongWordHasALineOfItsOwn)
{
    const auto chars = [](std::string_view s) { return float(s.size()); };
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        // At 12 characters the library would end the first line after "job." and begin the next with "json".
        {"poses in job.json / scans.csv", 12, {"poses in", "job.json /", "scans.csv"}},
        {"a world_reference.las b", 6, {"a", "world_reference.las", "b"}},
        {"  two  blanks  ", 40, {"two  blanks"}},
        {"", 10, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (std::string_view line : wrapAtBlanks(c.text, c.width, chars)) got.emplace_back(line);
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

}  // namespace
}  // namespace zelt::ui
