/*
 * Draws the two generator windows and runs their jobs on one thread each. A press on Generate
 * copies the settings into the thread, and the job's state carries progress, result and files back
 * under its mutex or in atomics. Every draw first reaps a finished job, then shows the window from
 * a copied view of that state. The open flags outlive the popups, so a window that steps aside for
 * the folder picker comes back by itself. Shutdown has to join both threads before the windows are
 * destroyed.
 */
#include "app/synth/windows.h"
#include "core/thread_start.h"

#include "platform/paths.h"
#include "synth/lessons.h"

#include "ui/property_rows.h"
#include "ui/reported_step_field.h"
#include "ui/text_wrap.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zelt {
namespace {

const ImVec4 kOkColour{0.55f, 0.90f, 0.60f, 1.0f};
const ImVec4 kFailColour{1.0f, 0.45f, 0.40f, 1.0f};

// Cuts the text to fit and always ends it with a null. The text goes through %s, so a percent sign
// in a folder name is not taken for a format.
void copyText(char* dst, std::size_t size, const std::string& text)
{
    std::snprintf(dst, size, "%s", text.c_str());
}


void dragDouble(const char* label, double& v, double speed, double lo, double hi, const char* format)
{
    ui::dragDoubleHeld(label, &v, float(speed), lo, hi, format);
}

// A fraction edited as a percentage.
void dragPercent(const char* label, double& fraction, double speed, double lo, double hi, const char* format)
{
    // The limits and the speed are in percent, not fractions. An overlap of 0.6 is edited as 60
    // and a drag to 70 stores 0.7.
    double pct = fraction * 100;
    dragDouble(label, pct, speed, lo, hi, format);
    fraction = pct / 100;
}

void inputInt(const char* label, int& v, int lo, int hi)
{
    ui::reportedStepInt(label, &v, 1, 100);
    // Clamped on every draw and not just after an edit, so a value already out of range is
    // corrected as soon as its row is shown. A typed 5000000 in a field that ends at 1000000
    // becomes 1000000.
    v = std::clamp(v, lo, hi);
}

bool accentButton(const char* label, ImVec4 colour, float width)
{
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    // The hover and pressed shades are derived from the one colour, 15% brighter and 15% darker,
    // so a caller passes just the base.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(colour.x * 1.15f, colour.y * 1.15f, colour.z * 1.15f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(colour.x * 0.85f, colour.y * 0.85f, colour.z * 0.85f, 1));
    const bool pressed = ImGui::Button(label, ImVec2(width, 0));
    // Pops exactly the three colours pushed above; a different count would leak a colour into
    // later widgets or unbalance the style stack. A width of 0 makes the button fit its label.
    ImGui::PopStyleColor(3);
    return pressed;
}

// A generator's modal: this wide, centred when it appears, and never taller than the main window.
bool beginGeneratorModal(const char* title, bool* open, float width)
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // The smallest and largest width are the same, which fixes it, while the height follows the
    // contents up to 40 pixels less than the main window.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, vp->Size.y - 40));
    // False means that no popup was begun, so the caller must return without EndPopup.
    if (!ImGui::BeginPopupModal(title, open, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    // A window that grew after it appeared (another generator picked) moves up to stay on the screen.
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const float bottom = vp->Pos.y + vp->Size.y - 20;
    // With a main window 1000 high starting at 0, the bottom limit is 980. A window at 300 that
    // grew to 800 would end at 1100, so it moves to 180. It never goes above the 20 pixel margin
    // at the top.
    if (pos.y + size.y > bottom) ImGui::SetWindowPos(ImVec2(pos.x, std::max(vp->Pos.y + 20, bottom - size.y)));
    return true;
}

// The position in this list is the generator's number. The switch in drawSynthWindow, the
// descriptions and the request use the same numbers, so a new entry has to be placed alike in all
// of them.
const char* const kKindItems[kSynthKindCount] = {
    "Tutorial lesson clouds (24 LAS + manifest)", "Concrete dam with defects (+ ground truth)",
    "Terrain sheet with planted noise", "Helix sample", "Height-field sample",
    "Drone LiDAR over a river (+ ground truth)"};

// In the order of kKindItems, since both lists are read with the same index.
const char* const kKindDescriptions[kSynthKindCount] = {
    "The twelve cleaning lessons and the twelve classification lessons of the tutorials: for each, a dirty cloud and "
    "the clean answer, plus manifest.csv with the camera fit for the renders. About 350 MB for the full set.",
    "A 60 m concrete gravity dam with a vertical upstream face, crest, battered downstream face, apron and "
    "abutments -- and, with defects on, a crack, a spall, a bulge, an occlusion, vegetation on the apron, multipath "
    "behind the face and mixed pixels at the crest. The optional CSV is the analytic surface: kind, x, y, z and the "
    "normal, one row per sample.",
    "A square ground sheet on a slope (class 2) with points planted 1.5-6 m above it (class 18, high noise) and "
    "0.6-3 m below it (class 7, low noise): the scene Point cloud edit > Noise removal is meant for, with the answer "
    "in the classification.",
    "A coloured helix of N points -- the smallest thing that exercises the whole load / octree / render path.",
    "A 2.5D height field of about N points on a square grid, structurally like an aerial scan: a realistic small "
    "input for the octree converter.",
    "A river valley flown by a survey drone with a LiDAR sensor: a meandering river with islands, a tributary and an "
    "oxbow pond, a bridge, a town on a street grid, farms, crops in rows, riparian forest over the banks, a power "
    "line -- scanned in overlapping strips with up to three returns per pulse, per-strip errors, water that answers "
    "only near nadir, colours with the sun's shadows, cars and cattle that move between strips; later missions cross "
    "the first and find the river higher. The answers are written beside the LAS: <name>_truth.dxf (shore lines per "
    "mission, road centre lines on ROADS_INPUT and edges, building outlines, ridges, wires, flight lines), "
    "_truth.json, _trees.csv and _trajectory.csv. The true class is always in each point's user data byte."};

// The rows of the river survey's settings, in window order.
void riverRows(synth::river::Params& p)
{
    // The seed is unsigned in the settings but the field edits an int. The range from 0 to 1000000
    // makes the conversion back exact.
    int seed = int(p.seed);
    inputInt("Seed##synthRiverSeed", seed, 0, 1000000);
    p.seed = std::uint32_t(seed);
    dragDouble("Site length (along the river)", p.siteLength, 10, 400, 20000, "%.0f m");
    dragDouble("Site width", p.siteWidth, 10, 300, 20000, "%.0f m");
    dragDouble("River width", p.riverWidth, 1, 15, 200, "%.0f m");
    // The sliders need floats while the settings are doubles, so copies are edited and written
    // back.
    float town = float(p.townDensity), vegetation = float(p.vegetation);
    ImGui::SliderFloat("Town", &town, 0, 1.5f, "%.2f");
    ui::helpMarker("How much of each block is built on. 0 = no town at all.");
    ImGui::SliderFloat("Vegetation", &vegetation, 0, 1.5f, "%.2f");
    ui::helpMarker("Scales the number of trees and bushes. 0 = bare ground and crops only.");
    // A slider lets a number typed with Ctrl and click go past its ends, so the range is enforced
    // again here.
    p.townDensity = std::clamp(double(town), 0.0, 1.5);
    p.vegetation = std::clamp(double(vegetation), 0.0, 1.5);
    ImGui::TextUnformatted("Missions");
    ImGui::SameLine();
    inputInt("##synthMissions", p.missions, 1, 3);
    ui::helpMarker("Each later mission is flown another day over the next part of the site, across the previous "
                   "one's lines, with the river higher and the light changed.");
    dragDouble("River higher in a later mission", p.levelStep, 0.01, 0, 2, "%.2f m");
    dragDouble("Flight height above ground", p.altitude, 1, 20, 400, "%.0f m");
    dragDouble("Speed", p.speed, 0.1, 1, 40, "%.1f m/s");
    dragPercent("Side overlap", p.sideOverlap, 1, 0, 85, "%.0f %%");
    const char* patterns[2] = {"Repetitive (lines)", "Non-repetitive (rosette)"};
    // The value picks an entry from a list of two, so it is brought into range before the combo
    // uses it.
    p.scanMode = std::clamp(p.scanMode, 0, 1);
    ui::reportedCombo("Scan pattern", &p.scanMode, patterns, 2);
    // Shown in kHz and stored in Hz: 240000 appears as 240, and an edit to 160 stores 160000.
    double kHz = p.pulseRate / 1000;
    dragDouble("Pulse rate", kHz, 1, 1, 480, "%.0f kHz");
    p.pulseRate = kHz * 1000;
    ui::helpMarker("A survey LiDAR typically fires 160 kHz in triple-return mode and 240 kHz in single or dual. A "
                   "tenth of that makes a quick preview of the same scene.");
    ImGui::TextUnformatted("Returns per pulse");
    ImGui::SameLine();
    inputInt("##synthReturns", p.maxReturns, 1, 3);
    const char* modes[3] = {"The truth (2, 3/4/5, 6, 9, 11, 14, 15, 17)", "As usually delivered (2, 5, 6, the rest 1)",
                            "None"};
    p.classMode = std::clamp(p.classMode, 0, 2);
    ui::reportedCombo("Classification written", &p.classMode, modes, 3);
    ui::helpMarker("As delivered: roads and water are ground (2), every plant is high vegetation (5) -- what the Beta "
                   "tools are meant to start from. The truth is in the user data byte of every point whichever is "
                   "chosen.");
    ImGui::Checkbox("Write the truth beside it (DXF, JSON, trees CSV)", &p.writeTruth);
    ImGui::Checkbox("Write the trajectory CSV", &p.writeTrajectory);
}

// The size estimate under the river survey's rows, outside their scrolling region so that it stays in sight with
// Generate whatever part of the rows is scrolled to.
void riverEstimate(const synth::river::Params& p)
{
    // Worked out afresh on each draw, so the line follows the rows as they are dragged. The
    // warning shows only when the estimate passes the limit of one output.
    std::string overLimit;
    ui::dimTextItem("%s", riverEstimateLine(p, &overLimit).c_str());
    if (!overLimit.empty()) ImGui::TextColored(kFailColour, "%s", overLimit.c_str());
}

// The result line of a job and whether it succeeded, read under its mutex.
struct JobView {
    std::string status, result;
    bool ok = false;
    std::vector<std::string> files;
};

JobView viewOf(SynthJobState& job, bool withFiles)
{
    JobView v;
    // One call copies all the fields together, so the text and the success flag belong to the same
    // moment. The file list is copied only on request, which spares callers that just need the
    // result's height.
    job.read(v.status, v.result, v.ok, withFiles ? &v.files : nullptr);
    return v;
}

void progressRow(SynthJobState& job, const JobView& v, const char* cancelLabel)
{
    // The button only raises a flag. The worker ends in its own time, and this row stays until
    // reap clears running.
    if (ImGui::Button(cancelLabel, ImVec2(100, 0))) job.cancel.store(true);
    ImGui::SameLine();
    ImGui::ProgressBar(job.progress.load(), ImVec2(-1, 0), v.status.c_str());
}

// The height of the outcome's region: a long summary (every lesson's line) scrolls in it, so the buttons below
// stay on screen.
float resultRegionHeight(const JobView& v)
{
    if (v.result.empty()) return 0;
    // The text is measured as if the scroll bar were there. Without that, a result that needs the
    // bar would wrap into more lines than were counted.
    const float wrap = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize;
    const float height = ImGui::CalcTextSize(v.result.c_str(), nullptr, false, wrap).y + ImGui::GetStyle().ItemSpacing.y;
    // The same height is used to draw the region and, by the callers, to reserve room above it, so
    // the two always agree. A result 500 pixels tall gets 240 and scrolls.
    return std::min(height, 240.0f);
}

void resultText(const JobView& v)
{
    if (v.result.empty()) return;
    ImGui::Separator();
    // The child is ended whether or not it is visible, as ImGui requires an EndChild for each
    // BeginChild.
    ImGui::BeginChild("##result", ImVec2(0, resultRegionHeight(v)), false);
    ImGui::PushStyleColor(ImGuiCol_Text, v.ok ? kOkColour : kFailColour);
    ImGui::TextWrapped("%s", v.result.c_str());
    ImGui::PopStyleColor();
    ImGui::EndChild();
}

// The row under both windows: Generate (while idle and a folder is named), then Cancel with the progress while
// the job runs or Close, then the job's outcome. Returns what the job shows.
template <class Start>
JobView jobFooter(SynthJobState& job, bool withFiles, const char* folder, const std::string& id, bool& open, Start start)
{
    // Generate is blocked while a job runs, so a second press cannot start another on the same
    // state. A blank-looking folder made of spaces still passes this test; the start functions
    // trim it and do nothing if it ends up empty.
    ImGui::BeginDisabled(job.running.load() || folder[0] == 0);
    if (accentButton(("Generate##" + id).c_str(), ImVec4(0.27f, 0.66f, 0.35f, 1), 160)) start();
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Read after the button, so a job started by this very press is already the one shown below.
    const JobView v = viewOf(job, withFiles);
    if (job.running.load()) {
        progressRow(job, v, ("Cancel##" + id).c_str());
    } else if (ImGui::Button(("Close##" + id).c_str(), ImVec2(100, 0))) {
        // Only the flag changes here. The window itself closes its popup at the end of its draw.
        open = false;
    }
    resultText(v);
    return v;
}

template <class Body>
void startThread(SynthJobState& job, std::thread& thread, Body body)
{
    try {
        // Creating a thread can throw when the system has none to give. The caller has already
        // begun the job by then, so the failure must be reported through the job itself.
        thread = zelt::startThread(std::move(body));
    } catch (const std::exception& e) {
        {
            std::lock_guard<std::mutex> lock(job.mutex);
            job.ok = false;
            job.result = std::string("Failed: cannot start the job (") + e.what() + ")";
        }
        // Set last, after the result is in place. On the next draw reap sees it and clears
        // running; without it the job would seem to run forever and Generate would stay blocked.
        job.done.store(true);
    }
}

}  // namespace

std::string riverEstimateLine(const synth::river::Params& settings, std::string* overLimit)
{
    double points = 0, bytes = 0;
    synth::river::estimateOutput(settings, nullptr, &points, &bytes);
    char line[96];
    // Millions are counted in tens, gigabytes in powers of two: 240000000 points and 8160000000
    // bytes read "About 240 million points, 7.6 GB."
    std::snprintf(line, sizeof line, "About %.0f million points, %.1f GB.", points / 1e6, bytes / 1073741824.0);
    // The pointer may be null for a caller that wants just the line. Otherwise the text is always
    // assigned, and is emptied when the points fit, so an old warning does not linger.
    if (overLimit) {
        // A LAS 1.2 header counts at most 2^32 - 1 points; the flight stops when it gets there.
        *overLimit = points > 4294967295.0 ? "That is more points than one LAS file can hold (4,294,967,295): the "
                                             "run would stop there. Make the site smaller or the pulse rate lower."
                                           : "";
    }
    return line;
}

// Ends a finished job on the drawing thread and does nothing until done is set. Only the flags are
// reset; the result and files stay for the window to show. The joinable test covers a job whose
// thread could not be started.
void SynthWindows::reap(SynthJobState& job, std::thread& thread)
{
    if (!job.done.load()) return;
    if (thread.joinable()) thread.join();
    job.running.store(false);
    job.done.store(false);
}

void SynthWindows::shutdown()
{
    for (auto [job, thread] : {std::pair{&synthJob, &synthThread_}, std::pair{&scanJob, &scanThread_}}) {
        // A thread that has finished but was not reaped is still joinable. It has to be joined as
        // well, since destroying a joinable std::thread ends the program.
        if (!thread->joinable()) continue;
        // Cancel is set before the join, so the wait lasts only until the worker notices it
        // instead of for the full run.
        job->cancel.store(true);
        thread->join();
    }
}

void SynthWindows::startSynthGeneration()
{
    if (synthJob.running.load()) return;
    // A finished thread may still be waiting to be reaped, and assigning a new thread over a
    // joinable one would end the program.
    if (synthThread_.joinable()) synthThread_.join();
    const std::string folder = trimSynthFolder(synthFolder);
    if (folder.empty()) return;
    // The request is a full copy of the settings. Edits made in the window during the run
    // therefore do not reach the worker.
    SynthRequest rq;
    rq.kind = std::clamp(synthKind, 0, kSynthKindCount - 1);
    rq.lesson = synthLesson;
    rq.dam = synthDam;
    rq.sheet = synthSheet;
    rq.river = synthRiver;
    // The window's own fields already stop at 100; the floor is repeated for values that did not
    // come through them.
    rq.helixPoints = std::max(synthHelixPoints, 100);
    rq.heightPoints = std::max(synthHeightPoints, 100);
    rq.folder = folder;
    // Kind 0 writes a whole set of lesson clouds with names of their own, so just the other kinds
    // carry a file name.
    if (rq.kind != 0) rq.fileName = synthLasName(rq.kind, synthName);
    // The job's state is prepared before the thread exists. Done afterwards, it could wipe out
    // what a quick worker had already reported.
    beginSynthJob(synthJob, folder);
    // The request is captured by value, but the job state is reached through this object, which
    // must therefore outlive the thread. The shutdown join provides for that.
    startThread(synthJob, synthThread_, [this, rq] { runSynthGeneration(synthJob, rq); });
}

void SynthWindows::startSynthScanJob()
{
    if (scanJob.running.load()) return;
    if (scanThread_.joinable()) scanThread_.join();
    const std::string folder = trimSynthFolder(scanJobFolder);
    if (folder.empty()) return;
    beginSynthJob(scanJob, folder);
    // The parameters and the trimmed folder are copied into the thread, so the Defaults button or
    // an edit during the run affects only the next job.
    startThread(scanJob, scanThread_, [this, params = scanJobParams, folder] { runSynthScanJob(scanJob, params, folder); });
}

// Suggests a folder for an open window whose field is still empty; text already in a field is
// kept. For a project saved as /work/site/plan the suggestions are /work/site for the clouds and
// /work/site/scan_job for the scan job. An unsaved project uses the desktop.
void SynthWindows::fillDefaultFolders(const SynthWindowHost& host)
{
    const std::string project = host.projectPath ? host.projectPath() : std::string();
    const std::filesystem::path base =
        project.empty() ? platform::desktopDir() : std::filesystem::path(project).parent_path();
    if (synthOpen && synthFolder[0] == 0) copyText(synthFolder, sizeof synthFolder, base.string());
    if (scanJobOpen && scanJobFolder[0] == 0) copyText(scanJobFolder, sizeof scanJobFolder, (base / "scan_job").string());
}

namespace {

// The folder field's width that leaves its label and the Browse... button after it their whole text.
float folderFieldWidth(const char* fieldLabel, const char* browseLabel)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // The true argument leaves out everything from the ## on, as the label is drawn without it
    // too.
    const float label = ImGui::CalcTextSize(fieldLabel, nullptr, true).x + style.ItemInnerSpacing.x;
    const float button = ImGui::CalcTextSize(browseLabel, nullptr, true).x + 2 * style.FramePadding.x + style.ItemSpacing.x;
    // With 600 pixels available, a label taking 50 and a button taking 90 leave 460 for the field.
    // In a very narrow window it still gets 80, and the row then runs over.
    return std::max(80.0f, ImGui::GetContentRegionAvail().x - label - button);
}

}  // namespace

