// The ReCap export's flow: from the save dialog's target to one started job, its report and its end at shutdown.
// Every job reads a copy of the cloud taken when it starts (filter-, class- and crop-hidden points put back, the
// cloud's own colours in place), so the cloud itself is never put back or hidden again around the export, and
// edits or another selection meanwhile do not reach the job.
#include "app/clouds/recap/export_part.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>
#include <system_error>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/common/job_progress.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/clouds/recap/export_jobs.h"
#include "platform/utf8_path.h"
#include "cloud/recap/recap_import.h"
#include "platform/child_process.h"
#include "platform/memory_info.h"
#include "ui/outside_programs.h"

namespace zelt {

namespace fs = std::filesystem;

RecapExport::RecapExport(App& owner)
    : app(owner),
      findIndexer([] { return ui::locateRecapIndexer(); }),
      indexer(systemRecapIndexer()),
      freeDiskBytes([](const fs::path& folder) -> std::optional<std::uint64_t> {
          std::error_code ec;
          const fs::space_info space = fs::space(folder, ec);
          if (ec) return std::nullopt;
          return std::uint64_t(space.available);
      }),
      freeRamBytes([] { return std::uint64_t(platform::physicalMemory().availableBytes); }),
      startJob([](CloudWriteJob& job, std::string first, std::function<bool(CloudWriteJob&, std::string&)> body,
                  std::string& why) { return job.start(std::move(first), std::move(body), why); })
{
}

RecapExport::~RecapExport() { finishRecapExport(); }

void RecapExport::setStatus(const std::string& text)
{
    recapExportJob.setText(text);
    std::fprintf(stderr, "[recap] %s\n", text.c_str());
}

std::string RecapExport::status() { return recapExportJob.textNow(); }

bool RecapExport::busy() const { return recapExportJob.busy.load(); }

void RecapExport::takeSaveTarget(const std::string& path)
{
    if (path.empty()) return;
    const CloudList& list = app.cloudList;
    const bool hasSlot = list.selectedCloud >= 0 && std::size_t(list.selectedCloud) < list.clouds.size();
    recapCloudId = hasSlot ? list.clouds[std::size_t(list.selectedCloud)].id : 0;
    // With the indexer known the user picks the writer first; without it the built-in writer is the only one.
    if (recapIndexerPath.empty()) recapConfirmedTarget = path;
    else recapTarget = path;
}

void RecapExport::panelPreparations()
{
    if (recapIndexerPath.empty() && findIndexer) recapIndexerPath = utf8Of(findIndexer());
    if (recapConfirmedTarget.empty() || !recapReplacePath.empty()) return;
    const int index = app.cloudList.slotIndexForId(recapCloudId);
    if (index < 0 || !app.cloudList.clouds[std::size_t(index)].octree) return;  // the target waits for its cloud
    const std::string path = std::move(recapConfirmedTarget);
    recapConfirmedTarget.clear();
    if (recap::projectExists(pathFromUtf8(path))) {
        recapReplacePath = path;
        recap::projectFootprint(pathFromUtf8(path), &recapReplaceFiles, &recapReplaceBytes);
        return;
    }
    recapExportStart(path, {});
}

void RecapExport::answerReplace(bool replace)
{
    const std::string path = std::move(recapReplacePath);
    recapReplacePath.clear();
    if (!replace || path.empty()) return;
    recap::ReplaceStash stash;
    std::string error;
    if (!stash.setAside(pathFromUtf8(path), &error)) {
        setStatus("ReCap export: " + error);
        return;
    }
    recapExportStart(path, std::move(stash));
}

bool RecapExport::acceptLocatedIndexer(const std::string& path)
{
    const fs::path picked = pathFromUtf8(path);
    // The name as the user sees it must hold "decap" exactly; the file must be a program this user can run.
    // There is no publisher check: the user picked it by hand.
    if (utf8Of(picked.filename()).find("decap") == std::string::npos || platform::findExecutable(utf8Of(picked)).empty()) {
        setStatus("ReCap export: " + utf8Of(picked.filename()) + " is not the ReCap indexer (an executable file named decap).");
        return false;
    }
    recapIndexerPath = utf8Of(picked);
    return true;
}

bool RecapExport::recapExportStart(const std::string& target, recap::ReplaceStash stash)
{
    // Every refusal below puts a set-aside project back first.
    const auto refused = [&](const std::string& text) {
        stash.restore();
        setStatus(text);
        return false;
    };
    CloudList& list = app.cloudList;
    const int index = list.slotIndexForId(recapCloudId);
    if (index < 0 || !list.clouds[std::size_t(index)].octree) return refused("ReCap export: the cloud is no longer open.");
    if (recapExportJob.busy.load() || recapExportJob.result.load() != 0)
        return refused("ReCap export: another ReCap export is still running.");
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    const bool builtIn = recapUseBuiltIn || recapIndexerPath.empty();
    const double shift[3] = {slot.shift[0], slot.shift[1], slot.shift[2]};
    const fs::path targetPath = pathFromUtf8(target);
    const std::string folder = utf8Of(targetPath.parent_path()), name = utf8Of(targetPath.stem());
    const std::int32_t step = std::int32_t(1) << (recapDensity & 31);
    try {
        const std::shared_ptr<LoadedOctree> snapshot = list.writeSnapshot(slot, true);
        const std::uint64_t total = std::max<std::uint64_t>(snapshot->filePoints, snapshot->points.size());
        const bool partial = snapshot->points.size() < snapshot->filePoints;
        std::string first, why;
        std::function<bool(CloudWriteJob&, std::string&)> body;
        // A cloud kept in another cloud's frame goes through the job's own thread, where it is brought back about
        // its own origin.
        const bool farFrame = keptInAnotherCloudsFrame(*snapshot, shift);
        if (builtIn && !partial && !farFrame) {
            auto points = std::make_shared<std::vector<recap::WPt>>();
            std::string error;
            if (!recapPointsOfCloud(*snapshot, shift, *points, &error)) return refused("ReCap export: " + error);
            first = "Writing the ReCap project (built-in writer)...";
            auto job = std::make_shared<RecapBuiltinJob>(RecapBuiltinJob{points, target, step, stash, snapshot->coordinateSystem.horizontal});
            body = [job](CloudWriteJob&, std::string& text) { return exportRecapBuiltin(*job, text); };
        } else {
            if (builtIn) {
                // The streamed writer spills to the project's drive; an unreadable free space does not stop it.
                std::error_code ec;
                fs::create_directories(targetPath.parent_path(), ec);
                const std::uint64_t need = total * kRecapDiskBytesPerPoint;
                const std::optional<std::uint64_t> free = freeDiskBytes ? freeDiskBytes(targetPath.parent_path()) : std::nullopt;
                if (free && *free < need) return refused(recapRoomRefusal(total, need, *free));
            }
            StreamedCloudJob streamed;
            if (!list.prepareStreamedCloudJob(index, shift, streamed))
                return refused("ReCap export: " + partialLoadMessage(*slot.octree, slot.name));
            streamed.cloud = snapshot;  // the copy, its own colours already in place
            streamed.colourOverride.reset();
            const auto ownOrigin = [snapshot, shift = std::array<double, 3>{shift[0], shift[1], shift[2]}](StreamedCloudJob& job) {
                writeAboutOwnOrigin(*snapshot, shift.data(), job);
            };
            if (builtIn) {
                auto job = std::make_shared<RecapStreamedJob>(
                    RecapStreamedJob{streamed, target, step, stash, total, recapBatchPoints(freeRamBytes ? freeRamBytes() : 0)});
                first = "Writing the ReCap project (built-in writer, the whole cloud from disk)...";
                body = [job, ownOrigin](CloudWriteJob& run, std::string& text) {
                    ownOrigin(job->cloud);
                    return exportRecapBuiltinStreamed(*job, [&run](const std::string& s) { run.setText(s); }, &run.cancel, text);
                };
            } else {
                DecapRun run{recapIndexerPath, folder, name, utf8Of(targetPath.parent_path() / (name + "_source.las")), target, stash};
                auto job = std::make_shared<RecapDecapJob>(RecapDecapJob{streamed, run});
                first = partial ? "Writing the whole cloud for ReCap (from disk), then decap.exe indexes it..."
                                : "ReCap (decap.exe) is indexing the cloud...";
                std::shared_ptr<RecapIndexer> program = indexer;
                body = [job, program, ownOrigin](CloudWriteJob& run, std::string& text) {
                    ownOrigin(job->cloud);
                    return exportRecapDecap(*program, *job, &run.cancel, text);
                };
            }
        }
        if (!startJob(recapExportJob, first, std::move(body), why))
            return refused("ReCap export: the export could not start (" + why + ").");
        std::fprintf(stderr, "[recap] %s\n", first.c_str());
        return true;
    } catch (const std::bad_alloc&) {
        return refused("ReCap export: there is not enough memory for a copy of the points.");
    }
}

void RecapExport::recapExportPump()
{
    std::string text;
    if (recapExportJob.takeResult(text) == 0) return;
    app.shared.setStatus(text);
    std::fprintf(stderr, "[recap] %s\n", text.c_str());
}

void RecapExport::listProgress(std::vector<JobProgressEntry>& jobs)
{
    if (!recapExportJob.busy.load()) return;
    const double t = ImGui::GetCurrentContext() ? ImGui::GetTime() * 0.25 : 0.0;
    jobs.push_back({"ReCap export", float(t - std::floor(t)), status()});
}

void RecapExport::finishRecapExport() { recapExportJob.stop(); }

}  // namespace zelt
