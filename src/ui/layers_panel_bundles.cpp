// The Layers panel's registration bundles: the bundle rows under each layer with their eye, chain-link toggle
// and menu, the connections node of each bundle, and the question before registration links are forgotten
// (a link holds the result of a registration that can take hours to redo).
#include "ui/layers_panel.h"

#include "core/plural.h"
#include "scene/layer_table.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/row_toggles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace zelt::ui {
namespace {

const ImVec4 kBundleColour(0.95f, 0.85f, 0.55f, 1.0f);
// Marks a link whose overlap is negative, one that is linked but not aligned.
const ImVec4 kUnalignedColour(0.92f, 0.25f, 0.88f, 1.0f);

}  // namespace

// Returns positions in links, not ids, so the result is good only while links is unchanged. A link
// goes to the bundle of its cloudA; if that cloud is in no bundle, the link is left out.
std::vector<std::size_t> bundleLinkIndices(const std::vector<LayersLink>& links, const LayersBundles& bundles, int bundle)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const auto it = bundles.bundleOf.find(links[i].cloudA);
        if (it != bundles.bundleOf.end() && it->second == bundle) out.push_back(i);
    }
    return out;
}

// With number 2, 5 members, 3 shown and the other layers A, B and C, the text is "Bundle 2  (5
// clouds, 3 shown)  -- also on A, B, ...". ImGui takes the node's identity from the part after
// ###, so it stays open or closed when the counts or layer names change.
std::string bundleNodeLabel(int number, std::size_t members, int shown, const std::vector<std::string>& otherLayers)
{
    std::string others;
    for (std::size_t i = 0; i < otherLayers.size() && i < 2; ++i) others += (i ? ", " : "") + otherLayers[i];
    if (otherLayers.size() >= 3) others += ", ...";
    char label[512];
    std::snprintf(label, sizeof label, "Bundle %d  (%zu cloud%s, %d shown)%s%s###lbundle", number, members,
                  plural(members), shown, otherLayers.empty() ? "" : "  -- also on ", others.c_str());
    return label;
}

// A negative overlap stands for a link without an alignment, so no figures are printed for it.
// Otherwise overlap is a fraction: 0.83 prints as 83%.
std::string connectionRowText(const std::string& a, const std::string& b, const LayersLink& link,
                              const LengthText& lengths)
{
    if (link.overlap < 0) return a + " -> " + b + "   linked (not aligned)";
    return lengths.format("%s -> %s   overlap %.0f%%   RMSE %.3f m", a.c_str(), b.c_str(), link.overlap * 100.0,
                          link.rmse);
}

// Gives the layer's rows as pairs of bundle index and index into clouds_, with -1 for a cloud in
// no bundle, as in (0,4), (0,2), (1,7), (-1,3). The sort mode orders clouds within their group
// only: drawCloudEntries needs the entries of one bundle side by side, and a sort over the whole
// list could split a bundle into several rows.
std::vector<std::pair<int, int>> LayersPanel::layerCloudEntries(int layer) const
{
    auto listed = [&](std::size_t i) {
        const LayersCloud& c = clouds_[i];
        if (!c.loaded || c.layer != layer) return false;
        // The current cloud counts as selected here even when its id is not in selected_.
        const bool sel = selected_.count(c.id) != 0 || int(i) == current_;
        return cloudListed(c, cloudShown(int(i)), sel, filter, listMode);
    };
    std::vector<std::pair<int, int>> out;
    for (std::size_t b = 0; b < bundles_.members.size(); ++b) {
        std::vector<int> group;
        for (std::size_t i = 0; i < clouds_.size(); ++i) {
            const auto it = bundles_.bundleOf.find(clouds_[i].id);
            if (it != bundles_.bundleOf.end() && it->second == int(b) && listed(i)) group.push_back(int(i));
        }
        sortCloudIndices(group, clouds_, sortMode);
        for (int i : group) out.emplace_back(int(b), i);
    }
    std::vector<int> loose;
    for (std::size_t i = 0; i < clouds_.size(); ++i)
        if (!bundles_.bundleOf.count(clouds_[i].id) && listed(i)) loose.push_back(int(i));
    sortCloudIndices(loose, clouds_, sortMode);
    for (int i : loose) out.emplace_back(-1, i);
    return out;
}

