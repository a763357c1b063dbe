#pragma once
// A cloud opens into a saved project: an untitled one asks "Save the project first". The tests that open clouds
// into a new project answer it here, in the window (the question's button, then the save dialog) or, headless,
// by a project that is a saved pack already.
#include "app/app.h"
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
    return clickShownItem(c, "Save project...##savefirst", 20) && answerFileDialog(c, path, "Save##fd_ok");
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
