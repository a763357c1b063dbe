// The Point cloud edit panel's Classification card: colouring by class with its mix, the class table with
// counts, locks, colours, names and Assign, and the class operations of each row's menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/class_names.h"
#include "render/class_paint.h"
#include "ui/property_rows.h"
#include "ui/skin.h"

namespace zelt {

namespace {

// The header is drawn at 0.6 of this colour, which gives about 0.35, 0.24, 0.51.
const ImVec4 kPurple(0.58f, 0.40f, 0.85f, 1);
// Clouds up to and including this many points are repainted on every change of the mix; larger
// ones wait until the control is let go, because a repaint rewrites every point.
constexpr std::uint64_t kRepaintAtOnce = 10000000;

}  // namespace

// The mix control, repaintShown, the deferred repaint at the end of the card and a repeated
// switch-on all repaint through here.
void CloudList::paintCloudByClass() { app.document.paintClassColours(app.shared, app.cloudList.current); }

// Expects the document's flag to hold the state before the change. The checkbox passes its new
// value while colourByClass is still the old one, so a real switch goes to the document, and only
// a request to turn on what is already on repaints. Another mode's colours must be put back first,
// or the class colours would be mixed with them.
void CloudList::setClassColouring(bool on)
{
    // Class colours are painted over the cloud's own colours, never over another colour mode's.
    if (on && selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size() && clouds[std::size_t(selectedCloud)].coloursReplaced)
        restoreCloudColours(selectedCloud);
    // Already on: the cloud (reloaded, say) takes the class colours again.
    if (on && app.document.colourByClass) paintCloudByClass();
    else app.document.setClassColouring(app.shared, app.cloudList.current, on, true);
}

// Shared state is copied under short locks before the rows are drawn, and the rows then write
// their changes straight to the document and the shared state. Repaints too costly to run at once
// are only noted in classRecolourPending and done at the end of the card.
void CloudList::drawClassificationCard()
{
    // The colour is popped before the early return, so a collapsed header leaves ImGui's style
    // stack balanced.
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(kPurple.x * 0.6f, kPurple.y * 0.6f, kPurple.z * 0.6f, 1));
    const bool open = ImGui::CollapsingHeader("Classification", ImGuiTreeNodeFlags_DefaultOpen);
    ImGui::PopStyleColor();
    if (!open) return;
    // A shared pointer of its own keeps the octree alive to the end of the frame, even if a class
    // operation started from a row's menu replaces or drops the slot's octree.
    const std::shared_ptr<LoadedOctree> cloud =
        selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size() ? clouds[std::size_t(selectedCloud)].octree : nullptr;
    if (!cloud) {
        ImGui::TextDisabled("Open a point cloud to see its classes.");
        return;
    }
    const bool hidden = !selectedCloudUsable();
    if (hidden) ImGui::TextWrapped("The selected cloud is hidden -- show it to edit it.");
    // Classes run parallel to the points, one each, so a list of any other length cannot be
    // matched to them and counts as no classification.
    if (cloud->points.empty() || cloud->classes.size() != cloud->points.size()) {
        ImGui::TextColored(ImVec4(1, 0.72f, 0.3f, 1), "No classification data for this cloud.");
        ImGui::TextWrapped("Load the source .las (File & VR) -- it re-converts to add per-point classes. Octrees opened "
                           "directly can't gain them.");
        // Only the flag goes off here; setClassColouring is not called and no point is recoloured.
        app.document.colourByClass = false;
        return;
    }
    ImGui::BeginDisabled(hidden);
    // Counting walks the points, so the result is kept across frames. It is made again when an
    // edit has marked it invalid or when it belongs to a cloud with another serial.
    if (!app.document.classCountsValid || app.document.classCountsSerial != cloud->serial.value()) app.document.countClassPoints(*cloud);
    const std::array<std::uint32_t, 256>& classCounts = app.document.classCounts;
    // ImGui toggles this copy; the document's flag must not change before setClassColouring has
    // compared the two.
    bool byClass = app.document.colourByClass;
    if (ImGui::Checkbox("Colour by classification", &byClass)) setClassColouring(byClass);
    ui::helpMarker("Recolours the whole cloud by its LAS classification using the palette below (spectator and VR). "
                   "Turning it off restores the original colours. Editing a colour re-applies live. The class list "
                   "below stays available either way.\n\nTurning it on turns off Colour by intensity, Colour by normal "
                   "(HSV), Colour by height and a confidence colouring.");
    const bool large = cloud->points.size() > kRepaintAtOnce;
    if (app.document.colourByClass) {
        // The mix is kept as 0 to 1 and shown as a percentage, so 35 % is stored as 0.35. The
        // clamp covers numbers typed into the field, which can lie outside the drag range.
        float percent = app.document.classColourMix * 100.0f;
        if (ui::propDragFloat("Class colour mix", &percent, 0.5f, 0, 100, "%.0f %%")) {
            app.document.classColourMix = std::clamp(percent / 100.0f, 0.0f, 1.0f);
            if (large) classRecolourPending = true;
            else paintCloudByClass();
        }
        ui::helpMarker("How far each point is pulled from its own colour toward its class colour.\n\n100% -- flat class "
                       "colours: easiest to read the classification, but the photography is gone.\n0% -- the cloud's "
                       "real RGB, untouched.\nBetween -- a class tint OVER the photography.\n\nNothing is lost at any "
                       "setting: the original colours are kept aside and the blend is recomputed from them.\n\nOn a "
                       "large cloud the recolour runs when you RELEASE the slider -- it rewrites and re-uploads every point.");
        if (large) ImGui::TextDisabled("   %s points: applies on release", ui::fmtThousands(cloud->points.size()).c_str());
    }
    // Used after a palette reset, for the whole table or one class. With class colouring off
    // nothing on screen depends on the palette, so no repaint is needed.
    auto repaintShown = [&] {
        if (!app.document.colourByClass) return;
        if (large) classRecolourPending = true;
        else paintCloudByClass();
    };
    if (ImGui::SmallButton("Reset colours to LAS defaults")) {
        // The document's palette is replaced first, then the shared state is told.
        app.document.classColours = defaultClassColours();
        {
            // Bit 0 of a class's flags marks a colour of its own. Masking clears that bit alone,
            // so flags of 3 become 2. The revision is raised under the same lock, so a reader
            // holding it sees the flags and the number agree. The lock is released before the
            // repaint, which can take long.
            std::lock_guard lock(app.shared.classMutex);
            for (auto& f : app.shared.classFlags) f &= std::uint8_t(~1u);
            ++app.shared.classRevision;
        }
        repaintShown();
    }
    ui::itemTooltip("Every class back to its ASPRS colour. The names you gave stay.");
    ImGui::SameLine();
    if (ImGui::SmallButton("Show all")) {
        // Non-zero means hidden. The table is filled first, because applyClassVisibility is what
        // carries it over to the cloud's points.
        app.document.hiddenClasses.fill(0);
        app.document.applyClassVisibility(app.shared, cloud);
    }
    ui::itemTooltip("Show the points of every class.");
    ImGui::SameLine();
    if (ImGui::SmallButton("Hide all##clshideall")) {
        app.document.hiddenClasses.fill(1);
        app.document.applyClassVisibility(app.shared, cloud);
        app.shared.setStatus("Every class hidden -- tick a class to bring its points back, or Show all");
    }
    ui::itemTooltip("Hide the points of every class -- then tick the ones to look at.");
    ImGui::SameLine();
    if (ImGui::SmallButton("Lock all")) {
        // -1 stands for every class; a row's padlock passes its own class number instead.
        setClassLock(-1, true);
        app.shared.setStatus("Every class locked: no point can be selected");
    }
    ui::itemTooltip("Lock every class: their points stay in view, none can be selected.");
    ImGui::SameLine();
    if (ImGui::SmallButton("Unlock all")) {
        setClassLock(-1, false);
        app.shared.setStatus("Every class unlocked");
    }
    ui::itemTooltip("Every class's points can be selected again.");
    ImGui::SetNextItemWidth(90);
    ImGui::InputInt("##newcls", &newClassNumber, 1, 100);
    // InputInt sets no limits, so a typed 300 becomes 255 and -4 becomes 0. The number indexes a
    // table of 256 entries just below.
    newClassNumber = std::clamp(newClassNumber, 0, 255);
    ImGui::SameLine();
    // Changes no point: it only keeps the row in the list while the class is empty.
    if (ImGui::SmallButton("Add class")) app.document.listedClasses[std::size_t(newClassNumber)] = 1;
    ui::helpMarker("Adds a classification to the list even when no point carries it yet -- it then shows here and in "
                   "the VR class radial, so you can assign it to selected points.");
    ImGui::Separator();
    // Fewer points in memory than in the file means a partial load, and classCountsWhole then
    // tells which of the two the counts cover.
    if (cloud->points.size() < cloud->filePoints)
        ImGui::TextDisabled("%s", app.document.classCountsWhole ? "Counts are of the whole cloud (it is loaded in part)."
                                                            : "Counts are of the loaded part only (the cloud is loaded in part).");
    // A negative kind means no job is running. The button only raises the cancel flag, and its
    // label stays on "Cancelling..." while the job has yet to end.
    if (classJobNow.kind >= 0) {
        ImGui::ProgressBar(std::clamp(classJob.progress.load(), 0.0f, 1.0f), ImVec2(-1, 0), classJob.textNow().c_str());
        if (ImGui::Button(classJob.cancel.load() ? "Cancelling...##clsjobcancel" : "Cancel##clsjobcancel")) classJob.cancel = true;
        ImGui::SameLine();
        ImGui::TextDisabled("Stop it: nothing is changed.");
    }

