/*
 * Draws the View VR panel and turns its edits into shared settings, which it reads afresh each
 * time it is drawn instead of keeping its own copy. The exceptions are the point sizing switch,
 * its base distance, the resolution and the initial size, which live in the panel. The constructor
 * registers draw() as the panel's contents, and draw() calls one method per card. Actions travel
 * differently from settings: recentring and the work plane switch raise request counters, while
 * starting and stopping call the shared state directly.
 */
#include "app/common/panel_service.h"
#include "app/vr/view_vr_panel.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "ui/shared_setting_rows.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace zelt {
namespace {

ImVec4 palette(ui::Palette p) { return ui::paletteColour(p); }

// A width of -1 stretches the button to the right edge. The two pushed colours are popped together
// before returning, so widgets drawn afterwards keep their own; a third push would need the pop
// count raised too.
bool fullWidthButton(const char* label, float height, ImVec4 colour, ImVec4 hovered)
{
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
    const bool clicked = ImGui::Button(label, ImVec2(-1, height));
    ImGui::PopStyleColor(2);
    return clicked;
}

// Zero and any number without a case of its own read as "none detected".
const char* controllerModelName(int model)
{
    switch (model) {
    case 1: return "Windows Mixed Reality";
    case 2: return "HP Reverb G2";
    case 3: return "Meta Quest Touch";
    default: return "none detected";
    }
}

// The position in this list is the value stored in drawTool, so the order is fixed: drawDrawing
// tests for 6 and 7 (Polyline, Spline) and 8 (Move), and clamps to 0..9. A new tool needs that
// upper bound raised.
const char* const kTools[] = {"Line",  "Rectangle", "Circle 3-point", "Circle centre+radius", "Arc (3-point)",
                              "Dimension (2-pt)", "Polyline", "Spline", "Move", "Point"};
const char* const kMsaa[] = {"Off", "2x", "4x", "8x"};
// Runs parallel to kMsaa: the same index gives the label and the sample count, so both lists must
// change together, along with the count of 4 used in drawSession.
constexpr int kMsaaSamples[] = {1, 2, 4, 8};

}  // namespace

// Takes its starting values from the shared state, so that must be filled in before the panel is
// made. The registered callback holds this object's address, so the panel must stay in place for
// as long as the callback can be called.
ViewVrPanel::ViewVrPanel(App& owner) : app(owner)
{
    const float atten = app.shared.pointAtten.load();
    // One shared number carries both the switch and the distance: 0 means off, and a positive
    // value is the base distance. When it is 0 there is no distance to take over, and baseDistance
    // keeps its initial value.
    biggerWhenCloser = atten > 0;
    if (atten > 0) baseDistance = atten;
    vrResolution = app.shared.renderScale.load();
    app.panelService->setPanelContents("View VR", [this] { draw(); });
}

