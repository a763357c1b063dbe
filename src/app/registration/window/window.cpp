// The Registration window: its cards (Clouds, Register, Residuals, Refine, Pairs) and the cloud dashboard.
#include "app/registration/part.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/guided/guided.h"
#include "app/document/document.h"
#include "scene/vr_shared.h"
#include "app/registration/window/headings.h"
#include "app/registration/window/panel_colours.h"
#include "app/registration/solve/run_verdicts.h"
#include "app/registration/solve/solve_inputs.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

namespace zelt {

namespace {

// Draws the Registration window afresh in each frame and turns clicks into changes of the
// registration's state. `drawRegistration` lays out the cards and passes the content of some to
// `drawRegDashboard`, `drawRegPairs`, `drawSiteMap` and the method panels. The dashboard edits the
// picked set, the fixed cloud and the kind overrides directly, while the residual job is only
// started, watched or cancelled from here. What a solve left is read through `solveStateHere`, a
// number with the state in its low four bits and the cluster above them; a negative one means no
// state.
const ImVec4 kFixedColour(0.90f, 0.85f, 0.40f, 1.0f);
const ImVec4 kSolvedColour(0.45f, 0.90f, 0.55f, 1.0f);
const ImVec4 kNotConnectedColour(1.0f, 0.60f, 0.40f, 1.0f);
const ImVec4 kUnregisteredColour(1.0f, 0.50f, 0.45f, 1.0f);
const ImVec4 kSelectedName(0.35f, 0.95f, 1.0f, 1.0f);

}  // namespace

// An empty string means there is nothing to explain. The State cell shows the text on hover, and
// the site map takes it as the station's reason.
std::string RegistrationPart::solveStateReason(std::uint64_t id) const
{
    // Where the solve joined no cloud to the fixed one, the fault is the fixed cloud's, not the others'.
    if (id == fixedCloudId) {
        if (!fixedCloudJoinedToNone(cloudSolveState, fixedCloudId)) return "";
        // The sentence speaks of clouds that are not connected, so at least one open cloud must be
        // in that state now; otherwise the fixed cloud gets no reason. A state of -1 gives 15
        // under the mask and does not match.
        const bool anyNotConnected = std::any_of(app.cloudList.clouds.begin(), app.cloudList.clouds.end(), [&](const CloudSlot& s) {
            return s.octree && s.id != fixedCloudId && (solveStateHere(s.id) & 15) == 3;
        });
        return anyNotConnected ? "No pair joins this cloud to the others: they are not connected to it, however well "
                                 "their pairs join them among themselves."
                               : "";
    }
    const std::int32_t state = solveStateHere(id);
    const int low = state < 0 ? 0 : state & 15;
    // A reason stored for this cloud goes before the general sentences below. It is looked up only
    // for states 3 and 4, so one left over for a solved cloud does not show.
    if (low == 3 || low == 4)
        if (const auto why = stateReasons.find(id); why != stateReasons.end()) return why->second;
    // A suspect cloud (4) without a stored reason falls through to the empty string.
    if (low == 3)
        return fixedCloudJoinedToNone(cloudSolveState, fixedCloudId) ? "No pair joins the fixed cloud to the others."
                                                                     : "No pair joins it to the fixed cloud.";
    return "";
}

void RegistrationPart::drawRegistration()
{
    const LengthText lengths = app.shared.lengthText();
    const CloudList& list = app.cloudList;
    const int n = openCloudCount();
    // Runs before any card is drawn, because the cards below read `fixedCloudId`.
    if (n > 0) keepFixedCloudValid();
    // Counts open clouds with at least one partner, not pairs. The Residuals card needs one such
    // cloud and the Refine card two.
    int paired = 0;
    for (const CloudSlot& slot : list.clouds)
        if (slot.octree && !pairedClouds(slot.id).empty()) ++paired;

    // The content and `endCard` run only when `beginCard` returns true; the cards below keep to
    // the same pattern.
    if (ui::beginCard("Clouds", ImVec4(0.42f, 0.48f, 0.58f, 1.0f), true)) {
        drawRegDashboard();
        ui::endCard();
    }
    if (ui::beginCard("Register", ImVec4(0.30f, 0.52f, 0.90f, 1.0f), true)) {
        static const char* const kMethods[] = {"Pair", "Batch", "Guided"};
        ui::propLabel("Method");
        ImGui::SetNextItemWidth(-ui::helpMarkerRoom());
        // While a guided registration runs its panel stays on show.
        const bool guidedRuns = app.guided.state.active;
        // Set in every frame of a guided run, so a method changed elsewhere cannot hide the panel
        // of the run in hand.
        if (guidedRuns) method = kMethodGuided;
        ImGui::BeginDisabled(guidedRuns);
        // The combo stores the index of the chosen name in `method`, so the order of `kMethods`
        // has to match the `kMethod...` values, and the 3 is the number of names.
        ui::reportedCombo("##p_Method", &method, kMethods, 3);
        ImGui::EndDisabled();
        ImGui::SameLine();
        ui::helpMarker("Pair: put the selected cloud onto one reference cloud.\n\n"
                       "Batch: the whole job at once -- the picked clouds of the table above, the fixed one staying -- "
                       "found, registered and solved together (a pose graph).\n\n"
                       "Guided: one pair at a time by the scans' clock, with you accepting or refusing each.");
        ImGui::Spacing();
        // Tested before the number of clouds: the guided panel is drawn with fewer than two clouds
        // open, the other methods are not.
        if (method == kMethodGuided) {
            app.guided.drawGuidedPanel();
        } else if (n >= 2) {
            if (method == kMethodPair)
                drawPairRegistration();
            else
                drawRegisterOptions();
        } else {
            ImGui::TextDisabled("Open at least two clouds to register.");
        }
        ui::endCard();
    }
    if (ui::beginCard("Residuals", kPanelTeal, false)) {
        if (paired == 0) {
            ImGui::TextDisabled("No accepted pairs yet -- register first.");
        } else {
            // The same scale sets the colours, the reach of the search and the swatches of the
            // dashboard. Points already painted keep their colours until the next run.
            ui::propDragFloat("Full colour at##res", &fullColourAt, 0.005f, 0.005f, 5.0f, lengths("%.3f m").c_str());
            ImGui::SameLine();
            ui::helpMarker("Colouring paints every point of every paired cloud by its distance to the nearest point of "
                           "any neighbouring cloud (the pairs the graph accepted and the bundle connections): blue at "
                           "zero, green at half this scale, red at it, magenta beyond; grey where no neighbour lies "
                           "within twice it. The Clouds table's RMS and median are over the points that had a neighbour.");
            // Read once, so the disabled block and the choice between Cancel and Clear agree
            // within a frame even if the worker ends meanwhile. A run started by the button shows
            // its progress from the next frame on.
            const bool colouring = residualJob.running.load() != 0;
            ImGui::BeginDisabled(colouring || cloudsBusy() || app.document.colourByClass);
            if (ui::accentButton("Colour clouds by residual##rescolour", kPanelTeal, ImVec2(-1, 0))) startResidualColour();
            ImGui::EndDisabled();
            if (app.document.colourByClass) ImGui::TextDisabled("Turn View 3D > Colour by classification off first.");
            if (colouring) {
                ImGui::ProgressBar(std::clamp(residualJob.progress.load(), 0.0f, 1.0f), ImVec2(-1, 0), "Measuring...");
                // Only asks the worker to stop; it ends at its next check, and
                // `pumpResidualColour` then joins it and reports.
                if (ImGui::Button("Cancel##rescancel", ImVec2(-1, 0))) residualJob.cancel.exchange(1);
            } else if (residualShown && ImGui::Button("Clear colouring##resclear", ImVec2(-1, 0))) {
                restoreAllCloudColours();
            }
        }
        ui::endCard();
    }
    if (ui::beginCard("Refine", kPanelGreen, false)) {
        if (paired < 2)
            ImGui::TextDisabled("Needs two or more clouds with an accepted pair.");
        else {
            if (ui::accentButton("Refine all paired clouds...##mwopen", kPanelGreen, ImVec2(-ui::helpMarkerRoom(), 0)))
                openRefineWindow(0, true);
            ImGui::SameLine();
            ui::helpMarker("Each cloud is refined against all its neighbours together with point-to-plane ICP, sweep after "
                           "sweep, on a voxel-thinned sample of every cloud; the fixed cloud stays. Opens the Refine window "
                           "with its settings, Start and the results.");
            if (refine.running.load())
                ImGui::ProgressBar(std::clamp(refine.progress.load(), 0.0f, 1.0f), ImVec2(-1, 0), "Refining...");
        }
        // Stands outside the test on the paired clouds, so the last message stays readable when
        // fewer than two of them are left.
        if (!refineMessage.empty()) reportedText(refineMessage, nullptr, true);
        ui::endCard();
    }
    char pairsTitle[64];
    std::snprintf(pairsTitle, sizeof pairsTitle, "Pairs (%zu)", pairs.size());
    // The title changes with the number of pairs, so the constant name "Pairs" is passed along
    // with it.
    if (ui::beginCard(pairsTitle, ImVec4(0.58f, 0.44f, 0.86f, 1.0f), false, "Pairs")) {
        drawRegPairs(260);
        ui::endCard();
    }
    if (ui::beginCard("Site map", ImVec4(0.36f, 0.62f, 0.52f, 1.0f), false)) {
        drawSiteMap();
        ui::endCard();
    }
}

// Goes over the clouds twice: first to count states and measure the names, which the table needs
// before its columns are set up, then to draw the rows. A click in a row therefore shows in the
// counts below the table one frame later.
void RegistrationPart::drawRegDashboard()
{
    const LengthText lengths = app.shared.lengthText();
    CloudList& list = app.cloudList;
    const int n = openCloudCount();
    if (n == 0) {
        ImGui::TextDisabled("No clouds open.");
        return;
    }
    const auto solveState = [&](std::uint64_t id) { return int(solveStateHere(id)); };
    int fixedCount = 0, solvedCount = 0, notConnected = 0, suspectCount = 0, withoutPair = 0, pickedCount = 0;
    float nameWidth = 0;  // the widest cloud label of the table
    // Indexed by slot like the cloud list, with empty entries for slots without an octree, so the
    // second pass can use the same index without asking for the pairs again.
    std::vector<std::vector<std::uint64_t>> paired(list.clouds.size());
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree) continue;
        paired[i] = pairedClouds(slot.id);
        if (const int s = solveState(slot.id); s >= 0) {
            // 1 is fixed, 2 solved, 3 not connected and 4 suspect, with the cluster in the bits
            // above: 35 is 2 * 16 + 3, a cloud of cluster 2 that is not connected. Clouds without
            // a state are left out of these four counts.
            const int low = s & 15;
            fixedCount += low == 1;
            solvedCount += low == 2;
            notConnected += low == 3;
            suspectCount += low == 4;
        }
        withoutPair += paired[i].empty();
        pickedCount += picked(slot.id);
        // Has to build the same label as the row does, or the column would be measured for another
        // text than it shows.
        nameWidth = std::max(nameWidth, ImGui::CalcTextSize((slot.name + (slot.locked ? "  [locked]" : "")).c_str()).x);
    }
    const CloudBundles bundles = list.computeBundles();
    // Grows with the clouds up to twelve rows, after which the table scrolls: at a frame height of
    // 20, three clouds give 3 * 24 + 30 = 102 pixels and twenty give 318.
    const float height = (ImGui::GetFrameHeight() + 4) * float(std::min(n, 12)) + 30;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit |
                                  ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##regdash", 12, flags, ImVec2(-1, height))) {
        // Keeps the name column and the header row in view while the table scrolls either way.
        ImGui::TableSetupScrollFreeze(1, 1);
        // Wide enough for the longest name with its "[locked]", up to half of the row (the table scrolls sideways
        // for the columns beyond).
        ImGui::TableSetupColumn("Cloud", ImGuiTableColumnFlags_WidthFixed,
                                std::clamp(nameWidth + 2 * ImGui::GetStyle().CellPadding.x, 170.0f,
                                           std::max(170.0f, ImGui::GetContentRegionAvail().x / 2)));
        for (const char* c : {"Pick", "Fixed", "Bundle", "Points", "State", "Cluster", "Pairs", "Residual RMS", "Median",
                              "Overlap", "Kind"})
            ImGui::TableSetupColumn(c);
        ui::reportedHeadersRow();
        for (std::size_t i = 0; i < list.clouds.size(); ++i) {
            CloudSlot& slot = list.clouds[i];
            // Leaves before PushID, so that each push still meets its PopID at the end of the row.
            if (!slot.octree) continue;
            ImGui::PushID(int(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // Kept in a variable because `selectCloud` may change the selection between the push
            // and the pop of the text colour, and the two must stay paired.
            const bool selected = int(i) == list.selectedCloud;
            const std::string label = slot.name + (slot.locked ? "  [locked]" : "");
            if (selected) ImGui::PushStyleColor(ImGuiCol_Text, kSelectedName);
            // The name's item covers the whole row so that a click on any free spot selects the
            // cloud; without the overlap flag it would take the clicks meant for the boxes and
            // buttons in the later cells.
            if (ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
                list.selectCloud(int(i));
            if (selected) ImGui::PopStyleColor();
            if (ImGui::IsItemHovered()) {
                if (!slot.scanTimeText.empty())
                    ImGui::SetTooltip("%s\nscanned %s (the E57's acquisition time)", slot.name.c_str(), slot.scanTimeText.c_str());
                else
                    ImGui::SetTooltip("%s", slot.name.c_str());
            }
            ImGui::TableNextColumn();
            bool pick = picked(slot.id);
            if (ImGui::Checkbox("##rpick", &pick)) {
                // The set holds the clouds left out, so ticking removes an id and Pick all has
                // only to empty the set.
                if (pick)
                    unpicked.erase(slot.id);
                else
                    unpicked.insert(slot.id);
            }
            ui::itemTooltip("Picked: this cloud takes part in a Batch job.");
            ImGui::TableNextColumn();
            // One id holds the choice for the whole table, so choosing a cloud releases the one
            // before without further work.
            if (ImGui::RadioButton("##rfixed", slot.id == fixedCloudId)) fixedCloudId = slot.id;
            ui::itemTooltip("Fixed: this cloud does not move; the others are brought to it.");
            ImGui::TableNextColumn();
            // A cloud that belongs to no bundle gets an empty cell.
            if (auto b = bundles.bundleOf.find(slot.id); b != bundles.bundleOf.end()) {
                const std::vector<std::uint64_t>& members = bundles.lists[std::size_t(b->second)];
                const int number = bundles.numbers[std::size_t(b->second)];
                char text[32];
                std::snprintf(text, sizeof text, "%d##bpick", number);
                if (ImGui::SmallButton(text)) {
                    // Drops the bundle only when all of it is picked, otherwise completes it: with
                    // three of four clouds picked, the first click adds the fourth and the second
                    // drops all four.
                    const bool all = std::all_of(members.begin(), members.end(), [&](std::uint64_t id) { return picked(id); });
                    for (std::uint64_t id : members) {
                        if (all)
                            unpicked.insert(id);
                        else
                            unpicked.erase(id);
                    }
                }
                ui::itemTooltip("Bundle %d (%zu clouds) -- click to pick or drop all of it.", number, members.size());
            }
            ImGui::TableNextColumn();
            ImGui::Text("%.2f M", double(slot.octree->points.size()) / 1e6);
            ImGui::TableNextColumn();
            const int state = solveState(slot.id);
            const int low = state < 0 ? 0 : state & 15;
            // What the cell shows on hover, its own words first.
            std::string hover = solveStateReason(slot.id);
            // The order matters: the fixed cloud first, then what the solve said, and only for a
            // cloud in none of these states the pairs. Such a cloud reads "unregistered" without a
            // pair; with one it reads "paired, not solved" if there are solve states at all, and
            // "connected" before any solve.
            if (slot.id == fixedCloudId) {
                reportedText("fixed", &kFixedColour);
            } else if (low == 2) {
                reportedText("solved", &kSolvedColour);
            } else if (low == 3) {
                reportedText("not connected", &kNotConnectedColour);
            } else if (low == 4) {
                reportedText("suspect", &kNotConnectedColour);
            } else if (paired[i].empty()) {
                reportedText("unregistered", &kUnregisteredColour);
            } else if (!cloudSolveState.empty()) {
                ImGui::TextDisabled("paired, not solved");
            } else {
                reportedText("connected", &kSolvedColour);
            }
            // Asks about the state text just drawn, so no other item may come between. The
            // verdicts are put together only on hover, not for every row in every frame.
            if (ImGui::IsItemHovered()) {
                if (const std::string verdicts = stateCellVerdicts(*this, slot.id); !verdicts.empty())
                    hover += (hover.empty() ? "" : "\n") + verdicts;
                if (!hover.empty()) ui::itemTooltip("%s", hover.c_str());
            }
            ImGui::TableNextColumn();
            // The bits above the state are the cluster's number: 35 >> 4 is 2.
            if (state >= 0) reportedText(std::to_string(state >> 4));
            ImGui::TableNextColumn();
            ImGui::Text("%d", int(paired[i].size()));
            auto residualCell = [&](const CloudMap<double>& map, double scale, const char* format, bool swatch) {
                // Moves to the next column before the checks, so a missing figure leaves an empty
                // cell and the figures after it do not slip one column to the left.
                ImGui::TableNextColumn();
                const auto it = map.find(slot.id);
                if (it == map.end() || it->second < 0) return;
                if (swatch) {
                    // The swatch uses the scale as it is set now, so it follows the Full colour
                    // slider at once.
                    const std::array<std::uint8_t, 3> c = residualColourBytes(it->second, fullColourAt);
                    ImGui::ColorButton("##sw", ImVec4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f),
                                       ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoPicker, ImVec2(14, 14));
                    ImGui::SameLine();
                }
                char cell[32];
                std::snprintf(cell, sizeof cell, format, it->second * scale);
                reportedText(cell);
            };
            // Held in a named string because the pointer from `c_str()` has to stay valid through
            // the calls below.
            const std::string metresCell = lengths("%.3f m");
            residualCell(residualRms, 1, metresCell.c_str(), true);
            residualCell(residualMedian, 1, metresCell.c_str(), false);
            // The coverage is a share from 0 to 1 and is shown in percent: 0.873 becomes 87%.
            residualCell(residualCoverage, 100, "%.0f%%", false);
            ImGui::TableNextColumn();
            const auto classified = scanKinds.find(slot.id);
            const auto chosen = kindOverrides.find(slot.id);
            std::string autoItem = "auto";
            // Without a kind above 0 from Find pairs the entry reads plain "auto", with no guess
            // beside it.
            if (classified != scanKinds.end() && classified->second.kind > 0)
                autoItem += std::string(": ") + scanKindName(classified->second.kind);
            // The combo's index doubles as the stored kind: 0 is auto, 1 indoor, 2 outdoor, so the
            // order of `items` must not change.
            int current = chosen == kindOverrides.end() ? 0 : chosen->second;
            const char* items[3] = {autoItem.c_str(), "indoor", "outdoor"};
            ImGui::SetNextItemWidth(118);
            if (ui::reportedCombo("##p_Kind", &current, items, 3)) {
                // Auto removes the entry instead of storing 0, so the map holds only choices made
                // by hand.
                if (current == 0)
                    kindOverrides.erase(slot.id);
                else
                    kindOverrides[slot.id] = current;
            }
            if (classified != scanKinds.end() && ImGui::IsItemHovered())
                ImGui::SetTooltip(lengths("roof over %.0f%% of the sky, walls round %.0f%% of the horizon, range %.0f m\n"
                                          "(Find pairs judges it; your choice here overrules)")
                                      .c_str(),
                                  classified->second.ceilingShare * 100, classified->second.wallShare * 100,
                                  classified->second.farRange);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // Both buttons change only the set of clouds left out; the fixed cloud and the pairs stay as
    // they are.
    if (ImGui::SmallButton("Pick all##regpickall")) unpicked.clear();
    ImGui::SameLine();
    if (ImGui::SmallButton("Pick none##regpicknone"))
        for (const CloudSlot& slot : list.clouds) unpicked.insert(slot.id);
    ImGui::SameLine();
    ImGui::TextDisabled("%d of %d picked; fixed: %s", pickedCount, n, cloudName(fixedCloudId).c_str());
    char counts[192];
    // The figures need not add up to the number of clouds: "without a pair" is counted from the
    // pairs and the rest from the solve, so a cloud can be both not connected and without a pair.
    std::snprintf(counts, sizeof counts, "%d fixed, %d solved, %d not connected, %d without a pair or connection, %d suspect",
                  fixedCount, solvedCount, notConnected, withoutPair, suspectCount);
    reportedText(counts, &ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
}

}  // namespace zelt
