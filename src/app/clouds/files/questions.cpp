// The questions asked before a cloud is taken out of the list ("Unload cloud?") and before one is read again with
// another shift ("Global shift"). Reopening a large scan is slow and point edits held only in memory would be lost,
// so the unload asks first; positions are 32-bit floats, so clouds in large survey coordinates lose precision
// unless a shift is added to every coordinate as the file is read.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "cloud/formats/las_writer.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/clouds/files/files.h"
#include "app/common/project_service.h"
#include "ui/property_rows.h"
#include "ui/skin.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <mutex>

namespace zelt {

namespace {

const ImVec4 kAccentTeal(0.13f, 0.66f, 0.60f, 1.0f);
const ImVec4 kAccentRed(0.78f, 0.30f, 0.30f, 1.0f);


// Halves away from zero, to a multiple of step.
double roundTo(double v, double step) { return std::round(v / step) * step; }

void setProjectShift(VrShared& shared, const std::array<double, 3>& shift)
{
    std::lock_guard<std::mutex> lock(shared.classMutex);
    for (int a = 0; a < 3; ++a) shared.globalShift[std::size_t(a)].store(shift[std::size_t(a)]);
    shared.globalShiftSet.store(1);
}

// Where the slot's centre lies in its file's coordinates (the shift taken off). Every cloud shares the first
// one's float frame, so its origin says nothing about where its own file lies.
std::array<double, 3> fileCentre(const CloudSlot& s)
{
    const LoadedOctree& c = *s.octree;
    std::array<double, 3> centre{};
    for (int a = 0; a < 3; ++a) centre[std::size_t(a)] = (double(c.boundsMin[a]) + c.boundsMax[a]) * 0.5 + c.cloudMin[a] - s.shift[a];
    return centre;
}

std::array<double, 3> currentShift(const CloudSlot& s) { return {s.shift[0], s.shift[1], s.shift[2]}; }

}  // namespace

double shiftLengthMetres(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// 2^-23 is the relative precision of a 32-bit float.
double float32Resolution(double length) { return length * std::ldexp(1.0, -23); }

std::string float32ResolutionText(double length, const LengthText& lengths)
{
    // A whole millimetre is the metric texts' figure; inches need two decimals to say as much.
    char text[48];
    std::snprintf(text, sizeof text, "%.*f %s", lengths.feet() ? 2 : 0, lengths.millimetres(float32Resolution(length)),
                  lengths.millimetreSymbol());
    return text;
}

std::string tooFarForNewCloudText(const LoadedOctree& cloud, const std::string& name, const LengthText& lengths)
{
    bool fits = true;
    for (int a = 0; a < 3; ++a)
        for (const float v : {cloud.boundsMin[a], cloud.boundsMax[a]}) {
            std::int32_t q;
            fits = fits && (!std::isfinite(v) || quantiseLasCoordinate(double(v), 0.0, q));  // no bounds: no far points
        }
    if (fits) return {};
    const double corner[3] = {std::max(std::fabs(double(cloud.boundsMin[0])), std::fabs(double(cloud.boundsMax[0]))),
                              std::max(std::fabs(double(cloud.boundsMin[1])), std::fabs(double(cloud.boundsMax[1]))),
                              std::max(std::fabs(double(cloud.boundsMin[2])), std::fabs(double(cloud.boundsMax[2])))};
    const double distance = std::sqrt(corner[0] * corner[0] + corner[1] * corner[1] + corner[2] * corner[2]);
    return "'" + name + "' reaches " + lengths.longLength(distance, 1) +
           " from the first cloud's origin, farther than a new cloud's coordinates reach from it (its positions resolve "
           "to about " + float32ResolutionText(distance, lengths) +
           " there). Give it a global shift (Global shift... on its row in Layers, then Apply shift) and run this again.";
}

bool CloudFiles::slotHasMemoryEdits(int index, std::string* lines) const
{
    const auto& clouds = app.cloudList.clouds;
    if (index < 0 || std::size_t(index) >= clouds.size()) return false;
    const PointEditHistory* h = index == app.cloudList.selectedCloud
                                    ? &app.document.pointEdits.current
                                    : const_cast<PointEditStore&>(app.document.pointEdits).findStash(clouds[std::size_t(index)].id);
    if (!h) return false;
    const bool points = h->pointsEdited || !h->deleteBatchSizes.empty() || !h->cropBatchSizes.empty();
    const bool any = points || h->classesEdited || h->resampled;
    if (lines && any) {
        lines->clear();
        if (index != app.cloudList.selectedCloud) {
            *lines = "  - edits made while this cloud was selected\n";
        } else {
            if (points) *lines += "  - deleted or cropped points\n";
            if (h->classesEdited) *lines += "  - classification changes\n";
            if (h->resampled) *lines += "  - resampled points\n";
        }
    }
    return any;
}

void CloudFiles::drawUnloadQuestion()
{
    const char* id = "Unload cloud?";
    CloudList& list = app.cloudList;
    openWhenNoOtherPopup(id, list.unloadCloudIndex >= 0);
    centreNextModal();
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const int i = list.unloadCloudIndex;
    const bool valid = i >= 0 && std::size_t(i) < list.clouds.size();
    std::string edits;
    const bool hasEdits = valid && slotHasMemoryEdits(i, &edits);
    ImGui::TextUnformatted("Unload this cloud?");
    if (valid) {
        const CloudSlot& slot = list.clouds[std::size_t(i)];
        ImGui::TextDisabled("%s", slot.name.c_str());
        if (slot.octree) ImGui::TextDisabled("%.1f M points", double(slot.octree->points.size()) / 1e6);
    }
    ImGui::Spacing();
    if (hasEdits) {
        ImGui::TextColored(ImVec4(1, 0.55f, 0.45f, 1), "It has edits that only exist in memory:");
        ImGui::TextUnformatted(edits.c_str());
        ImGui::TextDisabled("Unloading discards them. 'Save Point Cloud...' writes\nthe points out first; classification is "
                            "written back\nwith 'Save classification'.");
    } else {
        ImGui::TextDisabled("Nothing unsaved is lost. Reopening it re-reads and\nre-uploads the cloud, which on a large "
                            "scan takes a\nwhile -- so this asks first.");
    }
    ImGui::Spacing();
    if (ui::accentButton(hasEdits ? "Discard and unload" : "Unload", hasEdits ? kAccentRed : kAccentTeal, ImVec2(200, 0))) {
        list.unloadCloudIndex = -1;
        list.removeCloud(i);  // an index that names no slot is ignored
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(160, 0)) || escapeAnswersQuestion()) {
        list.unloadCloudIndex = -1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

std::array<double, 3> CloudFiles::shiftEstimateToOther(int index) const
{
    const auto& clouds = app.cloudList.clouds;
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return {0, 0, 0};
    int ref = -1;
    const int current = app.cloudList.selectedCloud;
    if (current != index && current >= 0 && std::size_t(current) < clouds.size() && clouds[std::size_t(current)].octree)
        ref = current;
    for (std::size_t k = 0; ref < 0 && k < clouds.size(); ++k)
        if (int(k) != index && clouds[k].octree) ref = int(k);
    if (ref < 0) return {0, 0, 0};
    const LoadedOctree& r = *clouds[std::size_t(ref)].octree;
    const CloudSlot& s = clouds[std::size_t(index)];
    const LoadedOctree& c = *s.octree;
    std::array<double, 3> d{};
    for (int a = 0; a < 3; ++a) {
        const double refCentre = (double(r.boundsMin[a]) + r.boundsMax[a]) * 0.5 + r.cloudMin[a];
        const double own = (double(c.boundsMin[a]) + c.boundsMax[a]) * 0.5 + c.cloudMin[a] - s.shift[a];
        d[std::size_t(a)] = refCentre - own;
    }
    const double step = shiftLengthMetres(d) >= 1000.0 ? 10.0 : 1.0;
    for (double& v : d) v = roundTo(v, step);
    return d;
}

bool CloudFiles::shiftBusy() const
{
    const CloudList& list = app.cloudList;
    return app.loader.running.load() || list.cloudSaveJob.busy.load() || app.shared.vrRunning.load() != 0 ||
           list.loadTargetSlotId != 0 || !list.queuedOpens.empty();
}

void CloudFiles::askShiftForCloud(int index, bool far, bool projectWide, const std::array<double, 3>& proposal)
{
    // A question about several files that is showing stays; this one is asked once it has been answered.
    shiftCloudIndex = index;
    shiftFar = far;
    shiftProjectWide = projectWide;
    if (!shiftForFiles) shiftEdit = proposal;
    shiftAskRequested = true;
}

void CloudFiles::offerShiftForFarCloud(int index)
{
    const auto& clouds = app.cloudList.clouds;
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    const std::array<double, 3> centre = fileCentre(clouds[std::size_t(index)]);
    // A far cloud in large survey coordinates decides the project's shift, once: later clouds in those
    // coordinates then land with it.
    const bool large = std::max(std::fabs(centre[0]), std::fabs(centre[1])) > 10000.0;
    askShiftForCloud(index, true, large && app.shared.globalShiftSet.load() == 0, shiftEstimateToOther(index));
}

void CloudFiles::applyShiftAnswer()
{
    CloudList& list = app.cloudList;
    const int i = shiftCloudIndex;
    if (i < 0 || std::size_t(i) >= list.clouds.size() || !list.clouds[std::size_t(i)].octree || shiftBusy()) return;
    CloudSlot& slot = list.clouds[std::size_t(i)];
    const std::array<double, 3> centre = fileCentre(slot);
    const bool big = std::max(std::fabs(centre[0]), std::fabs(centre[1])) > 10000.0;
    for (int a = 0; a < 3; ++a) slot.shift[a] = shiftEdit[std::size_t(a)];
    list.farCloudWarning.clear();
    list.reloadCloudSlot(i);  // the landing gives the reloaded points the slot's new shift
    char status[200];
    std::snprintf(status, sizeof status, "'%s': global shift %.3f %.3f %.3f applied; reloading", slot.name.c_str(),
                  shiftEdit[0], shiftEdit[1], shiftEdit[2]);
    app.shared.setStatus(status);
    // A cloud in large coordinates shifted by hand decides the project's shift too.
    if (shiftProjectWide || (!shiftFar && big)) setProjectShift(app.shared, shiftEdit);
    shiftCloudIndex = -1;
    shiftProjectWide = false;
}

void CloudFiles::keepShiftAnswer()
{
    // Left where it is, the far cloud keeps the precision its open report named.
    if (shiftFar) app.projectService->keepNote(app.cloudList.farCloudWarning);
    if (shiftProjectWide) setProjectShift(app.shared, {0, 0, 0});  // the project keeps the answer: no shift
    shiftCloudIndex = -1;
    shiftProjectWide = false;
}

void CloudFiles::drawGlobalShiftQuestions()
{
    const char* id = "Global shift##cloudshift";
    CloudList& list = app.cloudList;
    auto loaded = [&](int k) { return k >= 0 && std::size_t(k) < list.clouds.size() && list.clouds[std::size_t(k)].octree; };
    if (shiftAskRequested && !ImGui::IsPopupOpen(id) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        ImGui::OpenPopup(id);
        shiftAskRequested = false;
        // The form is chosen as the question opens and kept while it shows (shiftForFiles): the several files
        // first, then the one cloud that waited behind them.
        if (!shiftFilePaths.empty()) {
            if (!shiftForFiles) shiftEdit = shiftEstimate;
            shiftForFiles = true;
        } else if (loaded(shiftCloudIndex)) {
            shiftEdit = shiftFar ? shiftEstimateToOther(shiftCloudIndex) : currentShift(list.clouds[std::size_t(shiftCloudIndex)]);
        }
    }
    centreNextModal();
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (shiftForFiles) {
            drawShiftForFiles();
            ImGui::EndPopup();
            return;
        }
        const int i = shiftCloudIndex;
        if (!loaded(i)) {
            // The cloud went while the question was open: nothing changes.
            shiftCloudIndex = -1;
            shiftProjectWide = false;
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
            return;
        }
        CloudSlot& slot = list.clouds[std::size_t(i)];
        bool other = false;
        for (std::size_t k = 0; k < list.clouds.size(); ++k) other = other || (int(k) != i && list.clouds[k].octree);
        if (shiftFar && shiftProjectWide) {
            const std::array<double, 3> centre = fileCentre(slot);
            ImGui::Text("'%s' is in large coordinates (about %.0f, %.0f).", slot.name.c_str(), centre[0], centre[1]);
            ImGui::TextDisabled("Apply a global shift to this project? Coordinates then read small; every");
            ImGui::TextDisabled("cloud in these coordinates opened in this project gets the same shift,");
            ImGui::TextDisabled("and the project keeps the answer (it is not asked again).");
        } else if (shiftFar) {
            ImGui::Text("'%s' sits far from the cloud%s already open.", slot.name.c_str(), list.clouds.size() > 2 ? "s" : "");
            const double d = shiftLengthMetres(shiftEstimateToOther(i));
            const LengthText lengths = app.shared.lengthText();
            ImGui::TextDisabled("About %s between their centres. Positions are 32-bit,",
                                lengths.longLength(d, 1).c_str());
            ImGui::TextDisabled("so left there it resolves to about %s.", float32ResolutionText(d, lengths).c_str());
            ImGui::Spacing();
            ImGui::TextUnformatted("Shift its coordinates so the centres roughly coincide?");
        } else {
            ImGui::Text("Global shift of '%s'", slot.name.c_str());
        }
        ImGui::TextDisabled("%s ADDED to every coordinate of the file. Nothing on disk changes;",
                            app.shared.lengthText().feet() ? "Feet" : "Metres");
        ImGui::TextDisabled("saving the cloud writes its original coordinates (the shift taken back off).");
        ImGui::Spacing();
        const LengthText lengths = app.shared.lengthText();
        const char* labels[3] = {"X (m)##shx", "Y (m)##shy", "Z (m)##shz"};
        for (int a = 0; a < 3; ++a) {
            ImGui::SetNextItemWidth(170);
            ImGui::InputDouble(lengths(labels[a]).c_str(), &shiftEdit[std::size_t(a)], 0.0, 0.0, "%.3f");
        }
        ImGui::BeginDisabled(!other);
        if (ImGui::Button("Estimate from the other cloud", ImVec2(230, 0))) shiftEdit = shiftEstimateToOther(i);
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Zero", ImVec2(70, 0))) shiftEdit = {0, 0, 0};
        ImGui::TextDisabled("Current shift: %.3f  %.3f  %.3f", slot.shift[0], slot.shift[1], slot.shift[2]);
        ImGui::Spacing();
        const bool busy = shiftBusy();
        const bool same = shiftEdit[0] == slot.shift[0] && shiftEdit[1] == slot.shift[1] && shiftEdit[2] == slot.shift[2];
        ImGui::BeginDisabled(busy || same);
        if (ui::accentButton("Apply shift (reloads the cloud)", kAccentTeal, ImVec2(260, 0))) {
            applyShiftAnswer();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        if (busy) ui::disabledTooltip("Wait for the load / save to finish (and stop VR) first.");
        ImGui::SameLine();
        // A project-wide question is answered by a button, never by Escape.
        if (ImGui::Button(shiftFar ? "Keep coordinates" : "Cancel", ImVec2(160, 0)) || (!shiftProjectWide && escapeAnswersQuestion())) {
            keepShiftAnswer();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    // A question still unanswered once the popup has closed is asked (again): one that waited behind the
    // answered one, or a project-wide one that lost its popup.
    if (!shiftAskRequested && !ImGui::IsPopupOpen(id)) {
        if (!shiftFilePaths.empty()) {
            shiftAskRequested = true;
        } else if (shiftCloudIndex >= 0) {
            if (loaded(shiftCloudIndex)) {
                shiftAskRequested = true;
            } else {
                shiftCloudIndex = -1;
                shiftProjectWide = false;
            }
        }
    }
}

}  // namespace zelt
