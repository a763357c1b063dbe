// The Refine bundle window: one bundle (opened from a bundle's menu in Layers) or every paired cloud (from the
// Registration window), the options of the three engines, which cloud stays, Start and Cancel with the
// progress, and the results table of the last run.
#include "app/common/panel_service.h"
#include "app/registration/part.h"
#include "registration/refine_progress.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "app/app.h"
#include "app/clouds/list.h"
#include "scene/vr_shared.h"
#include "app/registration/window/headings.h"
#include "app/registration/job_records.h"
#include "app/registration/refine/refine_landing.h"
#include "ui/panel_window.h"
#include "ui/property_rows.h"
#include "ui/skin.h"

namespace zelt {

namespace {

// Marks things to look at that are not failures: the vanished bundle, the tusk_convert notice, the
// free directions of a row and connections with few surface pairs.
const ImVec4 kOrange(1.0f, 0.7f, 0.3f, 1.0f);
// Used for the message of a report whose result was not applied.
const ImVec4 kLightRed(1.0f, 0.55f, 0.45f, 1.0f);

// A whole-number row edited as a float, rounded and clamped.
void intRow(const char* label, std::int32_t& value, float speed, float lo, float hi, const char* help)
{
    // The drag row works on floats, so the whole number makes a round trip through one. A float
    // holds whole numbers exactly up to 16,777,216; the point limits of V2 and V3 go past that,
    // where a dragged value lands on a multiple of 2 or 4. A row that is not edited writes nothing
    // back, so its stored number stays exact.
    float v = float(value);
    // Rounds to the nearest whole number before clamping, in long, so the limits are compared as
    // integers: 12.6 becomes 13, and with limits 1 to 200 a typed 900 becomes 200. A plain cast
    // would cut 12.6 to 12.
    if (ui::propDragFloat(label, &v, speed, lo, hi, "%.0f"))
        value = std::int32_t(std::clamp(std::lround(v), long(lo), long(hi)));
    // A null help means the row gets no marker; the Rounds and Levels rows pass nullptr.
    if (help) {
        ImGui::SameLine();
        ui::helpMarker(help);
    }
}

// The same row for values that are floats already. The label's part after ## is not shown and
// keeps equal labels apart, as with the Points per cloud rows of V1 and V2. A null help leaves the
// marker out.
void floatRow(const char* label, float& value, float speed, float lo, float hi, const char* format, const char* help)
{
    // Clamped again after the edit because an ImGui drag can take a typed value outside its range
    // unless it is told to clamp. The value is touched only when the row reports an edit.
    if (ui::propDragFloat(label, &value, speed, lo, hi, format)) value = std::clamp(value, lo, hi);
    if (help) {
        ImGui::SameLine();
        ui::helpMarker(help);
    }
}

// Holds no lengths, so one text serves both unit systems. The measured figures are appended to it
// when the marker is drawn, and the blank line at its end sets them off as their own paragraph.
const char* kEngineHelp =
    "V1: the point multiway -- point-to-plane ICP in rounds on thinned copies of the clouds.\n\n"
    "V2: the clouds' MATCHING SURFACES. Every cloud gets its global confidence and its flat matching surfaces worked "
    "out -- with Geometric features' settings -- and then the planes of connected clouds are matched and fitted, all "
    "the clouds at once. The report says which directions a cloud's planes leave free.\n\n"
    "V3: the clouds as SCANS -- every point a ray from its scanner, every scan a spherical range image (the scanner's "
    "own grid). The points nearer the scanner than the near drop are dropped; normals come off the grid neighbours; "
    "each scan is sampled over its normal directions and read against its connected scans THROUGH THEIR IMAGES (the "
    "surface that scanner saw along the ray -- occlusion-correct), coarse to fine, all the scans solved at once on "
    "both surfaces' normals, weighted by range noise and incidence. Needs each scan's station (an E57 scan has it); a "
    "cloud without one stays and takes no part.\n\n";

// What the engines were measured to do, the same figures in metric words and in feet and inches.
const char* kEngineMeasured =
    "Measured on a 22-scan job registered in another registration program: moved off by up to 5 cm, V3 came back to "
    "10 mm (median; 24 mm for the worst tenth), V1 to 15 mm (42 mm), V2 to 40 mm; moved off by up to 15 cm, V3 to "
    "10 mm, V1 to 20 mm; started on that registration, V3 kept every scan within 25 mm of it while V1 pulled one scan "
    "34 cm away.";
// Has to be changed together with the metric text, since the window shows one or the other by
// lengths.feet(). The figures are rounded conversions: 5 cm is 0.16 ft, 24 mm is 0.9 in, 34 cm is
// 1.1 ft.
const char* kEngineMeasuredFeet =
    "Measured on a 22-scan job registered in another registration program: moved off by up to 0.16 ft, V3 came back "
    "to 0.4 in (median; 0.9 in for the worst tenth), V1 to 0.6 in (1.7 in), V2 to 1.6 in; moved off by up to 0.49 ft, "
    "V3 to 0.4 in, V1 to 0.8 in; started on that registration, V3 kept every scan within 1.0 in of it while V1 pulled "
    "one scan 1.1 ft away.";

}  // namespace

// Sets what the window is about and opens it, or brings it forward if it is open. Nothing about
// the bundle is stored but one of its clouds; drawRefineBundle finds the rest from that id, so
// links made or removed while the window is open show up by themselves.
void RegistrationPart::openRefineWindow(std::uint64_t cloudId, bool everyPaired)
{
    // With everyPaired the id passed in is ignored and the last bundle's cloud stays stored. The
    // drawing code tests everyPaired first, so the old id does no harm there.
    if (!everyPaired) refineWindow.cloud = cloudId;
    refineWindow.everyPaired = everyPaired;
    // The title is the same string drawRefineBundle gives beginPanel; change the two together.
    ui::openOrFocusWindow(refineWindow.open, "Refine bundle");
}

// Gives the reason why a refine may not start now, and the window greys Start and shows the text
// as its tooltip unless the answer is empty. It does not read refine.running: the window asks here
// only in the branch where no refine is running.
std::string RegistrationPart::refineStartRefusal() const
{
    // These conditions cover work that could change or read the clouds and poses while a refine
    // uses them. pairPending counts as well as a running pair job, so a refine cannot slip in
    // between the two.
    if (cloudsBusy() || app.shared.vrRunning.load() != 0 || pairJob.isRunning() || pairPending || batchBusy)
        return "Not while a cloud loads or saves, VR runs, or another registration is running.";
    return "";
}

// Draws the whole window once a frame and works everything out afresh: first the bundle's members
// and counts, then the options of the chosen engine, then Start or the progress, then the last
// report. Edits go straight into refineWindow or multiwayOptions, so there is no separate step to
// accept them. The jobs themselves are started through startMultiway and refineBundle.
void RegistrationPart::drawRefineBundle()
{
    // Turns metre formats and lengths into the unit the user reads. Values such as the gate are
    // edited as stored; only the format string passes through it.
    const LengthText lengths = app.shared.lengthText();
    RefineWindow& w = refineWindow;
    // Leaves before the calls that prepare the next window, as their size and position would
    // otherwise be taken by whichever window is begun next.
    if (!w.open) return;
    // A height of 0 lets ImGui fit the content. FirstUseEver applies the size only when no size is
    // remembered, so a window the user resized keeps its own.
    ImGui::SetNextWindowSize(ImVec2(620, 0), ImGuiCond_FirstUseEver);
    ui::centerNextWindow(false);
    // endPanel is called on both ways out, also when beginPanel returns false, in the manner of
    // ImGui's Begin and End.
    if (!ui::beginPanel("Refine bundle", &w.open, ImGuiWindowFlags_NoCollapse)) {
        ui::endPanel();
        return;
    }
    const CloudList& list = app.cloudList;
    const CloudBundles bundles = list.computeBundles();
    // The window's bundle, worked out anew every frame.
    std::set<std::uint64_t> members;
    bool haveBundle = false;
    // The cloud may have been removed since the window opened, or may no longer belong to a
    // bundle. In both cases haveBundle stays false and members empty, which gives the orange line
    // below and a greyed Start.
    if (list.slotIndexForId(w.cloud) >= 0)
        if (auto it = bundles.bundleOf.find(w.cloud); it != bundles.bundleOf.end()) {
            // bundleOf gives the bundle's index in lists, and that list holds the cloud ids. They
            // go into a set because membership is asked many times below, for links, slots and the
            // reference.
            haveBundle = true;
            for (std::uint64_t id : bundles.lists[std::size_t(it->second)]) members.insert(id);
        }
    int clouds = 0, connections = 0;
    std::map<std::uint64_t, int> linksOf;
    // A link counts when both its ends are members, and it adds one to each end. With A-B and B-C
    // there are 2 connections, and linksOf holds A 1, B 2, C 1, so B is the most connected.
    for (const CloudLink& l : list.cloudLinks)
        if (members.count(l.cloudA) && members.count(l.cloudB)) {
            ++connections;
            ++linksOf[l.cloudA];
            ++linksOf[l.cloudB];
        }
    std::uint64_t mostConnected = 0;
    // Starts below zero so that a cloud without any link can still be picked: 0 is greater than
    // -1.
    int most = -1;
    int tuskScans = 0;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        // A slot without an octree is passed over, so the cloud count shown, and the one Start
        // depends on, can be smaller than the bundle's member list.
        if (!slot.octree || !members.count(slot.id)) continue;
        ++clouds;
        // Strictly greater, so on a tie the cloud that comes first in the list stays. Asking
        // linksOf for a cloud with no links adds it with 0, which is the count wanted.
        if (linksOf[slot.id] > most) {
            most = linksOf[slot.id];
            mostConnected = slot.id;
        }
        // Counted only for V3, whose options hold the one notice that uses it. The call takes the
        // slot's position in the list, not its id, which is why this loop runs by index.
        if (w.engine == 2 && app.cloudList.sourceIsTuskE57(int(i))) ++tuskScans;
    }
    // The fixed cloud counts here only if it belongs to this bundle and is loaded; otherwise the
    // most connected one is named. The result feeds the sentence shown below; refineBundle is
    // handed just the bundle's cloud id and gets nothing from here.
    const bool fixedInBundle = members.count(fixedCloudId) && list.loadedSlotForId(fixedCloudId) >= 0;
    const std::uint64_t staying = fixedInBundle ? fixedCloudId : mostConnected;
    const int referenceSlot = list.loadedSlotForId(w.reference);
    const bool everyPaired = w.everyPaired;
    // A stored reference takes effect only for a V3 bundle run, while it is loaded and outside the
    // bundle. w.reference is left alone when a condition fails, so switching to V1 and back to V3
    // brings the choice back. Everything below that depends on a reference tests this flag and not
    // the id.
    const bool referenceInForce = !everyPaired && w.engine == 2 && w.reference != 0 && referenceSlot >= 0 &&
                                  !members.count(w.reference);
    // Clouds that are loaded and have at least one pair. This is the count Start needs to be 2 or
    // more when the window is about every paired cloud.
    int paired = 0;
    if (everyPaired)
        for (const CloudSlot& slot : list.clouds)
            if (slot.octree && !pairedClouds(slot.id).empty()) ++paired;
    // Every paired cloud runs with V1 whatever is stored. w.engine itself is not changed, so the
    // choice made for a bundle is still there when the window is next opened on one.
    const int engine = everyPaired ? 0 : w.engine;

