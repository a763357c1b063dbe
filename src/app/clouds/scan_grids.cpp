/*
 * Reads scan grids from their source E57 on background threads and draws the selected cloud's grid
 * as a picture. A loaded cloud is queued, the per-frame pump turns one queue entry at a time into
 * the current job, and landing that job on the UI thread loads the grid into the cloud and marks
 * the picture stale. The queue, the tried keys and the current job belong to the UI thread; a
 * reading thread reports through its own job, whose done flag hands the result over. Shutdown must
 * come before destruction, because it joins the threads.
 */
#include "app/clouds/scan_grids.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/panel_service.h"
#include "app/gpu/gpu_context.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/octree/octree_source.h"
#include "cloud/scans/scan_grid.h"
#include "core/thread_start.h"

#include "ui/property_rows.h"
#include "ui/imgui_glue/window_appearing.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

const char* const kPanelName = "Scan grid";
const char* const kModes[] = {"Range", "Intensity", "Colour", "Normal", "Coverage"};
const char* const kZooms[] = {"Fit", "1:1", "2:1"};

const char* const kGridHelp =
    "A terrestrial scan is a raster of angular cells: the scanner turns through a grid of directions and keeps one "
    "return in each. An E57 saved with its grid gives every point its row and column -- this panel draws that "
    "raster, one pixel a cell: across, the azimuth (clockwise, as the scanner looking out saw it), down, the "
    "elevation (the zenith at the top). Two pixels side by side are neighbours on the surface; a black pixel is a "
    "cell with no return -- sky, glass, a distant surface -- or a point this load left out.\n\nThe grid is read from "
    "the E57 once, matching each point of the cloud to its cell by its position, and kept beside the octree "
    "(grid.bin), so the cloud opens with it from then on. A cloud cropped and saved keeps the cells of the points "
    "it kept. A merged or resampled cloud has none, and an E57 holding several scans is not read (one cloud, one "
    "scanner).";
const char* const kModeHelp =
    "Range: the distance from the scanner, near dark blue to far red (2nd to 98th percentile).\nIntensity: the "
    "return's strength, stretched the same way.\nColour: the points' own colours.\nNormal: the grid normals as RGB "
    "(x, y, z).\nCoverage: green = one point shown, yellow = a cell holding more than one point, red = only hidden "
    "or deleted points, black = none loaded.";
const char* const kReadHelp =
    "Reads the row and column of every point from the E57 and matches them to this cloud's points by position (a "
    "second or two a scan). Written beside the octree as grid.bin, so it is read once.";


// The folder the E57 is looked for from: the octree folder a pack cloud was first packed from, else the cloud's.
std::string e57SearchFolder(const CloudSlot& slot)
{
    // Dereferences the octree unchecked, so callers make sure the slot holds one first.
    const LoadedOctree& c = *slot.octree;
    if (c.source && c.source->isPack()) return c.source->entry.sourceFolder;
    return c.sourcePath;
}

// Scanner position in the cloud's point coordinates.
void scannerInCloud(const CloudSlot& slot, double out[3])
{
    const LoadedOctree& c = *slot.octree;
    // The shift moves the scanner into the shared frame and cloudMin is the origin of the loaded
    // points. On one axis, a scanner at 100 with shift 5 and cloudMin 98 comes out at 7.
    for (int a = 0; a < 3; ++a) out[a] = c.gridInfo.scanner[a] + slot.shift[a] - c.cloudMin[a];
}

// The grid's rows may run along either angle, so these two swap together. With 2000 rows, 5000
// columns and azimuthAlongRows set, the azimuth count is 2000 and the elevation count 5000.
int azimuthCount(const sg::GridInfo& g) { return g.azimuthAlongRows ? g.rows : g.cols; }
int elevationCount(const sg::GridInfo& g) { return g.azimuthAlongRows ? g.cols : g.rows; }

}  // namespace

ScanGridPart::ScanGridPart(App& app) : app_(app) {}

std::string ScanGridPart::cloudKey(const CloudSlot& slot)
{
    // A slot without an octree gives an empty key, which the on-load path takes as nothing to
    // read.
    if (!slot.octree) return {};
    const LoadedOctree& c = *slot.octree;
    if (c.source && c.source->isPack()) return c.source->describe();
    return c.sourcePath;
}