void ViewVrPanel::draw()
{
    // The two flags give three states: no thread, a thread that is still waiting for the headset,
    // and a running session. They are read once here, so the cards that receive them agree within
    // a frame even when a button in the first card changes the state.
    const bool threadExists = app.shared.vrSessionThread.joinable();
    const bool running = app.vr.vrRunning;
    drawSession(threadExists, running);
    drawDrawing(running);
    ImGui::BeginDisabled(!running);
    // A click adds one to a counter instead of setting a flag, so two quick clicks remain two
    // requests. The negative width leaves room on the right for the help marker that follows on
    // the same row.
    if (ImGui::Button("Recenter (level view)", ImVec2(-ui::helpMarkerWidth() - 12, 0))) app.shared.recenterRequests.fetch_add(1);
    ImGui::EndDisabled();
    ui::helpMarker("Levels the horizon: removes camera pitch and roll while keeping the direction you face and your "
                   "position. In VR, hold the right grip to do the same.");
    float speed = app.shared.vrMoveSpeed.load();
    // The clamp repeats the widget's limits, so the stored speed stays within 0.05 to 25 whatever
    // number the field hands back. Nothing is written in a frame without an edit.
    if (ui::propDragFloat("Move speed (VR)", &speed, 0.02f, 0.05f, 25, "%.2f m/s"))
        app.shared.vrMoveSpeed.exchange(std::clamp(speed, 0.05f, 25.0f));
    ui::helpMarker(
        "How fast the LEFT thumbstick flies you through the scene, and the right stick's up/down with it (vertical "
        "stays two-thirds of horizontal, so raising this keeps the same feel). Takes effect immediately -- no need to "
        "restart the session.\n\n\xE2\x9A\xA0 This is metres of REAL movement per second. How far a second of flying "
        "carries you through the survey also depends on 'Cloud scale': on a site shrunk to tabletop size one second "
        "crosses many survey metres, while on a cloud magnified past life size it crosses a fraction of one. Expect "
        "to set this differently for a room scan and a whole site.\n\nTurning speed is deliberately NOT changed by "
        "this -- fast yaw is the main cause of discomfort in VR. How quickly the speed ramps up while you hold the "
        "stick is 'Move acceleration', on the Controls tab under Locomotion.");
    ui::sharedFlagBox("Show work plane grid (VR)", app.shared.showPlaneGridVR);
    ui::helpMarker("Draw the active work plane's grid inside the headset view. Spacing / thickness / size are on the "
                   "Work plane tab (Grid).");
    ImGui::Spacing();
    drawPoints(running);
    drawColour();
    drawLines();
    drawFaces();
    drawSurfaces();
    drawCursor();
    drawShading();
}

// Both start buttons come here. Without a current cloud nothing happens, the same condition that
// greys them out. The headset kind is stored before startVr, so the session finds it already set
// when it begins; initialSize and the point size are handed over as they stand at this moment.
void ViewVrPanel::start(bool virtualHeadset)
{
    if (!app.cloudList.current) return;
    app.shared.virtualVr.exchange(virtualHeadset ? 1 : 0);
    app.shared.startVr(app.cloudList.current, initialSize, app.shared.pointSize.load());
}

