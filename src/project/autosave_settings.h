#pragma once
// The autosave's rules and the record of the last autosave written: program settings kept in one small text
// file ("zelta_autosave.txt" beside the executable), fourteen "key value" lines.
#include <cstdint>
#include <string>

namespace zelt {

struct AutosaveSettings {
    bool on = true;
    bool idleOn = true;
    int idleMin = 5;       // 1..120
    bool ageOn = true;
    int ageMin = 10;       // 1..480
    int countdown = 10;    // seconds, 0..120; 0: no countdown window
    bool inputCounts = true;
    bool focusOn = true;
    bool drawingOnly = false;
    int limitGB = 0;       // 0..4096; 0: no limit
    bool overDrawingOnly = true;
    // The last autosave, of any project.
    std::int64_t lastTime = 0;  // Unix seconds; 0 none
    std::string lastFile;
    std::string lastOf;         // the project it copies; empty for a never-saved project's
};

// A missing file leaves the defaults; reading stops at the first value that is not a number (or 0/1), and
// every number is brought into its range.
AutosaveSettings loadAutosaveSettings(const std::string& path);
// Replaces the file in one step, so a failed write leaves the old one as it was.
bool saveAutosaveSettings(const std::string& path, const AutosaveSettings& settings);

}  // namespace zelt