void ScanGridPart::attachScanGridsOnLoad(int index)
{
    std::vector<CloudSlot>& clouds = app_.cloudList.clouds;
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    const CloudSlot& slot = clouds[std::size_t(index)];
    if (sg::hasScanGrid(*slot.octree)) return;
    const std::string key = cloudKey(slot);
    // One automatic read per key: a key already tried, being read now or waiting in the queue is
    // not queued again.
    if (key.empty() || tried.count(key) || (job && job->key == key)) return;
    for (const QueuedRead& q : queue)
        if (q.key == key) return;
    const std::string e57 = sg::findSourceE57(slot.sourcePath, e57SearchFolder(slot));
    if (e57.empty()) return;
    QueuedRead q;
    q.cloudId = slot.id;
    q.key = key;
    q.e57Path = e57;
    // The shared source stays alive while the entry waits, even if the cloud is closed meanwhile.
    if (slot.octree->source && slot.octree->source->isPack()) q.source = slot.octree->source;
    queue.push_back(std::move(q));
    ++batchQueued;
}

void ScanGridPart::startJob(std::shared_ptr<SgJob> next, const std::string& e57Path, const std::string& folder,
                            const double* latticeOrigin)
{
    // The job becomes current before its thread exists, so a failed start still lands through
    // landJob. A job it replaces keeps its thread in threads_, but landJob no longer sees it.
    job = next;
    std::array<double, 3> origin{};
    const bool hasOrigin = latticeOrigin != nullptr;
    // The origin is copied here and captured by value, so the reading thread does not depend on
    // the caller's pointer.
    if (hasOrigin) origin = {latticeOrigin[0], latticeOrigin[1], latticeOrigin[2]};
    std::thread thread;
    try {
        threads_.reserve(threads_.size() + 1);  // room first, so a started read is never dropped unjoined
        // Capturing the job's shared pointer keeps it alive for the thread even after another job
        // has taken its place.
        thread = startThread([next, e57Path, folder, origin, hasOrigin] {
            const auto start = std::chrono::steady_clock::now();
            bool ok = false;
            try {
                // With a source the grid comes back as bytes in gridBin and gridTxt for landJob to
                // install; without one the read works on the octree folder.
                ok = next->source ? sg::attachSource(e57Path, *next->source, hasOrigin ? origin.data() : nullptr,
                                                     next->result, &next->error, &next->control, next->gridBin,
                                                     next->gridTxt)
                                  : sg::attach(e57Path, folder, next->result, &next->error, &next->control);
            } catch (const std::exception& e) {
                next->error = e.what();  // out of memory and the like end the read, not the program
            }
            next->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            next->ok.store(ok);
            // Must stay the last write: once the UI thread sees done, it reads ok, error, result
            // and the grid bytes without a lock.
            next->done.store(true);
        });
    } catch (const std::exception& e) {
        // Landed as a failed read: the window says why and the batch goes on with the next cloud.
        next->error = std::string("the read could not start: ") + e.what();
        // ok is still false here, so landJob takes the failure branch.
        next->done.store(true);
        return;
    }
    threads_.emplace_back(next, std::move(thread));
}

void ScanGridPart::scanGridPump()
{
    // Threads that have finished are joined here each frame, including those of reads that were
    // replaced.
    reapThreads(false);
    if (job || queue.empty() || app_.loader.running.load()) return;
    QueuedRead q = std::move(queue.front());
    queue.pop_front();
    ++batchStarted;
    // A cloud closed while its read waited, or read meanwhile, is passed over.
    const int slot = app_.cloudList.loadedSlotForId(q.cloudId);
    // Returns rather than looping, so a skipped entry costs one frame and the next call takes the
    // following one.
    if (slot < 0 || tried.count(q.key)) return;
    // Marked before the read starts, so a read that fails is not repeated by itself; the window's
    // button can still ask for it.
    tried.insert(q.key);
    auto next = std::make_shared<SgJob>();
    next->key = q.key;
    next->cloudId = q.cloudId;
    // Makes landJob keep quiet about a failure, since the user did not ask for this read.
    next->automatic = true;
    next->source = q.source;
    const double* origin = nullptr;
    if (q.source && q.source->entry.hasLasOffset) origin = q.source->entry.lasOffset.data();
    // The key doubles as the folder: for a cloud without a pack it is the sourcePath, and for a
    // pack the source is set and the folder goes unused.
    startJob(next, q.e57Path, q.key, origin);
    if (batchQueued > 1) {
        char text[96];
        std::snprintf(text, sizeof text, "Reading the scan grids: %d of %d...", batchStarted, batchQueued);
        app_.shared.setStatus(text);
    }
}

