#include "ui/message_modals.h"

#include <imgui.h>

#include <deque>
#include <mutex>

namespace zelt::ui {
namespace {

struct Message {
    std::string title;
    std::string text;
};
std::mutex gMutex;
std::deque<Message> gMessages;

}  // namespace

void postMessageModal(const std::string& title, const std::string& text)
{
    std::lock_guard lock(gMutex);
    gMessages.push_back({title, text});
}

std::size_t pendingMessageModals()
{
    std::lock_guard lock(gMutex);
    return gMessages.size();
}

void drawMessageModals()
{
    Message front;
    {
        std::lock_guard lock(gMutex);
        if (gMessages.empty()) return;
        front = gMessages.front();
    }
    std::string id = front.title + "##message";
    if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
    if (ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextWrapped("%s", front.text.c_str());
        ImGui::Spacing();
        if (ImGui::Button("OK", ImVec2(120, 0))) {
            ImGui::CloseCurrentPopup();
            std::lock_guard lock(gMutex);
            if (!gMessages.empty()) gMessages.pop_front();
        }
        ImGui::EndPopup();
    }
}

}  // namespace zelt::ui