void SynthWindows::browseButton(const SynthWindowHost& host, const char* label, const char* title, char* folder,
                                std::size_t size)
{
    ImGui::SameLine();
    ImGui::BeginDisabled(!host.pickFolder);
    const bool pressed = ImGui::Button(label, ImVec2(-1, 0));
    ImGui::EndDisabled();
    // The callback is tested once more because calling an empty std::function would throw.
    if (!pressed || !host.pickFolder) return;
    // The answer comes on a later frame, so the buffer's address and size are captured and the
    // buffer must still exist then. The callers pass member arrays. An empty pick, as from a
    // cancelled dialog, leaves the folder unchanged.
    host.pickFolder(title, folder, [folder, size](const std::string& picked) {
        if (!picked.empty()) copyText(folder, size, picked);
    });
    // A modal window would keep the picker from being used: it closes and comes back once the picker is gone.
    ImGui::CloseCurrentPopup();
}

void SynthWindows::drawSynthModals(const SynthWindowHost& host)
{
    // Nothing is drawn or reaped while the picker is up. The open flags stay set, so the first
    // draw after it opens the window again, and a job that finished meanwhile is reaped then.
    if (host.pickerOpen && host.pickerOpen()) return;
    // Reaping comes before the drawing, so the frame that finds a job finished already shows its
    // result and Close instead of a progress bar.
    reap(synthJob, synthThread_);
    drawSynthWindow(host);
    reap(scanJob, scanThread_);
    drawScanJobWindow(host);
}

