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
