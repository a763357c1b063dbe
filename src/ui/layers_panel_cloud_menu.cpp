// The cloud menu's alignment, guided registration and point-settings items: which clouds they act on, and when
// they may run.
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "ui/layers_panel.h"
#include "ui/row_toggles.h"

#include <imgui.h>

#include <cstdio>
#include <string>

namespace zelt::ui {
namespace {

// The "always" tooltip of an item that may be disabled, with the reason it cannot run added.
void tooltipWithReason(const char* text, const std::string& reason)
{
    // The flag lets a greyed-out item show its tooltip too, which is when the reason is wanted.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    if (reason.empty()) ImGui::SetTooltip("%s", text);
    else ImGui::SetTooltip("%s\n\n%s", text, reason.c_str());
}

}  // namespace

// The menu belongs to the target: the cloud at index stays and the others are moved onto it. If A,
// B and C are selected and the menu is opened on C, A and B move. The names and the indices are
// filled in step, so entry k of both lists is the same cloud.
void LayersPanel::drawCloudAlignItems(int index)
{
    const LayersCloud& c = clouds_[std::size_t(index)];
    // The clouds to move onto this one: the other selected clouds, else the current cloud.
    std::vector<std::string> moving;
    std::vector<int> movingIndices;
    for (std::size_t i = 0; i < clouds_.size(); ++i) {
        const LayersCloud& o = clouds_[i];
        // The target is left out by its id, so it may be part of the selection without being
        // aligned to itself.
        if (o.loaded && o.id != c.id && selected_.count(o.id)) {
            moving.push_back(o.name);
            movingIndices.push_back(int(i));
        }
    }
    // Without another selected cloud the current one is taken, provided it is loaded and is not
    // the target. If that fails too, the list stays empty and the align items are greyed out.
    if (moving.empty() && current_ >= 0 && current_ != index && std::size_t(current_) < clouds_.size() &&
        clouds_[std::size_t(current_)].loaded) {
        moving.push_back(clouds_[std::size_t(current_)].name);
        movingIndices.push_back(current_);
    }
    const std::string refusal = host_.alignRefusal();
    // Fine and coarse alignment share this condition and differ only in the last argument of
    // queueAlignment, 0 for fine and 1 for coarse.
    const bool can = !moving.empty() && refusal.empty() && !host_.cloudsBusy();
    char label[160];
    std::snprintf(label, sizeof label, "Fine align %zu cloud%s to this point cloud", moving.size(), plural(moving.size()));
    if (ImGui::MenuItem(label, nullptr, false, can)) host_.queueAlignment(movingIndices, index, 0);
    tooltipWithReason(shared_.lengthText()("ICP from where the clouds sit now -- within half a metre and 5 degrees of "
                                           "their place (a wider search walks into the identical next room); farther "
                                           "off, place them closer or use Coarse align. Then a statistics modal with "
                                           "Keep / Revert. Aligned clouds become a locked bundle.").c_str(),
                      refusal);
    std::snprintf(label, sizeof label, "Coarse align %zu cloud%s to this point cloud", moving.size(), plural(moving.size()));
    if (ImGui::MenuItem(label, nullptr, false, can)) host_.queueAlignment(movingIndices, index, 1);
    tooltipWithReason("The app's global search on the two (the one Register and solve and the guided registration "
                      "use): no placement needed -- the walls of both scans are mapped, every pose that fits is verified "
                      "by the levelled ICP, the best is applied and the log lists the runner-ups.",
                      refusal);
    if (moving.empty()) ImGui::TextDisabled("Ctrl+click the clouds to move, then right-click the target.");
    // A pair needs exactly one moving cloud, so its name appears only then; with none or several
    // the label says "one cloud" and the item is disabled.
    std::snprintf(label, sizeof label, "Start guided registering with this pair (%s onto this point cloud)",
                  moving.size() == 1 ? moving.front().c_str() : "one cloud");
    const std::string guidedRefusal = host_.guidedRefusal();
    // The guided registration has a refusal of its own, apart from the one for alignment, so
    // either can be open while the other is not. The size test also guarantees that
    // movingIndices.front() exists.
    if (ImGui::MenuItem(label, nullptr, false, moving.size() == 1 && guidedRefusal.empty() && !host_.cloudsBusy()))
        host_.startGuided(movingIndices.front(), index);
    tooltipWithReason(moving.size() == 1 ? "The guided registration (Registration panel) starts with this pair: the "
                                           "selected cloud is aligned onto this one and shown for your judgement; the "
                                           "rest follow by the clock."
                                         : "Select exactly ONE other cloud (the one to move), then right-click this one.",
                      guidedRefusal);
}

// The cloud at index is the source and the other loaded clouds are possible targets. One pass
// fills both lists, so the selected ones are a subset of all others: with clouds 0 to 4 loaded,
// source 1 and a selection of 1 and 3, the first item copies to 3 and the second to 0, 2, 3 and 4.
void LayersPanel::drawCopyPointStyleItems(int index)
{
    const LayersCloud& c = clouds_[std::size_t(index)];
    std::vector<int> selectedOthers, allOthers;
    for (std::size_t i = 0; i < clouds_.size(); ++i) {
        // Skipping the source here keeps it out of both counts and stops it from being copied onto
        // itself, even when it is selected.
        if (!clouds_[i].loaded || int(i) == index) continue;
        allOthers.push_back(int(i));
        if (selected_.count(clouds_[i].id)) selectedOthers.push_back(int(i));
    }
    char label[200];
    std::snprintf(label, sizeof label, "Copy '%s' point settings to %d selected cloud%s", c.name.c_str(),
                  int(selectedOthers.size()), plural(selectedOthers.size()));
    if (ImGui::MenuItem(label, nullptr, false, !selectedOthers.empty())) host_.copyPointStyle(index, selectedOthers);
    tooltipWithReason("Copy THIS cloud's View 3D > Points settings -- size, distance sizing, round points, opacity, "
                      "mixing, intensity colouring and its ramp -- onto the other selected clouds. Each keeps its own "
                      "visibility.\n\nPoint names, LOD and soft splats are one setting for the whole view, not per "
                      "cloud, so they are not part of this.",
                      "");
    if (selectedOthers.empty()) ImGui::TextDisabled("   (no other cloud selected -- Ctrl+click their rows)");
    std::snprintf(label, sizeof label, "Copy '%s' point settings to all %d other cloud%s", c.name.c_str(),
                  int(allOthers.size()), plural(allOthers.size()));
    // Depends on the number of open clouds alone, so it works with nothing selected; with a single
    // cloud open it is greyed out.
    if (ImGui::MenuItem(label, nullptr, false, !allOthers.empty())) host_.copyPointStyle(index, allOthers);
    tooltipWithReason("The same copy, onto every other open cloud -- no selection needed. The status bar names what "
                      "was copied and to which clouds.",
                      "");
}

}  // namespace zelt::ui
