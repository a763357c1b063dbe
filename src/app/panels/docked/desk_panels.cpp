// The desktop panels bound to the App: the Layers panel's view of the cloud list and the 3D view, and the
// registration of the panels with the panel host.
#include "app/panels/docked/desk_panels.h"

#include "app/app.h"
#include "app/analysis/part.h"
#include "app/analysis/terrain_tools.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/common/chrome_services.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/gpu/gpu_context.h"
#include "app/panels/host.h"
#include "app/registration/guided/guided.h"
#include "app/registration/part.h"
#include "app/surfaces/part.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "cad/cad_edit_ops.h"
#include "cad/dxf_contours.h"
#include "render/view_camera.h"
#include "ui/file_dialog_kinds.h"
#include "platform/utf8_path.h"
#include "platform/environment.h"

#include <imgui.h>

#include <cstdio>
#include <system_error>

namespace zelt {

namespace {

// The callbacks hold App by reference and read its state when called, so the panel sees a newly
// opened cloud without being rebuilt. App must outlive the panel that keeps them.
ui::WorkPlanePanelHost workPlaneHostOf(App& app)
{
    ui::WorkPlanePanelHost h;
    // A selected row is not enough: its octree must be loaded and hold at least one point.
    h.cloudOpen = [&app] { return app.cloudList.selectedCloud >= 0 && app.cloudList.current && !app.cloudList.current->points.empty(); };
    h.cloudOrigin = [&app] {
        // With no current cloud the origin falls back to zero, so the panel can call this without
        // asking cloudOpen first.
        if (!app.cloudList.current) return glm::dvec3(0.0);
        return glm::dvec3(app.cloudList.current->cloudMin[0], app.cloudList.current->cloudMin[1], app.cloudList.current->cloudMin[2]);
    };
    h.lookAtWorkPlane = [&app] { app.viewObjects.lookAtWorkPlane(); };
    h.linesSelected = [&app] {
        // The selected lines are guarded by editMutex, which is held just for this test. If the
        // lock throws, drawGuarded ends the panel's frame with a message.
        std::lock_guard lock(app.shared.editMutex);
        return !app.shared.selectedLines.empty();
    };
    h.workPlaneFromLines = [&app] {
        std::string message;
        app.viewTools.workPlane.workPlaneFromLines(&message);
        app.shared.setStatus(message);
    };
    return h;
}

// As with the work plane, the callbacks read App at call time and need it to outlive the panel.
ui::SectionPanelHost sectionHostOf(App& app)
{
    ui::SectionPanelHost h;
    h.cloud = [&app] {
        ui::SectionCloud c;
        const LoadedOctree* cloud = app.cloudList.current.get();
        // Returned as built, without present being set; the panel must look at present before it
        // uses the numbers.
        if (app.cloudList.selectedCloud < 0 || !cloud || cloud->points.empty()) return c;
        c.present = true;
        for (int a = 0; a < 3; ++a) {
            // The bounds are floats measured from cloudMin, so the sum is made in double to give
            // the survey position: 2.5 with a cloudMin of 500000 gives 500002.5. A float of that
            // size has steps of about 0.03 and would shift the box.
            c.base[a] = double(cloud->boundsMin[a]) + cloud->cloudMin[a];
            c.origin[a] = cloud->cloudMin[a];
            // A flat cloud has no extent along one axis; the floor of 0.01 keeps every extent
            // above zero.
            c.extent[a] = std::max(double(cloud->boundsMax[a]) - double(cloud->boundsMin[a]), 0.01);
        }
        return c;
    };
    h.startInstantSection = [&app] {
        // The 3D panel is brought up first, so that the section starts in a view the user can see.
        app.panelHost.setPanelShown("Spectator 3D", true);
        app.view.startInstantSection();
    };
    return h;
}

}  // namespace

// Members are built in the order the class declares them, so layersHost must stay declared before
// layers, which receives it, and mirrorTexture before vrMirror, which draws from it.
DeskPanels::DeskPanels(App& owner)
    : app(owner),
      layersHost(owner),
      layers(owner.shared, owner.document.history, layersHost),
      workPlane(owner.shared, workPlaneHostOf(owner)),
      section(owner.shared, sectionHostOf(owner)),
      controls(owner.shared, owner.document.console),
      debugOptions(owner.shared),
      mirrorTexture({[&owner](const std::uint8_t* rgba, int w, int h, ui::UiImage& out, std::string& error) {
                         // Window tests make the image fail on purpose to see the panel say so.
                         static const bool failForTest =
                             platform::environmentValue("ZELTA_TEST_MIRROR_FAILS", 8) == std::string("1");
                         // The variable is read once, on the first image made; changing it later
                         // has no effect in the same run. Only the exact text "1" turns the
                         // failure on.
                         if (failForTest) {
                             error = "the GPU refused the image (ZELTA_TEST_MIRROR_FAILS is set).";
                             return false;
                         }
                         // Asked at each image made, so the mirror reports an error while the
                         // renderer is not ready and can succeed at a later try.
                         if (!owner.gpu.uiRendererReady()) {
                             error = "the UI renderer is not ready.";
                             return false;
                         }
                         return owner.gpu.createUiImage(rgba, w, h, out, error);
                     },
                     [&owner](ui::UiImage& image) { owner.gpu.destroyUiImage(image); }},
                    kFramesInFlight),
      vrMirror(owner.shared, [this] {
          // The update must come before lastError is read in the next statement, so that the
          // picture and its error text belong to the same attempt.
          const ImTextureID texture = mirrorTexture.update(app.shared, app.frameClock->frameCount());
          return ui::MirrorPicture{texture, mirrorTexture.lastError};
      })
{
    controls.saveDraftingSettings = [this] { app.commands.saveDraftingSettings(); };
    debugOptions.openGuiColours = [this] { app.panelHost.guiColoursOpen = true; };
    // Bound last, when all members exist, because the service may call layerTableRebuilt, which
    // writes to layers.
    app.layersPanelService.bind(*this);
}

// The destructor's body runs before the members are destroyed, so the service lets go while layers
// is still whole.
DeskPanels::~DeskPanels() { app.layersPanelService.unbind(*this); }

// Stores one draw function for each window name; running them is left to the host. They hold this
// object's address, so it must live for as long as the host may call them.
void DeskPanels::registerPanels()
{
    app.panelHost.panelContents["Layers"] = [this] {
        drawGuarded("Layers", [this] {
            // A fresh duplicate's row offers its name for editing once the copy has landed.
            CloudList& list = app.cloudList;
            // While the duplicate's path is not in the list yet, the index is negative and the
            // request waits for a later frame.
            if (const int copy = list.cloudIndexByPath(list.renameOnLanding); copy >= 0) {
                layers.cloudRenameIndex = copy;
                // A name longer than the buffer is cut short but still ends with a zero byte.
                std::snprintf(layers.cloudRenameBuffer, sizeof layers.cloudRenameBuffer, "%s",
                              list.clouds[std::size_t(copy)].name.c_str());
                layers.cloudRenameFocus = true;
                // Cleared so that this happens once. Otherwise every frame would put the old name
                // back over what the user types.
                list.renameOnLanding.clear();
            }
            layers.draw();
            // Set after the draw, so that it tells of an edit begun or ended in this frame. Rows
            // use -1 for no edit, objects use id 0. A draw that throws skips both flags, which
            // then keep their former values.
            app.panelHost.layersEditingName = layers.layerRenameIndex >= 0 || layers.cloudRenameIndex >= 0 ||
                                              layers.objectRenameId != 0 || layers.surfaceRenameIndex >= 0;
            // Holds only while the panel has the focus and there is a visibility change to take
            // back.
            app.panelHost.layersVisibilityUndoActive = layers.focused && !layers.visibilityUndo.empty();
        });
    };
    app.panelHost.panelContents["Work plane"] = [this] { drawGuarded("Work plane", [this] { workPlane.draw(); }); };
    app.panelHost.panelContents["VR mirror"] = [this] { drawGuarded("VR mirror", [this] { vrMirror.draw(); }); };
    app.panelHost.panelContents["Section"] = [this] { drawGuarded("Section", [this] { section.draw(); }); };
    app.panelHost.panelContents["Controls"] = [this] { drawGuarded("Controls", [this] { controls.draw(); }); };
    app.panelHost.panelContents["Debug options"] = [this] {
        drawGuarded("Debug options", [this] { debugOptions.draw(); });
    };
}

void DeskPanels::clearLayersPanelLists()
{
    // These are row numbers, and after a rebuild row 3 may be another layer; a rename or delete
    // question left open would then act on the wrong one. An object's rename goes by id and is
    // left alone.
    layers.layerRenameIndex = -1;
    layers.layerDeleteAsk = -1;
    layers.cloudRenameIndex = -1;
    layers.surfaceRenameIndex = -1;
    layers.soloLayerSaved.clear();
}

void DeskPanels::drawGuarded(const char* name, const std::function<void()>& draw)
{
    // Only std::system_error, which a failed mutex lock throws, is held back here. Any other
    // exception goes on to the caller.
    try {
        draw();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "[ui] the %s panel stopped its frame: %s\n", name, e.what());
        app.shared.setStatus(std::string("The ") + name + " panel could not finish its frame: " + e.what());
    }
}

