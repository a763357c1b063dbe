#pragma once
// Command search: one floating window ("Search") where a few typed letters find and run any action the program
// lists (commands, panels, layouts, layers, clouds, settings). The caller builds the entry list each frame it
// is open; this file scores, ranks and draws it.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelt::ui {

struct SearchEntry {
    std::string label;  // the left column and the main match target
    std::string keys;   // grey, right-aligned: a shortcut, a state word or a settings path; may be empty
    std::function<void()> action;
};

inline constexpr int kSearchNoMatch = -1;
inline constexpr std::size_t kSearchRows = 14;

// Greedy subsequence score of text against query (lower-cased byte by byte, query blanks ignored): runs of
// letters and word starts score higher, long texts a little lower. A match never scores below 0, so a long
// label that holds the query is still listed; kSearchNoMatch when the query is not in the text.
int searchScore(std::string_view text, std::string_view query);

// The best rows (score, entry index), highest first, equal scores in list order; keys matches count 4 less.
std::vector<std::pair<int, int>> rankSearch(const std::vector<SearchEntry>& entries, std::string_view query);

class CommandSearch {
public:
    void open();  // empty query, first row, the focus into the query field
    bool isOpen() const { return open_; }
    // Draws the window while open; a chosen entry's action runs inside. True in the frame it closed.
    bool draw(const std::vector<SearchEntry>& entries);

    const char* query() const { return query_; }
    int selection() const { return selection_; }

private:
    bool open_ = false;
    bool focus_ = false;
    char query_[128] = {};
    int selection_ = 0;
};

}  // namespace zelt::ui
