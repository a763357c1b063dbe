// The desktop 3D view inside the main window: its GPU set-up and the "Spectator 3D" panel, which draws the
// current cloud through the view and shows the view's image as a UI texture.
#include "app/app.h"

#include "app/vulkan_device.h"
#include "core/checksum.h"
#include "links/automation_snapshot.h"

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <imgui.h>

#include <algorithm>
#include <mutex>
#include <cstdio>

namespace zelt {
namespace {

// Hashes the raw bytes of the value and chains on from h, so the order of calls matters. Use it
// for plain values without padding; a string or vector would give the bytes of its pointers, not
// its contents.
template <class T>
void hashInto(std::uint64_t& h, const T& v)
{
    h = fnv1a64(&v, sizeof v, h);
}

}  // namespace

// The panel is registered before the early return, so it exists even without a window or renderer.
// drawSpectatorPanel then shows a text for as long as gpuReady() is false.
void App::setUpView()
{
    panelContents["Spectator 3D"] = [this] { drawSpectatorPanel(); };
    dock.keysOwnPanels.push_back("Spectator 3D");
    dock.centralPanel = "Spectator 3D";
    if (!window || !uiRenderer.ready()) return;
    GpuHandles& g = gpuContext();
    ViewGpu::Services s;
    s.physicalDevice = g.gpuPhysicalDevice;
    s.device = g.gpuDevice;
    s.allocator = &g.gpuAllocator;
    // The callback runs between begin and end, before submitOnce returns, so it may capture the
    // caller's local variables by reference.
    s.submitOnce = [](const std::function<void(VkCommandBuffer)>& record) {
        VkCommandBuffer cmd = beginOneTimeCommands();
        record(cmd);
        endOneTimeCommands(cmd);
    };
    // Texture ids cross this boundary as void pointers and are cast back in removeTexture. Both
    // callbacks capture this App, which must outlive their use.
    s.addTexture = [this](VkSampler sampler, VkImageView view, VkImageLayout layout) {
        return static_cast<void*>(uiRenderer.addTexture(sampler, view, layout));
    };
    s.removeTexture = [this](void* texture) { uiRenderer.removeTexture(static_cast<ImTextureID>(texture)); };
    view.antiAliasing = 1;
    view.streamGpu.init({g.gpuDevice, &g.gpuAllocator, s.submitOnce, {}});
    // These pointers lead to members of the same view, so a copy of the view would still point
    // into the old one.
    view.detailPool = &view.streams;
    view.detailGpu = &view.streamGpu;
    // The reason stays in viewSetUpError after the status line has moved on, and the panel repeats
    // it.
    if (!view.initGpu(s, viewSetUpError)) {
        std::fprintf(stderr, "[view] %s\n", viewSetUpError.c_str());
        shared.setStatus("The 3D view cannot draw: " + viewSetUpError);
    }
}

// Rebuilds the list of the other clouds from scratch, with their poses given relative to the
// selected cloud. It must run before viewFrameWanted, which hashes both lists.
void App::syncViewClouds()
{
    view.otherClouds.clear();
    view.cloudPoses.clear();
    const std::vector<DrawnCloud> list = drawnClouds();
    // Stays the identity when no drawn cloud is the current one.
    glm::dmat4 selectedPose(1.0);
    for (const DrawnCloud& d : list)
        if (d.octree == current) selectedPose = glm::make_mat4(d.pose.data());
    const glm::dmat4 toSelected = glm::inverse(selectedPose);
    for (const DrawnCloud& d : list) {
        // The current cloud is left out because drawSpectatorPanel hands it to renderFrame itself.
        if (!d.octree || d.octree == current) continue;
        CloudDrawEntry e;
        e.cloud = d.octree;
        // Hidden clouds stay in the list with 0, so switching one on or off changes the frame key.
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
        view.otherClouds.push_back(e);
        const glm::dmat4 pose = glm::make_mat4(d.pose.data());
        // The product is formed in doubles and only then cut to floats. With clouds at x 500000
        // and 500030 the large parts cancel to a shift of 30, while floats near 500000 step by
        // about 0.03. A cloud without an entry shares the selected cloud's pose.
        if (pose != selectedPose) view.cloudPoses.push_back({d.octree, glm::mat4(toSelected * pose)});
    }
}

// Tells whether the active window needs a new picture by comparing a hash of the frame's inputs
// with the one from its last call. The call also stores the new key and counts down the settling
// turns, so make it once per panel drawn.
bool App::viewFrameWanted(int width, int height)
{
    // Everything the frame reads that can change between turns; the view's own settings are plain values.
    std::uint64_t h = kFnv1a64Start;
    hashInto(h, width);
    hashInto(h, height);
    hashInto(h, static_cast<const void*>(current.get()));
    // The address alone would miss points added to or removed from the same cloud object.
    hashInto(h, std::uint64_t(current ? current->points.size() : 0));
    for (const CloudDrawEntry& e : view.otherClouds) {
        hashInto(h, static_cast<const void*>(e.cloud.get()));
        hashInto(h, e.shown);
        hashInto(h, e.pointSize);
        hashInto(h, e.opacity);
    }
    for (const CloudMatrix& m : view.cloudPoses) hashInto(h, m.matrix);
    const CameraSettings& c = view.camera;
    for (float f : {c.orbitCentre.x, c.orbitCentre.y, c.orbitCentre.z, c.orbitDistance, c.yaw, c.pitch, c.roll,
                    c.freeFlyEye.x, c.freeFlyEye.y, c.freeFlyEye.z, c.depthCutPercent, c.depthCutMetres})
        hashInto(h, f);
    for (bool b : {c.freeFly, c.orthographic, c.framed, view.cloudDisplay.shown, view.cloudDisplay.linesOnly,
                   view.post.edl, view.post.ssao, view.post.ssne, view.post.sobel, view.lines.drawingShown,
                   view.lines.depthColours})
        hashInto(h, b);
    hashInto(h, view.cloudDisplay.pointSize);
    hashInto(h, view.antiAliasing);
    // These counters stand in for geometry too large to hash every turn. An edit that does not
    // move its counter leaves the old picture standing.
    hashInto(h, shared.lineGeneration.load());
    hashInto(h, shared.editCounter.load());
    hashInto(h, shared.facesRevision.load());
    hashInto(h, shared.surfacesRevision.load());
    hashInto(h, shared.pointsGeneration.load());
    hashInto(h, shared.faceOpacity.load());
    hashInto(h, shared.contoursGeneration.load());
    {
        // The generation is read under the mutex that guards the selection. Each lock is released
        // before the next is taken, so the two are never held together.
        std::lock_guard lock(shared.pointSelectionMutex);
        hashInto(h, shared.selectionGeneration);
    }
    {
        std::lock_guard lock(shared.layersMutex);
        hashInto(h, shared.layerRevision);
    }
    for (bool b : {view.brush.on, view.lines.facesShown, view.lines.surfacesShown, view.lines.xray,
                   view.lines.facesAfterPost, view.lines.facesHideLines})
        hashInto(h, b);
    // Left out while the brush is off, so that its position then costs no frames.
    if (view.brush.on) hashInto(h, view.brush.centre);
    for (std::uint8_t f : {shared.gapFill.load(), shared.gapFillPullPush.load(), shared.spec2dSkyOn.load(),
                           shared.sectionEnabled.load(), shared.sectionGeom.load(), shared.splatDensity.load()})
        hashInto(h, f);
    hashInto(h, shared.sectionPosM.load());
    hashInto(h, shared.sectionThickness.load());
    hashInto(h, shared.sectionAxis.load());
    hashInto(h, view.streams.residentPoints());
    // Streamed nodes arrive between frames and are uploaded by the frame: while the pool is busy, and for a
    // few turns after, frames keep coming.
    const bool streaming = view.streamGpu.hasPool();
    // One key per window: with a shared one, two windows with different cameras would overwrite
    // each other's key and both would redraw every turn.
    std::uint64_t& last = lastViewFrameKey[std::size_t(view.activeWindow())];
    // A change sets 30; this call asks for a frame and leaves 29, and the call that finds 1 is the
    // last to ask. That makes 30 calls in all, unless another change or queued nodes start the
    // count again.
    if (streaming && (h != last || view.streams.stats().queued > 0)) viewSettleTurns = 30;
    const bool wanted = h != last || view.busyUploading || !view.displayTexture() || viewSettleTurns > 0 ||
                        view.brush.on;  // the brush preview pulses
    if (viewSettleTurns > 0) --viewSettleTurns;
    last = h;
    return wanted;
}

// Draws whichever window is active, the main one or an extra one, so the caller selects the window
// first.
void App::drawSpectatorPanel()
{
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The floor of 16 keeps the render size positive when the panel is squeezed to nothing.
    const int width = std::max(16, int(avail.x)), height = std::max(16, int(avail.y));
    if (!view.gpuReady()) {
        ImGui::TextDisabled("The 3D view cannot draw%s%s", viewSetUpError.empty() ? "." : ": ",
                            viewSetUpError.c_str());
        return;
    }
    syncViewClouds();
    const std::uint64_t pointsBefore = view.stats.pointsDrawn;
    // renderFrame runs only when a frame is wanted; otherwise the picture already in the texture
    // is shown again.
    if (viewFrameWanted(width, height) && !view.renderFrame(shared, current, width, height)) {
        // The old picture stays; the reason goes to the status line once.
        if (shared.statusText() != view.lastError) shared.setStatus(view.lastError);
    }
    void* texture = view.displayTexture();
    if (!texture) return;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Sized by the render targets, not the panel, so an older picture kept after a failed frame is
    // not stretched.
    ImGui::Image(static_cast<ImTextureID>(texture), ImVec2(float(view.targets().width), float(view.targets().height)));
    // IsItemHovered speaks of the last item, so nothing may be drawn between the image and this
    // call.
    driveCommandView(at, ImGui::IsItemHovered());
    if (view.activeWindow() != 0) return;  // what follows belongs to the main window only
    links::automationSetViewRect(at.x, at.y, at.x + avail.x, at.y + avail.y);
    phone.setViewRect(at.x, at.y, float(view.targets().width), float(view.targets().height));
    phone.drawOverView(ImGui::GetWindowDrawList());
    // Logged when the count goes from zero to some points, not with every frame.
    if (pointsBefore == 0 && view.stats.pointsDrawn > 0) {
        std::fprintf(stderr, "[view] the cloud is drawn: %llu points in a %dx%d view at (%d, %d)\n",
                     static_cast<unsigned long long>(view.stats.pointsDrawn), view.targets().width,
                     view.targets().height, int(at.x), int(at.y));
        std::fflush(stderr);
    }
}

void App::releaseClosedViews() { view.closeWindows(); }

void App::drawViewWindows()
{
    if (!view.gpuReady()) return;
    for (int slot = 1; slot <= 3; ++slot) {
        if (!view.windowOpen[std::size_t(slot)]) continue;
        // drawSpectatorPanel and the camera then work on this slot. The selection goes back to 0
        // after the loop, or the rest of the program would act on the last extra window.
        view.selectWindow(slot);
        char title[32];
        // Slot 1 is titled [2], since the main window counts as the first. ImGui tells windows
        // apart by title, so each slot keeps its own place and size.
        std::snprintf(title, sizeof title, "Spectator 3D [%d]", slot + 1);
        ImGui::SetNextWindowSize(ImVec2(760, 620), ImGuiCond_FirstUseEver);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        bool open = true;
        const bool visible =
            ImGui::Begin(title, &open, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoNavInputs);
        // Begin has read the padding by now, so the panel's contents get the normal style back.
        ImGui::PopStyleVar();
        if (visible) drawSpectatorPanel();
        // ImGui wants End after every Begin, even one that returned false for a collapsed window.
        ImGui::End();
        if (!open) view.closeViewWindow(slot);
    }
    view.selectWindow(0);
}

}  // namespace zelt