// When beginCard returns false the method leaves without calling endCard, and the other card
// methods follow the same pattern; an early return further down would have to call endCard first.
void ViewVrPanel::drawSession(bool threadExists, bool running)
{
    if (!ui::beginCard("VR session", palette(ui::Palette::Green), true)) return;
    if (threadExists) {
        // The same button serves both thread states and sends the same stop request; only its
        // label tells a running session from one still waiting for the headset.
        if (fullWidthButton(running ? "Stop VR" : "Cancel (waiting for the headset)", 42, ImVec4(0.55f, 0.18f, 0.18f, 1),
                            ImVec4(0.68f, 0.22f, 0.22f, 1)))
            app.shared.requestVrStop();
    } else {
        // The buttons ask for a current cloud, not for points in it: a cloud with zero points can
        // still be started with, and the note under the buttons then says that only the drawing
        // will show.
        ImGui::BeginDisabled(!app.cloudList.current);
        if (fullWidthButton("Start VR", 42, ImVec4(0.16f, 0.50f, 0.22f, 1), ImVec4(0.20f, 0.62f, 0.28f, 1)))
            start(false);
        if (ImGui::Button("Start VIRTUAL VR (no headset)", ImVec2(-ui::helpMarkerWidth() - 12, 0))) start(true);
        ImGui::EndDisabled();
        ui::helpMarker("Runs the REAL VR session -- the same loop, tools, radial menus and rendering -- against a "
                       "simulated headset instead of OpenXR. The VR mirror panel shows the left eye; the 'Virtual VR "
                       "drive' controls below it move the head and press the controller buttons.\n\nFor testing VR "
                       "features and measuring VR performance at the desk. Frame timings appear in the status overlay "
                       "at the bottom of the 3D view and behave like the headset's (same code path), minus the "
                       "compositor wait.");
        if (!app.cloudList.current || app.cloudList.current->points.empty())
            ui::dimText("No cloud loaded -- VR shows your drawing only.");
    }
    // The four strings are copied under the lock and drawn after it is released, so the lock is
    // not held during the drawing calls.
    std::string runtime, detail, left, right;
    {
        std::lock_guard lock(app.shared.vrInfoMutex);
        runtime = app.shared.vrRuntimeName;
        detail = app.shared.vrSystemName;
        left = app.shared.vrHandProfiles[0];
        right = app.shared.vrHandProfiles[1];
    }
    if (!runtime.empty()) {
        ui::dimText("Runtime: %s%s%s", runtime.c_str(), detail.empty() ? "" : "  --  ", detail.c_str());
        ui::dimText("Controllers: %s", controllerModelName(app.shared.vrControllerKind.load()));
        // IsItemHovered refers to the item drawn last, here the controllers line. Anything drawn
        // between the two would take the tooltip over.
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Left: %s\nRight: %s\n\nThe pointer's tilt and the wrist HUD's place for these\n"
                              "controllers: Help > Controller buttons.",
                              left.c_str(), right.c_str());
        const float ms = app.shared.vrDisplayPeriodMs.load();
        // The period is in milliseconds, so 11.1 shows as 90 Hz. The test for a positive value
        // also keeps the division away from zero.
        if (running && ms > 0) {
            ImGui::SameLine(0, 0);
            ui::dimText("  %.0f Hz", 1000.0f / ms);
        }
    }
    // Resolution and MSAA are locked during a session because they are applied at the next start.
    ImGui::BeginDisabled(running);
    // The slider works in percent and the stored value is a factor: 0.85 shows as 85, and choosing
    // 120 stores 1.2. The panel keeps the factor in vrResolution and does not read renderScale
    // again after construction.
    float percent = vrResolution * 100;
    if (ui::propSliderFloat("VR resolution", &percent, 30, 150, "%.0f%%")) {
        vrResolution = std::clamp(percent, 30.0f, 150.0f) / 100;
        app.shared.renderScale.exchange(vrResolution);
    }
    ui::helpMarker("Per-eye render resolution as a percentage of the headset's recommended size. Higher is sharper "
                   "but costs performance; dropping below the headset's refresh rate causes reprojection artefacts. "
                   "Applied when you next start VR.");
    const int samples = app.shared.msaaSamples.load();
    int choice = 2;  // a count that is none of the four shows as 4x
    // Finds the row for the stored sample count, 8 giving index 3. The fallback affects only what
    // is shown; the shared count stays as it was until a row is picked.
    for (int i = 0; i < 4; ++i)
        if (kMsaaSamples[i] == samples) choice = i;
    if (ui::propChoiceRow("MSAA##vr", &choice, kMsaa, 4)) app.shared.msaaSamples.exchange(kMsaaSamples[choice]);
    ui::helpMarker("Multisample anti-aliasing: smooths edges of points and lines. Clamped to what the GPU supports. "
                   "Applied when you next start VR.");
    ImGui::EndDisabled();
    ui::endCard();
}

