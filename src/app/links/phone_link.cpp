/*
 * Takes the phone's latest state once a frame and turns it into camera moves, a 3D cursor, a
 * placed mouse pointer and one-shot commands, then sends back what took effect. applyInput drives
 * the pass: camera, cursor and aim first, then queued events, then window mode, with the
 * acknowledgement last so that it reflects them all. Drawing the main view records its rectangle
 * and frame number, and every mapping between render space and UI pixels relies on them. The pass
 * structs carry baselines between frames and are marked inactive when their input stops, so that
 * the next use starts afresh.
 */
#include "app/links/phone_link.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/chrome_services.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/gpu/gpu_context.h"
#include "app/panels/host.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "links/phone_link.h"
#include "links/phone_pairing.h"
#include "links/phone_window.h"
#include "ui/keys.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_inverse.hpp>

namespace zelt {

PhoneLinkPart::PhoneLinkPart(App& app) : app_(app) { app_.phoneViewService.bind(*this); }
PhoneLinkPart::~PhoneLinkPart() { app_.phoneViewService.unbind(*this); }

void PhoneLinkPart::drawOverMainView(const ImVec2& at, const ImVec2& size)
{
    // The rectangle is stored before drawing, because the cursor and marker are placed from
    // viewRect_.
    setViewRect(at.x, at.y, size.x, size.y);
    drawOverView(ImGui::GetWindowDrawList());
}

namespace {
constexpr const char* kPanelName = "Phone link";

// Holds a key down in ImGui's own key array and notes it in release. applyInput lets it go on the
// next frame, so the UI sees one full press. A key without a GLFW code in the array's range is
// ignored.
void pressKey(ui::Key key, std::vector<int>& release)
{
    const int k = ui::glfwKeyOf(key);
    ImGuiIO& io = ImGui::GetIO();
    if (k < 0 || k >= int(IM_ARRAYSIZE(io.KeysDown))) return;
    io.KeysDown[k] = true;
    release.push_back(k);
}
}  // namespace

void PhoneLinkPart::start()
{
    links::loadPhoneLinkSettings(settings);
    // glfwPostEmptyEvent may be called from any thread and wakes a loop waiting for events, so
    // phone input need not wait for the user to touch the mouse.
    if (app_.gpu.glfwUp) links::setPhoneWakeCallback([] { glfwPostEmptyEvent(); });
    if (settings.on) links::openPhoneLink(settings.port, settings.bind, settings.code, links::phoneHostName());
}

void PhoneLinkPart::stop()
{
    // The link is stopped before the callback is cleared, so the callback stays in place for as
    // long as the link runs.
    links::stopPhoneLink();
    links::setPhoneWakeCallback({});
}

void PhoneLinkPart::setViewRect(float x, float y, float width, float height)
{
    viewRect_ = {x, y, width, height};
    viewRectFrame_ = ImGui::GetFrameCount();
}

// The rectangle counts as usable if it was set fewer than 30 UI frames ago and is wider than 16.
// Its frame number starts at -100, so at frame 0 the age is 100 and nothing is fresh until the
// view has been drawn.
bool PhoneLinkPart::viewFresh() const { return ImGui::GetFrameCount() - viewRectFrame_ < 30 && viewRect_.width > 16; }

// A dry run counts as focused, so that input can be exercised without the window in front.
bool PhoneLinkPart::focused() const
{
    return settings.dryRun || (app_.window && glfwGetWindowAttrib(app_.window, GLFW_FOCUSED) != 0);
}

// Takes the point back through the cloud's model matrix to its local frame, then shifts it by
// cloudMin. The current cloud is dereferenced without a test, so callers check for one first.
glm::dvec3 PhoneLinkPart::worldOf(const glm::vec3& render) const
{
    const LoadedOctree& c = *app_.cloudList.current;
    const glm::mat4 model = app_.view.cloudModelMatrix(cloudBaseMatrix(c.centre), app_.cloudList.current);
    const glm::vec3 p = glm::vec3(glm::inverse(model) * glm::vec4(render, 1.0f));
    return {c.cloudMin[0] + p.x, c.cloudMin[1] + p.y, c.cloudMin[2] + p.z};
}

void PhoneLinkPart::applyInput()
{
    // Keys the phone pressed last frame go up now.
    if (!keysToRelease_.empty() && ImGui::GetCurrentContext()) {
        // This comes before the settings.on test, so a key pressed just before the link was
        // switched off still goes up.
        ImGuiIO& io = ImGui::GetIO();
        for (int k : keysToRelease_) io.KeysDown[k] = false;
        keysToRelease_.clear();
        if (app_.gpu.glfwUp) glfwPostEmptyEvent();
    }
    if (!settings.on) return;
    const double now = glfwGetTime();
    links::PhoneState s;
    std::vector<std::uint8_t> events;
    std::uint64_t session = 0;
    CameraSettings& cam = app_.view.camera;
    if (!links::takePhoneState(s, events, session)) {
        // With no state to apply, a MouseUp may not arrive either, so a button held for the phone
        // is let go here. The passes are ended too, and a later state does not continue from old
        // baselines.
        releaseMouse();
        links::endPhonePass(pass_);
        cursorPass_.active = aimPass_.active = head_.active = false;
        cam.phoneWindowActive = false;
        active = false;
        return;
    }
    const bool cloud = app_.cloudList.current != nullptr;
    // A new session has nothing to do with the old aim baseline. The test comes before pass_ is
    // handed to applyPhoneCamera.
    if (!pass_.baselinesValid || pass_.session != session) aimPass_.active = false;
    const links::PhoneInputTuning tuning{settings.touchSpeed, settings.tiltSpeed, settings.aimReach, settings.windowStrength};
    const links::PhoneCameraMove move = links::applyPhoneCamera(pass_, s, session, now, tuning, cloud && !cam.freeFly, cam);
    // A turn from the phone holds the turntable as a zoom in the view does, on the same UI clock.
    if (move.stampInteraction && ImGui::GetCurrentContext()) app_.viewTools.lastZoomTime = ImGui::GetTime();
    active = true;
    const bool focus = focused();
    const bool fresh = viewFresh();
    bool changed = move.changed;

    if ((s.flags & links::Cursor3d) && cloud) {
        glm::vec3 roll;
        const glm::vec3 p = links::applyPhoneCursor(cursorPass_, s, cam, settings.aimReach, cursor, cursorShown, roll);
        glm::vec3 onCloud;
        // The search starts from p rather than from cursor, and roll is added to the cloud point
        // found, so the roll offset does not shift the search itself. If nothing is found, cursor
        // stays as applyPhoneCursor left it.
        if ((s.flags & links::CursorSnap) && fresh && pickCloudPoint(p, onCloud)) cursor = onCloud + roll;
        changed = true;
    } else {
        cursorPass_.active = false;
    }

    // Cleared each frame and set again only when the aim is applied with focus; the
    // acknowledgement reports it.
    aimPlaced_ = false;
    if ((s.flags & links::Aim) && fresh) {
        const bool starting = !aimPass_.active;
        double mx = -1, my = -1;
        if (app_.window) glfwGetCursorPos(app_.window, &mx, &my);
        const glm::vec2 target = links::phoneAimTarget(aimPass_, s, viewRect_, settings.aimReach,
                                                       glm::vec2(float(mx), float(my)), !settings.dryRun);
        if (focus) {
            // The first frame of an aim places the pointer at once. After that it is placed only
            // when the target has moved half a pixel or more on either axis.
            if (!settings.dryRun && app_.window &&
                (starting || std::fabs(target.x - lastAim_.x) >= 0.5f || std::fabs(target.y - lastAim_.y) >= 0.5f)) {
                glfwSetCursorPos(app_.window, std::round(target.x), std::round(target.y));
                app_.frameClock->pointerPlaced();
                // ImGui is told directly as well, so this frame's UI already works with the new
                // position.
                ImGui::GetIO().MousePos = ImVec2(target.x, target.y);
            }
            lastAim_ = target;
            aimPlaced_ = true;
            changed = true;
        }
    } else {
        aimPass_.active = false;
    }

    // Events run after the cursor and the aim, so PlacePoint uses this frame's cursor and
    // MouseDown presses where the pointer has just been put.
    applyEvents(events, focus, changed);
    if (cloud && fresh) {
        windowMode(now, move.dt, s.flags);
        if (s.flags & links::Window) changed = true;
    } else {
        cam.phoneWindowActive = false;
        head_.active = false;
        // The marker stays up for a second after the last window-mode frame, which bridges short
        // gaps without flicker.
        if (now - markerTime > 1.0) markerShown = false;
    }
    if (changed || !events.empty()) lastInput = now;

    links::PhoneAckValues ack;
    const bool cursorOn = cursorShown && cloud;
    // Bit 1 is focus, 2 an aim placed this frame, 4 no cloud open and 8 the 3D cursor shown. A
    // focused program with a cloud and a visible cursor but no aim sends 1 + 8 = 9.
    ack.flags = std::uint8_t((focus ? 1 : 0) | (aimPlaced_ ? 2 : 0) | (cloud ? 0 : 4) | (cursorOn ? 8 : 0));
    if (aimPlaced_ && viewRect_.width > 0 && viewRect_.height > 0) {
        // The aim goes back as a fraction of the view: with the view at x 200 and 800 wide, a
        // pointer at 600 gives 0.5.
        ack.aimX = (lastAim_.x - viewRect_.x) / viewRect_.width;
        ack.aimY = (lastAim_.y - viewRect_.y) / viewRect_.height;
    }
    if (cursorOn) {
        const glm::dvec3 w = worldOf(cursor);
        ack.cursor[0] = w.x, ack.cursor[1] = w.y, ack.cursor[2] = w.z;
        if (placedAny_) ack.placedDistance = float(glm::length(w - lastPlaced_));
    }
    ack.placedCount = placedCount_;
    links::setPhoneAckState(ack);
}

// Runs the queued one-shot events in the order they came. Each one marks the frame as changed,
// even a code the switch does not know. Only the mouse press depends on focus here.
void PhoneLinkPart::applyEvents(const std::vector<std::uint8_t>& events, bool focus, bool& changed)
{
    CameraSettings& cam = app_.view.camera;
    const bool cloud = app_.cloudList.current != nullptr;
    bool pressed = false;
    auto view = [&](float azimuth, float elevation) {
        if (!cloud) return;
        // The angles are taken relative to the cloud as it is currently turned; the 3x3 part of
        // the model matrix leaves out its translation.
        const glm::mat4 model = app_.view.cloudModelMatrix(cloudBaseMatrix(app_.cloudList.current->centre), app_.cloudList.current);
        links::phoneViewFromAngles(cam, glm::mat3(model), azimuth, elevation);
    };
    for (std::uint8_t code : events) {
        changed = true;
        switch (code) {
        case links::FrameClouds:
            if (cloud) app_.view.frameAll();
            break;
        case links::ViewTop: view(180, 90); break;
        case links::ViewFront: view(180, 0); break;
        // An elevation of 35.264 degrees is atan(1/√2), where the three axes are equally
        // foreshortened.
        case links::ViewIso: view(135, 35.264f); break;
        case links::ToggleOrtho: cam.orthographic = !cam.orthographic; break;
        case links::Escape:
            if (app_.commandService->commandRunning()) {
                CadCtx ctx = app_.commands.commandContext();
                // While a command runs, Escape works in two stages: typed text is cleared first,
                // and only with an empty line is the command cancelled. With no command running,
                // the key goes to the UI instead.
                if (!app_.document.console.line.empty())
                    app_.document.console.line.clear();
                else
                    app_.document.console.cancel(ctx);
            } else {
                pressKey(ui::Key::Escape, keysToRelease_);
                pressed = true;
            }
            break;
        case links::Enter:
            if (app_.commandService->commandRunning()) {
                CadCtx ctx = app_.commands.commandContext();
                app_.document.console.submit(ctx);
            } else {
                pressKey(ui::Key::Enter, keysToRelease_);
                pressed = true;
            }
            break;
        case links::Undo: app_.commands.undoRedo(true); break;
        case links::Redo: app_.commands.undoRedo(false); break;
        case links::PlacePoint: placePoint(); break;
        case links::SnapCursor:
            if (cloud) {
                // A hidden cursor has no useful position yet, so the search starts at the orbit
                // centre. The cursor stays there, visible, if no cloud point is found.
                if (!cursorShown) {
                    cursor = cam.orbitCentre;
                    cursorShown = true;
                }
                glm::vec3 onCloud;
                if (viewFresh() && pickCloudPoint(cursor, onCloud)) {
                    cursor = onCloud;
                    // Ends the running cursor pass, whose baseline belongs to the position before
                    // the snap.
                    cursorPass_.active = false;
                } else {
                    app_.shared.setStatus("Phone: nothing of the cloud under the 3D cursor.");
                }
            }
            break;
        case links::CenterCursor:
            if (cloud) {
                cursor = cam.orbitCentre;
                cursorShown = true;
                cursorPass_.active = false;
            }
            break;
        case links::MouseDown:
            // The UI's GLFW back-end takes the press as the user's own: it acts as a click where the cursor is.
            if (focus && !mouseHeld_ && app_.gpu.glfwUp && app_.window) {
                ImGui_ImplGlfw_MouseButtonCallback(app_.window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
                mouseHeld_ = true;
            }
            break;
        case links::MouseUp: releaseMouse(); break;
        // Only a request: windowMode carries it out when the next eye position arrives.
        case links::RecenterHead: recentreHead_ = true; break;
        default: break;
        }
    }
    // A pressed key needs another frame to be released in, so the loop is woken for it.
    if (pressed && app_.gpu.glfwUp) glfwPostEmptyEvent();
}

// Projects near to a pixel, then looks through the cloud's points for one drawn around that pixel.
// It fails when there is no cloud, when near is behind the eye or outside the view, or when no
// sampled point is close enough; picked is then left untouched.
bool PhoneLinkPart::pickCloudPoint(const glm::vec3& near, glm::vec3& picked) const
{
    ImVec2 at;
    if (!app_.cloudList.current || !project(near, at)) return false;
    if (at.x < viewRect_.x || at.y < viewRect_.y || at.x >= viewRect_.x + viewRect_.width ||
        at.y >= viewRect_.y + viewRect_.height)
        return false;
    // The nearest point to the eye among those drawn within a few pixels, from at most about 200,000 of them.
    const LoadedOctree& c = *app_.cloudList.current;
    const glm::mat4 toClip =
        app_.view.frame.viewProjection * app_.view.cloudModelMatrix(cloudBaseMatrix(c.centre), app_.cloudList.current);
    const std::size_t n = c.points.size();
    // A fractional stride spreads the samples over the whole cloud. With 300,000 points it is 1.5,
    // which visits indices 0, 1, 3, 4, 6 and so on; up to 200,000 points each one is visited.
    const double stride = n > 200000 ? double(n) / 200000 : 1.0;
    const float radius = 6.0f;
    // Larger than the far plane's depth of 1 in Vulkan clip space, so the first point in range is
    // taken.
    float bestDepth = 2.0f;
    const OctPoint* best = nullptr;
    for (double i = 0; i < double(n); i += stride) {
        const OctPoint& q = c.points[std::size_t(i)];
        if (std::isnan(q.x)) continue;
        const glm::vec4 clip = toClip * glm::vec4(q.x, q.y, q.z, 1.0f);
        // Points at or behind the eye would divide by zero or come out mirrored.
        if (clip.w <= 1e-6f) continue;
        const float px = viewRect_.x + (clip.x / clip.w + 1) * 0.5f * viewRect_.width;
        const float py = viewRect_.y + (clip.y / clip.w + 1) * 0.5f * viewRect_.height;
        const float depth = clip.z / clip.w;
        // The test is a square reaching 6 pixels each way from the target, not a circle. Among the
        // points inside it the smallest depth wins.
        if (std::fabs(px - at.x) > radius || std::fabs(py - at.y) > radius || depth < 0 || depth >= bestDepth) continue;
        bestDepth = depth;
        best = &q;
    }
    if (!best) return false;
    const glm::mat4 model = app_.view.cloudModelMatrix(cloudBaseMatrix(c.centre), app_.cloudList.current);
    // The stored point is cloud-local; the model matrix brings it to render space, where cursor
    // lives.
    picked = glm::vec3(model * glm::vec4(best->x, best->y, best->z, 1.0f));
    return true;
}

// Sends a release only for a press made through applyEvents, so repeated calls do nothing and a
// button the user holds is left alone.
void PhoneLinkPart::releaseMouse()
{
    if (!mouseHeld_) return;
    mouseHeld_ = false;
    if (app_.gpu.glfwUp && app_.window) ImGui_ImplGlfw_MouseButtonCallback(app_.window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
}

// Looks at the monitor at most once every five seconds. For example, 1920 pixels over 527 mm is
// about 92.5 dpi, or 0.274 mm a pixel. A missing monitor, an unknown width or a density outside 50
// to 1000 dpi leaves 0.25.
void PhoneLinkPart::measureMillimetresPerPixel(double now)
{
    if (now - mmMeasured_ < 5.0) return;
    mmMeasured_ = now;
    head_.mmPerPixel = 0.25f;
    // The monitor's physical width over its pixel width, when that gives a plausible density.
    GLFWmonitor* monitor = app_.gpu.glfwUp ? glfwGetPrimaryMonitor() : nullptr;
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    int widthMm = 0, heightMm = 0;
    if (monitor) glfwGetMonitorPhysicalSize(monitor, &widthMm, &heightMm);
    if (mode && widthMm > 0) {
        const double dpi = mode->width * 25.4 / widthMm;
        if (dpi >= 50 && dpi <= 1000) head_.mmPerPixel = float(25.4 / dpi);
    }
}

// Feeds the cursor's world position to the running command as if it had been typed, replacing
// whatever was on the console line. With no command running it only shows the coordinates in the
// status.
void PhoneLinkPart::placePoint()
{
    if (!app_.cloudList.current || !cursorShown) return;
    const glm::dvec3 w = worldOf(cursor);
    char text[128];
    std::snprintf(text, sizeof text, "%.4f,%.4f,%.4f", w.x, w.y, w.z);
    if (app_.commandService->commandRunning()) {
        // Acceptance is judged by the error count: if submit leaves it unchanged, the point counts
        // as placed. placedCount_ is eight bits wide and wraps from 255 to 0.
        const int errorsBefore = app_.document.console.errorCount;
        app_.document.console.line = std::string("#") + text;
        CadCtx ctx = app_.commands.commandContext();
        app_.document.console.submit(ctx);
        if (app_.document.console.errorCount == errorsBefore) {
            lastPlaced_ = w;
            placedAny_ = true;
            ++placedCount_;
        } else {
            app_.shared.setStatus("Phone: the command did not take a point here.");
        }
        return;
    }
    app_.shared.setStatus(std::string("3D cursor at ") + text + "  (start a command to place points there)");
}

// Handles head tracking and the window marker, which have separate flags and can be on
// independently. Needs an open cloud and a fresh view rectangle, both checked by applyInput.
void PhoneLinkPart::windowMode(double now, double dt, std::uint32_t flags)
{
    CameraSettings& cam = app_.view.camera;
    if (flags & links::HeadTrack) {
        float eye[3];
        // Without a new eye position the last offset stays in force, and a recentre request waits
        // for the next one.
        if (links::takePhoneEye(eye)) {
            measureMillimetresPerPixel(now);
            if (recentreHead_) head_.active = false;
            recentreHead_ = false;
            cam.phoneEyeOffset = links::phoneHeadOffset(head_, glm::vec3(eye[0], eye[1], eye[2]), dt, cam.orbitDistance,
                                                        viewRect_.height, settings.windowStrength);
            cam.phoneWindowActive = true;
            lastInput = now;
        }
    } else {
        cam.phoneWindowActive = false;
        head_.active = false;
    }
    if (!(flags & links::Window)) {
        if (now - markerTime > 1.0) markerShown = false;
        return;
    }
    markerShown = true;
    markerTime = now;
    std::vector<std::string> chunks;
    const auto ms = std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
    // The preview is brought up to date before phoneWindowPayload reads it below, and its chunks
    // are handed over only when buildPhonePreview returns true.
    if (links::buildPhonePreview(preview_, *app_.cloudList.current, ms, chunks)) links::setPhonePreview(preview_.listId, std::move(chunks));
    int wx = 0, wy = 0;
    if (app_.window) glfwGetWindowPos(app_.window, &wx, &wy);
    links::PhoneMarkerRect marker = links::phoneMarkerRect(0, viewRect_.x, viewRect_.y, viewRect_.width, viewRect_.height);
    // The window's position is added to turn view coordinates into screen coordinates: a window at
    // x 100 with the marker at 220 gives 320.
    marker.x += float(wx), marker.y += float(wy);
    const glm::mat4 model = app_.view.cloudModelMatrix(cloudBaseMatrix(app_.cloudList.current->centre), app_.cloudList.current);
    links::setPhoneText(links::phoneWindowPayload(preview_, model, cam, viewRect_.width,
                                                  viewRect_.x + viewRect_.width / 2 + float(wx),
                                                  viewRect_.y + viewRect_.height / 2 + float(wy), marker));
    lastInput = now;
}

void PhoneLinkPart::drawWindow()
{
    bool open = app_.panelHost.panelShown(kPanelName);
    if (!open) return;
    links::PhoneWindowView v;
    v.focused = focused();
    v.cursorShown = cursorShown && app_.cloudList.current;
    if (v.cursorShown) {
        const glm::dvec3 w = worldOf(cursor);
        v.cursorWorld[0] = w.x, v.cursorWorld[1] = w.y, v.cursorWorld[2] = w.z;
    }
    v.hideCursor = [this] { cursorShown = false; };
    links::drawPhoneLinkWindow(open, settings, v);
    // Closing the window from inside clears open, and the panel host has to be told or it would
    // show the panel again next frame.
    if (!open) app_.panelHost.setPanelShown(kPanelName, false);
}

// Fails for a point at or behind the eye and leaves out unset. A point beyond the view's edges
// still succeeds, with a pixel outside the rectangle, so callers that care test the bounds
// themselves.
bool PhoneLinkPart::project(const glm::vec3& render, ImVec2& out) const
{
    // The matrices of the view's last frame: render space to Vulkan clip space (y down).
    const glm::vec4 clip = app_.view.frame.viewProjection * glm::vec4(render, 1.0f);
    if (clip.w <= 1e-6f) return false;
    out = ImVec2(viewRect_.x + (clip.x / clip.w + 1) * 0.5f * viewRect_.width,
                 viewRect_.y + (clip.y / clip.w + 1) * 0.5f * viewRect_.height);
    return true;
}

void PhoneLinkPart::drawCursor(ImDrawList* dl)
{
    if (!settings.on || !active || !cursorShown || !app_.cloudList.current) return;
    ImVec2 c;
    if (!project(cursor, c)) return;
    // Turns the three drawn axes with the cloud, so they follow its coordinate directions rather
    // than those of render space.
    const glm::mat3 rotation(app_.view.cloudModelMatrix(cloudBaseMatrix(app_.cloudList.current->centre), app_.cloudList.current));
    // The axes grow with the orbit distance to keep about the same size on screen: at distance 10
    // they are 0.6 long, and below about 0.33 the minimum of 0.02 applies.
    const float length = std::max(0.06f * app_.view.camera.orbitDistance, 0.02f);
    const ImU32 axisColours[3] = {IM_COL32(235, 80, 70, 255), IM_COL32(90, 210, 100, 255), IM_COL32(80, 140, 255, 255)};
    for (int axis = 0; axis < 3; ++axis) {
        glm::vec3 along(0.0f);
        along[axis] = length;
        ImVec2 tip;
        if (!project(cursor + rotation * along, tip)) continue;
        // A wider dark line beneath each coloured one keeps it readable on a cloud of any colour;
        // the circle and label do likewise.
        dl->AddLine(c, tip, IM_COL32(0, 0, 0, 160), 4);
        dl->AddLine(c, tip, axisColours[axis], 2);
    }
    const ImU32 gold = IM_COL32(250, 190, 70, 255);
    dl->AddCircle(c, 8, IM_COL32(0, 0, 0, 170), 20, 4);
    dl->AddCircle(c, 8, gold, 20, 2);
    dl->AddCircleFilled(c, 2.5f, gold);
    const glm::dvec3 w = worldOf(cursor);
    char label[96];
    std::snprintf(label, sizeof label, "%.3f  %.3f  %.3f", w.x, w.y, w.z);
    dl->AddText(ImVec2(c.x + 13, c.y + 9), IM_COL32(0, 0, 0, 200), label);
    dl->AddText(ImVec2(c.x + 12, c.y + 8), IM_COL32(250, 220, 150, 255), label);
}

void PhoneLinkPart::drawOverView(ImDrawList* drawList)
{
    drawCursor(drawList);
    if (settings.on && active && markerShown)
        links::drawPhoneMarker(drawList, viewRect_.x, viewRect_.y, viewRect_.width, viewRect_.height);
}

}  // namespace zelt
