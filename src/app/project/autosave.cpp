// The autosave as the program runs it: the rules once a frame with the program's clocks and focus, the
// countdown window, the start of an autosave through the project save and its landing, this session's marker,
// and the offer of a crashed session's autosave at the next start.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/chrome_services.h"
#include "app/common/panel_service.h"
#include "app/project/flow.h"
#include "cloud/cloud_loader.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "platform/child_process.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "core/text_case.h"
#include "project/autosave_files.h"
#include "project/autosave_text.h"
#include "project/pack_save.h"
#include "project/project_load.h"
#include "ui/skin.h"

namespace zelt {

namespace fs = std::filesystem;

namespace {

std::string fileNameOf(const std::string& path) { return utf8Of(pathFromUtf8(path).filename()); }

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string minutesText(const char* pattern, int minutes)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, minutes, plural(minutes));
    return text;
}

}  // namespace

std::string ProjectFlow::autosaveFolder() const { return utf8Of(pathFromUtf8(untitledAutosavePath).parent_path()); }
std::string ProjectFlow::autosaveIndexPath() const { return utf8Of(pathFromUtf8(autosaveFolder()) / "autosaves.txt"); }
std::string ProjectFlow::ownAutosavePath() const { return autosavePathBeside(projectPath, untitledAutosavePath); }

double ProjectFlow::uiSeconds() const
{
    if (saveClock) return saveClock();
    return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
}

std::int64_t ProjectFlow::steadyNow() const { return autosaveSteadyClock ? autosaveSteadyClock() : steadyNanoseconds(); }

void ProjectFlow::loadAutosaveSettings()
{
    autosave = zelt::loadAutosaveSettings(autosaveSettingsPath.string());
}

void ProjectFlow::storeAutosaveSettings()
{
    std::error_code ec;
    fs::create_directories(autosaveSettingsPath.parent_path(), ec);
    saveAutosaveSettings(autosaveSettingsPath.string(), autosave);
}

std::uint64_t ProjectFlow::autosaveStateHash() const
{
    // The project's state and the point edits the clouds hold in memory.
    std::uint64_t h = projectStateHash();
    auto fold = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (const CloudSlot& slot : app.cloudList.clouds) {
        const auto journal = slot.octree ? slot.octree->journal : nullptr;
        fold(journal ? journal->deleted.size() : 0);
        fold(journal ? journal->reclassified.size() : 0);
        fold(journal ? journal->generation : 0);
    }
    return h;
}

void ProjectFlow::noteAutosaveSavedState() { noteAutosaveSaved(autosaveTimers, autosaveStateHash(), uiSeconds(), steadyNow()); }

bool ProjectFlow::autosaveBlocker(std::string* reason) const
{
    auto blocked = [reason](const char* text) {
        if (reason) *reason = text;
        return false;
    };
    if (packSave && (packSave->running.load() || packSave->done.load())) return blocked("a save is running");
    if (projectOpening || noteSavedState) return blocked("a project is opening");
    if (app.loader.running.load() || app.loader.done.load() || !app.cloudList.queuedOpens.empty())
        return blocked("clouds are loading");
    if (newCloudSavePending || saveFirstWaiting) return blocked("a new cloud is being saved into the project");
    return true;
}

void ProjectFlow::autosaveTickFrame()
{
    AutosaveFrame f;
    f.uiTime = uiSeconds();
    f.steadyNow = steadyNow();
    f.loadBusy = projectOpening;
    f.stateHash = f.loadBusy ? 0 : autosaveStateHash();
    if (ImGui::GetCurrentContext()) {
        const ImGuiIO& io = ImGui::GetIO();
        bool input = io.MouseDelta.x != 0 || io.MouseDelta.y != 0 || io.MouseWheel != 0 || io.MouseWheelH != 0 ||
                     !io.InputQueueCharacters.empty();
        for (bool down : io.MouseDown) input = input || down;
        for (bool down : io.KeysDown) input = input || down;
        if (input) lastInputTime = f.uiTime;
    }
    f.lastInputTime = lastInputTime;
    if (windowFocused) f.focused = windowFocused();
    else f.focused = !app.window || glfwGetWindowAttrib(app.window, GLFW_FOCUSED) == GLFW_TRUE;
    f.popupOpen = ImGui::GetCurrentContext() && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    f.blocked = !autosaveBlocker(nullptr);
    if (autosaveTick(autosaveTimers, autosave, f) == AutosaveStep::StartNow) startAutosave();
}