// Takes over a finished read on the UI thread. The cloud is looked up again, because the list may
// have changed while the read ran.
void ScanGridPart::landJob()
{
    if (!job || !job->done.load()) return;
    // Emptying job first lets the pump start the next queued read on the following frame.
    const std::shared_ptr<SgJob> landed = std::move(job);
    job.reset();
    if (landed->ok.load()) {
        for (CloudSlot& slot : app_.cloudList.clouds) {
            // Both id and key must match: the id finds the slot, and the key rejects a slot that
            // has since taken another octree.
            if (slot.id != landed->cloudId || !slot.octree || cloudKey(slot) != landed->key) continue;
            LoadedOctree& cloud = *slot.octree;
            // A pack cloud takes the grid as replacement files; the next save stores them in the pack.
            if (cloud.source && cloud.source->isPack() && cloud.source == landed->source) {
                // Both replacement files are set before loadScanGrid, which then loads the grid
                // into the cloud. The source comparison above keeps the bytes out of a source
                // other than the one they were read for.
                cloud.source->setOverride(octree_file::grid, std::make_shared<const std::string>(landed->gridBin));
                cloud.source->setOverride(octree_file::gridText, std::make_shared<const std::string>(landed->gridTxt));
            }
            std::string error;
            if (loadScanGrid(&cloud, &error)) {
                const sg::AttachResult& r = landed->result;
                char text[256];
                std::snprintf(text, sizeof text, "Scan grid read: %d x %d cells, %llu of %llu points placed%s (%.1f s).",
                              azimuthCount(cloud.gridInfo), elevationCount(cloud.gridInfo),
                              static_cast<unsigned long long>(r.placed), static_cast<unsigned long long>(r.points),
                              // A point's key is thousandths of the file's unit.
                              r.placed == r.exact                   ? ""
                              : app_.shared.lengthText().feet() ? ", some within a thousandth of a foot"
                                                                : ", some within a millimetre",
                              landed->seconds);
                message = text;
            } else {
                message = "The scan grid was written but not read back: " + error;
            }
        }
    } else if (!landed->automatic) {
        message = "Scan grid: " + landed->error + ".";
    }
    // The new grid may leave every count in the picture key unchanged, so the rebuild is forced.
    pictureKeyValid = false;
    if (queue.empty()) {
        if (batchQueued > 1) {
            char text[96];
            std::snprintf(text, sizeof text, "Scan grids read for %d clouds.", batchQueued);
            app_.shared.setStatus(text);
        }
        batchQueued = batchStarted = 0;
    }
}

void ScanGridPart::drawScanGridWindow()
{
    // Pumping and landing run even while the panel is hidden, so reads queued on load finish
    // without the window.
    scanGridPump();
    landJob();
    if (app_.panelService->panelShown(kPanelName)) drawWindow();
}

void ScanGridPart::drawWindow()
{
    if (!ui::windowMayAppear(kPanelName)) return;
    ImGui::SetNextWindowSize(ImVec2(620, 480), ImGuiCond_FirstUseEver);
    bool open = true;
    const bool drawn = ImGui::Begin(kPanelName, &open);
    if (!open) app_.panelService->setPanelShown(kPanelName, false);
    if (!drawn) {
        // ImGui needs End after every Begin, also when Begin reports a collapsed or clipped
        // window, so each early return below calls it.
        ImGui::End();
        return;
    }
    std::vector<CloudSlot>& clouds = app_.cloudList.clouds;
    const int selected = app_.cloudList.selectedCloud;
    // drawPicture indexes the list by selectedCloud without a check of its own and relies on this
    // one.
    if (selected < 0 || std::size_t(selected) >= clouds.size() || !clouds[std::size_t(selected)].octree ||
        clouds[std::size_t(selected)].octree->points.empty()) {
        ImGui::TextDisabled("Open a cloud (or click one) to see its scan grid.");
        ImGui::End();
        return;
    }
    CloudSlot& slot = clouds[std::size_t(selected)];
    ImGui::TextUnformatted(slot.name.c_str());
    ui::helpMarker(kGridHelp);
    if (sg::hasScanGrid(*slot.octree))
        drawGrid(slot);
    else
        drawNoGrid(slot);
    if (!message.empty()) ImGui::TextWrapped("%s", message.c_str());
    ImGui::End();
}

