// The Geometric features panel: three measure cards and the matching-surfaces card, on the selected cloud.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/geofeat/part.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "app/common/point_colouring.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"
#include "render/view_display.h"

namespace zelt {

namespace {

// Amber text for notes that need the user's attention, such as settings that no longer match the
// results shown.
const ImVec4 kWarning(1.0f, 0.7f, 0.3f, 1.0f);
// Accent of the whole matching-surfaces card: its header and its three action buttons take this
// colour. The measure cards get theirs as a parameter instead.
const ImVec4 kGreen(0.27f, 0.66f, 0.35f, 1.0f);

// What the panel derives each frame from the selected cloud.
struct PanelFacts {
    // Stays -1 when no cloud is selected. A value past the end of the list is copied as it is, but
    // then slot and cloud stay null.
    int selected = -1;
    // Borrowed pointers into the cloud list, good for the current draw and not to be kept. They
    // may be set while hasCloud is false, for example for a slot whose octree is null or has no
    // points.
    const CloudSlot* slot = nullptr;
    LoadedOctree* cloud = nullptr;
    // hasCloud is the guard for the rest: when it is true, slot and cloud are both non-null and
    // the cloud has at least one point. The other cloud flags are false without it; running is
    // independent of the selection.
    bool hasCloud = false, hidden = false, hasGlobal = false, hasNormals = false, hasGroups = false, running = false;
};

// Called afresh by each of the three drawing methods, so a card sees what a button in an earlier
// card did. Within one card the facts are a snapshot: after a click on Compute, f.running keeps
// its old value until the next call, which is why a button and its progress bar swap one frame
// later.
PanelFacts panelFacts(App& app)
{
    PanelFacts f;
    f.selected = app.cloudList.selectedCloud;
    // The sign is tested before the cast, as -1 turned into std::size_t would be a huge index.
    if (f.selected >= 0 && std::size_t(f.selected) < app.cloudList.clouds.size()) {
        f.slot = &app.cloudList.clouds[std::size_t(f.selected)];
        f.cloud = f.slot->octree.get();
    }
    // The empty test matters for the size comparisons below: with 0 points an empty layer would
    // have the right size and count as measured.
    f.hasCloud = f.cloud && !f.cloud->points.empty();
    // Hidden covers two display states: the cloud switched off, and the mode that draws lines
    // alone. In both, the panel greys out its compute and paint controls.
    f.hidden = f.hasCloud && (!app.document.picture.cloudDisplay().shown || app.document.picture.cloudDisplay().linesOnly);
    // A per-point layer counts as present when it has one entry per point. For a cloud of 1000
    // points, a layer of 0 or 999 entries reads as absent. Index 2 is the global confidence, the
    // same number that drawMeasureSection takes as m.
    f.hasGlobal = f.hasCloud && f.cloud->analysis[2].size() == f.cloud->points.size();
    f.hasNormals = f.hasCloud && f.cloud->normals.size() == f.cloud->points.size();
    f.hasGroups = f.hasCloud && f.cloud->analysis[kGroupLayer].size() == f.cloud->points.size();
    f.running = app.geoFeatures.running();
    return f;
}

// Belongs straight after the widget it explains, because SameLine places the marker beside the
// last item drawn.
void helpAfter(const char* text)
{
    ImGui::SameLine();
    ui::helpMarker(text);
}

// Shows the running job, which need not belong to the selected cloud; withName therefore adds the
// name of the cloud being worked on. Callers check f.running and job.kind first, as this function
// does not.
void progressRow(GeoFeaturesPart& g, App& app, bool withName)
{
    // The job publishes its progress while it runs, so the value is loaded once and clamped: the
    // bar and the text then show the same figure between 0 and 100%.
    const float progress = std::clamp(g.job.control.progress.load(), 0.0f, 1.0f);
    if (withName) {
        // The cloud is looked up by id because list positions can shift while a job runs. If the
        // id is no longer in the list the index is negative and the bar shows "?".
        const int index = app.cloudList.slotIndexForId(g.job.cloudId);
        const std::string name = index >= 0 ? app.cloudList.clouds[std::size_t(index)].name : "?";
        char overlay[300];
        // snprintf cuts a very long name to fit the buffer. A progress of 0.42 on a cloud called
        // hall gives "hall  42%".
        std::snprintf(overlay, sizeof overlay, "%s  %.0f%%", name.c_str(), double(progress) * 100);
        ImGui::ProgressBar(progress, ImVec2(-1, 0), overlay);
    } else {
        ImGui::ProgressBar(progress, ImVec2(-1, 0));
    }
}

// An exact comparison without tolerance, so the smallest change to a setting counts. That works
// because the results hold the very values they were made with, not recomputed ones. NaN counts as
// different, even from itself.
bool differs(float a, float b) { return !(a == b); }

// Draws a square one text line high in the label's colour and stays on the line, so the caller's
// next text lands beside it. The id must be unique in the current ImGui ID scope, hence the PushID
// around each table row.
void swatch(const char* id, std::uint8_t label)
{
    std::uint8_t c[3];
    labelColour(label, c);
    const float h = ImGui::GetTextLineHeight();
    ImGui::ColorButton(id, ImVec4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f),
                       ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop, ImVec2(h, h));
    ImGui::SameLine();
}

// ScrollY makes the outer height passed to BeginTable a hard limit, so each table computes its own
// height from its row count. It is also what lets TableSetupScrollFreeze keep the header in view.
constexpr ImGuiTableFlags kTableFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                        ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;

}  // namespace