LayersPanelHostOfApp::LayersPanelHostOfApp(App& app) : app_(app) {}

// Builds the rows afresh at each call. Row i is slot i of the cloud list, and the methods below
// take that same index, so an unloaded cloud gets a row too instead of being skipped.
std::vector<ui::LayersCloud> LayersPanelHostOfApp::clouds()
{
    std::vector<ui::LayersCloud> out;
    const CloudList& list = app_.cloudList;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& s = list.clouds[i];
        ui::LayersCloud c;
        c.loaded = s.octree != nullptr;
        c.name = s.name;
        c.sourcePath = s.sourcePath;
        c.id = s.id;
        c.layer = s.layer;
        // For the current cloud the view's own flag is what is drawn, so it is read instead of the
        // slot's; setCloudEye writes both.
        c.eye = int(i) == list.selectedCloud ? app_.view.cloudDisplay.shown : s.style.visible;
        c.locked = s.locked;
        c.scan = s.pivotAtScanner;
        c.shifted = s.shift[0] != 0 || s.shift[1] != 0 || s.shift[2] != 0;
        c.scanTime = s.scanTime;
        c.bundleLinked = s.bundleLinked;
        const CloudGizmoState& gizmo = app_.viewTools.gizmo;
        // The mark may be set after this panel has drawn, so one from the frame before still
        // counts: in frame 100, marks of 99 and 100 hold and one of 98 does not.
        c.pointed = gizmo.pointedCloud == int(i) && gizmo.pointedFrame >= ImGui::GetFrameCount() - 1;
        if (s.octree) {
            c.points = s.octree->points.size();
            // The total is kept from falling below the loaded count: 5000 points loaded with a
            // filePoints of 0 gives 5000. An unloaded cloud keeps the row's default counts.
            c.totalPoints = std::max<std::uint64_t>(c.points, s.octree->filePoints);
        }
        out.push_back(std::move(c));
    }
    return out;
}