void ProjectFlow::startAutosave()
{
    const std::string path = ownAutosavePath();
    std::error_code ec;
    fs::create_directories(pathFromUtf8(path).parent_path(), ec);
    if (startPackSave(path, int(PackSaveMode::Autosave))) {
        autosaveTimers.phase = AutosavePhase::Running;
        autosaveMessage = "Autosaving to " + fileNameOf(path) + "...";
        return;
    }
    autosaveTimers.phase = AutosavePhase::Idle;
    autosaveTimers.idleTimerRunning = false;
    autosaveTimers.lastSaveTime = steadyNow();
}

void ProjectFlow::finishAutosave(const std::shared_ptr<PackSaveState>& job)
{
    if (autosaveTimers.phase == AutosavePhase::Running) autosaveTimers.phase = AutosavePhase::Idle;
    const std::string path = job->request.path;
    const std::int64_t start = steadyNow();
    if (job->result.ok) {
        autosave.lastFile = path;
        autosave.lastOf = job->progress.projectPath;
        autosave.lastTime = unixNow();
        storeAutosaveSettings();
        if (!sessionMarkerPath.empty()) writeSessionMarker(sessionMarkerPath, path);
        addToAutosaveIndex(autosaveIndexPath(), path);
        autosaveTimers.baselineHash = job->progress.stateHash;
        autosaveTimers.lastSaveTime = start;
        autosaveTimers.idleTimerRunning = autosaveTimers.hashReady && autosaveTimers.seenHash != job->progress.stateHash;
        autosaveMessage = "Autosaved to " + fileNameOf(path) + " at " + formatWhen(autosave.lastTime) + " (" +
                          formatBytesShort(job->result.fileSize < 0 ? 0 : std::uint64_t(job->result.fileSize)) + ")";
        for (const std::string& n : job->progress.notes) autosaveMessage += "; " + n;
        for (const std::string& n : job->result.notes) autosaveMessage += "; " + n;
    } else {
        autosaveMessage = job->result.error == "cancelled" ? "Autosave stopped -- the autosave file is as it was."
                                                           : "Autosave failed: " + job->result.error;
        autosaveTimers.lastSaveTime = start;
        autosaveTimers.idleTimerRunning = false;
    }
    app.shared.setStatus(autosaveMessage);
    std::fprintf(stderr, "[autosave] %s\n", autosaveMessage.c_str());
    if (!queuedSavePath.empty()) {
        const std::string queued = std::move(queuedSavePath);
        const int mode = queuedSaveMode;
        queuedSavePath.clear();
        queuedSaveMode = -1;
        packSaveStart(queued, mode);
    }
}

std::string ProjectFlow::lastAutosaveLabel() const
{
    if (autosave.lastFile.empty()) return "none yet";
    std::string label = fileNameOf(autosave.lastFile);
    if (autosave.lastTime > 0) label += ", " + formatWhen(autosave.lastTime) + " (" + formatAgo(autosave.lastTime) + ")";
    return label;
}

void ProjectFlow::checkSessionMarkers()
{
    std::error_code ec;
    fs::create_directories(pathFromUtf8(autosaveFolder()), ec);
    const int own = platform::currentProcessId();
    recoveryOffers = collectRecoveryOffers(autosaveFolder(), own,
                                           [](int pid) { return platform::processAlive(pid); });
    recoveryOfferPending = !recoveryOffers.empty();
    sessionMarkerPath = utf8Of(pathFromUtf8(autosaveFolder()) / sessionMarkerName(own));
    std::FILE* f = std::fopen(sessionMarkerPath.c_str(), "w");
    if (f) std::fclose(f);
}