// Draws the cards from top to bottom in the order the work depends on: density and normal
// confidence, the global confidence built from those two, then the matching surfaces that need the
// global one. Nothing is computed here; the cards start jobs through the part's other methods and
// show what those left in its members and in the cloud.
void GeoFeaturesPart::drawGeometricFeatures()
{
    const PanelFacts f = panelFacts(app);
    ImGui::TextWrapped("Per-point measures of the local geometry of the selected cloud.");
    if (f.hasCloud)
        ImGui::TextDisabled("Selected: %s", f.slot->name.c_str());
    else
        ImGui::TextDisabled("Open a cloud (or click one) to measure it.");
    // RGBA accents, one per measure; the section uses its accent for the card and for the Compute
    // button.
    static const float density[4] = {0.13f, 0.66f, 0.60f, 1}, normal[4] = {0.58f, 0.44f, 0.86f, 1},
                       global[4] = {0.88f, 0.53f, 0.18f, 1};
    drawMeasureSection(0, "Local density confidence", density,
                       "How well each point's distance to its neighbours matches the neighbours' own distances, from 0 to 1.",
                       "A point's spacing is its mean distance to its nearest neighbours; its confidence is that spacing "
                       "against the median spacing of those neighbours, smaller over larger (1 = as far as they are, 0.5 = "
                       "twice or half). Low values mark strays, mixed pixels behind edges, density seams and scan rims. It "
                       "does not depend on units or placement. Measured on the visible points only (crops, hidden classes "
                       "and the horizontal filter leave points grey); kept until the cloud reloads, not saved.");
    drawMeasureSection(1, "Local normal confidence", normal,
                       "How well each point's normal matches its neighbours' normals, from 0 to 1.",
                       "The mean of |cos| between the point's normal and its neighbours' normals, scaled so 1 = all parallel "
                       "and 0 = no better than chance: walls and floors near 1, edges part-way (about 0.4 on a right-angled "
                       "edge), vegetation and noise near 0; a flipped normal still agrees. Needs normals (a gridded E57 "
                       "brings them, otherwise Compute normals); computing normals again drops this measure. Measured on the "
                       "visible points that have a normal; kept until the cloud reloads, not saved.");
    drawMeasureSection(2, "Global confidence", global, "The density confidence multiplied by the normal confidence, from 0 to 1.",
                       "Built, not measured, as the product, so 1 only where both agree; rebuilt when either is measured "
                       "again and dropped with the normal confidence. Set to 0 for points either measure left out and for "
                       "points nearer than Near the scanner or farther than Far from the scanner. It has its own colour "
                       "scale, reverse and the Hide points below filter.");
    // The measure sections push their number as an ID scope; this string does the same for the
    // fourth card, so its widgets cannot collide with theirs.
    ImGui::PushID("match");
    drawMatchingSurfaces();
    ImGui::PopID();
}

