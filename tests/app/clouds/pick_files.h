#pragma once
// Files picked as a user picks them: the Open panel's Browse..., the folder typed into the dialog's path field,
// the files taken with Ctrl+click, Open, then Load; a new project is saved first when it asks.
#include "app/panel_driver.h"
#include "app/project/save_first.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zelt::test {

// saveFirstAs: where the untitled project is saved when the open asks (empty: it does not ask).
inline bool pickAndLoad(Ui& ui, const std::filesystem::path& folder, const std::vector<std::string>& names,
                        const std::string& saveFirstAs)
{
    if (!ui.click("Browse...") || !ui.waitFor("##fd_path")) return false;
    bool listed = false;
    for (int attempt = 0; attempt < 3 && !listed; ++attempt) {
        Rect field;
        if (!ui.find("##fd_path", field)) return false;
        sendInput(ui.pipe, "mousemove " + field.centre() + " click 1 key ctrl+a type --delay 20 '" + folder.string() + "'");
        sendInput(ui.pipe, "key Return");
        listed = attempt == 2 ? ui.waitFor(names.front()) : ui.shownWithinFrames(names.front(), 40);
    }
    if (!listed) return false;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!ui.click(names[i], 0, i == 0 ? "click 1" : "keydown ctrl click 1 keyup ctrl")) return false;
    if (!ui.click("Open##fd_ok") || !ui.gone("##fd_path") || !ui.click("Load")) return false;
    return saveFirstAs.empty() || answerSaveFirst(ui.pipe, saveFirstAs);
}

}  // namespace zelt::test
