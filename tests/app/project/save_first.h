#pragma once
// A cloud opens into a saved project: an untitled one asks "Save the project first". The tests that open clouds
// into a new project answer it here, in the window (the question's button, then the save dialog) or, headless,
// by a project that is a saved pack already.
#include "app/app.h"
#include "app/project/flow.h"
#include "app/automation_client.h"
#include "app/project_pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zelt::test {

// Presses "Save project..." of the question and saves the project as `path` through the save dialog; the open
// that asked goes on once the save has landed. False when the question or the dialog did not come.
inline bool answerSaveFirst(platform::PipeConnection& c, const std::string& path)
{
    // A busy frame can miss the press: the button is pressed again while the question still shows.
    int button[4], field[4];
    if (!waitShownItem(c, "Save project...##savefirst", button)) return false;
    bool dialog = false;
    for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
        if (!clickRect(c, button)) return false;
        dialog = attempt == 2 ? waitShownItem(c, "##fd_path", field) : shownWithinFrames(c, "##fd_path", field, 40);
        if (!dialog && !findShownItem(c, "Save project...##savefirst", button)) dialog = waitShownItem(c, "##fd_path", field);
    }
    return dialog && answerFileDialog(c, path, "Save##fd_ok");
}

// The App's project becomes an empty pack saved in `folder`, so clouds open into it without asking.
inline ::testing::AssertionResult intoSavedProject(App& app, const std::filesystem::path& folder)
{
    const std::filesystem::path pack = folder / "project.zelta";
    const std::string error = writeEmptyPack(pack, false);
    if (!error.empty()) return ::testing::AssertionFailure() << error;
    app.project.projectPath = pack.string();
    return ::testing::AssertionSuccess();
}

}  // namespace zelt::test