void ProjectFlow::removeSessionMarker()
{
    if (sessionMarkerPath.empty()) return;
    std::error_code ec;
    fs::remove(pathFromUtf8(sessionMarkerPath), ec);
}

bool ProjectFlow::isAutosaveFile(const std::string& path, std::string& project, const pack::PackFile* opened) const
{
    return zelt::isAutosaveFile(path, autosaveFolder(), project, opened);
}

bool ProjectFlow::lastAutosaveIsOtherProject() const
{
    return !autosave.lastOf.empty() && !projectPath.empty() && !samePath(autosave.lastOf, projectPath);
}

void ProjectFlow::openAutosave(const std::string& path, bool checkNewer)
{
    std::string project;
    if (checkNewer && isAutosaveFile(path, project) && !project.empty() &&
        fileTimeUnix(project) > fileTimeUnix(path) + 2) {
        staleAutosavePath = path;
        staleProjectPath = project;
        staleQuestionPending = true;
        return;
    }
    openProjectFile(path);  // unsaved changes ask first
    app.shared.setStatus("Opening " + fileNameOf(path));
}

void ProjectFlow::openLastAutosave()
{
    std::error_code ec;
    if (autosave.lastFile.empty()) app.shared.setStatus("There is no autosave yet.");
    else if (!fs::exists(pathFromUtf8(autosave.lastFile), ec)) app.shared.setStatus("The last autosave is no longer on disk.");
    else openAutosave(autosave.lastFile, true);
}

void ProjectFlow::scanAutosaves()
{
    oldAutosaves.clear();
    oldAutosavesScanned = true;
    std::vector<std::string> candidates = readLines(autosaveIndexPath());
    std::error_code ec;
    std::vector<std::string> inFolder;
    for (fs::directory_iterator it(pathFromUtf8(autosaveFolder()), ec), end; !ec && it != end; it.increment(ec))
        if (lowerExtension(it->path()) == ".zelta") inFolder.push_back(utf8Of(it->path()));
    std::sort(inFolder.begin(), inFolder.end());
    candidates.insert(candidates.end(), inFolder.begin(), inFolder.end());
    const std::string own = ownAutosavePath();
    std::vector<std::string> kept;
    for (const std::string& candidate : candidates) {
        std::error_code e;
        if (!fs::is_regular_file(pathFromUtf8(candidate), e)) continue;
        bool seen = false;
        for (const std::string& k : kept) seen = seen || samePath(k, candidate);
        std::string project;
        if (seen || !isAutosaveFile(candidate, project)) continue;
        kept.push_back(candidate);
        bool readFrom = false;  // an open cloud streams from this pack
        for (const CloudSlot& slot : app.cloudList.clouds) {
            const auto& src = slot.octree ? slot.octree->source : nullptr;
            readFrom = readFrom || (src && src->isPack() && samePath(src->pack->path, candidate));
        }
        if (samePath(candidate, own) || readFrom) continue;
        OldAutosave row;
        row.path = candidate;
        row.project = project;
        const auto size = fs::file_size(pathFromUtf8(candidate), e);
        row.size = e ? -1 : std::int64_t(size);
        row.written = fileTimeUnix(candidate);
        std::error_code pe;
        const bool projectThere = !project.empty() && fs::exists(pathFromUtf8(project), pe) && !pe;
        if (project.empty()) {
            row.state = "an unsaved project's";
        } else if (!projectThere) {
            row.state = "its project is gone";
            row.selected = true;
        } else if (row.written + 2 >= fileTimeUnix(project)) {
            row.state = "newer than its project: work not saved there";
        } else {
            row.state = "older than its project's last save";
            row.selected = true;
        }
        oldAutosaves.push_back(std::move(row));
    }
    // The index keeps what still exists, the open project's own autosave too.
    writeAutosaveIndex(autosaveIndexPath(), kept);
}

