#include "ui/text_wrap.h"

#include <imgui.h>

namespace zelt::ui {

std::vector<std::string_view> wrapAtBlanks(std::string_view text, float width,
                                           const std::function<float(std::string_view)>& measure)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && text[start] == ' ') ++start;
        if (start >= text.size()) break;
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        // Take the next word while the line with it still fits.
        while (end < text.size()) {
            std::size_t next = text.find_first_not_of(' ', end);
            if (next == std::string_view::npos) break;
            std::size_t wordEnd = text.find(' ', next);
            if (wordEnd == std::string_view::npos) wordEnd = text.size();
            if (measure(text.substr(start, wordEnd - start)) > width) break;
            end = wordEnd;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

LastSentenceCut cutKeepingLastSentence(std::string_view line, float width, std::size_t keepHead,
                                       const std::function<float(std::string_view)>& measure)
{
    if (line.find('\n') != std::string_view::npos || measure(line) <= width) return {};
    // A sentence starts after ". " with a capital letter: "0.5 m" or "e.g. the" start none.
    std::size_t stop = line.rfind(". ");
    while (stop != std::string_view::npos && !(stop + 2 < line.size() && line[stop + 2] >= 'A' && line[stop + 2] <= 'Z'))
        stop = stop == 0 ? std::string_view::npos : line.rfind(". ", stop - 1);
    if (stop == std::string_view::npos || stop + 1 <= keepHead) return {};
    const std::string_view head = line.substr(0, stop + 1), tail = line.substr(stop + 2);
    if (measure(head.substr(0, keepHead)) + measure(" ") + measure(tail) > width) return {};
    return {head, tail};
}

void textWrappedAtBlanks(std::string_view text)
{
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
    for (std::string_view line : wrapAtBlanks(text, width, [](std::string_view s) {
             return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
         }))
        ImGui::TextUnformatted(line.data(), line.data() + line.size());
    ImGui::EndGroup();
}

}  // namespace zelt::ui
