#pragma once
// Files picked as a user picks them: the Open panel's Browse..., the folder typed into the dialog's path field,
// the files taken from its list with Ctrl+click, Open, then Load; a new project is saved first when it asks.
#include "app/panel_driver.h"
#include "app/project/save_first.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zelt::test {

// saveFirstAs: where the untitled project is saved when the open asks (empty: it does not ask). listedHere: a
// file of that folder alone, waited for before the names are picked, when the folder the dialog starts in may
// hold files of the same names (empty: the first name).
inline bool pickAndLoad(Ui& ui, const std::filesystem::path& folder, const std::vector<std::string>& names,
                        const std::string& saveFirstAs, const std::string& listedHere = "")
{
    const std::string& listed = listedHere.empty() ? names.front() : listedHere;
    if (!ui.click("Browse...") || !ui.waitFor("##fd_path")) return false;
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        Rect field;
        if (!ui.find("##fd_path", field)) return false;
        sendInput(ui.pipe, "mousemove " + field.centre() + " click 1 key ctrl+a type --delay 20 '" + folder.string() + "'");
        sendInput(ui.pipe, "key Return");
        shown = attempt == 2 ? ui.waitFor(listed) : ui.shownWithinFrames(listed, 40);
    }
    if (!shown) return false;
    // Each name in the dialog's list: an open cloud of the same name elsewhere in the window is not it.
    for (std::size_t i = 0; i < names.size(); ++i) {
        Rect r;
        while (!ui.findIn("##fd_list", names[i], 0, r)) {
            if (pastTestDeadline()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ui.send("mousemove " + r.centre() + (i == 0 ? " click 1" : " keydown ctrl click 1 keyup ctrl"))) return false;
    }
    if (!ui.click("Open##fd_ok") || !ui.gone("##fd_path") || !ui.click("Load")) return false;
    return saveFirstAs.empty() || answerSaveFirst(ui.pipe, saveFirstAs);
}

}  // namespace zelt::test
