#include "app/synth/synthetic_data.h"

#include "app/app.h"
#include "app/common/services.h"

namespace zelt {

SyntheticDataPart::SyntheticDataPart(App& app) : app_(app) {}

void SyntheticDataPart::drawSynthModals()
{
    SynthWindowHost host;
    host.projectPath = [this] { return app_.project.projectPath; };
    host.cloudLoadRunning = [this] { return app_.loader.running.load(); };
    host.vrRunning = [this] { return app_.shared.vrRunning.load() != 0; };
    // The station files open one after another, like files picked together in the open dialog.
    host.openClouds = [this](const std::vector<std::string>& files) {
        auto& queue = app_.cloudList.queuedOpens;
        queue.insert(queue.end(), files.begin(), files.end());
    };
    host.openFolder = [](const std::string& folder) { openFolderInFileManager(folder); };
    windows.drawSynthModals(host);
}

}  // namespace zelt