void ScanGridPart::drawGrid(CloudSlot& slot)
{
    const LoadedOctree& cloud = *slot.octree;
    const sg::GridInfo& g = cloud.gridInfo;
    ImGui::Text("Grid %d x %d", azimuthCount(g), elevationCount(g));
    ImGui::SameLine();
    ImGui::TextDisabled("(azimuth x elevation cells; the E57's %d rows x %d columns, the %s along the azimuth)", g.rows,
                        g.cols, g.azimuthAlongRows ? "rows" : "columns");
    ui::reportedCombo("Show##sgmode", &mode, kModes, 5);
    ui::helpMarker(kModeHelp);
    ui::reportedCombo("Zoom##sgzoom", &zoom, kZooms, 3);
    ImGui::SameLine();
    if (ImGui::SmallButton("Refresh##sgref")) pictureKeyValid = false;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Redraw after editing the cloud (a crop, a delete, a new colouring).");

    // The key compares the cloud's address, counts and the mode, not contents. Recolouring a
    // million points leaves the colour bytes at 3,000,000, so such an edit shows only after
    // Refresh.
    const PictureKey key{&cloud, cloud.points.size(), cloud.gridCells.size(), cloud.savedColours.size(),
                         cloud.normals.size(), mode};
    if (!pictureKeyValid || !(key == pictureKey)) {
        rebuildPicture(slot);
        // Stored even when the rebuild failed, so a failing build is not repeated every frame. A
        // changed key, Refresh or a landed read tries again.
        pictureKey = key;
        pictureKeyValid = true;
    }
    const sg::GridImageStats& s = image.stats;
    // Zero until a first image is built, hence the guard in the percentage. An image of 1000 x 500
    // with 400,000 cells filled gives 80%.
    const double area = double(image.width) * double(image.height);
    ImGui::TextDisabled("%zu points on %zu cells (%.0f%% of the grid)%s", std::size_t(s.points), std::size_t(s.cells),
                        area > 0 ? double(s.cells) * 100.0 / area : 0.0, s.hidden ? "," : ".");
    if (s.hidden) {
        ImGui::SameLine(0, 4);
        ImGui::TextDisabled("%zu hidden or deleted.", std::size_t(s.hidden));
    }
    if (cloud.points.size() < cloud.filePoints)
        ImGui::TextColored(ImVec4(1.0f, 0.72f, 0.35f, 1.0f),
                           "This load holds %zu of the scan's %llu points (Detail / Point budget): the grid shows only "
                           "those.",
                           cloud.points.size(), static_cast<unsigned long long>(cloud.filePoints));
    if (mode == sg::gridRange && s.rangeFar > 0)
        ImGui::TextDisabled(app_.shared.lengthText()("Range %.1f m (dark blue) to %.1f m (red)").c_str(),
                            double(s.rangeNear), double(s.rangeFar));
    if (picture) drawPicture();
}

void ScanGridPart::drawPicture()
{
    const std::vector<CloudSlot>& clouds = app_.cloudList.clouds;
    const CloudSlot& slot = clouds[std::size_t(app_.cloudList.selectedCloud)];
    const float available = ImGui::GetContentRegionAvail().x;
    // Fit leaves 4 pixels spare: with 604 available and an image 1200 wide the scale is 600 / 1200
    // = 0.5. The floor of 0.05 keeps it positive in a very narrow window, as the hover code
    // divides by it.
    const float scale = zoom == 1 ? 1.0f : zoom == 2 ? 2.0f : std::max(0.05f, (available - 4) / float(image.width));
    const ImVec2 size(float(image.width) * scale, float(image.height) * scale);
    const float height = std::max(80.0f, std::min(size.y + 18, ImGui::GetContentRegionAvail().y));
    ImGui::BeginChild("##sgimg", ImVec2(0, height), false, ImGuiWindowFlags_HorizontalScrollbar);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(corner, ImVec2(corner.x + size.x, corner.y + size.y), IM_COL32(0, 0, 0, 255));
    ImGui::Image(picture.texture, size);
    if (ImGui::IsItemHovered()) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // Undoes the scale: a mouse 51 pixels right of the corner at scale 0.5 is over image
        // column 102. The clamp keeps the far edge inside the image, since x and y index
        // pointOfPixel below.
        const int x = std::clamp(int((mouse.x - corner.x) / scale), 0, image.width - 1);
        const int y = std::clamp(int((mouse.y - corner.y) / scale), 0, image.height - 1);
        int row = 0, column = 0;
        sg::cellOfPixel(slot.octree->gridInfo, image.cellsPerPixel, x, y, row, column);
        ImGui::BeginTooltip();
        ImGui::Text("Row %d, column %d", row, column);
        // Pixels are stored row by row: at width 1000, x = 5 and y = 2 read entry 2005. A negative
        // entry means no point.
        const std::int32_t point = image.pointOfPixel[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
        const std::vector<OctPoint>& points = slot.octree->points;
        // The upper bound matters when a rebuild failed and the image still refers to an earlier
        // set of points.
        if (point >= 0 && std::size_t(point) < points.size()) {
            double scanner[3];
            scannerInCloud(slot, scanner);
            const OctPoint& p = points[std::size_t(point)];
            const double dx = p.x - scanner[0], dy = p.y - scanner[1], dz = p.z - scanner[2];
            ImGui::Text(app_.shared.lengthText()("Range %.3f m, intensity %d").c_str(), std::sqrt(dx * dx + dy * dy + dz * dz),
                        int(p.a));
        } else {
            ImGui::TextDisabled("No point loaded in this cell");
        }
        ImGui::EndTooltip();
    }
    ImGui::EndChild();
}