int LayersPanelHostOfApp::currentCloud() { return app_.cloudList.selectedCloud; }

std::set<std::uint64_t> LayersPanelHostOfApp::selectedCloudIds() { return app_.cloudList.multiSelectedClouds; }

void LayersPanelHostOfApp::setSelectedCloudIds(const std::set<std::uint64_t>& ids)
{
    // The whole set is replaced, and the ids are not compared with the list.
    app_.cloudList.multiSelectedClouds = ids;
}

void LayersPanelHostOfApp::setCloudEye(int index, bool eye)
{
    CloudList& list = app_.cloudList;
    if (index < 0 || std::size_t(index) >= list.clouds.size()) return;
    // The slot's flag is kept even for the current cloud, because makeCurrentCloud reads it when
    // the cloud is chosen again.
    list.clouds[std::size_t(index)].style.visible = eye;
    // The current cloud is drawn by the 3D view, whose own flag is its eye.
    if (index == list.selectedCloud) app_.view.cloudDisplay.shown = eye;
}

void LayersPanelHostOfApp::setCloudLocked(int index, bool locked)
{
    if (index >= 0 && std::size_t(index) < app_.cloudList.clouds.size())
        app_.cloudList.clouds[std::size_t(index)].locked = locked;
}

void LayersPanelHostOfApp::setCloudLayer(int index, std::int32_t layer)
{
    if (index >= 0 && std::size_t(index) < app_.cloudList.clouds.size())
        app_.cloudList.clouds[std::size_t(index)].layer = layer;
}