// One body serves all three measures. m is the index into kMeasureNames, measureText, measureStats
// and the colouring options, and for 0 and 1 also the job kind, so these must keep the same order.
// m == 2 has no compute controls, but adds the range limits and the hiding filter.
void GeoFeaturesPart::drawMeasureSection(int m, const char* title, const float accent[4], const char* shortText,
                                         const char* tooltip)
{
    const LengthText lengths = app.shared.lengthText();
    const PanelFacts f = panelFacts(app);
    const ImVec4 colour(accent[0], accent[1], accent[2], accent[3]);
    // This return comes before PushID and skips endCard, so a card that is not open leaves both
    // stacks balanced. New code that returns early further down would have to call PopID and
    // endCard itself.
    if (!ui::beginCard(title, colour, true)) return;
    // The labels below repeat from card to card, such as "Neighbours##geok" for measures 0 and 1.
    // This scope gives them different IDs; without it ImGui would treat them as the same widget.
    ImGui::PushID(m);
    const char* name = kMeasureNames[m];
    ImGui::TextWrapped("%s", shortText);
    helpAfter(tooltip);
    if (f.hidden) ImGui::TextDisabled("The selected cloud is hidden -- show it to measure it.");
    // A reference into the session's settings, so the widgets below change them directly. They
    // belong to the measure and not to a cloud: a change of scale applies to this measure's paint
    // on all clouds.
    PointColouring::MeasureColouring& options = app.vrSession->pointColouring().measureColouring[std::size_t(m)];
    const bool layer = f.hasCloud && hasMeasure(f.selected, m);
    bool skipCompute = false;
    if (m == 2 && f.hasCloud) {
        const bool d = hasMeasure(f.selected, 0), n = hasMeasure(f.selected, 1);
        ImGui::TextDisabled("Density confidence: %s   Normal confidence: %s", d ? "measured" : "not measured",
                            n ? "measured" : "not measured");
        if (!d || !n) ImGui::TextDisabled("Measure both in the sections above -- this one follows them.");
    }
    // The global confidence is a product of the other two and has no job of its own, so the
    // normals hint, the Neighbours field and the Compute button are left out.
    if (m == 2) skipCompute = true;
    if (!skipCompute) {
        if (m == 1 && f.hasCloud && !f.hasNormals) {
            ImGui::TextDisabled("This cloud carries no normals.");
            // BeginDisabled and EndDisabled must pair up whatever the condition is, so the
            // condition is an argument and not an if around the calls.
            ImGui::BeginDisabled(f.hidden || f.running);
            if (ImGui::Button("Compute normals##geonrmcalc", ImVec2(-1, 0))) computeNormals(f.selected);
            ImGui::EndDisabled();
            helpAfter("The same as View 3D > Points > Compute normals: a PCA plane over each point's neighbours within "
                      "View 3D's Search radius, on the whole loaded cloud. A gridded E57 brings better normals of its own.");
        }
        ImGui::BeginDisabled(f.running);
        // The drag widget edits a float while the setting is an int, so a copy is edited and
        // written back on change. Rounding comes first and the clamp last: 12.6 becomes 13, and 70
        // becomes 64.
        float k = float(options.neighbours);
        if (ui::propDragFloat("Neighbours##geok", &k, 0.2f, 3.0f, 64.0f, "%.0f"))
            options.neighbours = std::clamp(int(std::lround(k)), 3, 64);
        ImGui::EndDisabled();
        helpAfter("How many nearest points define the neighbourhood. 10 suits most scans; more smooths, fewer reacts to "
                  "fine detail and to scanner noise.");
        // The bar and Cancel appear in the card whose measure is running. While any other job
        // runs, the else branch shows the disabled Compute button and the note about the other
        // job.
        if (f.running && job.kind == m) {
            progressRow(*this, app, true);
            if (ImGui::Button("Cancel##geocancel", ImVec2(-1, 0))) {
                stopGeometricFeatures();
                // stopGeometricFeatures comes first, so the cancelled text is the last thing this
                // click writes to the message line.
                message(measureText[std::size_t(m)], std::string(name) + ": cancelled");
            }
        } else {
            char label[96];
            std::snprintf(label, sizeof label, "Compute %s##geocalc", name);
            // These conditions are the preconditions for measureConfidence here: a selected cloud
            // with points, visible, no job running and, for the normal confidence, one normal per
            // point. A disabled button does not report clicks, so f.selected is a valid index when
            // the call is made.
            ImGui::BeginDisabled(!f.hasCloud || f.hidden || f.running || (m == 1 && !f.hasNormals));
            if (ui::accentButton(label, colour, ImVec2(-1, 0))) measureConfidence(f.selected, m);
            ImGui::EndDisabled();
            helpAfter("Measures the selected cloud in the background (the bar here and in the status bar). Run it again "
                      "after a crop or a change of Neighbours.");
            if (f.running) ImGui::TextDisabled("Another Geometric features job is running -- one at a time.");
        }
    }
    // Without a cloud there is no id to look up, so end() of the same map stands for "no figures".
    // The slot is dereferenced only when hasCloud is true.
    const auto stats = f.hasCloud ? measureStats[std::size_t(m)].find(f.slot->id) : measureStats[std::size_t(m)].end();
    // Both are needed: the layer in the cloud and the figures in the map. Figures whose layer has
    // gone are not shown.
    if (layer && stats != measureStats[std::size_t(m)].end()) {
        const MeasureStats& s = stats->second;
        // The two measured confidences report their neighbour count and run time; the product has
        // neither and reports what was set to 0. belowHalf is a fraction, so 0.125 prints as
        // 12.5%.
        if (m < 2) {
            ImGui::TextDisabled("%zu points, %d neighbours, %.1f s -- mean %.2f, %.1f%% below 0.5", std::size_t(s.points),
                                s.neighbours, s.seconds, s.mean, s.belowHalf * 100);
        } else {
            ImGui::TextDisabled("%zu points -- mean %.2f, %.1f%% below 0.5", std::size_t(s.points), s.mean, s.belowHalf * 100);
            // The near and far counts make sense only with a known scanner position, so without
            // one just the unmeasured count is shown.
            if (s.hasScanner)
                ImGui::TextDisabled("Set to 0: %zu unmeasured, %zu near the scanner, %zu far from it", std::size_t(s.unmeasured),
                                    std::size_t(s.nearScanner), std::size_t(s.farFromScanner));
            else
                ImGui::TextDisabled("Set to 0: %zu unmeasured; no scanner position (no range limits)", std::size_t(s.unmeasured));
        }
    } else if (f.hasCloud && !layer && m < 2 && !(f.running && job.kind == m)) {
        // Left out while this very measure is being computed, when the progress bar says enough,
        // and for the global confidence, which has its own two status lines above.
        ImGui::TextDisabled("Not measured yet.");
    }
    char label[96];
    std::snprintf(label, sizeof label, "Colour by %s##geocol", name);
    // Read back from the cloud's actual state on every draw and not stored, so the box clears by
    // itself when another colouring takes over the paint.
    bool painted = f.hasCloud && isPaintedByMeasure(f.selected, m);
    ImGui::BeginDisabled(!layer || f.hidden);
    if (ImGui::Checkbox(label, &painted)) {
        // Checkbox has already flipped the value, so true means the user has just switched the
        // paint on. The status line is written only if paintByMeasure reports success; otherwise
        // the box shows the real state again on the next draw.
        if (painted) {
            if (paintByMeasure(f.selected, m)) app.shared.setStatus(f.slot->name + " coloured by " + name);
        } else {
            // Switching off brings back the cloud's own colours, not whichever paint was there
            // before this one.
            app.cloudList.restoreCloudColours(f.selected);
            app.shared.setStatus(std::string("Colour by ") + name + ": off");
        }
    }
    ImGui::EndDisabled();
    helpAfter("Paints the cloud with the scale below (by default red at 0, yellow at 0.5, green at 1), unmeasured points "
              "grey. A view only: one slot shared by all such paints and View 3D's colour by normal; the true colours "
              "come back when it is off, and a save writes them.");
    if (painted && f.slot->style.intensityColor)
        ImGui::TextDisabled("Colour by intensity is on for this cloud and hides the paint (View 3D > Points).");
    // The colour scale: the panel's own, the intensity view's five, the user's, then "Custom...".
    std::string items = "Red-yellow-green";
    // A combo's items form one string in which each item ends with a zero and an extra zero ends
    // the list; c_str supplies that last one. The zeros are added explicitly because appending a C
    // string stops before its own terminator.
    items.push_back('\0');
    for (const char* s : {"Jet", "Turbo", "Viridis", "Grayscale", "Hot"}) items += std::string(s) + '\0';
    int userScales = 0;
    {
        // The presets are shared and guarded by this mutex, so their names are copied under the
        // lock. The braces release it before the combo is drawn or the scale manager is opened.
        std::lock_guard lock(app.shared.rampMutex);
        // The comma expression counts the user's scales while their names are appended, so the
        // count and the list cannot disagree.
        for (const GradientPreset& p : app.shared.gradientPresets) items += p.name + '\0', ++userScales;
    }
    items += std::string("Custom...") + '\0';
    // Six fixed items come first: the panel's own scale and the five of the intensity view. With 2
    // user scales they are items 6 and 7, and Custom... is item 8.
    const int customItem = 6 + userScales;
    // options.ramp is one less than the item index, so -1 is red-yellow-green. The clamp stops
    // short of Custom...: with 2 user scales a stored ramp of 9 would be item 10 and is shown as
    // item 7. This changes only what is shown, not the stored ramp.
    int shown = std::clamp(options.ramp + 1, 0, customItem - 1);
    if (ui::propCombo("Colour scale##georamp", &shown, items.c_str())) {
        // Custom... is a command and not a scale, so options.ramp stays as it was.
        // customScaleRequester records which measure asked, counted from 1; std::max keeps the
        // index handed to the manager from falling below kBuiltInScales.
        if (shown == customItem) {
            customScaleRequester = m + 1;
            app.cloudFiles.openColourScales(m + 1, std::max(options.ramp, kBuiltInScales));
        } else if (shown - 1 != options.ramp) {
            // Reached only when the choice really differs, so picking the current scale again does
            // not repaint the clouds.
            options.ramp = shown - 1;
            repaintMeasures();
        }
    }
    helpAfter("The colours of this measure's paint on every cloud: red-yellow-green is the panel's own, the next five are "
              "the intensity view's scales, then your scales. Custom... opens the scale manager; your scales are saved "
              "beside the program and the choice with the project.");
    if (ImGui::Checkbox("Reverse the scale##georev", &options.reversed)) repaintMeasures();
    helpAfter("Runs the scale from 1 down to 0, for a scale whose hot end should mark the low confidences.");
    // 256 colours of three bytes each, red, green and blue, giving 768.
    std::uint8_t palette[768];
    measurePalette(m, palette);
    {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float w = ImGui::GetContentRegionAvail().x, h = ImGui::GetTextLineHeight() * 0.6f;
        auto col = [&](int i) { return IM_COL32(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255); };
        // Fifty strips side by side, each blending between two palette entries that lie 5 apart.
        // Strip 10 runs from entry 50 to entry 55 and strip 49 ends at entry 250, within the
        // palette. The four colours go round the corners from top left, so left, right, right,
        // left makes a horizontal blend.
        for (int i = 0; i < 50; ++i)
            dl->AddRectFilledMultiColor(ImVec2(p.x + w * float(i) / 50, p.y), ImVec2(p.x + w * float(i + 1) / 50, p.y + h),
                                        col(5 * i), col(5 * (i + 1)), col(5 * (i + 1)), col(5 * i));
        // Drawing through the draw list does not move the layout cursor, so the bar's area is
        // reserved here; without it the labels would be drawn over the bar.
        ImGui::Dummy(ImVec2(w, h));
        const float y = ImGui::GetCursorPosY(), x0 = ImGui::GetCursorPosX();
        ImGui::TextDisabled("0");
        // Centres the label under the bar: with a bar 200 wide and a text 20 wide it starts 90
        // from the left edge. The "1" further down is set flush right in the same way, without the
        // halving.
        ImGui::SameLine(x0 + (w - ImGui::CalcTextSize("0.5").x) / 2);
        ImGui::TextDisabled("0.5");
        ImGui::SameLine(x0 + w - ImGui::CalcTextSize("1").x);
        ImGui::TextDisabled("1");
        // Puts the next row one text line below the labels, measured from where their row began.
        ImGui::SetCursorPosY(y + ImGui::GetTextLineHeightWithSpacing());
    }
    if (m < 2) {
        // The grey square is 0.7 of a line high and centred on it: for a 20 pixel line it is 14
        // pixels, with 3 above and 3 below.
        const float line = ImGui::GetTextLineHeight(), side = line * 0.7f;
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, p.y + (line - side) / 2), ImVec2(p.x + side, p.y + (line + side) / 2),
                                                  IM_COL32(110, 110, 110, 255));
        ImGui::Dummy(ImVec2(side, line));
        ImGui::SameLine();
        ImGui::TextDisabled("not measured");
    }
    if (m == 2) {
        ImGui::Separator();
        // References to two settings shared by all clouds. Dragging changes them at once, but the
        // confidences are not rebuilt until the drag ends.
        float& nearLimit = app.vrSession->pointColouring().featureNear;
        float& farLimit = app.vrSession->pointColouring().featureFar;
        // The format itself turns into the word "off" at 0. The string that lengths makes lives
        // until the end of the statement, long enough for the widget to read it.
        ui::propDragFloat("Near the scanner##geonear", &nearLimit, 0.05f, 0.0f, 100.0f, nearLimit > 0 ? lengths("%.2f m").c_str() : "off");
        // This asks about the last item drawn, so it must stay directly after the drag field,
        // ahead of the help marker. It is true once, when an edit is finished, which spares a
        // rebuild of all clouds for each step of the drag.
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            // Clamped before the rebuild, so the new confidences are made with a limit inside the
            // range.
            nearLimit = std::clamp(nearLimit, 0.0f, 100.0f);
            rebuildAllGlobalConfidence();
        }
        helpAfter("Points closer than this get a global confidence of 0 (tripod, operator, mixed pixels at minimum range); "
                  "0 = off. Only for a cloud that knows its scanner position; one setting for every cloud, saved with "
                  "the project.");
        ui::propDragFloat("Far from the scanner##geofar", &farLimit, 0.25f, 0.0f, 10000.0f, farLimit > 0 ? lengths("%.1f m").c_str() : "off");
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            farLimit = std::clamp(farLimit, 0.0f, 10000.0f);
            rebuildAllGlobalConfidence();
        }
        helpAfter("Points farther than this get 0 (sparse, grazing, larger range error); 0 = off. Same conditions.");
        // With Near 5 and Far 3, a point at 4 is both too near and too far, one at 2 is too near
        // and one at 10 too far, so nothing remains. A Far of 0 means no limit and cannot
        // conflict.
        if (farLimit > 0 && nearLimit >= farLimit)
            ImGui::TextColored(kWarning, "Near is not below Far: every scanned point is set to 0.");
        // The threshold belongs to the cloud, unlike the two range limits. The slider edits a
        // copy, which is stored further down only when a cloud is there to take it.
        float threshold = f.hasCloud ? f.cloud->confidenceThreshold : 0.0f;
        // Refreshing the filter touches the whole cloud, so it follows the drag only up to and
        // including 5 million points; a larger cloud waits for the release.
        const bool live = f.hasCloud && f.cloud->points.size() <= 5000000;
        ImGui::BeginDisabled(!f.hasGlobal || f.hidden);
        const bool changed = ui::propSliderFloat("Hide points below##geohide", &threshold, 0.0f, 1.0f, threshold > 0 ? "%.2f" : "off");
        // Read before EndDisabled and the help marker, while the slider is still the last item.
        const bool ended = ImGui::IsItemDeactivatedAfterEdit();
        ImGui::EndDisabled();
        if (f.hasCloud && (changed || ended)) {
            // The value is stored on each change, even for a large cloud, so the slider keeps its
            // place during the drag although the points are not refreshed yet.
            f.cloud->confidenceThreshold = std::clamp(threshold, 0.0f, 1.0f);
            // The release refreshes for every size, so the final value is applied even if the last
            // step of the drag reported no change.
            if ((changed && live) || ended) app.cloudList.refreshPointFilters(f.selected);
            if (ended) {
                char text[320];
                // Built after the refresh, so confidenceHidden holds the points hidden by the new
                // threshold and the count fits the value beside it.
                std::snprintf(text, sizeof text, "%s: %zu points below %.2f hidden", f.slot->name.c_str(),
                              f.cloud->confidenceHidden.size(), double(f.cloud->confidenceThreshold));
                app.shared.setStatus(text);
            }
        }
        helpAfter("Hides the points below this value, 0 = off: a view filter like Hide horizontal points (a save writes "
                  "the whole cloud). Per cloud; live while dragging up to 5 M points, on release beyond. Unmeasured and "
                  "near or far points are 0, so any value above 0 hides them; measuring again measures the hidden points "
                  "too.");
        if (f.hasCloud && !f.cloud->confidenceHidden.empty())
            ImGui::TextDisabled("%zu points hidden", f.cloud->confidenceHidden.size());
    }
    // Printed through "%s" so that a percent sign in the message is not taken for a format.
    if (!measureText[std::size_t(m)].empty()) ImGui::TextWrapped("%s", measureText[std::size_t(m)].c_str());
    ImGui::PopID();
    ui::endCard();
}