void ViewVrPanel::drawDrawing(bool running)
{
    if (!ui::beginCard("Drawing - VR (controllers)", palette(ui::Palette::Yellow), true)) return;
    VrShared& s = app.shared;
    // The clamp guards the display alone: a stored number outside the list shows as the nearest
    // tool and is not written back unless the user picks one.
    int tool = std::clamp(int(s.drawTool.load()), 0, 9);
    std::string items;
    // The combo takes its entries as one string, each ended by a zero byte and the whole list by a
    // second one. The loop adds a zero after each name, and c_str() supplies the last. Passing the
    // names without those zeros would run them together into one entry.
    for (const char* t : kTools) items.append(t).push_back('\0');
    if (ui::propCombo("Tool", &tool, items.c_str())) s.drawTool.exchange(tool);
    if (tool == 6 || tool == 7)
        ui::dimText("In VR: tap to add points; double-tap the last point to finish, or use Close to make a loop.");
    if (tool == 8) {
        int mode = std::clamp(int(s.moveMode.load()), 0, 2);
        ui::propLabel("Mode");
        if (ui::reportedCombo("##p_MoveMode", &mode, "Move\0Copy\0Extrude\0")) s.moveMode.exchange(mode);
        ui::helpMarker("Select lines, then in VR pick an origin point and a destination; the selection is translated "
                       "by that vector (a live preview is shown). 'Copy' keeps the originals; 'Extrude' copies them "
                       "and also draws a line from every original vertex to its copy. In VR arm it from the EXTRAS "
                       "radial (right B): MOVE / COPY / EXTRUDE -- while it's active the origin can be picked directly "
                       "on a selected line's grip sphere (repositioning is suspended), and the B button cycles the "
                       "three modes.");
    }
    ui::propLabel("VR snap");
    // Each bit is one snap target, in the order of the names below. With 5 stored, Vertex and
    // Midpoint are ticked; ticking Line as well stores 7, and then clearing Vertex stores 6.
    std::uint32_t bits = std::uint32_t(s.snapMode.load());
    const char* const snapNames[] = {"Vertex##vrsnap", "Line##vrsnap", "Midpoint##vrsnap", "Cloud surface##vrsnap",
                                     "Work plane##vrsnap"};
    for (int b = 0; b < 5; ++b) {
        if (b == 1 || b == 2) ImGui::SameLine();
        // The first three boxes share the label's row. The fourth starts a new row and is moved to
        // the value column by hand, so that it lines up beneath the first.
        if (b == 3) ImGui::SetCursorPosX(ui::kPropColumnX);
        if (b == 4) ImGui::SameLine();
        bool on = (bits >> b) & 1u;
        if (ImGui::Checkbox(snapNames[b], &on)) s.snapMode.exchange(std::int32_t(on ? bits | (1u << b) : bits & ~(1u << b)));
        // Read again after each box, so the next one builds on what is stored now. Working from
        // the value read before the loop could put back a bit that has changed since.
        bits = std::uint32_t(s.snapMode.load());
    }
    ui::helpMarker("VR controller snapping (multi-select; also on the left X SNAP radial in the headset). Endpoints "
                   "have priority over construction guides. Cloud surface sticks the cursor to the point cloud; Work "
                   "plane projects it onto the locked work plane. (Desktop-mouse snapping has its own targets in the "
                   "'Snap (desktop)' section.)");
    const char* const ortho[] = {"Off", "Local", "World"};
    int orthoMode = std::clamp(int(s.orthoMode.load()), 0, 2);
    if (ui::propChoiceRow("Ortho mode", &orthoMode, ortho, 3)) s.orthoMode.exchange(orthoMode);
    ui::helpMarker("Local: constrains the segment to 15-degree increments (relative to reference lines or the work "
                   "plane). World: locks the cursor to a world axis (X/Y/Z, or the work-plane axes) from the line's "
                   "start point; the preview is coloured by the locked axis.");
    // The tick box shows the session's state; a click asks the session to switch it.
    bool plane = app.shared.vrPlaneFromView.load() != 0;
    ImGui::BeginDisabled(!running);
    // The local copy that the box flips is thrown away. The tick therefore changes only when
    // vrPlaneFromView does, and a request that has no effect leaves it as it was.
    if (ImGui::Checkbox("Work plane", &plane)) app.shared.planToggleRequests.fetch_add(1);
    ImGui::EndDisabled();
    ui::helpMarker("Fits a drawing plane to the cloud so you draw 2D-on-3D. In VR, first SELECT cloud points "
                   "(left-trigger SELECT radial: brush or box), then pick PLAN to fit and lock the work plane through "
                   "those points. Pick PLAN again to turn it off.");
    std::size_t segments = 0;
    {
        // Only the count is taken under the lock; the text is drawn after its release.
        std::lock_guard lock(s.stateMutex);
        segments = s.lines.size();
    }
    ui::dimTextItem("Segments: %zu   -   Pending points: %d", segments, int(app.shared.vrPlacedPointCount.load()));
    ui::endCard();
}