void LayersPanelHostOfApp::renameCloud(int index, const std::string& name)
{
    if (index < 0 || std::size_t(index) >= app_.cloudList.clouds.size()) return;
    CloudSlot& s = app_.cloudList.clouds[std::size_t(index)];
    // An empty name means going back to the file's: a source path of "scans/hall.las" gives
    // "hall", and nameSet is cleared to mark the name as not the user's.
    if (name.empty()) {
        const std::u8string stem = pathFromUtf8(s.sourcePath).stem().u8string();
        // The UTF-8 bytes are copied one by one into a plain string, so letters outside ASCII
        // survive.
        s.name = std::string(stem.begin(), stem.end());
        s.nameSet = false;
        app_.shared.setStatus("Cloud name back to its file's: " + s.name);
    } else {
        s.name = name;
        s.nameSet = true;
        app_.shared.setStatus("Cloud renamed '" + name + "' (saved with the project; its file keeps its name)");
    }
}

void LayersPanelHostOfApp::makeCurrentCloud(int index)
{
    CloudList& list = app_.cloudList;
    if (index < 0 || std::size_t(index) >= list.clouds.size()) return;
    list.selectCloud(index);
    // Without this the newly current cloud would be drawn with the eye of the one before it.
    app_.view.cloudDisplay.shown = list.clouds[std::size_t(index)].style.visible;
}

void LayersPanelHostOfApp::frameCloud(int index)
{
    const CloudList& list = app_.cloudList;
    if (index < 0 || std::size_t(index) >= list.clouds.size()) return;
    // May be null for an unloaded cloud. It is tested below, before the box is read; the branch
    // for the current cloud does not use it.
    const std::shared_ptr<LoadedOctree>& cloud = list.clouds[std::size_t(index)].octree;
    // The current cloud: its picked orbit centre is forgotten and the view frames it by itself.
    if (index == list.selectedCloud || !app_.cloudList.current) {
        app_.view.camera.framed = false;
        return;
    }
    // Another cloud: its own box, where the view draws it (the span of every cloud shows nothing when one lies
    // far away).
    if (!cloud || cloud->boundsMin[0] > cloud->boundsMax[0]) return;
    // The box is valid from here on: a cloud whose lowest x is above its highest has been turned
    // away.
    const float* lo = cloud->boundsMin;
    const float* hi = cloud->boundsMax;
    const float mid[3] = {0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2])};
    // The view places clouds relative to the current one, so the matrix starts from the current
    // cloud's centre and not from this cloud's own.
    const glm::mat4 model = app_.view.cloudModelMatrix(cloudBaseMatrix(app_.cloudList.current->centre), cloud);
    applyFraming(app_.view.camera, frameFromBox(lo, hi, mid, model));
}

bool LayersPanelHostOfApp::cloudsBusy()
{
    // Loading, saving a cloud and a VR session each count as busy. The flags are read one after
    // another, so the answer holds for this moment only.
    return app_.loader.running.load() || app_.cloudList.cloudSaveJob.busy.load() || app_.shared.vrRunning.load() != 0;
}

void LayersPanelHostOfApp::hoverCloud(int index) { app_.cloudList.layersHoverCloud = index; }