void ScanGridPart::drawNoGrid(CloudSlot& slot)
{
    const LoadedOctree& cloud = *slot.octree;
    const std::string e57 = sg::findSourceE57(slot.sourcePath, cloud.sourcePath);
    if (e57.empty()) {
        ImGui::TextWrapped(
            "This cloud has no scan grid. Only a scan opened from an E57 that carries its grid (a row and a column "
            "for every point) has one.");
        return;
    }
    const std::string key = cloudKey(slot);
    if (job && job->key == key) {
        ImGui::TextUnformatted("Reading the scan grid from the E57...");
        ImGui::ProgressBar(job->control.progress.load(), ImVec2(-1, 0));
        // Only raises a flag; the job stays current until its thread sets done and landJob
        // collects it.
        if (ImGui::Button("Cancel##sgcancel")) job->control.cancel.store(true);
        return;
    }
    ImGui::TextWrapped("The scan grid has not been read for this cloud yet.");
    const bool pressed = ImGui::Button("Read the scan grid##sgread");
    ui::helpMarker(kReadHelp);
    // The window starts the read unasked once per key, and only while no load or other read runs.
    // A press skips these conditions and may replace a running read.
    const bool byItself = !tried.count(key) && !app_.loader.running.load() && !job;
    if (!pressed && !byItself) return;
    tried.insert(key);
    message.clear();
    // automatic stays false, so a failure of this read is shown in the window.
    auto next = std::make_shared<SgJob>();
    next->key = key;
    next->cloudId = slot.id;
    // A cloud read from a pack takes the grid the way the on-load reads give it: as the pack's replacement files.
    const double* origin = nullptr;
    if (cloud.source && cloud.source->isPack()) {
        next->source = cloud.source;
        if (cloud.source->entry.hasLasOffset) origin = cloud.source->entry.lasOffset.data();
    }
    startJob(next, e57, cloud.sourcePath, origin);  // a read still running for another cloud is let go
}

void ScanGridPart::rebuildPicture(const CloudSlot& slot)
{
    double scanner[3];
    scannerInCloud(slot, scanner);
    int maxDimension = 16384;
    // A device limit of 0 keeps the 16384 default; otherwise the limit is used, capped at 65535.
    if (const std::uint32_t deviceLimit = app_.gpu.maxImageDimension2D())
        maxDimension = int(std::min<std::uint32_t>(deviceLimit, 65535));
    // Built into a local, so a failed build leaves the previous image and picture in place.
    sg::GridImage next;
    std::string error;
    if (!sg::buildGridImage(*slot.octree, mode, scanner, maxDimension, next, &error)) {
        if (!error.empty()) message = "Scan grid: " + error + ".";
        return;
    }
    image = std::move(next);
    if (!app_.gpu.uiRendererReady() || image.width <= 0 || image.height <= 0) return;
    // Frames already submitted may still sample the old texture, so the device must be idle before
    // it is destroyed below.
    app_.gpu.waitForDeviceIdle();
    ui::UiImage uploaded;
    if (!app_.gpu.createUiImage(image.rgba.data(), image.width, image.height, uploaded, error)) {
        message = "Scan grid: " + error;
        return;
    }
    // The old texture goes only after the new one exists, so a failed upload leaves the old handle
    // valid.
    app_.gpu.destroyUiImage(picture);
    picture = uploaded;
}

void ScanGridPart::releasePicture()
{
    if (app_.gpu.uiRendererReady()) app_.gpu.destroyUiImage(picture);
    // Clears the handle so that drawGrid no longer draws the picture.
    picture = ui::UiImage{};
}

void ScanGridPart::reapThreads(bool all)
{
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (all) it->first->control.cancel.store(true);
        // done is the thread's last step, so joining a finished read hardly waits. With all set,
        // the join lasts until the read notices the cancel or ends.
        if (all || it->first->done.load()) {
            if (it->second.joinable()) it->second.join();
            // The join has to come first: destroying a std::thread that is still joinable ends the
            // program.
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
}

void ScanGridPart::shutdown()
{
    // Joining comes first, so no read is running when the job and the queue are dropped.
    reapThreads(true);
    job.reset();
    queue.clear();
}

}  // namespace zelt