void ViewVrPanel::drawPoints(bool running)
{
    if (!ui::beginCard("Points", palette(ui::Palette::Teal), true)) return;
    VrShared& s = app.shared;
    float size = s.pointSize.load();
    if (ui::propSliderFloat("Point size", &size, 1, 24, "%.1f px")) s.pointSize.exchange(std::clamp(size, 1.0f, 24.0f));
    // Clearing the box stores 0 but leaves baseDistance alone, so ticking it again brings the old
    // distance back: with 3 m set, the shared value goes from 3 to 0 and back to 3.
    if (ImGui::Checkbox("Bigger when closer", &biggerWhenCloser)) s.pointAtten.exchange(biggerWhenCloser ? baseDistance : 0.0f);
    ui::helpMarker("Points grow as they get closer to the camera (perspective sizing).");
    // The test on the switch comes first, so the distance field is drawn only while the box is
    // ticked, and editing it cannot turn the sizing on by itself.
    if (biggerWhenCloser && ui::propDragFloat("Base distance", &baseDistance, 0.02f, 0.5f, 8, "%.1f m"))
        s.pointAtten.exchange(baseDistance);
    ui::sharedFlagBox("Round points", s.roundPoints);
    ui::helpMarker("Draw flat points as circles instead of squares (no effect in octahedron mode).");
    ImGui::SameLine();
    ui::sharedFlagBox("Soft splats", s.splatPoints);
    ui::helpMarker("Render points as soft, alpha-blended round splats for smoother, less-aliased results. Slightly "
                   "heavier; overrides round points.");
    ui::sharedFlagBox("Draw points as 3D octahedrons", s.octaPoints);
    ui::helpMarker("Render each point as a small solid octahedron instead of a flat dot. Looks great but is much "
                   "heavier on large clouds.");
    ui::sharedFlagBox("Show point cloud", s.cloudVisible);
    ui::helpMarker("Hide the cloud to inspect the drawn lines on their own. In VR, click the left thumbstick to toggle "
                   "this.");
    if (running) {
        const float lo = s.scaleMin.load(), hi = s.scaleMax.load();
        // The slider shows the scale as a multiple of ten times the smallest one, which must be
        // above zero. With scaleMin at 0.01, a scale of 0.1 reads 1.00x, and choosing 25x stores
        // 2.5. The lower end, 0.1x, is exactly scaleMin, while the upper end may be cut short by
        // scaleMax.
        float shown = s.cloudScale.load() / (10 * lo);
        if (ui::propSliderFloat("Cloud scale", &shown, 0.1f, 100, "%.2fx", ImGuiSliderFlags_Logarithmic))
            s.cloudScale.exchange(std::clamp(shown * 10 * lo, lo, hi));
    } else {
        // Offered only outside a session, because start() passes the value on once; during a
        // session the scale slider takes its place.
        ui::propDragFloat("Initial size", &initialSize, 0.05f, 0.2f, 20, "%.2f m");
    }
    ui::endCard();
}

void ViewVrPanel::drawColour()
{
    if (!ui::beginCard("Colour", palette(ui::Palette::Pink), true)) return;
    VrShared& s = app.shared;
    ui::sharedDrag("Brightness", s.brightness, 0.005f, -0.5f, 0.5f, "%.2f");
    ui::sharedDrag("Contrast", s.contrast, 0.01f, 0.2f, 3, "%.2f");
    const std::uint32_t packed = s.bgColor.load();
    // The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. For
    // example, 0x336699 splits into 51, 102 and 153, shown as 0.2, 0.4 and 0.6.
    float rgb[3] = {float((packed >> 16) & 0xFF) / 255, float((packed >> 8) & 0xFF) / 255, float(packed & 0xFF) / 255};
    if (ui::propColour("VR background", rgb)) {
        // The clamp keeps a channel within its eight bits, since a larger value would spill into
        // its neighbour when shifted. The cast drops the fraction, so 0.5 becomes 127.
        auto channel = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255); };
        s.bgColor.exchange(channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]));
    }
    ui::helpMarker("Clear colour behind the point cloud in the headset (and mirror).");
    ui::dimText("Colour by intensity: 'View 3D' > Points.");
    ui::endCard();
}