void LayersPanelHostOfApp::followLayerIndices(const std::vector<std::int32_t>& map)
{
    // The hook may be unset, in which case there is nothing to renumber.
    if (app_.document.history.followLayerIndices) app_.document.history.followLayerIndices(map);
}

std::vector<std::uint32_t> LayersPanelHostOfApp::selectedObjects()
{
    // Read once, so the test and the result use the same id even if the selection changes
    // meanwhile. Zero or less means no object.
    const std::int32_t id = app_.shared.selectedObjectId.load();
    if (id <= 0) return {};
    return {std::uint32_t(id)};
}

void LayersPanelHostOfApp::selectObject(std::uint32_t id, int mode)
{
    // One object at most is selected. Mode 2 takes an id out: with 7 selected, asking for 7 gives
    // 0, while asking for 9 leaves 7. Any other mode replaces the selection.
    const std::uint32_t now = std::uint32_t(std::max(0, app_.shared.selectedObjectId.load()));
    if (mode == 2)
        app_.shared.setSelectedObject(now == id ? 0 : now);
    else
        app_.shared.setSelectedObject(id);
}

std::vector<ui::LayersLink> LayersPanelHostOfApp::cloudLinks()
{
    std::vector<ui::LayersLink> out;
    // The values are matched by position, so their order must follow the fields of ui::LayersLink.
    for (const CloudLink& l : app_.cloudList.cloudLinks) out.push_back({l.cloudA, l.cloudB, l.quality0, l.quality1});
    return out;
}

ui::LayersBundles LayersPanelHostOfApp::bundles()
{
    // Worked out anew at each call, so the result is a local copy whose parts can be moved out.
    CloudBundles b = app_.cloudList.computeBundles();
    return {std::move(b.bundleOf), std::move(b.lists), std::move(b.numbers)};
}

void LayersPanelHostOfApp::setCloudBundleLinked(int index, bool linked)
{
    if (index >= 0 && std::size_t(index) < app_.cloudList.clouds.size())
        app_.cloudList.clouds[std::size_t(index)].bundleLinked = linked;
}

void LayersPanelHostOfApp::forgetCloudLinks(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs)
{
    // By the pair of ids as they stand now: the list may have changed while the question was up.
    std::erase_if(app_.cloudList.cloudLinks, [&pairs](const CloudLink& l) {
        // Ids are compared in their stored order: (3, 5) removes a link held as 3 and 5, but not
        // one held as 5 and 3. The method cloudLinks hands them out in that same order.
        return std::find(pairs.begin(), pairs.end(), std::make_pair(l.cloudA, l.cloudB)) != pairs.end();
    });
}

// Points at the live settings, so what the caller changes through it takes effect without a
// setter.
SurfaceCloudSettings* LayersPanelHostOfApp::surfaceCloudSettings() { return &app_.cloudList.surfCloudSettings; }

bool LayersPanelHostOfApp::surfaceToCloudRunning() { return app_.cloudList.surfaceToCloudRunning(); }

void LayersPanelHostOfApp::surfaceToCloud(int surfaceIndex) { app_.cloudList.surfaceToCloud(surfaceIndex); }

bool LayersPanelHostOfApp::deleteSurfaceAt(int surfaceIndex) { return app_.surfacesPanel.deleteSurfaceRow(surfaceIndex); }

std::string LayersPanelHostOfApp::detectionRefusal() { return app_.cloudList.detectionRefusal(); }

void LayersPanelHostOfApp::startDetection(const std::vector<std::uint64_t>& ids, int mode)
{
    app_.cloudList.startMovDetect(ids, mode);
}

bool LayersPanelHostOfApp::detectionProgress(float& fraction, std::string& text)
{
    // When nothing runs, both outputs stay as the caller left them and movJob is not touched.
    if (!app_.cloudList.movRunning()) return false;
    fraction = app_.cloudList.movJob->run.progress.load();
    text = app_.cloudList.movJob->run.textNow();
    return true;
}