    // One buffer for most lines of the window: it is filled, shown and then filled again. snprintf
    // cuts a text that is too long, so a very long cloud name shortens the line instead of
    // overrunning the array.
    char line[512];
    if (everyPaired) {
        std::snprintf(line, sizeof line, "Every paired cloud: %d clouds with an accepted pair or connection", paired);
        reportedText(line);
        std::snprintf(line, sizeof line, "Stays where it is: %s (the fixed cloud of the Clouds table).",
                      cloudName(fixedCloudId).c_str());
        reportedText(line, nullptr, true);
    } else if (haveBundle) {
        std::snprintf(line, sizeof line, "%d clouds, %d connections", clouds, connections);
        reportedText(line);
        if (referenceInForce)
            std::snprintf(line, sizeof line,
                          "Nothing needs to stay: the reference %s holds the bundle -- only clouds whose Transform is "
                          "locked stay.",
                          cloudName(w.reference).c_str());
        else
            std::snprintf(line, sizeof line,
                          "Stays where it is: %s (the most connected, or the fixed cloud) -- and every cloud whose "
                          "Transform is locked.",
                          staying ? cloudName(staying).c_str() : "?");
        reportedText(line, nullptr, true);
    } else {
        reportedText("That bundle is gone -- open this window again from a bundle's menu in Layers.", &kOrange, true);
    }
    ImGui::Separator();

