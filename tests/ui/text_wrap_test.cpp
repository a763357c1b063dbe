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

// A line too wide keeps its last sentence whole after its start cut short, when the sentence fits beside the first
// few characters; else it is cut at its end as any line.
TEST(TextWrap, ALineTooWideKeepsItsLastSentenceWholeWhenItFits)
{
    const auto chars = [](std::string_view s) { return float(s.size()); };
    const std::string region = "256 points outside the region left out. They lie below it: raise Z.";
    struct Case {
        std::string line;
        float width;
        std::string head, tail;
    } cases[] = {
        {region, 40, "256 points outside the region left out.", "They lie below it: raise Z."},
        {region, 200, "", ""},                                  // it fits
        {region, 30, "", ""},                                   // the sentence leaves no room for the start
        {"A grid of 0.5 m. cells and e.g. this one only", 20, "", ""},  // no sentence starts after those stops
        {"Two lines. The second\nline", 10, "", ""},
        {"Done. Next. Last one.", 18, "Done. Next.", "Last one."},
    };
    for (const Case& c : cases) {
        const LastSentenceCut cut = cutKeepingLastSentence(c.line, c.width, 8, chars);
        EXPECT_EQ(std::string(cut.head), c.head) << c.line << " at " << c.width;
        EXPECT_EQ(std::string(cut.tail), c.tail) << c.line << " at " << c.width;
    }
}

}  // namespace
}  // namespace zelt::ui