void ProjectFlow::moveOldAutosavesToTrash()
{
    std::size_t moved = 0;
    std::uint64_t bytes = 0;
    bool failed = false;
    for (const OldAutosave& row : oldAutosaves) {
        if (!row.selected) continue;
        std::string error;
        const bool ok = trashFile ? trashFile(row.path, error) : platform::moveToTrash(pathFromUtf8(row.path), error);
        if (!ok) {
            failed = true;
            std::fprintf(stderr, "[autosave] %s not moved to the Trash: %s\n", row.path.c_str(), error.c_str());
            continue;
        }
        ++moved;
        bytes += row.size > 0 ? std::uint64_t(row.size) : 0;
    }
    autosaveMessage = failed ? std::string("Some old autosaves could not be moved to the Recycle Bin.")
                             : std::to_string(moved) + " old autosave" + plural(moved) +
                                   " moved to the Recycle Bin (" + formatBytesShort(bytes) + ").";
    app.shared.setStatus(autosaveMessage);
    scanAutosaves();
}

void ProjectFlow::drawStaleAutosaveQuestion()
{
    constexpr const char* kTitle = "Older autosave##asstale";
    if (staleQuestionPending) {
        staleQuestionPending = false;
        ImGui::OpenPopup(kTitle);
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("%s was saved after this autosave was made.", fileNameOf(staleProjectPath).c_str());
    ImGui::TextDisabled("Project saved %s; autosave %s.", formatWhen(fileTimeUnix(staleProjectPath)).c_str(),
                        formatWhen(fileTimeUnix(staleAutosavePath)).c_str());
    ImGui::TextUnformatted("The project is the newer work. Opening the autosave goes back to the older state.");
    ImGui::Spacing();
    if (ui::accentButton("Open the project##asstale", ui::paletteColour(ui::Palette::Green), ImVec2(170, 0))) {
        openAutosave(staleProjectPath, false);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Open the autosave##asstale", ImVec2(170, 0))) {
        openAutosave(staleAutosavePath, false);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel##asstale", ImVec2(110, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void ProjectFlow::drawRecoveryOffer()
{
    drawStaleAutosaveQuestion();
    constexpr const char* kTitle = "Recover unsaved work?##asoffer";
    const bool loading = projectOpening || (projectLoad && projectLoad->running.load());
    if (recoveryOfferPending && !recoveryOffers.empty() && !loading && !openDefaultProject &&
        startupProjectPath.empty() && pendingOpenPath.empty() && app.frameClock->frameCount() > 10 &&
        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        recoveryOfferPending = false;
        ImGui::OpenPopup(kTitle);
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (recoveryOffers.empty()) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const AutosaveOffer offer = recoveryOffers.front();
    ImGui::TextUnformatted("ZELTA did not close normally last time.");
    ImGui::Spacing();
    const std::string when = formatWhen(offer.time), ago = formatAgo(offer.time);
    std::error_code ec;
    if (!offer.projectPath.empty() && fs::exists(pathFromUtf8(offer.projectPath), ec))
        ImGui::Text("%s was autosaved at %s (%s), after it was last saved.", fileNameOf(offer.projectPath).c_str(), when.c_str(), ago.c_str());
    else if (!offer.projectPath.empty())
        ImGui::Text("%s was autosaved at %s (%s); the project file is no longer there.", fileNameOf(offer.projectPath).c_str(), when.c_str(), ago.c_str());
    else
        ImGui::Text("An unsaved project was autosaved at %s (%s).", when.c_str(), ago.c_str());
    ImGui::TextDisabled("%s", offer.autosavePath.c_str());
    if (recoveryOffers.size() > 1) ImGui::TextDisabled("1 of %zu", recoveryOffers.size());
    ImGui::Spacing();
    if (ui::accentButton("Recover##asoffer", ui::paletteColour(ui::Palette::Green), ImVec2(150, 0))) {
        recoveryOffers.clear();
        openAutosave(offer.autosavePath, false);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Not now##asoffer", ImVec2(150, 0))) {
        recoveryOffers.erase(recoveryOffers.begin());
        recoveryOfferPending = !recoveryOffers.empty();
        ImGui::CloseCurrentPopup();
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("The autosave stays where it is: the Autosave panel lists it, and opening it with Open > "
                          "Browse recovers it later.");
    ImGui::EndPopup();
}

void ProjectFlow::drawAutosaveCountdown()
{
    if (!ImGui::GetCurrentContext()) return;
    autosaveTickFrame();
    drawRecoveryOffer();
    AutosaveTimers& t = autosaveTimers;
    if (t.phase == AutosavePhase::Running && (!packSave || packSave->progress.mode != PackSaveMode::Autosave)) {
        t.phase = AutosavePhase::Idle;
        return;
    }
    if (t.phase == AutosavePhase::Idle) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 70), ImGuiCond_Appearing, ImVec2(0.5f, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
    if (!ImGui::Begin("Autosave##asprompt", nullptr, flags)) {
        ImGui::End();
        return;
    }
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const float barWidth = 450 + 2 * ImGui::GetStyle().ItemSpacing.x;
    if (t.phase == AutosavePhase::Countdown) {
        const double now = uiSeconds();
        const double total = std::max(autosave.countdown, 1);
        const double remaining = t.optionsOpen ? total : total - (now - t.countdownStart);
        std::string reason;
        const bool clear = autosaveBlocker(&reason);
        if (t.optionsOpen) ImGui::TextUnformatted("The autosave waits while you look at its options.");
        else if (remaining > 0) ImGui::Text("The project will be autosaved in %d s", int(std::ceil(remaining)));
        else ImGui::Text("Autosaving as soon as %s", clear ? "the mouse is released" : ("nothing stops it: " + reason).c_str());
        const std::string why = t.reason == AutosaveReason::Idle ? minutesText("Nothing has been done for %d minute%s.", autosave.idleMin)
                                : t.reason == AutosaveReason::Age ? minutesText("The last save was more than %d minute%s ago.", autosave.ageMin)
                                                                  : std::string("ZELTA lost the focus with changes not saved.");
        ImGui::TextDisabled("%s Into %s", why.c_str(), fileNameOf(ownAutosavePath()).c_str());
        const std::string left = t.optionsOpen ? std::string("waiting") : std::to_string(int(std::ceil(std::max(remaining, 0.0)))) + " s";
        ImGui::ProgressBar(float(std::clamp(remaining / total, 0.0, 1.0)), ImVec2(barWidth, 0), left.c_str());
        const bool now_ = ImGui::Button("Auto save now", ImVec2(150, 0));
        ImGui::SameLine();
        if (ImGui::Button("Cancel auto save", ImVec2(150, 0))) {
            t.phase = AutosavePhase::Idle;
            t.idleTimerRunning = false;
            t.lastSaveTime = steadyNow();
            autosaveMessage = "Autosave cancelled at " + formatWhen(unixNow()) + ".";
        }
        ImGui::SameLine();
        if (ImGui::Button("Auto save options", ImVec2(150, 0))) {
            app.panelService->setPanelShown("Autosave", true);
            t.optionsOpen = true;
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Opens the Autosave panel. The countdown waits until you press Auto save now or Cancel auto save.");
        if (t.phase == AutosavePhase::Countdown) {
            const bool held = ImGui::IsMouseDown(0) || ImGui::IsMouseDown(1) || ImGui::IsMouseDown(2);
            const bool start = (t.optionsOpen || remaining > 0 || held) ? now_ : (now_ || clear);
            if (start) {
                if (clear) startAutosave();
                else autosaveMessage = "The autosave waits: " + reason + ".";
            }
        }
    } else if (packSave) {
        const PackSaveProgress& p = packSave->progress;
        ImGui::Text("Autosaving to %s", fileNameOf(packSave->request.path).c_str());
        const std::uint64_t written = p.bytesWritten.load(), total = std::max<std::uint64_t>(1, p.estimatedBytes.load());
        ImGui::ProgressBar(float(std::min(1.0, double(written) / double(total))), ImVec2(barWidth, 0),
                           (formatBytesShort(written) + " of " + formatBytesShort(total)).c_str());
        if (ImGui::Button("Stop##asstop", ImVec2(150, 0))) packSave->progress.cancel = 1;
        ImGui::SameLine();
        ImGui::TextDisabled("keep working: the project is not touched");
    }
    ImGui::End();
}

}  // namespace zelt