void LayersPanelHostOfApp::cancelDetection()
{
    // This raises a flag and returns without waiting for the job to end. With no job there is
    // nothing to do.
    if (app_.cloudList.movJob) app_.cloudList.movJob->run.cancel = true;
}

void LayersPanelHostOfApp::assignSelectionToActiveLayer()
{
    // Three calls, because the view's command, the faces and the surfaces are each moved by their
    // own code; leaving one out would leave that part of the selection on its old layer.
    app_.commands.commandView()->selectionCommand(draw::EditSetLayer);
    app_.viewObjects.moveFacesToLayer();
    app_.viewObjects.moveSurfacesToLayer();
}

std::string LayersPanelHostOfApp::bundleJobRefusal()
{
    // A running refine is named first; otherwise the registration part gives its own reason.
    if (app_.registrationPart.refineRunning()) return "A refine is running.";
    return app_.registrationPart.refineStartRefusal();
}

void LayersPanelHostOfApp::openRefineBundle(std::uint64_t cloudId) { app_.registrationPart.openRefineWindow(cloudId, false); }

void LayersPanelHostOfApp::askUnloadCloud(int index)
{
    // Just notes which cloud is meant; nothing is unloaded here. A bad index leaves the noted one
    // as it was.
    if (index >= 0 && std::size_t(index) < app_.cloudList.clouds.size()) app_.cloudList.unloadCloudIndex = index;
}

void LayersPanelHostOfApp::askCloudShift(int index)
{
    const auto& clouds = app_.cloudList.clouds;
    // The slot must exist and its cloud be loaded. The question then starts from the shift the
    // cloud has now.
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    const CloudSlot& slot = clouds[std::size_t(index)];
    app_.cloudFiles.askShiftForCloud(index, false, false, {slot.shift[0], slot.shift[1], slot.shift[2]});
}

// Gives an empty text in every case, so no reason against aligning comes from here.
std::string LayersPanelHostOfApp::alignRefusal() { return ""; }

void LayersPanelHostOfApp::queueAlignment(const std::vector<int>& moving, int target, int mode)
{
    std::string text;
    // Each cloud is queued in the order given, but only the last call's text is kept for the
    // status. An empty list queues and reports nothing.
    for (int i : moving) text = app_.registrationPart.queueAlignment(i, target, mode);
    if (!text.empty()) app_.shared.setStatus(text);
}

std::string LayersPanelHostOfApp::guidedRefusal() { return app_.guided.startRefusal(); }

void LayersPanelHostOfApp::startGuided(int moving, int reference)
{
    const CloudList& list = app_.cloudList;
    // Rows are turned into lasting ids, with 0 for a row outside the list. If either is 0 nothing
    // starts. Mind the order: startGuided of the guided part takes the reference first, this
    // method the moving cloud first.
    const auto idAt = [&](int i) { return i >= 0 && std::size_t(i) < list.clouds.size() ? list.clouds[std::size_t(i)].id : 0; };
    if (idAt(moving) != 0 && idAt(reference) != 0) app_.guided.startGuided(idAt(reference), idAt(moving));
}

