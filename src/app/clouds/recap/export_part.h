#pragma once
// The ReCap export of the selected cloud: the target from the Save Point Cloud dialog, the writer choice (the
// built-in writer or Autodesk's indexer), the replace question for a project already there, one background
// job at a time that writes from a copy of the cloud taken at its start, and its report in the status line.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/clouds/files/write_job.h"
#include "app/clouds/recap/decap.h"
#include "cloud/recap/recap_stash.h"

namespace zelt {

class App;
struct JobProgressEntry;

struct RecapExport {
    explicit RecapExport(App& owner);
    ~RecapExport();  // stops and joins a running export
    RecapExport(const RecapExport&) = delete;
    RecapExport& operator=(const RecapExport&) = delete;
    App& app;

    std::string recapIndexerPath;   // the indexer program; empty: not found
    bool recapUseBuiltIn = false;   // the user chose the built-in writer although the indexer is known
    int recapDensity = 0;           // 0 Full, 1 Balanced, 2 Compact: a point per 1, 2 or 4 mm
    std::string recapTarget;        // waits for the writer choice
    std::string recapConfirmedTarget;  // ready to export; the panel takes it
    std::string recapReplacePath;   // its project is already there: waits for the replace question
    std::uint64_t recapReplaceFiles = 0, recapReplaceBytes = 0;
    std::uint64_t recapCloudId = 0;  // the cloud the target was picked for
    CloudWriteJob recapExportJob;    // busy, result, the status text

    // Seams, each set to the real thing by the constructor.
    std::function<std::filesystem::path()> findIndexer;  // the indexer on PATH, checked to be an executable file
    std::shared_ptr<RecapIndexer> indexer;
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeDiskBytes;
    std::function<std::uint64_t()> freeRamBytes;
    std::function<bool(CloudWriteJob&, std::string, std::function<bool(CloudWriteJob&, std::string&)>, std::string&)> startJob;

    // The Save Point Cloud dialog chose a ReCap project for the selected cloud.
    void takeSaveTarget(const std::string& path);
    // Once a frame of the open panel: the indexer search and the confirmed target (replace question or start).
    void panelPreparations();
    // Starts one export of the remembered cloud, or says why not; every path that starts nothing restores stash.
    bool recapExportStart(const std::string& target, recap::ReplaceStash stash);
    void answerReplace(bool replace);
    // "Locate decap.exe...": only an executable file whose name holds "decap" is taken.
    bool acceptLocatedIndexer(const std::string& path);

    void drawPanelLines();  // the replace question, the help, the indexer line, progress and status
    void drawRecapWriterChoice();
    // The project machinery: a finished job's text goes to the status line.
    void recapExportPump();
    void listProgress(std::vector<JobProgressEntry>& jobs);
    bool busy() const;
    // At shutdown: stops the running export (the indexer is ended, reading the cloud stops) and waits, so a
    // set-aside project is back under its name before the program ends.
    void finishRecapExport();
    void setStatus(const std::string& text);
    std::string status();
};

}  // namespace zelt