// Turns the bundle's ids into indices into clouds_, in the order of its member list. A bundle
// index out of range gives an empty list, and an id without a loaded cloud is left out. Layer,
// filter and list mode play no part, so callers also act on members that have no row at the
// moment.
std::vector<int> LayersPanel::bundleMemberIndices(int bundle) const
{
    std::vector<int> out;
    if (bundle < 0 || std::size_t(bundle) >= bundles_.members.size()) return out;
    for (std::uint64_t id : bundles_.members[std::size_t(bundle)])
        for (std::size_t i = 0; i < clouds_.size(); ++i)
            if (clouds_[i].loaded && clouds_[i].id == id) {
                out.push_back(int(i));
                break;
            }
    return out;
}

std::string LayersPanel::cloudNameOf(std::uint64_t id) const
{
    for (const LayersCloud& c : clouds_)
        if (c.id == id) return c.name;
    return "?";
}

void LayersPanel::drawCloudEntries(int layer, LayersPanelRequests& r)
{
    const std::vector<std::pair<int, int>> entries = layerCloudEntries(layer);
    // Each pass handles one run of equal bundle indices, and both branches must leave i at the end
    // of the run, or the loop would not finish. Bundle indices 0, 0, 1, -1 make three runs, which
    // end at 2, 3 and 4.
    for (std::size_t i = 0; i < entries.size();) {
        const int bundle = entries[i].first;
        std::size_t end = i + 1;
        while (end < entries.size() && entries[end].first == bundle) ++end;
        if (bundle < 0) {
            for (; i < end; ++i) drawCloudRow(entries[i].second, r);
            continue;
        }
        bool open = false;
        // An open node is left on ImGui's tree stack so that the cloud rows and the connections
        // are indented under it. The TreePop below closes it, and must not run for a folded one.
        drawBundleRow(bundle, layer, r, open);
        if (open) {
            for (std::size_t k = i; k < end; ++k) drawCloudRow(entries[k].second, r);
            drawBundleConnections(bundle);
            ImGui::TreePop();
        }
        i = end;
    }
}

void LayersPanel::drawBundleRow(int bundle, int layer, LayersPanelRequests& r, bool& open)
{
    const std::vector<int> members = bundleMemberIndices(bundle);
    int shown = 0, listedHere = 0;
    // An empty bundle starts as not linked; otherwise a single free cloud is enough to turn this
    // false.
    bool allLinked = !members.empty();
    std::vector<std::string> otherLayers;
    std::vector<int> otherIndices;
    for (int m : members) {
        const LayersCloud& c = clouds_[std::size_t(m)];
        if (c.eye) ++shown;
        if (!c.bundleLinked) allLinked = false;
        if (c.layer == layer) ++listedHere;
        // Names each other layer once, in the order in which the members reach it. The range test
        // comes before layers_ is indexed, so a layer number outside the table adds no name.
        if (c.layer != layer && c.layer >= 0 && std::size_t(c.layer) < layers_.size() &&
            std::find(otherIndices.begin(), otherIndices.end(), c.layer) == otherIndices.end()) {
            otherIndices.push_back(c.layer);
            otherLayers.push_back(layerName(layers_[std::size_t(c.layer)]));
        }
    }
    const bool allShown = !members.empty() && shown == int(members.size());
    // Past the end of the numbers list the index counted from one is used, so bundle 0 reads as
    // Bundle 1.
    const int number = std::size_t(bundle) < bundles_.numbers.size() ? bundles_.numbers[std::size_t(bundle)] : bundle + 1;
    // A bundle can have a row under several layers, so the layer is part of the ID: bundle 2 gives
    // 50259 on layer 3 and 50260 on layer 4. With the bundle alone, the toggles of both rows would
    // share an ID.
    ImGui::PushID(bundle * 128 + layer + 50000);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1);
    {
        bool eye = allShown;
        const int e = rows::eyeToggle("##bvis", &eye);
        // The snapshot has to come before the eyes change. It is taken for a click only; a painted
        // row changes its eyes without one from here.
        if (e == rows::EyeClicked) pushVisibilitySnapshot();
        if (e == rows::EyeClicked || e == rows::EyePainted)
            for (int m : members) host_.setCloudEye(m, eye);
        rows::itemTooltip(allShown ? "All shown -- click to hide the bundle. Alt+click: only this bundle."
                                   : "Some hidden -- click to show the whole bundle. Alt+click: only this bundle.");
    }
    ImGui::TableSetColumnIndex(2);
    {
        bool linked = allLinked;
        // One value is written to the whole bundle, members on other layers included, which ends a
        // mixed state.
        if (linkToggle("##block", &linked))
            for (int m : members) host_.setCloudBundleLinked(m, linked);
        rows::itemTooltip(allLinked ? "Linked: its clouds move and turn together -- click to free them."
                                    : "Free -- click to make the bundle's clouds move and turn together.");
    }
    ImGui::TableSetColumnIndex(4);
    ImGui::PushStyleColor(ImGuiCol_Text, kBundleColour);
    open = ImGui::TreeNodeEx(bundleNodeLabel(number, members.size(), shown, otherLayers).c_str(),
                             ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_SpanAvailWidth);
    ImGui::PopStyleColor();
    {
        char tip[200];
        char here[64] = "";
        // Added only when some member lies on another layer: with 3 of 5 clouds on this one it
        // reads " -- 3 of them listed here".
        if (listedHere < int(members.size())) std::snprintf(here, sizeof here, " -- %d of them listed here", listedHere);
        std::snprintf(tip, sizeof tip, "Clouds aligned to each other%s. Right-click for the bundle's menu.", here);
        rows::itemTooltip(tip);
    }
    if (ImGui::BeginPopupContextItem("##bundlectx")) {
        drawBundleMenu(bundle);
        ImGui::EndPopup();
    }
    ImGui::PopID();
    (void)r;
}

