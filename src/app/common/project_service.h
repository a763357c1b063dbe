#pragma once
// What the project flow (app/project/flow.h) answers for the work parts below it, `projectService`: the project's
// file and name and whether it is read, saved or closing; the clouds it reads from its pack or builds in a work
// folder until it is saved; the notes and reports of an open.
#include <functional>
#include <memory>
#include <string>

namespace zelt {

class OctreeSource;
struct ProjectInfo;

class ProjectService {
public:
    // The project's file ("" for a project never saved) and the name it shows.
    virtual const std::string& filePath() const = 0;
    virtual const std::string& name() const = 0;
    // The information fields as the project document stores them.
    virtual ProjectInfo documentInfo() const = 0;
    virtual bool projectIsPack() const = 0;
    virtual bool saveRunning() const = 0;
    virtual bool opening() const = 0;  // a project load or join runs or waits to land
    virtual bool recovered() const = 0;  // the open project came from an autosave
    virtual bool quitPending() const = 0;
    // The sentence a finished job leaves as the project's last message.
    virtual void setMessage(const std::string& text) = 0;

    // ---- the clouds the project reads from its pack or builds in a work folder ----
    // The source a cloud is read through by its path (a pack's entry, a duplicate's copy); null for a plain file.
    virtual std::shared_ptr<OctreeSource> cloudSourceFor(const std::string& path) const = 0;
    virtual bool holdsCloudSource(const std::string& path) const = 0;
    virtual void holdCloudSource(const std::string& path, std::shared_ptr<OctreeSource> source) = 0;
    // A pack project builds the cloud's octree in its work folder (`force`: anew, even over one it holds).
    virtual void registerCloudSource(const std::string& sourcePath, bool force) = 0;
    virtual bool buildsInWorkFolder(const std::string& sourcePath) const = 0;
    // The LAS path of a new cloud a job writes, in a work folder of its own beside the preferred folder (else
    // beside the project).
    virtual std::string newWorkCloudPath(const std::string& preferredFolder, const std::string& stem) = 0;
    // A cloud built in a work folder has landed: it is saved into the project once the program is idle.
    virtual void saveNewCloudWhenIdle() = 0;

    // ---- a cloud's landing and the open's report ----
    virtual void landCloud(const std::function<void()>& landing) = 0;
    virtual void restoreReloadedCloud(const std::string& path) = 0;
    virtual void cloudNotOpened(const std::string& path, const std::string& reason) = 0;
    virtual void keepNote(const std::string& text) = 0;
    virtual std::string unopenedCloudsReport() const = 0;
    virtual std::string openNotesLine() const = 0;

protected:
    ~ProjectService() = default;
};

}  // namespace zelt