// Copies one cloud's look to several others. The current cloud needs care on both sides, as its
// live look is held by the view and not by its slot.
void LayersPanelHostOfApp::copyPointStyle(int from, const std::vector<int>& to)
{
    auto& clouds = app_.cloudList.clouds;
    if (from < 0 || std::size_t(from) >= clouds.size()) return;
    // The current cloud's look is the 3D view's: it is read from there and written back there.
    auto styleOf = [&](int i) {
        // Works on a copy of the slot's style, so reading the view's look into it does not change
        // the slot.
        CloudPointStyle s = clouds[std::size_t(i)].style;
        if (i == app_.cloudList.selectedCloud) {
            const CloudDisplay& d = app_.view.cloudDisplay;
            readViewLook(s, d);
            s.intensityColor = d.intensityRamp;
            s.intensityRamp = d.rampType;
        }
        return s;
    };
    // Taken once, by value, before any target is written.
    const CloudPointStyle source = styleOf(from);
    std::string names;
    int copied = 0;
    for (int i : to) {
        // The source itself, rows outside the list and unloaded clouds are passed over and not
        // counted.
        if (i == from || i < 0 || std::size_t(i) >= clouds.size() || !clouds[std::size_t(i)].octree) continue;
        CloudPointStyle& s = clouds[std::size_t(i)].style;
        // Must be read before the next line overwrites the whole style, eye included.
        const bool visible = s.visible;
        s = source;
        s.visible = visible;  // each keeps its own eye
        if (i == app_.cloudList.selectedCloud) {
            // The view has to be written as well, or the current cloud would go on being drawn
            // with its old look.
            CloudDisplay& d = app_.view.cloudDisplay;
            writeViewLook(d, s);
            d.intensityRamp = s.intensityColor;
            d.rampType = s.intensityRamp;
        }
        // The counter is raised while the separator is chosen: the first name gets none, later
        // ones a comma, as in "B, C".
        names += (copied++ ? ", " : "") + clouds[std::size_t(i)].name;
    }
    app_.shared.setStatus("Point settings of '" + clouds[std::size_t(from)].name + "' copied to " + std::to_string(copied) +
                          " cloud" + plural(copied) + (copied ? ": " + names : std::string()));
}

std::string LayersPanelHostOfApp::duplicateRefusal(int index) { return app_.cloudList.duplicateRefusal(index); }

void LayersPanelHostOfApp::duplicateCloud(int index) { app_.cloudList.duplicateCloud(index); }

// The job object's existence is the sign of a running job.
bool LayersPanelHostOfApp::contourJobRunning() { return app_.analysis.terrain.contours != nullptr; }

bool LayersPanelHostOfApp::deleteContours()
{
    app_.analysis.terrain.deleteContours();
    return true;
}

bool LayersPanelHostOfApp::frameSurveyBox(const std::array<double, 3>& lo, const std::array<double, 3>& hi)
{
    // With no current cloud there is no origin to measure from; false tells the caller that the
    // view was not moved.
    if (!app_.cloudList.current) return false;
    // The view draws relative to the current cloud's origin, in floats.
    const double* origin = app_.cloudList.current->cloudMin;
    float a[3], b[3], mid[3];
    for (int k = 0; k < 3; ++k) {
        // Subtracted in double, then narrowed: 500002.5 less an origin of 500000 gives exactly
        // 2.5. Narrowing first would round the survey coordinate and make the box jump.
        a[k] = float(lo[std::size_t(k)] - origin[k]);
        b[k] = float(hi[std::size_t(k)] - origin[k]);
        mid[k] = 0.5f * (a[k] + b[k]);
    }
    // The box is already relative to the current cloud's origin, so that cloud's base matrix is
    // enough, without a second cloud's placement as in frameCloud.
    applyFraming(app_.view.camera, frameFromBox(a, b, mid, cloudBaseMatrix(app_.cloudList.current->centre)));
    return true;
}

void LayersPanelHostOfApp::contoursToDxf() { app_.analysis.terrain.askContoursToDxf(); }

std::vector<int> LayersPanelHostOfApp::selectedSurfaces() { return app_.view.surfaceSelection; }

// An index that is not selected changes nothing.
void LayersPanelHostOfApp::deselectSurface(int index) { std::erase(app_.view.surfaceSelection, index); }

void LayersPanelHostOfApp::selectSurface(int index, bool toggle)
{
    if (!toggle) {
        // A plain click drops whatever was selected before, even if this surface was part of it.
        app_.view.surfaceSelection = {index};
        return;
    }
    // With 1 and 4 selected, toggling 4 leaves 1, and toggling 2 gives 1, 4, 2. The search keeps
    // an index from being added twice.
    if (std::find(app_.view.surfaceSelection.begin(), app_.view.surfaceSelection.end(), index) != app_.view.surfaceSelection.end())
        deselectSurface(index);
    else
        app_.view.surfaceSelection.push_back(index);
}

}  // namespace zelt
