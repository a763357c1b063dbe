// The desktop 3D view inside the main window: its GPU set-up and the "Spectator 3D" panel, which draws the
// current cloud through the view and shows the view's image as a UI texture.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/chrome_services.h"
#include "app/common/panel_service.h"
#include "app/drafting/command_host.h"
#include "app/gpu/gpu_context.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "app/meshes/edit_mode.h"
#include "app/registration/control_points/control_points.h"
#include "app/surfaces/part.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "app/view/windows.h"
#include "scene/vr_shared.h"
#include "app/view/input/keys.h"

#include "app/view/tools/crop_tools.h"
#include "app/view/overlays/link_overlay.h"
#include "app/view/overlays/scene_overlays.h"
#include "app/view/overlays/status_strip.h"
#include "app/clouds/layer_eye.h"
#include "app/view/overlays/notices.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_source.h"
#include "core/checksum.h"
#include "links/automation_snapshot.h"
#include "render/crops_file.h"
#include "ui/skin.h"

#include <glm/mat4x4.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <mutex>
#include <cstdio>

namespace zelt {
namespace {

template <class T>
void hashInto(std::uint64_t& h, const T& v)
{
    h = fnv1a64(&v, sizeof v, h);
}

// The view's image under the mouse. Keyboard navigation turns the library's item hovering off until the mouse
// moves (Esc after a click in the view leaves the panel's inner window that way), yet the view under a still
// mouse keeps its keys: that Esc ends the command running there.
bool viewImageHovered()
{
    if (ImGui::IsItemHovered()) return true;
    return GImGui->NavDisableMouseHover && ImGui::GetActiveID() == 0 && ImGui::IsWindowHovered() &&
           ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

}  // namespace

ViewWindows::ViewWindows(App& owner) : app(owner) { owner.viewCloudService.bind(*this); }

ViewWindows::~ViewWindows() { app.viewCloudService.unbind(*this); }

void ViewWindows::setUpView()
{
    app.panelService->setPanelContents("Spectator 3D", [this] { drawSpectatorPanel(); });
    app.panelService->centralPanel("Spectator 3D");
    if (!app.window || !app.gpu.uiRendererReady()) return;
    setUpViewGpu();
}

void ViewWindows::currentCloudChanged(std::uint64_t previousId)
{
    const int index = app.cloudList.selectedCloud;
    const std::uint64_t id = index >= 0 ? app.cloudList.clouds[std::size_t(index)].id : 0;
    if (id == previousId) return;
    app.view.pointEdits.stashPointEdits(previousId);
    const bool hadEdits = app.view.pointEdits.findStash(id) != nullptr;
    app.view.pointEdits.restorePointEdits(id);
    if (!hadEdits) applyCropsFile();
}

void ViewWindows::currentCloudReplaced()
{
    app.view.pointEdits.clearPointEditHistory();
    app.view.hiddenClasses.fill(0);  // the hidden points went with the old points
    app.view.classHidden = {};
    applyCropsFile();
}

void ViewWindows::applyCropsFile()
{
    const int index = app.cloudList.selectedCloud;
    if (index < 0 || !app.cloudList.current || app.cloudList.current->points.empty()) return;
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    std::vector<CropRecord> crops;
    // A cloud kept in a project pack has its crops there; one in an octree folder beside its octree.
    std::string text;
    if (app.cloudList.current->source && app.cloudList.current->source->exists(octree_file::crops)) {
        if (!app.cloudList.current->source->readAll(octree_file::crops, text) || !parseCrops(text, crops)) return;
    } else if (slot.octreeFolder.empty() || !readCropsFile(pathFromUtf8(slot.octreeFolder), crops)) {
        return;
    }
    if (crops.empty()) return;
    // Records map the cloud's file coordinates: through the same shift and pose a new crop records.
    app.view.applyStoredCrops(app.shared, app.cloudList.current, crops, cropFileToView(app.cloudList.current->cloudMin, slot.shift, slot.pose));
}

void ViewWindows::syncViewClouds()
{
    app.view.otherClouds.clear();
    app.view.cloudPoses.clear();
    // Poses are baked into the loaded points, which all share one float frame: no cloud needs a model pose.
    const std::vector<DrawnCloud> list = app.cloudList.drawnClouds();
    for (const DrawnCloud& d : list) {
        if (!d.octree || d.octree == app.cloudList.current) continue;
        CloudDrawEntry e;
        e.cloud = d.octree;
        e.shown = d.style.visible ? 1 : 0;
        e.pointSize = d.style.pointSize;
        e.biggerWhenClose = d.style.biggerWhenClose ? 1 : 0;
        e.referenceDistance = d.style.baseDistance;
        e.roundPoints = d.style.roundPoints ? 1 : 0;
        e.opacity = d.style.pointOpacity;
        e.mixingMode = d.style.mixingMode;
        e.glowAmount = d.style.glowAmount;
        e.intensityRamp = d.style.intensityColor ? 1 : 0;
        e.rampType = d.style.intensityRamp;
        app.view.otherClouds.push_back(e);
    }
}

bool ViewWindows::viewFrameWanted(int width, int height)
{
    // Everything the frame reads that can change between turns; the view's own settings are plain values.
    std::uint64_t h = kFnv1a64Start;
    hashInto(h, width);
    hashInto(h, height);
    hashInto(h, static_cast<const void*>(app.cloudList.current.get()));
    hashInto(h, std::uint64_t(app.cloudList.current ? app.cloudList.current->points.size() : 0));
    for (const CloudDrawEntry& e : app.view.otherClouds) {
        hashInto(h, static_cast<const void*>(e.cloud.get()));
        hashInto(h, e.shown);
        hashInto(h, e.pointSize);
        hashInto(h, e.opacity);
    }
    for (const CloudMatrix& m : app.view.cloudPoses) hashInto(h, m.matrix);
    const CameraSettings& c = app.view.camera;
    for (float f : {c.orbitCentre.x, c.orbitCentre.y, c.orbitCentre.z, c.orbitDistance, c.yaw, c.pitch, c.roll,
                    c.freeFlyEye.x, c.freeFlyEye.y, c.freeFlyEye.z, c.depthCutPercent, c.depthCutMetres})
        hashInto(h, f);
    for (bool b : {c.freeFly, c.orthographic, c.framed, app.view.cloudDisplay.shown, app.view.cloudDisplay.linesOnly,
                   app.view.post.edl, app.view.post.ssao, app.view.post.ssne, app.view.post.sobel, app.view.lines.drawingShown,
                   app.view.lines.depthColours})
        hashInto(h, b);
    hashInto(h, app.view.cloudDisplay.pointSize);
    hashInto(h, app.view.antiAliasing);
    hashInto(h, app.shared.lineGeneration.load());
    hashInto(h, app.shared.editCounter.load());
    hashInto(h, app.shared.facesRevision.load());
    hashInto(h, app.shared.surfacesRevision.load());
    hashInto(h, app.view.contourStyleRevision);
    hashInto(h, app.shared.pointsGeneration.load());
    hashInto(h, app.shared.faceOpacity.load());
    hashInto(h, app.shared.contoursGeneration.load());
    // A guide cast or taken away shows at once.
    for (const GuideLine& g : app.view.guides)
        for (double v : {g.a.x, g.a.y, g.a.z, g.b.x, g.b.y, g.b.z}) hashInto(h, v);
    hashInto(h, app.view.guides.size());
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        hashInto(h, app.shared.selectionGeneration);
    }
    {
        std::lock_guard lock(app.shared.layersMutex);
        hashInto(h, app.shared.layerRevision);
    }
    for (bool b : {app.view.brush.on, app.view.lines.facesShown, app.view.lines.surfacesShown, app.view.lines.xray,
                   app.view.lines.facesAfterPost, app.view.lines.facesHideLines})
        hashInto(h, b);
    if (app.view.brush.on) hashInto(h, app.view.brush.centre);
    hashInto(h, app.view.surfacePreview.revision);  // the 3D surfaces' preview points
    for (std::uint8_t f : {app.shared.gapFill.load(), app.shared.gapFillPullPush.load(), app.shared.spec2dSkyOn.load(),
                           app.shared.sectionEnabled.load(), app.shared.sectionGeom.load(), app.shared.splatDensity.load()})
        hashInto(h, f);
    hashInto(h, app.shared.sectionPosM.load());
    hashInto(h, app.shared.sectionThickness.load());
    hashInto(h, app.shared.sectionAxis.load());
    hashInto(h, app.view.streams.residentPoints());
    // While a VR session runs, each of its frames moves the headset the view follows and draws.
    const bool vrRunning = app.shared.vrRunning.load() != 0;
    hashInto(h, vrRunning);
    if (vrRunning) hashInto(h, app.shared.vrFrameCount.load());
    // Streamed nodes arrive between frames and are uploaded by the frame: while the pool is busy, and for a
    // few turns after, frames keep coming.
    const bool streaming = app.view.streamGpu.hasPool();
    std::uint64_t& last = lastViewFrameKey[std::size_t(app.view.activeWindow())];
    if (streaming && (h != last || app.view.streams.stats().queued > 0)) viewSettleTurns = 30;
    const bool wanted = h != last || app.view.busyUploading || app.view.buildingAhead() || !app.view.hasPicture() || viewSettleTurns > 0 ||
                        app.view.brush.on;  // the brush preview pulses
    if (viewSettleTurns > 0) --viewSettleTurns;
    last = h;
    return wanted;
}

void ViewWindows::drawSpectatorPanel()
{
    app.viewSurfaces.finishSurfaceJob();  // a finished surface is in the list before the view draws
    app.surfacesPanel.resamplePreviewPump();
    app.surfacesPanel.faceToSurfacePump();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const int width = std::max(16, int(avail.x)), height = std::max(16, int(avail.y));
    if (!app.view.gpuReady()) {
        ImGui::TextDisabled("The 3D view cannot draw%s%s", viewSetUpError.empty() ? "." : ": ",
                            viewSetUpError.c_str());
        return;
    }
    // A selected cloud needs the view's pipelines: the first frame that has one builds them. On a CPU renderer
    // that takes as long as several pictures, so that frame draws none (in no window): the view keeps showing
    // its background until the next frame, which draws the cloud.
    const bool building = app.cloudList.selectedCloud >= 0 && !pipelinesAsked && !app.view.displayTexture();
    if (building) {
        pipelinesAsked = true;
        pipelineFrame = ImGui::GetFrameCount();
    }
    if ((app.cloudList.selectedCloud >= 0 && !app.view.initPipelines()) || app.view.pipelinesFailed()) {
        ImGui::TextDisabled("%s", kPipelinesUnavailable);
        return;
    }
    const bool pipelinesBuiltThisFrame = pipelineFrame == ImGui::GetFrameCount();
    // The cloud's upload starts with the next frame's picture: until then the program stays busy with it.
    if (pipelinesBuiltThisFrame) app.view.busyUploading = app.view.landingBusy = true;
    syncViewClouds();
    {
        // Put back at the end of the block: the eye is the user's, the layer only hides for this render.
        const CurrentCloudLayerEye eye(app);
        // A capture drawn over frames holds the targets until it is whole; the view shows it meanwhile (an
        // orthophoto tile holds the view's frames too, drawn into targets of its own: the view shows its last
        // picture).
        if (!pipelinesBuiltThisFrame && !app.view.capturingInSteps() && viewFrameWanted(width, height)) {
            if (app.view.renderFrame(app.shared, app.cloudList.current, width, height)) {
                viewImageChanged = true;
            } else if (app.shared.statusText() != app.view.lastError) {
                // The old picture stays; the reason goes to the status line once.
                app.shared.setStatus(app.view.lastError);
            }
        }
    }
    const bool picture = app.view.hasPicture();
    if (!picture && !pipelinesBuiltThisFrame) return;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The frame that built the pipelines paints the background the view would draw, at the size it would draw.
    const ImVec2 size = picture ? ImVec2(float(app.view.targets().width), float(app.view.targets().height))
                                : ImVec2(float(width), float(height));
    if (void* texture = app.view.displayTexture()) {
        ImGui::Image(static_cast<ImTextureID>(texture), size);
    } else {
        // Nothing drawn yet: the picture would be the cleared background, painted here without the GPU frame.
        const float* bg = app.view.background;
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y),
                                                  ImGui::ColorConvertFloat4ToU32(ImVec4(bg[0], bg[1], bg[2], 1.0f)));
        ImGui::Dummy(size);
    }
    const bool hovered = viewImageHovered();
    drawSceneOverlays(app, ImGui::GetWindowDrawList(), at, size);
    app.meshEdit.drawEditModeHeader(ImGui::GetWindowDrawList(), at, size);
    app.meshEdit.drawMenus();
    runViewKeys(app, hovered);
    app.viewTools.beginViewInput(at, size, hovered);
    app.commands.driveCommandView(at, hovered && !app.viewTools.overToolbar);
    app.viewTools.finishViewInput(at, size, hovered);
    app.viewTools.runContextMenu(at, hovered);
    if (hovered && !ImGui::GetIO().WantTextInput && !app.view.cloudGestureRunning())
        app.toolWindowService->runViewCommand(ImGui::GetIO().MousePos, at);
    drawCloudLinks(app, ImGui::GetWindowDrawList(), at);
    app.viewTools.drawPointNames(ImGui::GetWindowDrawList(), at, size);
    if (!app.view.camera.freeFly) app.controlPointsPart.drawInView(ImGui::GetWindowDrawList(), at);
    if (app.cloudList.current && !app.view.camera.freeFly) drawCloudGizmo(app, ImGui::GetWindowDrawList(), at);
    app.viewTools.drawLateOverlays(ImGui::GetWindowDrawList(), at, size);
    app.toolWindowService->drawStatistics(ImGui::GetWindowDrawList(), at);
    if (app.view.activeWindow() != 0) return;  // what follows belongs to the main window only
    const float stripReserve = drawStatusStrip(app, at.x, at.y, size.x, size.y);
    app.panelService->mainViewBars(at, size, stripReserve);
    links::automationSetViewRect(at.x, at.y, at.x + avail.x, at.y + avail.y);
    app.view.shownWidth = width;
    app.view.shownHeight = height;
    app.phoneViewService->drawOverMainView(at, ImVec2(float(app.view.targets().width), float(app.view.targets().height)));
    const bool holdsPoints = app.view.stats.pointsDrawn > 0;
    if (holdsPoints && !viewHeldPoints) cloudDrawnToSay = true;
    viewHeldPoints = holdsPoints;
    // Said once the shell's skin and bars have settled: what a reader looks for next stays where it finds it.
    const bool settling = app.panelService->chromeSettling();
    if (cloudDrawnToSay && app.view.stats.pointsDrawn > 0 && !settling) {
        cloudDrawnToSay = false;
        std::fprintf(stderr, "[view] the cloud is drawn: %llu points in a %dx%d view at (%d, %d)\n",
                     static_cast<unsigned long long>(app.view.stats.pointsDrawn), app.view.targets().width,
                     app.view.targets().height, int(at.x), int(at.y));
        std::fflush(stderr);
    }
}

void ViewWindows::releaseClosedViews() { app.view.closeWindows(); }

void ViewWindows::drawViewWindows()
{
    if (!app.view.gpuReady()) return;
    for (int slot = 1; slot <= 3; ++slot) {
        if (!app.view.windowOpen[std::size_t(slot)]) continue;
        app.view.selectWindow(slot);
        char title[32];
        std::snprintf(title, sizeof title, "Spectator 3D [%d]", slot + 1);
        ImGui::SetNextWindowSize(ImVec2(760, 620), ImGuiCond_FirstUseEver);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        bool open = true;
        const bool visible =
            ImGui::Begin(title, &open, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoNavInputs);
        ImGui::PopStyleVar();
        if (visible) drawSpectatorPanel();
        ImGui::End();
        if (!open) app.view.closeViewWindow(slot);
    }
    app.view.selectWindow(0);
}

}  // namespace zelt