// A chain of three jobs on the selected cloud: normal groups need the global confidence and
// normals, plane fitting needs at least one group, and the complex surfaces need the group layer.
// The sliders write straight into shared settings and recompute nothing; the results of the groups
// and complex searches keep the values they were made with, so the card can say when they no
// longer match.
void GeoFeaturesPart::drawMatchingSurfaces()
{
    const LengthText lengths = app.shared.lengthText();
    const PanelFacts f = panelFacts(app);
    if (!ui::beginCard("Matching surfaces", kGreen, true)) return;
    PointColouring::SurfaceGroupSettings& s = app.vrSession->pointColouring().surfaceGroups;
    ImGui::TextWrapped("Surfaces to match scans on, found among the points whose global confidence is at least the "
                       "minimum below.");
    helpAfter("Two kinds, flat (walls, floors, roofs) and complex. Only points whose global confidence reaches the minimum "
              "take part, so strays, edges, vegetation and the scanner's near and far fields stay out. Step 1 groups the "
              "points by the direction of their normal.");
    if (f.hidden) ImGui::TextDisabled("The selected cloud is hidden -- show it to use it.");
    if (f.hasCloud && !f.hasGlobal)
        ImGui::TextDisabled("Needs the global confidence -- measure the density and normal confidences above.");
    // Moving this neither rebuilds the confidence nor regroups the points; it takes effect at the
    // next Find, and until then the warnings below show the mismatch.
    ui::propSliderFloat("Minimum global confidence##msmin", &s.minConfidence, 0.0f, 1.0f, "%.2f");
    helpAfter("The points used have at least this global confidence: higher keeps only the cleanest parts, lower lets more "
              "in with more doubtful points. One setting for every cloud, saved with the project; the next Find uses it.");
    ImGui::Separator();
    ImGui::TextUnformatted("Flat surfaces");
    ImGui::TextDisabled("Step 1 -- groups of points sharing a normal direction and a plane");
    ui::propDragFloat("Angle tolerance##mstol", &s.angleTolerance, 0.1f, 1.0f, 45.0f, "%.1f deg");
    helpAfter("How far a normal may lean from its group's direction (10 degrees keeps a plastered wall together, a wall 20 "
              "degrees off gets its own group). Opposite directions are different groups, which needs normals turned the "
              "right way, done when the cloud knows its scanner position.");
    ui::propDragFloat("Plane distance##msplane", &s.planeDistance, 0.002f, 0.001f, 10.0f, lengths("%.3f m").c_str());
    // The figure is the field's default, 0.05 of the file's unit.
    helpAfter(lengths.feet()
                  ? "Points sharing a direction are split into planes by position; parallel planes closer than about "
                    "this stay one group (0.05 ft keeps a wall's roughness in one plane). The split follows where "
                    "points are dense, so a thin scatter between two walls is a gap."
                  : "Points sharing a direction are split into planes by position; parallel planes closer than about this stay "
                    "one group (5 cm keeps a wall's roughness in one plane). The split follows where points are dense, so a "
                    "thin scatter between two walls is a gap.");
    ui::propDragFloat("Smallest group##mspct", &s.smallestGroupPercent, 0.05f, 0.05f, 50.0f, "%.2f %%");
    helpAfter("A group needs this share of the points used, never fewer than 50; the search stops when the next group "
              "would be smaller.");
    // One message and one job object serve the three searches of this card, so job.kind decides
    // which of them shows the bar and Cancel.
    const bool groupsRunning = f.running && job.kind == kGeoGroups;
    if (groupsRunning) {
        progressRow(*this, app, false);
        if (ImGui::Button("Cancel##mscancel", ImVec2(-1, 0))) {
            stopGeometricFeatures();
            message(geoMessage, "Normal groups: cancelled");
        }
    } else {
        // Grouping works on normal directions of points picked by confidence, so it needs both
        // layers complete, a visible cloud and no other job.
        ImGui::BeginDisabled(!f.hasGlobal || !f.hasNormals || f.hidden || f.running);
        if (ui::accentButton("Find normal groups##msfind", kGreen, ImVec2(-1, 0))) groupPlanes(f.selected);
        ImGui::EndDisabled();
        helpAfter("Groups the selected cloud's trusted points by normal direction and then by plane, in the background, and "
                  "colours the cloud by group (one colour a group, mid grey used but in no group, dark grey not used).");
        if (f.running) ImGui::TextDisabled("Another Geometric features job is running -- one at a time.");
    }
    // Looked up below the Find and Cancel buttons, so the pointer is taken after a click there has
    // acted. It stays null unless the cloud has a complete group layer and the map an entry for
    // its id; the code further down tests it before use.
    const GroupsResult* groups = nullptr;
    if (f.hasGroups)
        if (auto it = groupResults.find(f.slot->id); it != groupResults.end()) groups = &it->second;
    if (groups) {
        const GroupsResult& r = *groups;
        // The share falls back to 0.0 when no points were used, which avoids a division by zero.
        // With 1000 used and 900 grouped it prints 90.0%.
        ImGui::TextDisabled("%zu plane groups in %d directions from %zu points (%.1f%% grouped), %.1f s", r.groups.size(),
                            r.directionCount, std::size_t(r.pointsUsed),
                            r.pointsUsed ? double(r.pointsGrouped) * 100 / double(r.pointsUsed) : 0.0, r.seconds);
        if (!r.hasScanner)
            ImGui::TextColored(kWarning, "No scanner position: the normals were used as they are -- a wall whose normals "
                                         "point both ways splits between two directions.");
        // The result's own settings are held against the current sliders. Groups found at 10
        // degrees bring up the warning as soon as the slider reads 12, and it goes away again at
        // exactly 10.
        if (differs(r.minConfidence, s.minConfidence) || differs(r.angleTolDeg, s.angleTolerance) ||
            differs(r.smallestGroupPct, s.smallestGroupPercent) || differs(r.planeDistance, s.planeDistance))
            ImGui::TextColored(kWarning, lengths("Found with %.2f, %.1f deg, %.2f %%, %.3f m -- Find again to use the new values.").c_str(),
                               double(r.minConfidence), double(r.angleTolDeg), double(r.smallestGroupPct), double(r.planeDistance));
    } else if (f.hasGlobal) {
        // Shown only when the global confidence exists; otherwise the line near the top of the
        // card already says what has to come first.
        ImGui::TextDisabled("No groups found yet.");
    }
    // Like the measure checkboxes, this mirrors what is painted now, so starting another colouring
    // unticks it.
    bool byGroup = f.hasCloud && isPaintedBy(f.selected, kColourModeGroups);
    ImGui::BeginDisabled(!f.hasGroups || f.hidden);
    if (ImGui::Checkbox("Colour by normal group##mscol", &byGroup)) {
        if (byGroup) {
            if (paintByGroups(f.selected)) app.shared.setStatus(f.slot->name + " coloured by normal group");
        } else {
            app.cloudList.restoreCloudColours(f.selected);
            app.shared.setStatus("Colour by normal group: off");
        }
    }
    ImGui::EndDisabled();
    helpAfter("One colour a group, mid grey used but in no group, dark grey not used (below the minimum global confidence, "
              "no normal, or cropped). The same slot as every colouring; a save writes the true colours.");
    const float row = ImGui::GetTextLineHeightWithSpacing();
    if (groups && !groups->groups.empty()) {
        const GroupsResult& r = *groups;
        // Two rows are added to the groups, for the header and the closing "none" row, and the
        // total is capped at 11. So 3 groups give 5 rows, while 30 give 11 and a scroll bar; the 6
        // pixels are a little slack.
        const float height = float(std::min<std::size_t>(r.groups.size() + 2, 11)) * row + 6;
        if (ImGui::BeginTable("##msgroups", 8, kTableFlags, ImVec2(-1, height))) {
            ImGui::TableSetupScrollFreeze(0, 1);
            for (const char* c : {"#", "Dir", "Points", "Share", "Tilt", "Azimuth", "Spread", "Thickness"}) ImGui::TableSetupColumn(c);
            ImGui::TableHeadersRow();
            for (std::size_t i = 0; i < r.groups.size(); ++i) {
                const FlatGroup& g = r.groups[i];
                // The swatch has the same id in each row, so the row number has to make it unique.
                ImGui::PushID(int(i));
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                // The colour is looked up with the index from 0, while the number printed beside
                // it counts from 1: the first row uses label 0 and reads 1.
                swatch("##sw", std::uint8_t(i));
                ImGui::Text("%zu", i + 1);
                ImGui::TableNextColumn();
                ImGui::Text("%u", unsigned(g.directionIndex) + 1);
                ImGui::TableNextColumn();
                ImGui::Text("%u", g.pointCount);
                ImGui::TableNextColumn();
                ImGui::Text("%.1f%%", r.pointsUsed ? double(g.pointCount) * 100 / double(r.pointsUsed) : 0.0);
                // The angle between the group's direction and +Z. A z of 1 gives 0 for a floor, 0
                // gives 90 for a wall and -1 gives 180 for a ceiling. Rounding can push z just
                // past 1, where acos would return NaN, hence the clamp.
                const double tilt = std::acos(std::clamp(double(g.direction[2]), -1.0, 1.0)) * 180 / std::numbers::pi;
                ImGui::TableNextColumn();
                ImGui::Text("%.1f deg", tilt);
                ImGui::TableNextColumn();
                // Within a degree of straight up or down the horizontal part is too small to give
                // a steady compass angle, so a dash is shown. Otherwise atan2 takes x before y,
                // which measures clockwise from +Y: +X gives 90, and -X gives -90, which the added
                // 360 and fmod turn into 270.
                if (tilt < 1 || tilt > 179)
                    ImGui::TextDisabled("--");
                else
                    ImGui::Text("%.1f deg", std::fmod(std::atan2(g.direction[0], g.direction[1]) * 180 / std::numbers::pi + 360, 360.0));
                ImGui::TableNextColumn();
                ImGui::Text("%.1f deg", double(g.spreadDeg));
                ImGui::TableNextColumn();
                ImGui::Text("%.1f %s", lengths.millimetres(double(g.thickness)), lengths.millimetreSymbol());
                ImGui::PopID();
            }
            // The last row accounts for the points that were used but joined no group; with the
            // group rows it makes up all the points used. With 1000 used and 900 grouped it reads
            // 100 and 10.0%.
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextDisabled("none");
            // Called twice in a row to leave the Dir cell empty, as ungrouped points have no
            // direction.
            ImGui::TableNextColumn();
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%zu", std::size_t(r.pointsUsed - r.pointsGrouped));
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%.1f%%", r.pointsUsed ? double(r.pointsUsed - r.pointsGrouped) * 100 / double(r.pointsUsed) : 0.0);
            ImGui::EndTable();
        }
        helpAfter("Dir is the direction the group came from (groups sharing it are parallel planes facing the same way); "
                  "Tilt 0 a floor, 90 a wall, 180 a ceiling; Azimuth from +Y clockwise; Spread the RMS angle of the normals "
                  "from the direction; Thickness the RMS distance from the plane; none = used but in no group.");
    }

    ImGui::Separator();
    ImGui::TextDisabled("Step 2 -- a plane for each group, and its image");
    ui::propDragFloat("Fit on the nearest##mskeep", &s.fitKeepPercent, 0.1f, 50.0f, 100.0f, "%.1f %%");
    helpAfter("A least-squares plane per group, refitted on this nearest share (at 98 % a stray fiftieth cannot tilt it).");
    ui::propDragFloat("Quad margin##msmargin", &s.quadMargin, 0.002f, 0.0f, 5.0f, lengths("%.3f m").c_str());
    helpAfter("The smallest rectangle around the group's dense points, grown by this on every side.");
    ui::propDragFloat("Image band##msband", &s.imageBand, 0.001f, 0.001f, 1.0f, lengths("%.3f m").c_str());
    helpAfter("Every cloud point within this distance of a plane and inside its quad is drawn, coloured by distance from "
              "white on the plane to red at this distance; the farthest point of a pixel wins; pixels no point reached are "
              "transparent.");
    ui::propDragFloat("Image pixel##mspixel", &s.imagePixel, 0.001f, 0.001f, 1.0f, lengths("%.3f m").c_str());
    helpAfter("One pixel's size; coarser for a quad over 4096 pixels a side, and all images coarser together past 48 "
              "million pixels.");
    if (f.running && job.kind == kGeoPlanes) {
        progressRow(*this, app, false);
        if (ImGui::Button("Cancel##mspcancel", ImVec2(-1, 0))) {
            stopGeometricFeatures();
            message(geoMessage, "Detect planes: cancelled");
        }
    } else {
        // The null test has to come before groups->groups is read. An empty list also blocks the
        // button, because there would be nothing to fit a plane to.
        ImGui::BeginDisabled(!f.hasGroups || !groups || groups->groups.empty() || f.hidden || f.running);
        if (ui::accentButton("Detect planes##msplanes", kGreen, ImVec2(-1, 0))) detectPlanes(f.selected);
        ImGui::EndDisabled();
        helpAfter("Fits a plane to every group, bounds it by a quad and draws the image of the points near it, in the "
                  "background. The quads show in the Spectator 3D view; one cloud's planes at a time, detecting on another "
                  "cloud replaces them.");
    }
    // There is one set of planes for the whole part, not one per cloud, so this block also appears
    // when another cloud, or none, is selected.
    if (!planes.planes.empty()) {
        // When the planes belong to another cloud the summary names it and the table is left out.
        const bool own = f.hasCloud && planes.cloudId == f.slot->id;
        const int owner = app.cloudList.slotIndexForId(planes.cloudId);
        // The owner may have left the list since the planes were found; its name is then "?".
        const std::string ownerName = owner >= 0 ? app.cloudList.clouds[std::size_t(owner)].name : "?";
        ImGui::TextDisabled("%zu planes%s%s, %.1f s", planes.planes.size(), own ? "" : " on ", own ? "" : ownerName.c_str(),
                            planes.seconds);
        ImGui::Checkbox("Show the planes##msshow", &app.document.picture.showPlanes());
        helpAfter("The quads in the Spectator 3D view with their images, hidden behind the cloud like any geometry.");
        ImGui::SameLine();
        if (ImGui::SmallButton("Clear##msclear")) {
            // The lines below read planes again and hold no pointer into it from before the click,
            // so clearing here in mid-draw leaves nothing dangling.
            clearPlanes();
            app.shared.setStatus("Planes cleared");
        }
        ui::propSliderFloat("Plane opacity##msopac", &app.document.picture.planeOpacity(), 0.05f, 1.0f, "%.2f");
        // own is tested first so that BeginTable is not called for another cloud's planes, and
        // EndTable is reached only when BeginTable returned true. One row is added for the header,
        // and the height stops at 11 rows.
        if (own && ImGui::BeginTable("##msplanetbl", 6, kTableFlags,
                                     ImVec2(-1, float(std::min<std::size_t>(planes.planes.size() + 1, 11)) * row))) {
            ImGui::TableSetupScrollFreeze(0, 1);
            for (const char* c : {"Group", "Fitted", "RMS", "Quad", "Image", "Filled"}) ImGui::TableSetupColumn(c);
            ImGui::TableHeadersRow();
            for (std::size_t i = 0; i < planes.planes.size(); ++i) {
                const FittedPlane& p = planes.planes[i];
                // Row ids start at 1000 here, at 0 in the group table and at 5000 in the complex
                // table, which keeps their ranges apart.
                ImGui::PushID(int(i) + 1000);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                // Coloured by the plane's group and not by its row, so a plane has the same colour
                // as its group in the table above. The clamp comes before the cast to a byte: -1
                // becomes 0 and 300 becomes 254 instead of wrapping round.
                swatch("##psw", std::uint8_t(std::clamp(p.groupIndex, 0, 254)));
                ImGui::Text("%d", p.groupIndex + 1);
                ImGui::TableNextColumn();
                ImGui::Text("%u", unsigned(p.fitCount));
                ImGui::TableNextColumn();
                ImGui::Text("%.1f %s", lengths.millimetres(double(p.rms)), lengths.millimetreSymbol());
                ImGui::TableNextColumn();
                ImGui::Text(lengths("%.2f x %.2f m").c_str(), double(p.sizeU), double(p.sizeV));
                ImGui::TableNextColumn();
                ImGui::Text("%d x %d", p.pixelsU, p.pixelsV);
                ImGui::TableNextColumn();
                // Both sides are made double before they are multiplied, so a large image cannot
                // overflow an int. An image of 400 x 250 has 100000 pixels; with 75000 filled it
                // shows 75 %, and an empty image shows 0.
                const double total = double(p.pixelsU) * double(p.pixelsV);
                ImGui::Text("%.0f %%", total > 0 ? double(p.filledPixels) * 100 / total : 0.0);
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }

    ImGui::Separator();
    ImGui::TextUnformatted("Complex surfaces");
    ImGui::TextDisabled("Trusted points in no flat group, pointing more than one way");
    ui::propDragFloat("Voxel##cxcell", &s.voxel, 0.002f, 0.01f, 2.0f, lengths("%.3f m").c_str());
    helpAfter("Candidates (trusted points in no flat group) are gathered into patches of touching voxels of this size; a "
              "voxel counts from 2 points. Larger joins parts of an object across gaps, smaller keeps neighbouring objects "
              "apart.");
    // The same float copy as for Neighbours. Floats hold whole numbers up to the limit of 1000000
    // exactly, so writing the value back does not shift it. std::lround returns a long, hence the
    // long bounds: 24.6 becomes 25, and 3 becomes 10.
    float patch = float(s.smallestPatch);
    if (ui::propDragFloat("Smallest patch##cxmin", &patch, 1.0f, 10.0f, 1000000.0f, "%.0f points"))
        s.smallestPatch = int(std::clamp(std::lround(patch), 10L, 1000000L));
    helpAfter("A patch needs at least this many points.");
    ui::propDragFloat("Normal spread##cxspread", &s.normalSpread, 0.005f, 0.0f, 0.5f, "%.2f");
    helpAfter("The middle eigenvalue of the patch's normal tensor that a patch must reach: a flat scrap is about 0 and "
              "dropped, a column or edge about 0.5, a corner or object up to 1/3 on all axes.");
    if (f.running && job.kind == kGeoComplex) {
        progressRow(*this, app, false);
        if (ImGui::Button("Cancel##cxcancel", ImVec2(-1, 0))) {
            stopGeometricFeatures();
            message(geoMessage, "Complex surfaces: cancelled");
        }
    } else {
        // Asks for the group layer but not for a non-empty list of groups, unlike Detect planes:
        // the candidates are points outside the flat groups, so a search that found no group still
        // leaves something to look through.
        ImGui::BeginDisabled(!f.hasGroups || f.hidden || f.running);
        if (ui::accentButton("Find complex surfaces##cxfind", kGreen, ImVec2(-1, 0))) detectComplexSurfaces(f.selected);
        ImGui::EndDisabled();
        helpAfter("Finds the complex surfaces in the background and colours the cloud by them (a colour a surface, mid grey "
                  "candidates in none, dark grey the rest); needs step 1's groups.");
    }
    const bool complexLayer = f.hasCloud && hasLayer(f.selected, kComplexLayer);
    // Null unless the cloud has the complex layer and a stored result for its id; the summary and
    // the table both depend on it. As with the groups, it is looked up after the buttons that may
    // start or stop the job.
    const ComplexResult* cx = nullptr;
    if (complexLayer)
        if (auto it = complexResults.find(f.slot->id); it != complexResults.end()) cx = &it->second;
    if (cx) {
        ImGui::TextDisabled("%zu complex surfaces from %zu candidate points (%zu in them), %.1f s", cx->surfaces.size(),
                            std::size_t(cx->candidates), std::size_t(cx->inSurfaces), cx->seconds);
        // The settings that shape this search are compared exactly, smallestPatch as a whole
        // number. The minimum confidence is among them because it decides which points can be
        // candidates.
        if (differs(cx->voxel, s.voxel) || cx->smallestPatch != s.smallestPatch || differs(cx->normalSpread, s.normalSpread) ||
            differs(cx->minConfidence, s.minConfidence))
            ImGui::TextColored(kWarning, lengths("Found with %.3f m, %d points, %.2f, confidence %.2f -- Find again to use the new values.").c_str(),
                               double(cx->voxel), cx->smallestPatch, double(cx->normalSpread), double(cx->minConfidence));
    }
    bool byComplex = f.hasCloud && isPaintedByComplex(f.selected);
    ImGui::BeginDisabled(!complexLayer || f.hidden);
    if (ImGui::Checkbox("Colour by complex surface##cxcol", &byComplex)) {
        if (byComplex) {
            // The status line is written only when painting succeeded, so it does not claim a
            // colouring that did not happen.
            if (paintByComplexSurfaces(f.selected)) app.shared.setStatus(f.slot->name + " coloured by complex surface");
        } else {
            app.cloudList.restoreCloudColours(f.selected);
            app.shared.setStatus("Colour by complex surface: off");
        }
    }
    ImGui::EndDisabled();
    helpAfter("A colour a surface, mid grey a candidate in none, dark grey not a candidate (in a flat group, below the "
              "minimum, no normal, or cropped).");
    // The order of the tests matters: cx may be null, and BeginTable must come last, since a table
    // it opens has to be closed by the EndTable inside this block.
    if (cx && !cx->surfaces.empty() &&
        ImGui::BeginTable("##cxtbl", 5, kTableFlags, ImVec2(-1, float(std::min<std::size_t>(cx->surfaces.size() + 1, 11)) * row))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        for (const char* c : {"#", "Kind", "Points", "Size", "Spread"}) ImGui::TableSetupColumn(c);
        ImGui::TableHeadersRow();
        for (std::size_t i = 0; i < cx->surfaces.size(); ++i) {
            const ComplexSurface& c = cx->surfaces[i];
            ImGui::PushID(int(i) + 5000);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // The swatch uses the row index from 0 as its label and the text counts from 1, as in
            // the group table.
            swatch("##cxsw", std::uint8_t(i));
            ImGui::Text("%zu", i + 1);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(complexKindName(c.kind));
            ImGui::TableNextColumn();
            ImGui::Text("%u", c.pointCount);
            ImGui::TableNextColumn();
            // The size is that of the surface's bounding box along x, y and z: a box from 1.0 to
            // 3.5 on one axis shows 2.5 there. lengths adapts the format before the three values
            // are filled in.
            ImGui::Text(lengths("%.1f x %.1f x %.1f m").c_str(), double(c.boxMax[0] - c.boxMin[0]), double(c.boxMax[1] - c.boxMin[1]),
                        double(c.boxMax[2] - c.boxMin[2]));
            ImGui::TableNextColumn();
            ImGui::Text("%.2f", double(c.eigenvalues[1]));
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // One message line serves the three jobs of this card, so a later message replaces an earlier
    // one, whichever step it came from.
    if (!geoMessage.empty()) ImGui::TextWrapped("%s", geoMessage.c_str());
    ui::endCard();
}

}  // namespace zelt