void LayersPanel::drawBundleMenu(int bundle)
{
    const std::vector<int> members = bundleMemberIndices(bundle);
    // The click only records what is to be forgotten; drawForgetLinksQuestion asks and
    // forgetLinksNow acts. A bundle without connections leaves the list empty, and then no
    // question appears.
    if (ImGui::MenuItem("Delete all connections")) {
        // Asked first: the registration results of the whole bundle would be gone.
        linksToForget.clear();
        // Kept as pairs of cloud ids, not as link indices, because the answer comes in a later
        // frame, when links_ may have other contents.
        for (std::size_t i : bundleLinkIndices(links_, bundles_, bundle))
            linksToForget.emplace_back(links_[i].cloudA, links_[i].cloudB);
        linksToForgetAll = true;
        linksToForgetMembers.clear();
        for (int m : members) linksToForgetMembers.push_back(clouds_[std::size_t(m)].id);
        const int number = std::size_t(bundle) < bundles_.numbers.size() ? bundles_.numbers[std::size_t(bundle)] : bundle + 1;
        char text[200];
        std::snprintf(text, sizeof text, "Forget all %zu connection%s of Bundle %d?", linksToForget.size(),
                      plural(linksToForget.size()), number);
        linksToForgetText = text;
    }
    rows::itemTooltip("Forget every connection of this bundle (the clouds stay where they are).");
    ImGui::Separator();
    // The connections whose two clouds both lie in this bundle.
    int connections = 0;
    // Both ends are looked up, so a link to a loose cloud or into another bundle does not count
    // towards refining.
    for (const LayersLink& l : links_) {
        const auto a = bundles_.bundleOf.find(l.cloudA), b = bundles_.bundleOf.find(l.cloudB);
        if (a != bundles_.bundleOf.end() && b != bundles_.bundleOf.end() && a->second == bundle && b->second == bundle)
            ++connections;
    }
    const std::string refusal = host_.bundleJobRefusal();
    char refine[80];
    std::snprintf(refine, sizeof refine, "Refine bundle  (%d connection%s)", connections, plural(std::size_t(connections)));
    // ImGui does not report a disabled item as hovered by default. Without the flag the reason for
    // a refusal could not be read just when the item is greyed out.
    auto jobTip = [&refusal](const char* text) {
        if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
        if (refusal.empty())
            ImGui::SetTooltip("%s", text);
        else
            ImGui::SetTooltip("%s\n\n%s", text, refusal.c_str());
    };
    // The item can be clicked only with two or more loaded members, so members.front() exists. The
    // host is told the bundle by the id of one of its clouds, not by the bundle index.
    if (ImGui::MenuItem(refine, nullptr, false, connections >= 1 && members.size() >= 2 && refusal.empty()))
        host_.openRefineBundle(clouds_[std::size_t(members.front())].id);
    jobTip(shared_.lengthText().feet()
               ? "Opens the Refine bundle window: its settings, Start, and the results.\n\nEvery cloud of the bundle "
                 "is refined against ALL its connected neighbours at once -- on their points (point-to-plane ICP in "
                 "rounds), or with Refine V2 on their flat matching surfaces (Geometric features). The cloud with the "
                 "most connections stays, and so does a cloud whose Transform is locked. For a bundle that is already "
                 "registered -- inches, not feet. The connections take the refined poses; Ctrl+Z puts everything "
                 "back."
               : "Opens the Refine bundle window: its settings, Start, and the results.\n\nEvery cloud of the bundle "
                 "is refined against ALL its connected neighbours at once -- on their points (point-to-plane ICP in "
                 "rounds), or with Refine V2 on their flat matching surfaces (Geometric features). The cloud with the "
                 "most connections stays, and so does a cloud whose Transform is locked. For a bundle that is already "
                 "registered -- centimetres, not metres. The connections take the refined poses; Ctrl+Z puts "
                 "everything back.");
    // One refusal and one id list serve both detection items; the last argument of startDetection
    // picks the kind, 0 for moving objects and 1 for foliage.
    const std::string detectRefusal = host_.detectionRefusal();
    std::vector<std::uint64_t> memberIds;
    for (int m : members) memberIds.push_back(clouds_[std::size_t(m)].id);
    auto detectTip = [&detectRefusal](const char* text) {
        if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
        if (detectRefusal.empty()) ImGui::SetTooltip("%s", text);
        else ImGui::SetTooltip("%s\n\n%s", text, detectRefusal.c_str());
    };
    if (ImGui::MenuItem("Detect moving objects", nullptr, false, members.size() >= 2 && detectRefusal.empty()))
        host_.startDetection(memberIds, 0);
    detectTip("Finds the people and the vehicles that only one scan of the bundle caught and moves their points into "
           "one new cloud on a MOVING_OBJECTS layer.\n\nThe scans of a survey are taken minutes apart: someone "
           "walking past, or a car driving by, is gone when the next scanner looks at the same spot, and that "
           "scanner sees THROUGH the space they filled. A point one scan holds where at least two other scans saw "
           "empty space, and no fewer than saw a surface there, is moving -- so someone who stood still through two "
           "or three scans is found too; those points are joined into objects, and the objects the size of a "
           "person or a vehicle, standing on something, are taken out. Foliage the wind moved stays in.\n\nNeeds "
           "the bundle registered and at least two E57 scans with their scanner positions. Every moving point goes "
           "into ONE new cloud, moving_objects.las in a MOVING_OBJECTS folder beside the bundle's first scan; each "
           "scan keeps its own as one delete (select it, Shift+Del puts them back) until it is saved. Points of the "
           "new cloud that are not moving go back to their scans: select them in it, Point cloud edit > Select "
           "points > Restore to their scans.");
    if (ImGui::MenuItem("Detect foliage", nullptr, false, members.size() >= 2 && detectRefusal.empty()))
        host_.startDetection(memberIds, 1);
    detectTip("Finds the leaves of the trees, the palms and the bushes in every scan of the bundle and moves them into "
           "one new cloud on a FOLIAGE layer. Trunks and big branches stay in the scans.\n\nEach scan is judged on "
           "its own, by the shape of its points: around a leaf the normals point every which way and the points "
           "fill a volume, where a wall, a floor, a car, a person or a trunk is a surface whose normals agree, and a "
           "thin branch or a wire is a line. Needs the scans' normals -- a gridded E57 brings its own; for other "
           "clouds, View 3D > Compute normals first (a cloud without them is passed over).\n\nEvery foliage point "
           "goes into ONE new cloud, foliage.las in a FOLIAGE folder beside the bundle's first scan; each scan keeps "
           "its own as one delete (select it, Shift+Del puts them back) until it is saved. What is not foliage -- "
           "an ornate lamp, a strip along a wall's edge -- goes back: select it in the new cloud, Point cloud edit > "
           "Select points > Restore to their scans.");
    float fraction = 0;
    std::string phase;
    // The progress is asked for without naming a bundle, so the bar and its Cancel button show in
    // whichever bundle's menu is open while the host reports a detection.
    if (host_.detectionProgress(fraction, phase)) {
        ImGui::ProgressBar(std::clamp(fraction, 0.0f, 1.0f), ImVec2(-1, 0), phase.c_str());
        if (ImGui::Button("Cancel##movcancel")) host_.cancelDetection();
    }
}

