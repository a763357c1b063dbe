// The synthetic-data windows in the frame: what they need of the program, and where their clouds go.
#include "app/app.h"

#include "app/shell_services.h"

namespace zelt {

void App::drawSynthModals()
{
    SynthWindowHost host;
    host.projectPath = [this] { return projectPath; };
    host.cloudLoadRunning = [this] { return loader.running.load(); };
    host.vrRunning = [this] { return vrRunning; };
    // The station files open one after another, like files picked together in the open dialog.
    host.openClouds = [this](const std::vector<std::string>& files) {
        queuedOpens.insert(queuedOpens.end(), files.begin(), files.end());
    };
    host.openFolder = [](const std::string& folder) { openFolderInFileManager(folder); };
    syntheticData.drawSynthModals(host);
}

}  // namespace zelt