    std::int32_t selected = 0;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        selected = app.shared.selectedPointCount;
    }
    // Names and flags are copied so that the rows can be drawn without the mutex. The colour edit
    // and reset below lock it themselves, and a std::mutex must not be locked twice by one thread.
    // Changes made in a row therefore show in these copies from the next frame.
    std::array<std::string, 256> names;
    std::array<std::uint8_t, 256> flags{};
    {
        std::lock_guard lock(app.shared.classMutex);
        names = app.shared.classNames;
        flags = app.shared.classFlags;
    }
    const bool partial = cloud->points.size() < cloud->filePoints;
    for (int l = 0; l < 256; ++l) {
        const std::uint32_t count = classCounts[std::size_t(l)];
        const bool custom = flags[std::size_t(l)] & 1;
        // Classes 0 to 18 are always listed. A higher one needs points, a place in listedClasses,
        // a name or a colour of its own: class 40 with none of these is skipped, and giving it a
        // name brings it in. The skip comes before PushID, so the ID stack stays balanced.
        if (l > 18 && count == 0 && !app.document.listedClasses[std::size_t(l)] && names[std::size_t(l)].empty() && !custom) continue;
        // Every row uses the same widget labels, such as "##vis"; the class number pushed here
        // tells them apart.
        ImGui::PushID(l);
        // The table stores hidden, the box shows visible, so the value is inverted both when read
        // and when written back.
        bool visible = app.document.hiddenClasses[std::size_t(l)] == 0;
        if (ImGui::Checkbox("##vis", &visible)) {
            app.document.hiddenClasses[std::size_t(l)] = visible ? 0 : 1;
            app.document.applyClassVisibility(app.shared, cloud);
        }
        ui::itemTooltip("Show/hide this class (hidden points can't be selected)");
        ImGui::SameLine();
        // Locks are read live, not from the copies. The padlock flips this local value, so the
        // call, the status and the tooltip below it all speak of the new state.
        bool locked = app.shared.classLocks[std::size_t(l)].load() != 0;
        if (ui::padlockButton("##clock", &locked)) {
            setClassLock(l, locked);
            app.shared.setStatus("Class " + std::to_string(l) + " " + shownClassName(names[std::size_t(l)], l) +
                                 (locked ? " locked: its points stay in view but cannot be selected" : " unlocked"));
        }
        ui::itemTooltip(locked ? "Locked: its points are shown but no selection tool picks them -- click to unlock."
                               : "Unlocked -- click to lock: its points stay in view, but no selection tool (box, polygon, "
                                 "brush, object, invert, the VR brush) picks them.");
        ImGui::SameLine();
        float rgb[3];
        // The palette holds three bytes a class, so class 6 takes entries 18 to 20.
        for (int k = 0; k < 3; ++k) rgb[k] = float(app.document.classColours[std::size_t(3 * l + k)]) / 255.0f;
        if (ImGui::ColorEdit3("##cc", rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
            // The document's palette and the shared one are written together, with the flag and
            // the revision, so that they cannot drift apart. The clamp comes before the cast
            // because a float outside a byte's range has no defined result there.
            std::lock_guard lock(app.shared.classMutex);
            for (int k = 0; k < 3; ++k) {
                const std::uint8_t v = std::uint8_t(std::clamp(rgb[k] * 255.0f, 0.0f, 255.0f));
                app.document.classColours[std::size_t(3 * l + k)] = v;
                app.shared.classColours[std::size_t(l)][std::size_t(k)] = v;
            }
            app.shared.classFlags[std::size_t(l)] |= 1;
            ++app.shared.classRevision;
            // The picker reports a change on each frame of a drag, so even a small cloud waits for
            // the release here. With class colouring off there is nothing to repaint.
            classRecolourPending = app.document.colourByClass;
        }
        ImGui::SameLine();
        ImGui::BeginDisabled(selected <= 0);
        if (ImGui::SmallButton("Assign")) {
            app.document.setClassOfSelection(app.shared, app.cloudList.current, l);
            // The assignment moves points between classes, so the next frame counts them again.
            app.document.classCountsValid = false;
        }
        ImGui::EndDisabled();
        if (selected <= 0) ui::disabledTooltip("Select cloud points first.");
        ImGui::SameLine();
        const std::string countText = count ? "(" + ui::fmtThousands(count) + ")" : "(empty)";
        // classRenaming holds the one class being renamed, or -1 for none, so at most one row is a
        // text field.
        if (classRenaming == l) {
            ImGui::Text("%d", l);
            ImGui::SameLine();
            ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 70, 120.0f));
            // Focus is requested only while no item is active; asking on every frame would keep
            // taking it back from whatever the user clicks.
            if (ImGui::IsWindowAppearing() || !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
            const bool enter = ImGui::InputTextWithHint("##clsname", standardClassName(l).c_str(), classRenameBuffer,
                                                        sizeof classRenameBuffer,
                                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
            // Enter, or leaving the field after an edit, stores the name. Failing that, Escape or
            // leaving the field ends the renaming without storing anything.
            if (enter || ImGui::IsItemDeactivatedAfterEdit()) {
                renameClass(l, classRenameBuffer);
                classRenaming = -1;
            } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) || ImGui::IsItemDeactivated()) {
                classRenaming = -1;
            }
            ImGui::SameLine();
            ImGui::TextUnformatted(countText.c_str());
        } else {
            const std::string shown = shownClassName(names[std::size_t(l)], l);
            const std::string text = std::to_string(l) + "  " + shown + "  " + countText;
            ImGui::Selectable(text.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick);
            ui::itemTooltip("Double-click to rename (or right-click for the class menu). The names and colours are saved with the project.");
            // The field starts from the name as shown, standard or given, cut to the buffer's
            // size. This row has already been drawn as text, so the field appears in the next
            // frame.
            auto startRename = [&] {
                classRenaming = l;
                std::snprintf(classRenameBuffer, sizeof classRenameBuffer, "%s", shown.c_str());
            };
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) startRename();
            if (ImGui::BeginPopupContextItem("##clsctx")) {
                if (ImGui::MenuItem("Rename...")) startRename();
                if (ImGui::MenuItem("Reset the name", nullptr, false, !names[std::size_t(l)].empty())) renameClass(l, "");
                if (ImGui::MenuItem("Reset the colour", nullptr, false, custom)) {
                    {
                        std::lock_guard lock(app.shared.classMutex);
                        app.shared.classFlags[std::size_t(l)] &= std::uint8_t(~1u);
                        ++app.shared.classRevision;
                    }
                    // Only this class's three bytes return to the default; the other classes keep
                    // their colours.
                    for (int k = 0; k < 3; ++k)
                        app.document.classColours[std::size_t(3 * l + k)] = defaultClassColours()[std::size_t(3 * l + k)];
                    repaintShown();
                }
                ImGui::Separator();
                // An empty string means the operation may run; otherwise the text is the reason,
                // shown as the greyed item's tooltip. Delete and separate also need at least one
                // counted point in the class.
                const std::string reason = classOpAllowed(l, true);
                if (ImGui::MenuItem("Delete all points of this class", nullptr, false, reason.empty() && count > 0)) deleteClass(l);
                if (!reason.empty()) ui::disabledTooltip(reason.c_str());
                else
                    ui::itemTooltip("%s", partial ? "Every point of the class in the WHOLE cloud -- kept as an edit until the "
                                                    "project is saved. Ctrl+Z brings them back."
                                                  : "Every point of the class (Ctrl+Z brings them back).");
                if (ImGui::MenuItem("Separate into a new point cloud", nullptr, false, reason.empty() && count > 0)) classSeparate(l);
                if (!reason.empty()) ui::disabledTooltip(reason.c_str());
                else
                    ui::itemTooltip("The class's points (the whole cloud's) become a new point cloud on this cloud's layer, "
                                    "and leave this one. Points hidden by a crop stay where they are.");
                // Inserting is asked about separately, with false, and needs no points in the
                // class: an empty class can be filled this way. It does need another slot with a
                // loaded octree to take points from.
                const std::string insertReason = classOpAllowed(l, false);
                const bool others = std::any_of(clouds.begin(), clouds.end(), [&](const CloudSlot& s) {
                    return s.octree && s.octree != cloud;
                });
                if (ImGui::BeginMenu("Insert points from another point cloud", insertReason.empty() && others)) {
                    ImGui::Text("Its points join this cloud, all as class %d.", l);
                    ImGui::Checkbox("Unload that cloud afterwards##clsinsunl", &classInsertUnloadSource);
                    ui::itemTooltip("Ticked, the other cloud is unloaded once its points are in this one (else it stays "
                                    "open beside it -- hide it to compare).");
                    ImGui::Separator();
                    for (std::size_t k = 0; k < clouds.size(); ++k) {
                        const CloudSlot& o = clouds[k];
                        if (int(k) == selectedCloud || !o.octree) continue;
                        char item[300];
                        // The larger of the loaded and the file's count is shown, since the whole
                        // cloud is inserted: 2,500,000 points loaded of 40,000,000 read "40.00 M".
                        // The slot number after ## keeps clouds of the same name apart.
                        std::snprintf(item, sizeof item, "%s   (%.2f M)##clsins%zu", o.name.c_str(),
                                      double(std::max<std::uint64_t>(o.octree->points.size(), o.octree->filePoints)) / 1e6, k);
                        if (ImGui::MenuItem(item)) classInsertFrom(l, int(k));
                    }
                    ImGui::EndMenu();
                }
                if (!insertReason.empty()) ui::disabledTooltip(insertReason.c_str());
                else
                    ui::itemTooltip("%s", others ? "This cloud is written again with the other cloud's points added (the whole "
                                                   "of both, where they sit now) and reopens in its place -- save the "
                                                   "project to keep it."
                                                 : "Open another point cloud first.");
                ImGui::EndPopup();
            }
        }
        ImGui::PopID();
    }
    // Runs once the mouse or keyboard has let go of every control, so a long drag costs one
    // repaint. The request is cleared first, and the mode is tested again because it may have been
    // turned off since the request was made.
    if (classRecolourPending && !ImGui::IsAnyItemActive()) {
        classRecolourPending = false;
        if (app.document.colourByClass) paintCloudByClass();
    }
    ImGui::EndDisabled();
}

}  // namespace zelt