void SynthWindows::drawSynthWindow(const SynthWindowHost& host)
{
    const char* title = "Generate synthetic clouds##synth";
    // The flag states the wish and the popup is the fact. This runs only when they differ, that is
    // on first opening and after the picker closed the popup, so the defaults are not refilled on
    // every frame.
    if (synthOpen && !ImGui::IsPopupOpen(title)) {
        fillDefaultFolders(host);
        if (synthName[0] == 0) copyText(synthName, sizeof synthName, synthFileName(synthKind));
        ImGui::OpenPopup(title);
    }
    // The flag's address lets the title bar's close button clear it, which has the same effect as
    // Close.
    if (!beginGeneratorModal(title, &synthOpen, 640)) return;
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    ImGui::TextWrapped("Point clouds made up for testing and teaching, written as LAS 1.2. The same generators "
                       "build the repository's clouds/ folder.");
    ImGui::PopStyleColor();
    const int before = synthKind;
    ImGui::SetNextItemWidth(-(ImGui::CalcTextSize("Generator").x + ImGui::GetStyle().ItemInnerSpacing.x));
    ui::reportedCombo("Generator", &synthKind, kKindItems, kSynthKindCount);
    synthKind = std::clamp(synthKind, 0, kSynthKindCount - 1);
    // A change of generator replaces the file name, including one the user typed. Picking the same
    // entry again keeps it.
    if (synthKind != before) copyText(synthName, sizeof synthName, synthFileName(synthKind));
    ImGui::TextWrapped("%s", kKindDescriptions[synthKind]);
    ImGui::Separator();
    switch (synthKind) {
    case 0: {
        inputInt("Seed##synthSeed", synthLesson.seed, 0, 1000000);
        // The setting uses -1 for all lessons and counts from 0, while the combo has "All lessons"
        // as entry 0. Lesson 4 is therefore shown as entry 5, and entry 0 is stored as -1.
        int shown = synthLesson.lesson + 1;
        std::vector<const char*> lessons{"All lessons"};
        for (int i = 0; i < lessonCount(); ++i) lessons.push_back(lessonName(i));
        ImGui::SetNextItemWidth(-1);
        ui::reportedCombo("##p_Lesson", &shown, lessons.data(), int(lessons.size()));
        synthLesson.lesson = std::clamp(shown - 1, -1, lessonCount() - 1);
        break;
    }
    case 1:
        dragDouble("Spacing", synthDam.spacing, 0.001, 0.005, 2, "%.3f m");
        ui::helpMarker("Point spacing on every surface. 0.05 m is about 2.3 million points; 0.02 m is about 14 million. "
                   "Finer than about 0.01 m (over 60 million) is refused.");
        dragDouble("Noise sigma", synthDam.noiseSigma, 0.001, 0, 0.5, "%.3f m");
        inputInt("Seed##synthDamSeed", synthDam.seed, 0, 1000000);
        ImGui::Checkbox("Defects (crack, spall, bulge, occlusion, vegetation, multipath)", &synthDam.defects);
        ImGui::Checkbox("Write the ground-truth CSV beside it", &synthDam.writeTruth);
        break;
    case 2:
        dragDouble("Size", synthSheet.size, 0.5, 5, 5000, "%.0f m");
        dragDouble("Spacing##sheet", synthSheet.spacing, 0.01, 0.05, 10, "%.2f m");
        dragPercent("Slope", synthSheet.slope, 0.1, 0, 100, "%.0f %%");
        dragDouble("Ground sigma", synthSheet.groundSigma, 0.001, 0, 1, "%.3f m");
        inputInt("Air points##synthAir", synthSheet.airPoints, 0, 1000000);
        inputInt("Low points##synthLow", synthSheet.lowPoints, 0, 1000000);
        inputInt("Seed##synthSheetSeed", synthSheet.seed, 0, 1000000);
        break;
    // This case and the next share a widget label. Only one of them is drawn in a frame, so their
    // ids do not clash.
    case 3: inputInt("Points##synthPoints", synthHelixPoints, 100, 50000000); break;
    case 4: inputInt("Points##synthPoints", synthHeightPoints, 100, 50000000); break;
    default: {
        // The survey's many rows scroll in their own region, so the estimate, the folder, Generate and the outcome
        // below them stay on screen.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float estimate = ImGui::GetTextLineHeightWithSpacing() * 3;  // the line, and the limit's two
        const float below = 4 * ImGui::GetFrameHeightWithSpacing() + estimate +
                            resultRegionHeight(viewOf(synthJob, false)) + style.ItemSpacing.y + style.WindowPadding.y;
        // What remains after the margin, the content above and the rows below. With a height of
        // 1080, the cursor at 300 and 200 needed below, the region gets 540. In a small window it
        // keeps 120 pixels all the same.
        const float room = ImGui::GetMainViewport()->Size.y - 40 - ImGui::GetCursorPosY() - below;
        ImGui::BeginChild("##synthriversettings", ImVec2(0, std::clamp(room, 120.0f, 900.0f)), false);
        riverRows(synthRiver);
        ImGui::EndChild();
        riverEstimate(synthRiver);
        break;
    }
    }
    ImGui::Separator();
    ImGui::SetNextItemWidth(folderFieldWidth("Folder##synthDir", "Browse...##synthDir"));
    ImGui::InputText("Folder##synthDir", synthFolder, sizeof synthFolder);
    browseButton(host, "Browse...##synthDir", "Folder for the generated clouds", synthFolder, sizeof synthFolder);
    if (synthKind != 0) {
        ImGui::SetNextItemWidth(-1);
        ImGui::InputText("##synthName", synthName, sizeof synthName);
    } else {
        ImGui::TextDisabled("Writes <lesson>.las + <lesson>_clean.las per lesson, and manifest.csv, into the folder.");
    }
    // This may clear synthOpen or start the job, so the code that acts on the flag and on the
    // result comes after it.
    const JobView v = jobFooter(synthJob, true, synthFolder, "synth", synthOpen, [this] { startSynthGeneration(); });
    // Opens the folder the job was started with, not the text in the field, which may have been
    // edited since.
    if (v.ok && !v.result.empty() && ImGui::Button("Open folder##synth") && host.openFolder) host.openFolder(synthJob.folder);
    // The river survey names the LAS it wrote: it opens as a cloud from here.
    if (v.ok && !v.result.empty() && !v.files.empty()) {
        ImGui::SameLine();
        // A new cloud cannot be opened while another is loading or VR is running. A callback the
        // host left unset counts as not busy.
        const bool busy = (host.cloudLoadRunning && host.cloudLoadRunning()) || (host.vrRunning && host.vrRunning());
        ImGui::BeginDisabled(busy);
        if (ImGui::Button("Open the survey##synth")) {
            synthOpen = false;
            if (host.openClouds) host.openClouds(v.files);
        }
        ImGui::EndDisabled();
    }
    // Close, the title bar and the open button all just clear the flag; this one place turns that
    // into a closed popup. It has to stand before EndPopup, while this popup is still the current
    // one.
    if (!synthOpen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void SynthWindows::drawScanJobWindow(const SynthWindowHost& host)
{
    const char* title = "Generate a synthetic scan job##scanjob";
    if (scanJobOpen && !ImGui::IsPopupOpen(title)) {
        fillDefaultFolders(host);
        ImGui::OpenPopup(title);
    }
    if (!beginGeneratorModal(title, &scanJobOpen, 760)) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ScanJobParams& p = scanJobParams;
    ui::textWrappedAtBlanks(
        "A made-up scan job with a known answer, for testing the registration tools. A 3D model is built first -- a "
        "house of rooms with doors (every room reachable from the main door), windows, furniture, a garden with trees "
        "and bushes, a road and a hill -- then a terrestrial scanner is simulated at the centre of every room, in every "
        "doorway and around the house and the site, each station a LAS of about the chosen point count with the noise "
        "and pose errors below. job.json / scans.csv carry the true poses; world_reference.las is the model itself, "
        "noise-free.");
    // The sections scroll in their own region, as tall as the window can be once the buttons and the job's
    // outcome below have their room, so those always stay on screen; the fields leave room for the widest label.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Room for two rows of buttons and for the outcome of the last job. The outcome's height is
    // taken from a view without files, as the list plays no part in it.
    const float below = 2 * ImGui::GetFrameHeightWithSpacing() + resultRegionHeight(viewOf(scanJob, false)) +
                        style.ItemSpacing.y + style.WindowPadding.y;
    const float room = vp->Size.y - 40 - ImGui::GetCursorPosY() - below;
    ImGui::BeginChild("##scanjobsettings", ImVec2(0, std::clamp(room, 120.0f, 560.0f)), false);
    // A negative width means that the fields end that far from the right edge, which leaves room
    // for the label. The longest label in the sections is measured, so a longer one added later
    // has to replace it here.
    ImGui::PushItemWidth(-(ImGui::CalcTextSize("Max distance between outdoor stations").x + style.ItemInnerSpacing.x));
    if (ImGui::CollapsingHeader("House and rooms")) {
        // The part after ## is not shown but belongs to the widget's id, which keeps apart fields
        // in different sections whose visible names could be alike.
        dragDouble("Width (X)##jh", p.houseW, 0.1, 4, 60, "%.1f m");
        dragDouble("Depth (Y)##jh", p.houseD, 0.1, 4, 60, "%.1f m");
        dragDouble("Wall height##jh", p.wallH, 0.05, 2, 6, "%.2f m");
        dragDouble("Wall thickness##jh", p.wallThickness, 0.01, 0.08, 0.6, "%.2f m");
        inputInt("Rooms across (X)##jrx", p.roomsX, 1, 8);
        inputInt("Rooms deep (Y)##jry", p.roomsY, 1, 8);
        dragDouble("Door width##jh", p.doorW, 0.01, 0.6, 2, "%.2f m");
        dragDouble("Door height##jh", p.doorH, 0.01, 1.8, 3, "%.2f m");
        dragDouble("Extra doors chance##jh", p.extraDoorChance, 0.01, 0, 1, "%.2f");
        ui::helpMarker("Doors are a random spanning tree of the room grid from the entrance room, so every room is "
                   "reachable from the main door; each remaining wall between two rooms gets a door with this chance "
                   "(loops).");
        inputInt("Windows per exterior wall##jww", p.windowsPerWall, 0, 4);
        dragDouble("Window width##jh", p.windowW, 0.01, 0.4, 3, "%.2f m");
        dragDouble("Window height##jh", p.windowH, 0.01, 0.4, 2.5, "%.2f m");
        dragDouble("Window sill##jh", p.windowSill, 0.01, 0.2, 1.8, "%.2f m");
        dragDouble("Glass return chance##jh", p.glassReturn, 0.01, 0, 1, "%.2f");
        ui::helpMarker("A beam hitting window glass returns from it with this chance, else passes through and hits what "
                   "lies beyond -- the scanner-through-glass effect.");
        const char* roofs[2] = {"Flat", "Gable"};
        ui::reportedCombo("Roof##jh", &p.roofKind, roofs, 2);
        dragDouble("Roof pitch##jh", p.roofPitchDeg, 0.5, 5, 60, "%.0f deg");
        dragDouble("Roof overhang##jh", p.roofOverhang, 0.01, 0, 2, "%.2f m");
        inputInt("Furniture per room, min##jomin", p.furnitureMin, 0, 20);
        inputInt("Furniture per room, max##jomax", p.furnitureMax, 0, 20);
    }
    if (ImGui::CollapsingHeader("Site: garden, road, hill")) {
        dragDouble("Site width (X)##js", p.siteW, 0.5, 12, 500, "%.0f m");
        dragDouble("Site depth (Y)##js", p.siteD, 0.5, 12, 500, "%.0f m");
        inputInt("Trees##jtrees", p.trees, 0, 500);
        inputInt("Bushes##jbushes", p.bushes, 0, 1000);
        dragDouble("Tree height, min##js", p.treeHMin, 0.1, 1, 30, "%.1f m");
        dragDouble("Tree height, max##js", p.treeHMax, 0.1, 1, 40, "%.1f m");
        dragDouble("Hill height##js", p.hillH, 0.1, 0, 40, "%.1f m");
        dragDouble("Hill radius##js", p.hillR, 0.1, 1, 200, "%.1f m");
        // The hill and road positions are fractions of the site, so they keep their place when its
        // size changes: 0.25 on a site 80 m wide is 20 m from its edge.
        dragDouble("Hill position X##js", p.hillX, 0.01, 0, 1, "%.2f of the site");
        dragDouble("Hill position Y##js", p.hillY, 0.01, 0, 1, "%.2f of the site");
        dragDouble("Terrain roughness##js", p.roughness, 0.01, 0, 3, "%.2f m");
        dragDouble("Road width##js", p.roadW, 0.1, 0, 30, "%.1f m");
        dragDouble("Road position##js", p.roadPos, 0.01, 0, 1, "%.2f of the site depth");
        dragDouble("World origin X##js", p.origin[0], 1, -10000000, 10000000, "%.1f m");
        dragDouble("World origin Y##js", p.origin[1], 1, -10000000, 10000000, "%.1f m");
        dragDouble("World origin Z##js", p.origin[2], 1, -100000, 100000, "%.1f m");
        ui::helpMarker("Added to every coordinate on output: put the site at survey coordinates to test the "
                   "large-coordinate handling as well.");
    }
    if (ImGui::CollapsingHeader("Scanner and stations", ImGuiTreeNodeFlags_DefaultOpen)) {
        inputInt("Points per station##jpts", p.pointsPerScan, 1000, 20000000);
        dragDouble("Max distance between outdoor stations##jc", p.scanSpacing, 0.1, 2, 100, "%.1f m");
        dragDouble("Tripod height##jc", p.tripodH, 0.01, 0.3, 3, "%.2f m");
        dragDouble("Elevation, lowest beam##jc", p.elevMinDeg, 0.5, -90, 0, "%.0f deg");
        dragDouble("Elevation, highest beam##jc", p.elevMaxDeg, 0.5, 0, 90, "%.0f deg");
        dragDouble("Max range##jc", p.maxRange, 0.5, 5, 1000, "%.0f m");
        ImGui::Checkbox("Stations in the rooms (centre)##jc", &p.stationsRooms);
        ImGui::Checkbox("Stations in the doorways##jc", &p.stationsDoors);
        ImGui::Checkbox("Stations outside (ring around the house + site grid)##jc", &p.stationsOutside);
        inputInt("Seed##jseed", p.seed, 0, 1000000);
    }
    if (ImGui::CollapsingHeader("Noise and errors", ImGuiTreeNodeFlags_DefaultOpen)) {
        dragDouble("Range noise##jn", p.rangeNoise, 0.0005, 0, 0.5, "%.4f m");
        dragDouble("Range noise per metre##jn", p.rangeNoisePerM, 0.0001, 0, 0.05, "%.4f m/m");
        dragDouble("Beam angle noise##jn", p.angleNoiseDeg, 0.001, 0, 2, "%.3f deg");
        dragDouble("Outliers##jn", p.outlierFrac, 0.0005, 0, 0.5, "%.4f of the returns");
        dragDouble("Dropouts##jn", p.dropoutFrac, 0.005, 0, 0.9, "%.3f of the returns");
        dragDouble("Intensity noise##jn", p.intensityNoise, 0.005, 0, 1, "%.3f");
        dragDouble("Colour noise##jn", p.colourNoise, 0.5, 0, 128, "%.0f / 255");
        dragDouble("Station range scale error##jn", p.rangeScaleErr, 0.0001, 0, 0.05, "%.5f");
        ui::helpMarker("A per-station scale factor on every range, 1 + N(0, this): a scanner calibration error.");
        const char* poseHelp =
            "Each station's TRUE pose is where the scanner stood; the perturbed pose adds these Gaussian errors. The "
            "'perturbed world' output frame bakes the perturbed pose into the LAS -- the registration has to find the "
            "way back; job.json has both poses.";
        dragDouble("Pose error, position##jn", p.poseErrPos, 0.01, 0, 20, "%.3f m");
        ui::helpMarker(poseHelp);
        dragDouble("Pose error, yaw##jn", p.poseErrYawDeg, 0.1, 0, 180, "%.2f deg");
        ui::helpMarker(poseHelp);
        dragDouble("Pose error, tilt##jn", p.poseErrTiltDeg, 0.05, 0, 30, "%.2f deg");
        ui::helpMarker(poseHelp);
    }
    if (ImGui::CollapsingHeader("Output", ImGuiTreeNodeFlags_DefaultOpen)) {
        const char* frames[3] = {"Perturbed world (true pose + the pose errors)",
                                 "Scanner-local (each station at its own origin)", "True world (no pose error)"};
        ui::reportedCombo("Coordinate frame##jo", &p.outputFrame, frames, 3);
        ImGui::Checkbox("Write world_reference.las (the model sampled, no noise)##jo", &p.writeReference);
        // The spacing row is hidden while the reference is off, but its value is kept for when it
        // is switched on again.
        if (p.writeReference) dragDouble("Reference spacing##jo", p.referenceSpacing, 0.005, 0.01, 2, "%.3f m");
        ImGui::Checkbox("Write world.obj (the model)##jo", &p.writeObj);
        ImGui::SetNextItemWidth(folderFieldWidth("Folder##scanJobDir", "Browse...##scanJobDir"));
        ImGui::InputText("Folder##scanJobDir", scanJobFolder, sizeof scanJobFolder);
        browseButton(host, "Browse...##scanJobDir", "Folder for the scan job", scanJobFolder, sizeof scanJobFolder);
    }
    // Balances the push above and has to come before EndChild, since item widths belong to the
    // window they were pushed in.
    ImGui::PopItemWidth();
    ImGui::EndChild();
    // Assigns a newly built set of parameters. The output folder is not among them and stays as
    // typed.
    if (ImGui::Button("Defaults##scanjob", ImVec2(120, 0))) scanJobParams = ScanJobParams{};
    ImGui::SameLine();
    const JobView v = jobFooter(scanJob, true, scanJobFolder, "scanjob", scanJobOpen, [this] { startSynthScanJob(); });
    if (v.ok && !v.result.empty()) {
        if (ImGui::Button("Open folder##scanjob") && host.openFolder) host.openFolder(scanJob.folder);
        ImGui::SameLine();
        const bool busy = (host.cloudLoadRunning && host.cloudLoadRunning()) || (host.vrRunning && host.vrRunning());
        char label[96];
        std::snprintf(label, sizeof label, "Load all %zu stations##scanjob", v.files.size());
        // The job may have succeeded without naming a file, and then there is nothing to load.
        ImGui::BeginDisabled(v.files.empty() || busy);
        if (accentButton(label, ImVec4(0.13f, 0.66f, 0.60f, 1), 0)) {
            // The flag is cleared before the files are handed over, and the popup closes at the
            // end of this draw.
            scanJobOpen = false;
            if (host.openClouds) host.openClouds(v.files);
        }
        ImGui::EndDisabled();
    }
    if (!scanJobOpen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace zelt
