#pragma once
// The synth part: the synthetic-data windows and their jobs. It calls common.
//
// The synthetic-data windows in the program: the two windows of the Testing menu with their jobs, drawn once a
// frame, their clouds handed to the cloud list, their jobs joined at shutdown.
#include "app/synth/windows.h"

namespace zelt {

class App;

class SyntheticDataPart {
public:
    explicit SyntheticDataPart(App& app);

    // Once a frame after the panels: reaps finished jobs and draws whichever window is open.
    void drawSynthModals();
    void shutdown() { windows.shutdown(); }
    bool jobsRunning() const { return windows.jobsRunning(); }

    SynthWindows windows;

private:
    App& app_;
};

}  // namespace zelt