// A bundle spread over several layers can have several open rows, but its connections are drawn
// under the first one reached; after that connectionsDrawn_ holds the bundle and further calls
// return at once. The set must be emptied before the next pass over the layers, or the node would
// be missing from it.
void LayersPanel::drawBundleConnections(int bundle)
{
    if (connectionsDrawn_.count(bundle)) return;
    const std::vector<std::size_t> own = bundleLinkIndices(links_, bundles_, bundle);
    if (own.empty()) return;
    connectionsDrawn_.insert(bundle);
    ImGui::PushID(bundle + 800000);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(4);
    char label[64];
    // The part after ### is the node's identity, so it does not fold up when the count goes from 4
    // to 3.
    std::snprintf(label, sizeof label, "Connections (%zu)###conn", own.size());
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    const bool open = ImGui::TreeNodeEx(label, ImGuiTreeNodeFlags_SpanAvailWidth);
    ImGui::PopStyleColor();
    rows::itemTooltip("Each alignment's relative pose, overlap and RMSE -- saved with the project and drawn between "
                      "the cloud centres in the 3D view (right-click a line there to delete it).");
    if (open) {
        for (std::size_t i : own) {
            const LayersLink& l = links_[i];
            // The buttons of all link rows have the same label, so the link's index has to tell
            // their IDs apart.
            ImGui::PushID(int(i));
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(4);
            const std::string a = cloudNameOf(l.cloudA), b = cloudNameOf(l.cloudB);
            const std::string row = connectionRowText(a, b, l, shared_.lengthText());
            // The row goes in as an argument or as plain text, not as a format, because a cloud
            // name may hold a percent sign.
            if (l.overlap < 0)
                ImGui::TextColored(kUnalignedColour, "%s", row.c_str());
            else
                ImGui::TextUnformatted(row.c_str());
            ImGui::TableSetColumnIndex(5);
            if (ImGui::SmallButton("Break##link")) {
                // Replaces whatever was waiting for an answer with this one pair. With the flag
                // off, forgetLinksNow leaves the clouds' linked state alone.
                linksToForget = {{l.cloudA, l.cloudB}};
                linksToForgetAll = false;
                linksToForgetMembers.clear();
                linksToForgetText = "Forget the connection " + a + " -> " + b + "?";
            }
            rows::itemTooltip("Forget this connection (the clouds stay where they are).");
            ImGui::PopID();
        }
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void LayersPanel::forgetLinksNow()
{
    host_.forgetCloudLinks(linksToForget);
    if (linksToForgetAll) {
        // The clouds are read afresh because setCloudBundleLinked takes an index while the
        // question kept ids. A member that has gone in the meantime matches nothing and is passed
        // over.
        const std::vector<LayersCloud> now = host_.clouds();
        for (std::size_t i = 0; i < now.size(); ++i)
            if (std::find(linksToForgetMembers.begin(), linksToForgetMembers.end(), now[i].id) != linksToForgetMembers.end())
                host_.setCloudBundleLinked(int(i), false);
        shared_.setStatus("Bundle dissolved -- its connections forgotten; the clouds stay where they are");
    } else {
        shared_.setStatus("Connection forgotten; the clouds stay where they are");
    }
    // An empty list is the sign that nothing is pending; left filled, it would make
    // drawForgetLinksQuestion open the question again.
    linksToForget.clear();
    linksToForgetMembers.clear();
    linksToForgetAll = false;
}

// ImGui finds a popup by an ID that depends on the ID stack, so OpenPopup and BeginPopupModal are
// called here at the same level, and the menu item and the Break button merely fill linksToForget.
// While that list has entries a closed question is opened again, so both answers have to empty it.
void LayersPanel::drawForgetLinksQuestion()
{
    if (linksToForget.empty()) return;
    if (!ImGui::IsPopupOpen("Forget connections?##linkdrop")) ImGui::OpenPopup("Forget connections?##linkdrop");
    if (!ImGui::BeginPopupModal("Forget connections?##linkdrop", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(linksToForgetText.c_str());
    ImGui::TextDisabled("Their relative poses, overlaps and RMSEs are lost; the clouds stay where they are.");
    ImGui::TextDisabled("Registering them again takes as long as it took the first time.");
    ImGui::Separator();
    if (ImGui::Button("Forget##linkdropyes")) {
        forgetLinksNow();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Escape counts as Cancel: the pending state is dropped and the links are not touched.
    if (ImGui::Button("Cancel##linkdropno") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        linksToForget.clear();
        linksToForgetMembers.clear();
        linksToForgetAll = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace zelt::ui
