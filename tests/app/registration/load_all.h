#pragma once
// A generated job's station files opened as the scan window's Load all opens them, answered "Load as they are":
// into a saved project, each file's octree built by the folder-open job, then each cloud loaded and landed in the
// first cloud's frame through the open queue. The registration strides each cloud in its node order, so a test
// that reads the files any other way fits other points than the user's run does.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/save_first.h"
#include "cloud/loaded_octree.h"
#include "cloud/cloud_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zelt::test {

inline ::testing::AssertionResult loadAllAsTheWindowDoes(App& app, const std::vector<std::string>& files,
                                                         const std::filesystem::path& projectFolder)
{
    if (app.project.projectPath.empty())
        if (auto saved = intoSavedProject(app, projectFolder); !saved) return saved;
    CloudList& list = app.cloudList;
    list.setPickedFiles(files);
    list.openLoadPicked();
    const auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    for (; list.folderOpenRunning; wait()) list.folderOpenPump();
    if (!list.folderAskRequested)
        return ::testing::AssertionFailure() << "no load question after the preparation: " << app.shared.statusText();
    list.answerFolderQuestion(CloudList::FolderAnswer::AsTheyAre);
    for (; !list.queuedOpens.empty() || app.loader.running.load() || app.loader.done.load(); wait()) {
        list.landLoadedCloud();
        list.startQueuedOpen();
    }
    if (list.clouds.size() != files.size())
        return ::testing::AssertionFailure() << list.clouds.size() << " of " << files.size()
                                             << " clouds opened: " << app.shared.statusText();
    return ::testing::AssertionSuccess();
}

// The origin of the float frame the opened clouds share: the first cloud's, which every cloud is re-expressed in
// as it lands. A file's coordinates are a cloud's plus this.
inline const double* sharedFrameOrigin(const CloudList& list) { return list.clouds.front().octree->cloudMin; }

}  // namespace zelt::test