void ViewVrPanel::drawLines()
{
    if (!ui::beginCard("Lines", palette(ui::Palette::Yellow), true)) return;
    VrShared& s = app.shared;
    // The part after ## is not displayed but counts towards the widget's ImGui identity, which
    // sets this box apart from one labelled "Show lines" in the same ID scope.
    ui::sharedFlagBox("Show lines##vr", s.vrShowLines);
    ui::helpMarker("Draw the CAD lines in the headset at all. Off hides every line regardless of layer; selection, "
                   "snapping and editing still work.");
    ImGui::Separator();
    ui::sharedDrag("Line thickness", s.lineThickness, 0.02f, 1, 12, "%.1f px");
    ui::helpMarker("Thickness of the drawn CAD lines (rendered as 3D cylinders). Lines take the active layer's colour "
                   "(Layers panel).");
    ui::sharedDrag("Min on-screen width", s.lineMinPx, 0.02f, 1, 12, "%.1f px");
    ui::helpMarker("Lines never render thinner than this on screen, so distant lines stay visible. Lower it for "
                   "hairline-accurate widths; raise it to keep far lines bold.");
    ui::sharedFlagBox("Line outline", s.lineOutline);
    ui::helpMarker("Dark casing stroke behind each line so it stands out against any background.");
    ImGui::SameLine();
    ui::sharedFlagBox("Ghost hidden", s.lineGhost);
    ui::helpMarker("Show the parts of lines that are behind the cloud as a faint overlay, so a line is never fully "
                   "lost.");
    ui::sharedFlagBox("X-ray (always on top)", s.lineXray);
    ui::helpMarker("Draw all lines over everything, ignoring the point cloud depth.");
    ImGui::SameLine();
    ui::sharedFlagBox("Glow", s.lineGlow);
    ui::helpMarker("Soft colour halo around each line so it pops against the cloud.");
    ui::endCard();
}

void ViewVrPanel::drawFaces()
{
    if (!ui::beginCard("Faces", palette(ui::Palette::Cyan), true)) return;
    VrShared& s = app.shared;
    ui::sharedFlagBox("Show faces##vr", s.vrShowFaces);
    ui::helpMarker("Draw the 3D faces (Solids) in the headset. Off leaves their lines and any 3D surfaces visible; "
                   "selection and editing are unaffected.");
    float opacity = s.faceOpacity.load();
    // The lower limit of 0.05 keeps faces faintly visible; hiding them altogether is left to the
    // box above. As the opacity is shared, an edit here changes the desktop view too.
    if (ui::propSliderFloat("Face opacity##vr", &opacity, 0.05f, 1, "%.2f"))
        s.faceOpacity.exchange(std::clamp(opacity, 0.05f, 1.0f));
    ui::helpMarker("Shared with View 3D > Faces -- one opacity for both views.");
    ui::endCard();
}