    // Read once and used for the whole frame. The job can finish at any moment, and a second read
    // could grey the options as running yet draw Start beneath them.
    const bool running = refine.running.load();
    ImGui::BeginDisabled(running);
    {
        static const char* const kEngines[] = {"V1 points", "V2 surfaces", "V3 scans"};
        ImGui::BeginDisabled(everyPaired);
        // A copy, so the combo can show V1 for every paired cloud without writing that into
        // w.engine.
        int shown = engine;
        ui::propLabel("Engine##rfeng");
        ImGui::SetNextItemWidth(-ui::helpMarkerReserve());
        if (ui::reportedCombo("##p_Engine", &shown, kEngines, 3) && !everyPaired) w.engine = shown;
        ImGui::EndDisabled();
        // The test is about the last item drawn, the combo, so it has to come before the help
        // marker. AllowWhenDisabled is needed since ImGui otherwise reports a disabled item as not
        // hovered, and this tooltip is for that very case.
        if (everyPaired && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ui::showTooltip("Every paired cloud refines with V1. V2 and V3 refine one bundle: open this window from a "
                            "bundle's menu in Layers.");
        ImGui::SameLine();
        ui::helpMarker((std::string(kEngineHelp) + (lengths.feet() ? kEngineMeasuredFeet : kEngineMeasured)).c_str());
    }
    // V1's settings live in multiwayOptions and not in the window's own state, so a bundle run
    // with V1 and a run over every paired cloud edit the same gate, voxel, rounds and points.
    if (engine == 0) {
        MultiwayOptions& o = multiwayOptions;
        // The converted format is a temporary string; it lives until the end of the whole call,
        // long enough for the row to use its characters. Keeping the c_str() in a variable for
        // later would leave it dangling.
        floatRow("Gate##rfgate", o.gate, 0.005f, 0.01f, 5, lengths("%.3f m").c_str(), "A point pair farther apart than this is not a correspondence.");
        floatRow("Voxel##rfvoxel", o.voxel, 0.005f, 0.01f, 2, lengths("%.3f m").c_str(),
                 "The clouds are thinned to one point per voxel of this size for the fit.");
        intRow("Rounds##rfrounds1", o.rounds, 0.2f, 1, 200, nullptr);
        intRow("Points per cloud##rfbudget1", o.points, 500, 1000, 2000000,
               "At most this many points of each cloud take part (after the voxel thinning).");
    } else if (engine == 1) {
        intRow("Points per cloud##rfpoints", w.v2Points, 5000, 10000, 20000000,
               "Each cloud is measured on at most this many of its points (every n-th past it). The confidences and the "
               "planes do not depend on the density, so a million is plenty for a scan; more is slower (roughly two "
               "seconds a million points).");
        floatRow("Occupancy cell##rfcell", w.occupancyCell, 0.005f, 0.01f, 2, lengths("%.3f m").c_str(),
                 "Each plane's image is kept at this cell: where the cloud has points on it. Two planes are only fitted "
                 "where BOTH have points -- a wall seen by two scans is compared on the part both saw.");
        floatRow("Match angle##rfang", w.matchAngle, 0.1f, 0.5f, 45, "%.1f deg",
                 "Two planes of connected clouds can only match when their normals agree within this angle (facing the "
                 "same way when both clouds know where their scanner stood).");
        floatRow("Match distance##rfdist", w.matchDistance, 0.002f, 0.005f, 5, lengths("%.3f m").c_str(),
                 "... and when they lie within this distance of each other. Set it to how far off the bundle may be: "
                 "larger reaches further, but lets a wall match its neighbour's face.");
        floatRow("Minimum overlap##rfover", w.minOverlap, 0.01f, 0, 1000, lengths("%.2f m2").c_str(),
                 "... and when they share at least this much area where both clouds have points.");
        intRow("Rounds##rfrounds2", w.v2Rounds, 0.2f, 1, 100, nullptr);
        ImGui::Checkbox("Use complex surfaces##rfcx", &w.useComplex);
        ImGui::SameLine();
        const std::string complexHelp =
            std::string(
                "Match the clouds' COMPLEX surfaces too -- columns, corners, edges, frames, furniture: the trusted points "
                "in no flat group (Geometric features > Matching surfaces > Complex surfaces, with its settings). Each "
                "point is fitted to the nearest complex point of a connected cloud whose normal agrees, on that point's "
                "normal. They are meant to hold a scan SIDEWAYS where its walls do not -- a site of floors and columns "
                "has few shared walls.\n\nOFF by default, and an experiment: on the one real job measured so far they "
                "pulled a finished registration ") +
            (lengths.feet() ? "0.2-0.3 ft" : "6-9 cm") +
            " sideways and did not settle, because the trusted points outside the flat surfaces there were mostly "
            "clutter that differs between scans. Look at a cloud's complex surfaces in Geometric features first: worth "
            "ticking when they are columns, frames and corners, not vegetation and objects that move.";
        ui::helpMarker(complexHelp.c_str());
        ImGui::SameLine();
        // The rounds stop below 0.00001 of the file's unit.
        ui::helpMarker(lengths.feet() ? "Match, then solve every cloud at once; again with the new poses, until nothing "
                                        "moves (0.00001 ft) or this many rounds pass."
                                      : "Match, then solve every cloud at once; again with the new poses, until nothing "
                                        "moves (0.01 mm) or this many rounds pass.");
    } else {
        intRow("Points per scan##rf3points", w.v3Points, 10000, 100000, 50000000,
               "Each scan is read on at most this many of its points (every n-th past it). The range image's resolution "
               "follows the points: more points, a finer image and finer normals, but more memory -- about 40 bytes a "
               "point for every scan of the bundle at once (100 scans at a million points: about 4 GB) -- and a slower "
               "start. A million (about 0.2 degree images) is what it was measured on.");
        floatRow("Near drop##rf3near", w.nearDrop, 0.05f, 0, 20, lengths("%.2f m").c_str(),
                 "Points nearer their scanner than this are dropped: the tripod, the operator, the mixed pixels at the "
                 "minimum range.");
        intRow("Samples per scan##rf3samples", w.samplesPerScan, 50, 500, 100000,
               "Points of each scan fitted per round, spread over the directions its surfaces face (a door frame's or a "
               "column's few points count as much as the floor's many). 12000 measured no better than 4000.");
        intRow("Levels##rf3levels", w.levels, 0.05f, 1, 5, nullptr);
        floatRow("Coarsest gate##rf3gate", w.coarsestGate, 0.005f, 0.02f, 5, lengths("%.3f m").c_str(),
                 // The gate's floor is 0.02 of the file's unit.
                 lengths.feet()
                     ? "Coarse to fine: the first level reads the images binned coarse (2 x 2 per level) and accepts "
                       "surfaces this far apart; each finer level a third of it (not under 0.02 ft). Set the gate to "
                       "about three times how far off the bundle may be."
                     : "Coarse to fine: the first level reads the images binned coarse (2 x 2 per level) and accepts surfaces "
                       "this far apart; each finer level a third of it (not under 2 cm). Set the gate to about three times how "
                       "far off the bundle may be.");
        intRow("Rounds per level##rf3rounds", w.roundsPerLevel, 0.2f, 1, 100,
               // The rounds stop below 0.00005 of the file's unit.
               lengths.feet() ? "Associate, then solve every scan at once; again with the new poses, until nothing "
                                "moves (0.00005 ft) or this many rounds pass -- then the next level."
                              : "Associate, then solve every scan at once; again with the new poses, until nothing moves "
                                "(0.05 mm) or this many rounds pass -- then the next level.");
        ui::propLabel("Reference cloud");
        ImGui::SetNextItemWidth(-ui::helpMarkerReserve());
        // Shows (none) also when a reference is stored but not in force, for example after that
        // cloud was unloaded or joined the bundle.
        const std::string shownRef = referenceInForce ? cloudName(w.reference) : std::string("(none)");
        if (ui::reportedBeginCombo("##p_Reference cloud", shownRef.c_str())) {
            // 0 stands for no reference; the test for referenceInForce checks for it.
            if (ImGui::Selectable("(none)##rf3refnone", !referenceInForce)) w.reference = 0;
            for (const CloudSlot& slot : list.clouds) {
                // The list offers loaded clouds outside the bundle, the same conditions
                // referenceInForce asks for, so what is picked here takes effect. The flag was
                // worked out earlier in the frame, so the weight row appears on the next one.
                if (!slot.octree || members.count(slot.id)) continue;
                // ImGui tells items apart by their label, and two clouds may have the same name;
                // the id keeps their entries separate.
                ImGui::PushID(int(slot.id));
                if (ImGui::Selectable(slot.name.c_str(), referenceInForce && slot.id == w.reference)) w.reference = slot.id;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        ui::helpMarker(
            lengths.feet()
                ? "A registration the bundle must match: a loaded cloud outside the bundle (the same site registered "
                  "elsewhere, in another registration program or a previous survey, merged into one cloud). Every scan "
                  "is then fitted to the reference's surfaces as well as to its connected scans, all at once. The "
                  "reference never moves and holds the bundle, so no scan has to stay (only clouds whose Transform is "
                  "locked do), and each scan's tilt is refined too.\n\nMeasured on a bundle of 158 scans against its "
                  "registration in another program: from 2.3 in off (median, at 33 ft from each scanner) to about "
                  "0.04 in and the tilts to 0.01 degree, where without the reference the scans' own data leaves their "
                  "tilts free by some tenths of a degree and V3 gets no closer than 1.6-2.0 in. The reference's own "
                  "errors come along (that registration sat up to 1.3 ft above the site's GPS points at the end of a "
                  "490 ft road); where surveyed control points exist they are the better judge (Register options > "
                  "Use control points)."
                : "A registration the bundle must match: a loaded cloud outside the bundle (the same site registered "
                  "elsewhere, in another registration program or a previous survey, merged into one cloud). Every scan "
                  "is then fitted to the reference's surfaces as well as to its connected scans, all at once. The "
                  "reference never moves and holds the bundle, so no scan has to stay (only clouds whose Transform is "
                  "locked do), and each scan's tilt is refined too.\n\nMeasured on a bundle of 158 scans against its "
                  "registration in another program: from 58 mm off (median, at 10 m from each scanner) to about 1 mm "
                  "and the tilts to 0.01 degree, where without the reference the scans' own data leaves their tilts "
                  "free by some tenths of a degree and V3 gets no closer than 40-50 mm. The reference's own errors "
                  "come along (that registration sat up to 0.4 m above the site's GPS points at the end of a 150 m "
                  "road); where surveyed control points exist they are the better judge (Register options > Use "
                  "control points).");
        if (referenceInForce)
            floatRow("Reference weight##rf3refw", w.referenceWeight, 0.05f, 0.1f, 100, "%.1f",
                     lengths.feet() ? "How much a scan's fit to the reference counts against its fit to a connected "
                                      "scan.\n\nOn one bundle a weight of 1 left 0.05 in, 4 left 0.03 in."
                                    : "How much a scan's fit to the reference counts against its fit to a connected "
                                      "scan.\n\nOn one bundle a weight of 1 left 1.2 mm, 4 left 0.8 mm.");
        // A reference forces the tilt on, and the box then shows ticked and grey. w.refineTilt
        // keeps the user's own choice: if it was off, the box goes back to unticked once the
        // reference is taken away.
        bool tilt = w.refineTilt || referenceInForce;
        ImGui::BeginDisabled(referenceInForce);
        if (ImGui::Checkbox("Refine tilt##rf3tilt", &tilt) && !referenceInForce) w.refineTilt = tilt;
        ImGui::EndDisabled();
        ImGui::SameLine();
        ui::helpMarker("Refine each scan's tilt too (all six degrees of freedom), even when the registration is "
                       "levelled. For scans whose files do not carry the scanner's levelling -- E57s written with an "
                       "identity pose, as tusk_convert's are -- the levelled registration keeps each setup's tilt "
                       "(tenths of a degree) wrong; the data can take some of it out. Always on with a reference.");
        // The hint to tick the box is added only when the tilt is not refined already, by the box
        // or through a reference. With 3 such scans and the box ticked, the line ends after "in
        // the points".
        if (tuskScans > 0) {
            std::snprintf(line, sizeof line,
                          "%d of the bundle's scans were written by tusk_convert with no levelling: their tilt is still "
                          "in the points%s.",
                          tuskScans, !w.refineTilt && !referenceInForce ? " -- tick Refine tilt" : "");
            reportedText(line, &kOrange, true);
        }
    }
    ImGui::EndDisabled();
    // Stands after EndDisabled, so these settings can be read and their panel opened while a
    // refine is running.
    if (engine == 1) {
        const RefineEngineSettings s = refineEngineSettings();
        const std::string features = lengths.format(
            "Geometric features: neighbours %d / %d, near %.2f m, far %.1f m, minimum confidence %.2f, angle "
            "%.1f deg, plane %.3f m, smallest group %.2f %%, fit %.1f %%, margin %.3f m, band %.3f m; complex: "
            "voxel %.3f m, smallest %d points, spread %.2f",
            s.densityNeighbours, s.normalNeighbours, double(s.nearDistance), double(s.farDistance),
            double(s.minConfidence), double(s.angleTolerance), double(s.planeDistance), double(s.smallestGroupPercent),
            double(s.fitPercent), double(s.quadMargin), double(s.imageBand), double(s.complexVoxel), s.complexSmallest,
            double(s.complexSpread));
        reportedText(features, nullptr, true);
        if (ImGui::SmallButton("Open Geometric features##rfgeo")) app.panelService->setPanelShown("Geometric features", true);
        ImGui::SameLine();
        ui::helpMarker("Those settings are Geometric features' -- change them there. Measure a single cloud there first to "
                       "see what V2 will find on it: its global confidence, its groups and its planes.");
    }
    // Levelled needs both the levelled engine and gravity. V3 with tilt overrides that, as the
    // next lines show: with both on, V1 and V2 say yes, while V3 says yes only if neither Refine
    // tilt nor a reference is in force.
    const bool levelled = settings.levelledIcp() && params.useGravity;
    const char* levelText = !levelled ? "no -- all six degrees of freedom"
                            : engine == 2 && (w.refineTilt || referenceInForce)
                                ? "no -- the tilt is refined too (all six degrees of freedom)"
                                : "yes -- yaw and position only (Registration: levelled engine, gravity)";
    std::snprintf(line, sizeof line, "Levelled: %s", levelText);
    reportedText(line);
    ImGui::Spacing();

    if (running) {
        // The text for V1, which has no stages to read here. V2 and V3 replace it.
        char text[128] = "Refining...";
        if (refine.engineV2 || refine.engineV3) {
            const bool v2 = refine.engineV2;
            // Each engine has its own progress record. The three values are loaded one after
            // another while the job goes on, so they may belong to slightly different moments;
            // they are used for this label and nothing else.
            const int stage = v2 ? refine.v2Progress.stage.load() : refine.v3Progress.stage.load();
            const int current = v2 ? refine.v2Progress.current.load() : refine.v3Progress.current.load();
            const int total = v2 ? refine.v2Progress.total.load() : refine.v3Progress.total.load();
            // Stage 1 goes cloud by cloud and counts from 0, hence the + 1: current 0 of 22 reads
            // "1 of 22". Stage 2 shows the round number as it is, and other stages read as
            // starting. Both texts in each choice must take the same arguments.
            if (stage == 1)
                std::snprintf(text, sizeof text, v2 ? "Measuring cloud %d of %d" : "Range image of scan %d of %d",
                              current + 1, total);
            else if (stage == 2)
                std::snprintf(text, sizeof text, v2 ? "Fitting the planes, round %d" : "Fitting the scans, round %d", current);
            else
                std::snprintf(text, sizeof text, "Starting...");
        }
        ImGui::ProgressBar(std::clamp(refine.progress.load(), 0.0f, 1.0f), ImVec2(-1, 0), text);
        // Only asks the job to stop. The window goes on showing the progress, and keeps Start
        // away, until refine.running turns false.
        if (ImGui::Button("Cancel##rfcancel", ImVec2(-1, 0))) refine.requestCancel();
    } else {
        const char* start = engine == 2 ? "Start Refine V3##rfstart" : engine == 1 ? "Start Refine V2##rfstart" : "Start refine##rfstart";
        // A bundle needs a connection as well as two loaded clouds. Two loaded clouds with no link
        // between members, or one loaded cloud of a linked pair, leave Start grey.
        const bool enough = everyPaired ? paired >= 2 : haveBundle && connections >= 1 && clouds >= 2;
        const std::string refusal = refineStartRefusal();
        ImGui::BeginDisabled(!enough || !refusal.empty());
        if (ui::accentButton(start, ui::paletteColour(ui::Palette::Green), ImVec2(-1, 0))) {
            if (everyPaired)
                startMultiway();
            else
                refineBundle(w.cloud);
        }
        ImGui::EndDisabled();
        // Comes directly after the button, as it asks about the last item. The tooltip is shown
        // for a refusal; when there are too few clouds, the counts at the top of the window tell
        // why.
        if (!refusal.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ui::showTooltip("%s", refusal.c_str());
    }

    // A reference and not a copy, so whatever the two buttons below change in the report is what
    // the rest of this frame draws.
    const RefineReport& rep = refineReport;
    if (rep.valid) {
        ImGui::Separator();
        reportedText(rep.isV3 ? "Results (V3)" : rep.isV2 ? "Results (V2)" : "Results");
        if (!rep.message.empty()) reportedText(rep.message, rep.applied ? nullptr : &kLightRed, true);
        // When a finished result waits for an answer, the user either applies it or keeps the
        // poses. Both buttons are held back during a new run, so an old result cannot be applied
        // under it.
        if (jobRecords(*this).refineAnswerWaits && !running) {
            if (ImGui::Button("Apply anyway##rfapply", ImVec2(180, 0))) applyWaitingRefine(*this);
            ImGui::SameLine();
            if (ImGui::Button("Keep the poses##rfkeep", ImVec2(180, 0))) keepPosesOfWaitingRefine(*this);
        }
        // The result lands under the options, which fill the window at its first size: the window turns down to
        // it over the frames that lay it out.
        if (w.resultInSight != rep.message) {
            w.resultInSight = rep.message;
            w.revealFrames = 3;
        }
        // Counts down from 3, scrolling in the frame that sees the new message and in the two
        // after it. Then it stops, or the user could not scroll away from the result. The 1.0 asks
        // ImGui to bring this spot to the window's lower edge.
        if (w.revealFrames > 0) {
            --w.revealFrames;
            ImGui::SetScrollHereY(1.0f);
        }
        if (rep.applied && !rep.rows.empty()) {
            const bool withReference = rep.isV3 && rep.referencePoints != 0;
            // Must equal the number of columns set up below and of cells put in each row. V3: the
            // cloud, four of its own and three shared make 8, or 9 with the reference. V2: 1 + 4 +
            // 3 = 8. V1: 1 + 3 = 4. Anyone adding a column changes all three places.
            const int columns = rep.isV3 ? (withReference ? 9 : 8) : rep.isV2 ? 8 : 4;
            // One line per cloud and one for the header, at most 13 lines. 5 clouds get 6 lines;
            // 22 clouds get 13, so 12 are in view and the rest scroll under the frozen header.
            const float height = float(std::min<std::size_t>(rep.rows.size() + 1, 13)) * ImGui::GetTextLineHeightWithSpacing() + 6;
            // EndTable belongs inside this block: ImGui wants it only when BeginTable returned
            // true.
            if (ImGui::BeginTable("##rfres", columns,
                                  ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit |
                                      ImGuiTableFlags_Resizable,
                                  ImVec2(0, height))) {
                ImGui::TableSetupScrollFreeze(0, 1);
                ImGui::TableSetupColumn("Cloud", ImGuiTableColumnFlags_WidthStretch);
                if (rep.isV3) {
                    for (const char* c : {"Kept", "Image", "Residuals", "RMS before -> after"}) ImGui::TableSetupColumn(c);
                    if (withReference) ImGui::TableSetupColumn("Reference");
                } else if (rep.isV2) {
                    for (const char* c : {"Planes", "Matches", "Complex", "RMS before -> after"}) ImGui::TableSetupColumn(c);
                } else {
                    for (const char* c : {"RMS", "Correspondences", "Correction"}) ImGui::TableSetupColumn(c);
                }
                if (rep.isV2 || rep.isV3)
                    for (const char* c : {"Moved", "Turned", "Free directions"}) ImGui::TableSetupColumn(c);
                ImGui::TableHeadersRow();
                // The symbol that goes with lengths.millimetres(), used for every small length in
                // the table so that number and unit change together.
                const char* mm = lengths.millimetreSymbol();
                for (const RefineReportRow& r : rep.rows) {
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    reportedText(r.fixed ? r.name + " (stays)" : r.name);
                    char cell[160];
                    // Moves to the next column and writes the text there. Cells are filled from
                    // left to right, so the order of the put calls has to follow the headings, and
                    // a value that is missing still needs its "--" or the later cells would shift.
                    auto put = [&](const char* text) {
                        ImGui::TableNextColumn();
                        ImGui::TextUnformatted(text);
                    };
                    if (rep.isV3) {
                        // Guards the division: a scan with no points counted gets "--" and cell is
                        // not used, so text left in it from an earlier cell is not shown. 900,000
                        // kept of 1,200,000 gives 75 %.
                        if (r.total) std::snprintf(cell, sizeof cell, "%.0f %%", double(r.kept) * 100.0 / double(r.total));
                        put(r.total ? cell : "--");
                        // Asks about the text just put in the cell, so it must stay before the
                        // next put.
                        if (r.total && ImGui::IsItemHovered())
                            ui::showTooltip("%zu of %zu points past the near drop; %zu with a clean normal", std::size_t(r.kept),
                                            std::size_t(r.total), std::size_t(r.cleanNormals));
                        // A width of 0 means the row has no range image to describe; the cell then
                        // shows "--" and has no tooltip.
                        if (r.imageWidth)
                            std::snprintf(cell, sizeof cell, "%d x %d, %.3f deg%s", r.imageWidth, r.imageHeight, r.imageStep,
                                          r.scanGrid ? " (scan grid)" : "");
                        put(r.imageWidth ? cell : "--");
                        if (r.imageWidth && ImGui::IsItemHovered())
                            ui::showTooltip("%s", r.scanGrid ? "Fitted on the scanner's own grid (its E57's rows and columns): each "
                                                               "cell's point, its true neighbours for the normals."
                                                             : "Fitted on the points' directions binned at this step (the cloud "
                                                               "has no scan grid: open the Scan grid panel on an E57 cloud to "
                                                               "read it).");
                        std::snprintf(cell, sizeof cell, "%zu", std::size_t(r.count));
                        put(cell);
                        std::snprintf(cell, sizeof cell, "%.1f -> %.1f %s", lengths.millimetres(r.rmsBefore),
                                      lengths.millimetres(r.rmsAfter), mm);
                        put(cell);
                        if (withReference) {
                            // With no residuals against the reference there is no distance to
                            // give, so the cell says so in words where two zeros would look like a
                            // perfect fit.
                            if (r.referenceResiduals)
                                std::snprintf(cell, sizeof cell, "%.1f -> %.1f %s", lengths.millimetres(r.referenceRmsBefore),
                                              lengths.millimetres(r.referenceRmsAfter), mm);
                            put(r.referenceResiduals ? cell : "not near it");
                        }
                    } else if (rep.isV2) {
                        std::snprintf(cell, sizeof cell, "%d", r.planes);
                        put(cell);
                        std::snprintf(cell, sizeof cell, "%d", r.matches);
                        put(cell);
                        if (r.complexSurfaces)
                            std::snprintf(cell, sizeof cell, "%d / %zu", r.complexSurfaces, std::size_t(r.complexSamples));
                        put(r.complexSurfaces ? cell : "--");
                        std::snprintf(cell, sizeof cell, "%.1f -> %.1f %s", lengths.millimetres(r.rmsBefore),
                                      lengths.millimetres(r.rmsAfter), mm);
                        put(cell);
                    } else {
                        // V1's rows give the distance after the run alone, and put the shift and
                        // the turn together in one cell, where the other engines have a column for
                        // each.
                        std::snprintf(cell, sizeof cell, "%.1f %s", lengths.millimetres(r.rmsAfter), mm);
                        put(cell);
                        std::snprintf(cell, sizeof cell, "%zu", std::size_t(r.count));
                        put(cell);
                        std::snprintf(cell, sizeof cell, "%.1f %s, %.3f deg", lengths.millimetres(r.moved), mm, r.turned);
                        put(r.fixed ? "--" : cell);
                    }
                    // Fills the three columns V2 and V3 share, set up after their own. A cloud
                    // that stays has no correction, so all three get a dash.
                    if (rep.isV2 || rep.isV3) {
                        if (r.fixed) {
                            put("--");
                            put("--");
                            put("--");
                        } else {
                            std::snprintf(cell, sizeof cell, "%.1f %s", lengths.millimetres(r.moved), mm);
                            put(cell);
                            std::snprintf(cell, sizeof cell, "%.3f deg", r.turned);
                            put(cell);
                            ImGui::TableNextColumn();
                            // The note is what the engine had to say about the row, and an empty
                            // one reads as no free directions. It goes through "%s" because
                            // TextColored takes a format, and a percent sign in the note would be
                            // read as one.
                            if (r.note.empty())
                                ImGui::TextUnformatted("none");
                            else
                                ImGui::TextColored(kOrange, "%s", r.note.c_str());
                        }
                    }
                }
                ImGui::EndTable();
            }
            if (rep.isV3) {
                ui::helpMarker(
                    "Kept: the share of the scan's points past the near drop (hover: how many, and how many got a clean "
                    "normal). Image: its range image, at the step its point density says. Residuals: the surface pairs it "
                    "took part in at the end, with its connected scans. RMS: their distance along the surfaces' normals, "
                    "before and after. Moved / Turned: the correction, at the scan's centre. Free directions: where "
                    "nothing held the scan (it stays as it stood along them), a scan held by few surface pairs, or why a "
                    "scan was not refined. Reference (with one): the scan's distance to the reference's surfaces, before "
                    "and after.");
                int few = 0;
                // Each comparison adds 1 or 0. The limit is the same as in the list below, so the
                // number in the heading matches the orange lines under it.
                for (const RefineConnectionRow& c : rep.connections) few += c.pairsAfter < kFewSurfacePairs;
                std::snprintf(line, sizeof line, "Connections (%zu, %d with next to no shared surface)##rf3pairs",
                              rep.connections.size(), few);
                // The label has been used by the time the loop writes over line, so sharing the
                // buffer is fine. Its counts are part of the ImGui id, which means a report with
                // other counts starts folded again.
                if (ImGui::TreeNode(line)) {
                    for (const RefineConnectionRow& c : rep.connections) {
                        // Judged on the pairs left at the end, not at the start: a connection that
                        // began with plenty and lost them is marked too.
                        const bool poor = c.pairsAfter < kFewSurfacePairs;
                        std::snprintf(line, sizeof line, "%s - %s: %zu -> %zu surface pairs%s", c.nameA.c_str(),
                                      c.nameB.c_str(), std::size_t(c.pairsBefore), std::size_t(c.pairsAfter),
                                      poor ? "  (these two do not see the same surfaces)" : "");
                        reportedText(line, poor ? &kOrange : nullptr);
                    }
                    // Belongs inside the if, as TreePop must match a TreeNode that returned true.
                    ImGui::TreePop();
                }
            } else if (rep.isV2) {
                ui::helpMarker(
                    "Planes: detected on the cloud. Matches: plane pairs it was fitted on, with its connected clouds. "
                    "Complex: its complex surfaces / the complex samples it was fitted on. RMS: the distance of the "
                    "samples on one plane to its match, before and after. Moved / Turned: the correction, at the cloud's "
                    "centre. Free directions: where the cloud's matched planes do not hold it -- it was left as it stood "
                    "along them (a corridor: along its length).");
            }
            ImGui::TextUnformatted("Ctrl+Z (or Register > Batch > Register options > Revert last solve) puts the clouds back.");
        }
    }
    ui::endPanel();
}

}  // namespace zelt
