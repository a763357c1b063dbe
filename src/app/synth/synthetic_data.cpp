/*
 * Connects the synthetic-data windows to the rest of the program. Each draw fills a fresh set of
 * callbacks over the app's services and hands it to the windows, which need no knowledge of the
 * app itself. Finished clouds go back through one of these callbacks to the cloud list.
 */
#include "app/common/panel_service.h"
#include "app/synth/synthetic_data.h"

#include "app/app.h"
#include "ui/file_dialog.h"
#include "app/clouds/list.h"
#include "app/common/project_service.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "app/common/services.h"
#include "platform/utf8_path.h"
#include "ui/file_dialog_kinds.h"

namespace zelt {

SyntheticDataPart::SyntheticDataPart(App& app) : app_(app) {}

void SyntheticDataPart::drawSynthModals()
{
    SynthWindowHost host;
    host.projectPath = [this] { return app_.projectService->filePath(); };
    host.cloudLoadRunning = [this] { return app_.loader.running.load(); };
    host.vrRunning = [this] { return app_.shared.vrRunning.load() != 0; };
    // The survey and the station files open as files picked together in the open dialog do: into a saved
    // project, an untitled one saved first.
    host.openClouds = [this](const std::vector<std::string>& files) {
        // The files are set first, because openLoadPicked takes no argument and works on what was
        // picked.
        app_.cloudList.setPickedFiles(files);
        app_.cloudList.openLoadPicked();
    };
    host.openFolder = [](const std::string& folder) { openFolderInFileManager(folder); };
    host.pickFolder = [this](const std::string& title, const std::string& start,
                             std::function<void(const std::string&)> done) {
        // The start folder arrives as UTF-8 text and is converted to a path for the dialog. The
        // windows' own callback is moved along and receives the choice.
        app_.panelService->pickFile(ui::pickFolderRequest(title, pathFromUtf8(start)), std::move(done));
    };
    host.pickerOpen = [this] { return app_.panelService->fileDialogOpen(); };
    windows.drawSynthModals(host);
}

}  // namespace zelt
