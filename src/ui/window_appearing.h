#pragma once
// Whether a window of ours that was not shown last frame may appear now. The interface library places a window
// that appears while a modal popup is open behind that modal, and fails (it finds no modal) when the modal has
// not been shown a frame yet or was opened outside the window's stack; such a window waits until no modal is open.
namespace zelt::ui {

bool windowMayAppear(const char* name);

}  // namespace zelt::ui
