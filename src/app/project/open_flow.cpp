// The open flow: the picked list is sorted into a project, clouds, a drawing and files of unknown kinds; a
// project opens (or joins) on its own, clouds open one after another, the first drawing waits for the import
// question.
#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "cad/dxf_placement.h"
#include "cloud/formats/cloud_formats.h"
#include "core/text_case.h"
#include "platform/notes.h"
#include "ui/file_locations.h"

#include <system_error>

namespace zelt {

namespace {

namespace fs = std::filesystem;

enum class PickedKind { drawing, directCloud, queuedCloud, project, unknown };

PickedKind pickedKindOf(const PickedFile& file)
{
    const std::string ext = lowerExtension(fs::path(file.path));
    std::string name = file.name;
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dxf") return PickedKind::drawing;
    if (name == "metadata.json") return PickedKind::queuedCloud;
    if (ext == ".zelta" || ext == ".json") return PickedKind::project;
    // The formats a dropped folder gives are the ones that open without a question: they go to the folder-open
    // batch. The rest of the load job's formats (text clouds, ReCap projects) are queued one at a time.
    const CloudFormat* format = cloudFormatFor(fs::path(file.path));
    if (format && format->dropped) return PickedKind::directCloud;
    if (format && format->openFlow && format->loadJob) return PickedKind::queuedCloud;
    return PickedKind::unknown;
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

void appendPart(std::string& status, const std::string& part)
{
    if (!status.empty()) status += "; ";
    status += part;
}

}  // namespace

void CloudList::setPickedFiles(const std::vector<std::string>& paths)
{
    openPicked.clear();
    for (const std::string& path : paths) {
        PickedFile f;
        f.path = path;
        f.name = fileNameOf(path);
        f.kind = ui::fileKindName(fs::path(path));
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(fs::path(path), ec);
        f.sizeMb = ec ? -1.0 : double(size) / (1024.0 * 1024.0);
        openPicked.push_back(std::move(f));
    }
}

void CloudList::openLoadPicked()
{
    std::vector<std::string> direct, queued, projects, drawings;
    std::size_t unknown = 0;
    for (const PickedFile& f : openPicked) {
        switch (pickedKindOf(f)) {
        case PickedKind::drawing: drawings.push_back(f.path); break;
        case PickedKind::directCloud: direct.push_back(f.path); break;
        case PickedKind::queuedCloud: queued.push_back(f.path); break;
        case PickedKind::project: projects.push_back(f.path); break;
        case PickedKind::unknown: ++unknown; break;
        }
    }
    std::string status;
    bool keepList = false;
    if (!projects.empty()) {
        // A project brings its own clouds and drawing: the rest of the list is left alone.
        const std::string& path = projects.front();
        if (openJoin) {
            app.project.pendingJoinPath = path;
            status = "Joining " + fileNameOf(path) + " to the open project";
        } else if (app.project.hasUnsavedChanges()) {
            app.project.openProjectFile(path);  // asks to save first and keeps the list until answered
            keepList = true;
        } else {
            app.project.openProjectFile(path);
            status = "Opening " + fileNameOf(path);
        }
        if (openPicked.size() > 1)
            status += " -- the other " + std::to_string(openPicked.size() - 1) +
                      " left as they are: a project brings its own clouds";
    } else {
        std::vector<std::string> clouds = direct;
        clouds.insert(clouds.end(), queued.begin(), queued.end());
        // A cloud opens into a saved project: an untitled one is saved first, and the open runs again then with
        // the list as it was picked.
        if (!clouds.empty() && app.project.requestSaveFirst([this] { openLoadPicked(); }, clouds.front())) return;
        if (clouds.size() > 1) {
            // The kinds that may need a conversion and an octree are prepared on the folder-open job first;
            // the others open as they are.
            for (const std::string& c : queued) queuedOpens.push_back(c);
            announceOpened = !queued.empty();
            std::string refusal;
            if (!direct.empty() && !folderOpenStart(direct, &refusal))
                status = refusal;
            else
                status = "Opening " + std::to_string(clouds.size()) + " clouds";
        } else if (clouds.size() == 1) {
            // A file without its octree asks first: the conversion is long and needs room on the drive.
            if (app.cloudFiles.askBuildOctree(clouds.front())) {
                status = fileNameOf(clouds.front()) + " has no octree yet";
            } else {
                currentCloudPath = clouds.front();
                doLoadCloud();
                status = "Opening " + fileNameOf(clouds.front());
            }
        }
        if (!drawings.empty()) {
            // Read on a worker as Draw / Edit's Import DXF reads it: the import window shows the read with its
            // Cancel, then the counts and the choice; a reader's refusal comes to the status line at the landing.
            const bool others = drawings.size() > 1;
            const auto landed = [this, others](const DxfReadJob& job) {
                if (job.read) return;
                std::string refusal = "DXF: " + job.error;
                if (others) appendPart(refusal, "only the first drawing was imported");
                app.shared.setStatus(refusal);
            };
            std::string why;
            if (!app.project.startDxfRead(drawings.front(), false, makeDxfPlacement(app.shared), landed, why))
                appendPart(status, "DXF: " + why);
            if (others) appendPart(status, "only the first drawing was imported");
        }
        if (unknown) appendPart(status, std::to_string(unknown) + " file(s) of a kind ZELTA cannot open were left");
    }
    if (!status.empty()) app.shared.setStatus(status);
    if (!keepList) openPicked.clear();
}

void CloudList::doLoadCloud()
{
    const std::string path = currentCloudPath;
    if (textImportWanted(path)) return;
    app.project.registerCloudSource(path, false);
    // A converted kind reuses its earlier LAS copy and octree: the converters and the load job skip what is current.
    note("open cloud: %s -- level %d, budget %d M, guard %d", path.c_str(), detailLevelFromPercent(loadDetailPercent),
         loadBudgetMillions, loadMemoryGuard);
    if (app.loader.running.load()) {
        queuedOpens.push_back(path);  // opens when the running load has landed
        return;
    }
    loadCloud(path);
}

}  // namespace zelt