void ViewVrPanel::drawSurfaces()
{
    if (!ui::beginCard("Surfaces", palette(ui::Palette::Teal), true)) return;
    VrShared& s = app.shared;
    ui::sharedFlagBox("Show surfaces##vr", s.vrShowSurfaces);
    ui::helpMarker("Draw the 3D surface meshes in the headset. Off leaves faces, lines and the surface overlay below "
                   "visible.");
    ui::sharedFlagBox("Show surface overlays##vr", s.vrShowSurfOverlay);
    ui::helpMarker("Draw the surfaces' boundary edges, points and derived contours in the headset. While shown, "
                   "surface points can be grabbed with the right trigger to reposition them (the drag locks to the "
                   "surface normal; click the right stick to free it). Pinned boundary points draw grey and stay put. "
                   "Surface meshes take the face opacity above; contour colours and thickness are on Draw / Edit > "
                   "Surfaces.");
    ImGui::Separator();
    // The suffix is needed here: drawPoints already has a "Point size" and a "Bigger when closer"
    // in this same panel, and widgets with equal labels in one ID scope would collide.
    ui::sharedDrag("Point size##vrsurf", s.vrSurfPtSize, 0.1f, 1, 32, "%.1f px");
    ui::helpMarker("On-screen size of the surface points in the headset.");
    ui::sharedFlagBox("Bigger when closer##vrsurf", s.vrSurfPtPersp);
    ui::helpMarker("Scale the surface points by distance, so the ones near your hand are easy to see and grab while "
                   "far ones stay small.");
    // The three rows matter only for sizing by distance, so they are left out while it is off.
    // Their shared values are not touched, and the rows return with the same numbers.
    if (s.vrSurfPtPersp.load()) {
        ui::sharedDrag("Min size##vrsurf", s.vrSurfPtMin, 0.1f, 1, 64, "%.1f px");
        ui::helpMarker("Far points never shrink below this.");
        ui::sharedDrag("Max size##vrsurf", s.vrSurfPtMax, 0.1f, 1, 64, "%.1f px");
        ui::helpMarker("Near points never grow past this.");
        ui::sharedDrag("Falloff distance##vrsurf", s.vrSurfPtFalloff, 0.02f, 0.05f, 50, "%.2f m");
        ui::helpMarker("The distance at which a point draws at its nominal size: closer than this it grows, further it "
                       "shrinks. Bigger values keep points large further out. Measured in world metres, so it holds as "
                       "you scale the cloud.");
    }
    ui::endCard();
}

void ViewVrPanel::drawCursor()
{
    if (!ui::beginCard("Cursor & markers", palette(ui::Palette::Blue), true)) return;
    VrShared& s = app.shared;
    // The two sizes in this card are factors, shown as x1.00 for unchanged, while the thickness is
    // in pixels.
    ui::sharedDrag("Cursor size", s.cursorSize, 0.01f, 0.2f, 3, "x%.2f");
    ui::sharedDrag("Cursor thickness", s.cursorThickness, 0.02f, 1, 12, "%.1f px");
    ui::helpMarker("Line width of the controller crosshairs in VR.");
    ui::sharedDrag("Sphere size", s.sphereSize, 0.01f, 0.2f, 4, "x%.2f");
    ui::helpMarker("Size of the snap / edit-handle spheres in VR.");
    ui::endCard();
}

void ViewVrPanel::drawShading()
{
    if (!ui::beginCard("Shading (EDL / SSAO)", palette(ui::Palette::Purple), false)) return;
    VrShared& s = app.shared;
    ui::sharedFlagBox("Eye-Dome Lighting", s.edlEnabled);
    ui::helpMarker("Screen-space shading that darkens depth edges, making the point cloud's structure much easier to "
                   "read in VR.");
    // Tests the stored flag rather than a local copy, so these rows also appear or go when the
    // flag is changed from somewhere other than this box. The numbers stay stored while hidden;
    // SSAO below works alike.
    if (s.edlEnabled.load()) {
        ui::sharedDrag("EDL strength", s.edlStrength, 0.01f, 0, 3, "%.2f");
        ui::sharedDrag("EDL radius", s.edlRadius, 0.01f, 0.5f, 4, "%.2f px");
    }
    ImGui::Separator();
    ui::sharedFlagBox("Ambient occlusion (SSAO)", s.ssaoEnabled);
    ui::helpMarker("Darkens crevices and contact areas for extra depth cues. Subtle; can add noise on sparse clouds.");
    if (s.ssaoEnabled.load()) {
        ui::sharedDrag("SSAO strength", s.ssaoStrength, 0.01f, 0, 4, "%.2f");
        ui::sharedDrag("SSAO radius", s.ssaoRadius, 0.05f, 0.5f, 12, "%.2f px");
    }
    ImGui::Separator();
    ui::sharedFlagBox("Normal shading (SSNE)", s.ssneEnabled);
    ui::helpMarker("Fake directional lighting estimated from the depth gradient, giving points a shaded, surface-like "
                   "look.");
    ImGui::SameLine();
    ui::sharedFlagBox("Depth-edge outline (Sobel)", s.sobelEnabled);
    ui::helpMarker("Draws a black outline along strong depth discontinuities.");
    ui::endCard();
}

}  // namespace zelt
