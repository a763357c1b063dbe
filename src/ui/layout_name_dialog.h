#pragma once
// "Name this layout": the modal that View > Layouts > "New layout from current..." opens. The name keeps its
// last text between openings; an existing name is replaced in its place, keeping its shortcut.
#include <functional>
#include <string>

#include "ui/layouts_file.h"

namespace zelt::ui {

// The typed name without trailing blanks and tabs.
std::string trimmedLayoutName(const std::string& typed);
// The index of the saved layout of exactly that name (the last of several), -1 when none.
int existingLayoutIndex(const LayoutList& list, const std::string& name);
// The line under the name: the replace warning, or the shortcut the new layout will get.
std::string layoutNameNote(const LayoutList& list, const std::string& name);

struct LayoutNameDialog {
    bool request = false;  // opens on the next draw
    char buffer[64] = {};
    // Draws the modal while open; `save` gets the trimmed, non-empty name.
    void draw(const LayoutList& list, const std::function<void(const std::string&)>& save);
};

}  // namespace zelt::ui
