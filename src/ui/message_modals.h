#pragma once
// Message boxes inside the UI: queued texts shown one at a time as modals with an OK button. They never stop the
// frame loop.
#include <string>

namespace zelt::ui {

void postMessageModal(const std::string& title, const std::string& text);
// Draws the front message (call once a frame, after the panels).
void drawMessageModals();
std::size_t pendingMessageModals();

}  // namespace zelt::ui
