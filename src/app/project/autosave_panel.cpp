// The Autosave panel: the autosave's rules, its timers, an autosave by hand, the last autosave to open and the
// old autosaves to clear out into the Trash.
#include <algorithm>
#include <filesystem>

#include <imgui.h>

#include "app/app.h"
#include "app/project/flow.h"
#include "platform/utf8_path.h"
#include "project/autosave_text.h"
#include "project/pack_save.h"
#include "project/project_load.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

namespace zelt {

namespace fs = std::filesystem;

namespace {

// The path is parsed as a filesystem path, so the platform's own separators count, and comes back
// as UTF-8, the encoding ImGui draws.
std::string fileNameOf(const std::string& path) { return utf8Of(pathFromUtf8(path).filename()); }

// Shortens the colour lookups below; the result is a plain colour value, so it can go straight
// into a card, button or text call.
ImVec4 palette(ui::Palette p) { return ui::paletteColour(p); }

// A timer row: a bar filled to elapsed / limit with "m:ss of m:ss".
void timerBar(double elapsed, double limit)
{
    // The text keeps the real elapsed time even after the bar is full, so an overrun can be read:
    // 90 s against a limit of 60 s still names both times.
    const std::string text = formatMinSec(elapsed) + " of " + formatMinSec(limit);
    // A limit of zero or less counts as full, which also avoids dividing by zero. The outer min
    // holds the bar at 1.0: 90 s of 60 s gives 1.5, drawn as 1.0. The negative width ends the bar
    // short of the right edge by the room a help marker takes.
    ImGui::ProgressBar(float(std::min(limit > 0 ? elapsed / limit : 1.0, 1.0)), ImVec2(-ui::helpMarkerRoom(), 0), text.c_str());
}

// A slider over an integer that shows `zeroText` at 0; a value outside the range stays until the slider is used.
bool intSlider(const char* id, int* value, int lo, int hi, const char* format, const char* zeroText, float width)
{
    if (width > 0) ImGui::SetNextItemWidth(width);
    // The slider works on a copy, so a stored 500 in a range of 1 to 240 is drawn as 500 and kept.
    // Only an edit writes back, and then within the range.
    int shown = *value;
    // Either text reaches ImGui as a printf format, so a zeroText must not hold a stray percent
    // sign.
    const char* f = (zeroText && shown == 0) ? zeroText : format;
    // AlwaysClamp also covers a number typed in with Ctrl+click, which ImGui would otherwise
    // accept outside the range.
    if (!ImGui::SliderInt(id, &shown, lo, hi, f, ImGuiSliderFlags_AlwaysClamp)) return false;
    *value = std::clamp(shown, lo, hi);
    return true;
}

}  // namespace

// Draws the whole panel anew each frame and must run inside an open ImGui window. The widgets edit
// the live autosave settings directly and raise one flag, which leads to a single store at the
// end. The buttons call the flow's other methods in the middle of the drawing, so what is drawn
// after them can already show their effect.
void ProjectFlow::drawAutosavePanel()
{
    // A reference, not a copy: an edit takes effect at once, so an autosave started further down
    // in the same frame already sees it, before anything is stored.
    AutosaveSettings& s = autosave;
    bool changed = false;
    // The flag is gathered with |= throughout because || would skip the widget call once something
    // had changed, and that widget would vanish for a frame.
    changed |= ImGui::Checkbox("Autosave the project", &s.on);
    ui::helpMarker(
        "An autosave is a whole copy of the project -- its drawing, settings and every point cloud as it is now, edits "
        "included (or the drawing only: What) -- in a .zelta beside it, named <project>_autosave.zelta. The project's "
        "own file is not touched and is not marked saved: Save project is still what saves it. A project that has "
        "never been saved autosaves into %LOCALAPPDATA%\\ZELTA\\Autosave.\n\nThe first autosave writes the copy whole; "
        "the next ones add only what changed since (a cloud that did not change is not copied again).\n\nBefore it "
        "writes, a window counts down: Auto save now, Cancel auto save, or Auto save options (this panel). The "
        "autosave runs in the background -- keep working; a Save project asked for meanwhile stops it and saves.");
    const std::string into = ownAutosavePath();
    // Paths are passed as arguments to "%s", never as the format itself, since a file name may
    // contain a percent sign.
    ImGui::TextDisabled("Into: %s", fileNameOf(into).c_str());
    ui::itemTooltip("%s", into.c_str());

    if (ui::beginCard("When", palette(ui::Palette::Teal), true)) {
        // Switching the autosave off greys the rules but keeps their values, so they return as
        // they were when it is switched on again.
        ImGui::BeginDisabled(!s.on);
        changed |= ImGui::Checkbox("After##asidle", &s.idleOn);
        ImGui::SameLine();
        changed |= intSlider("##asidlemin", &s.idleMin, 1, 60, "%d min", nullptr, 120);
        ImGui::SameLine();
        ImGui::TextUnformatted("without an action");
        ui::helpMarker("The idle timer starts again at every action. When it reaches this, an autosave starts. After an "
                       "autosave it stops, and it starts again only with the next action -- so a project left alone is "
                       "autosaved once, not over and over.");
        changed |= ImGui::Checkbox("When the last save is older than##asage", &s.ageOn);
        ImGui::SameLine();
        changed |= intSlider("##asagemin", &s.ageMin, 1, 240, "%d min", nullptr, 120);
        ui::helpMarker("Counted from the last Save project or autosave (or from opening the project). Catches long "
                       "stretches of work with no pause in them.");
        changed |= ImGui::Checkbox("When ZELTA is minimised or loses the focus", &s.focusOn);
        ui::helpMarker("When no ZELTA window has the focus any more -- minimised, or another program brought to the front "
                       "-- for two seconds, with changes not saved: once each time, and not within a minute of the last "
                       "save or autosave. That is usually the moment you walk away. The countdown still comes first.");
        changed |= ImGui::Checkbox("Mouse and keyboard input are actions", &s.inputCounts);
        ui::helpMarker("Ticked, any click, key or mouse move restarts the idle timer, so the autosave waits until you "
                       "stop. Unticked, only a change to the project does (a line drawn, a point deleted, a setting "
                       "saved with the project): looking around does not hold it off.\n\nEither way, nothing is "
                       "autosaved unless something changed since the last save or autosave.");
        ui::propLabel("Countdown");
        changed |= intSlider("##ascount", &s.countdown, 0, 60, "%d s", "none", -ui::helpMarkerRoom());
        ui::helpMarker("How long the window before an autosave counts down. None: the autosave starts with no window.");
        ImGui::EndDisabled();
        ui::endCard();
    }

    if (ui::beginCard("What", palette(ui::Palette::Purple), true)) {
        ImGui::BeginDisabled(!s.on);
        // The combo works on an index while the setting is a bool: 0 is the whole project, 1 the
        // drawing only.
        int copy = s.drawingOnly ? 1 : 0;
        if (ui::propCombo("Copy", &copy, "Whole project\0Drawing only\0")) {
            s.drawingOnly = copy == 1;
            changed = true;
        }
        ui::helpMarker("Whole project: the drawing, the settings and every cloud with its point edits -- everything is "
                       "in the autosave.\n\nDrawing only: the drawing and the settings, a file of a few kilobytes. The "
                       "clouds are not copied: recovering it opens them from the project's own file, as they were "
                       "last saved, so point edits made since are not in it.");
        // Nested in the outer disabled block, since a size limit on whole copies means nothing
        // when only the drawing is written. Each BeginDisabled needs its own EndDisabled, hence
        // the two at the end of the card.
        ImGui::BeginDisabled(s.drawingOnly);
        ui::propLabel("Largest whole copy");
        changed |= intSlider("##aslimit", &s.limitGB, 0, 200, "%d GB", "no limit", -ui::helpMarkerRoom());
        ui::helpMarker("A whole copy bigger than this is not written as one. The drive is checked as well: a copy that "
                       "would leave less than 1 GB free is not written either.");
        // The order is the reverse of the Copy combo: true maps to index 0, "Drawing only", and
        // false to index 1, "Skip it".
        int then = s.overDrawingOnly ? 0 : 1;
        if (ui::propCombo("Then", &then, "Drawing only\0Skip it\0")) {
            s.overDrawingOnly = then == 0;
            changed = true;
        }
        ui::helpMarker("What happens to an autosave over the limit, or one the drive has no room for: it is written as "
                       "the drawing only, or not at all. Either way the status line says why.");
        ImGui::EndDisabled();
        ImGui::EndDisabled();
        ui::endCard();
    }

    if (ui::beginCard("Timers", palette(ui::Palette::Blue), true)) {
        const AutosaveTimers& t = autosaveTimers;
        // The steady clock and the timers' stamps are in nanoseconds; 1e-9 turns them into the
        // seconds timerBar expects.
        const double now = double(steadyNow()) * 1e-9;
        ui::propLabel("Idle timer");
        // A rule that is off is told apart from a timer that is stopped. While it runs, the limit
        // goes from minutes to seconds: 5 min gives a bar of 300 s.
        if (!s.on || !s.idleOn) ImGui::TextDisabled("off");
        else if (t.idleTimerRunning) timerBar(now - double(t.lastActionTime) * 1e-9, s.idleMin * 60.0);
        else ImGui::TextDisabled("stopped -- starts with the next action");
        ui::propLabel("Since the last save");
        // Worked out even when the age rule is off, because the other branch still shows the age
        // without a limit.
        const double age = now - double(t.lastSaveTime) * 1e-9;
        if (s.on && s.ageOn) timerBar(age, s.ageMin * 60.0);
        else ImGui::TextDisabled("%s (no limit)", formatMinSec(age).c_str());
        const bool projectChanged = t.changed();
        ui::propLabel("Changes");
        if (projectChanged) ImGui::TextColored(palette(ui::Palette::Orange), "not saved or autosaved yet");
        else ImGui::TextDisabled("none since the last save or autosave");
        std::string reason;
        // Despite its name, autosaveBlocker returns true when an autosave may start; the reason is
        // shown only when it returns false.
        const bool clear = autosaveBlocker(&reason);
        // With nothing changed there is no autosave to hold up, so the reason stays hidden even
        // when one is blocked.
        if (projectChanged && !clear) {
            ui::propLabel("Waits");
            ImGui::TextDisabled("%s", reason.c_str());
        }
        ImGui::Spacing();
        // Neither the main switch nor projectChanged is tested here, so the button does not need
        // unsaved changes. A running autosave disables it.
        ImGui::BeginDisabled(!clear || t.phase == AutosavePhase::Running);
        if (ui::accentButton("Autosave now", palette(ui::Palette::Green), ImVec2(170, 0))) startAutosave();
        ImGui::EndDisabled();
        // ImGui reports a disabled item as not hovered unless this flag is given, and the tooltip
        // would be missing just when the button is greyed.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("Write the autosave now, without the countdown -- whether or not anything changed.");
        ui::endCard();
    }

    if (ui::beginCard("Most recent autosave (any project)##aslast", palette(ui::Palette::Green), true, "Last autosave")) {
        std::error_code ec;
        // The error_code form reports a failed lookup as false instead of throwing in the middle
        // of a frame.
        const bool exists = !s.lastFile.empty() && fs::exists(pathFromUtf8(s.lastFile), ec);
        if (!s.lastFile.empty()) {
            ImGui::TextUnformatted(fileNameOf(s.lastFile).c_str());
            ui::itemTooltip("%s", s.lastFile.c_str());
            if (s.lastTime > 0) ImGui::TextDisabled("%s (%s)", formatWhen(s.lastTime).c_str(), formatAgo(s.lastTime).c_str());
            if (exists) {
                // The file can disappear between the exists check and this call; ec is then set
                // and the size is shown as zero.
                const auto size = fs::file_size(pathFromUtf8(s.lastFile), ec);
                ImGui::TextDisabled("%s", formatBytesShort(ec ? 0 : size).c_str());
            } else {
                ImGui::TextColored(palette(ui::Palette::Red), "no longer on disk");
            }
            if (!s.lastOf.empty()) ImGui::TextDisabled("a copy of %s", fileNameOf(s.lastOf).c_str());
            if (lastAutosaveIsOtherProject()) ImGui::TextColored(palette(ui::Palette::Orange), "not the open project");
            std::string project;
            // The order matters: isAutosaveFile fills in project, which the next tests read. An
            // empty project has no file to compare with. Two seconds of slack absorb near-equal
            // times: an autosave at 100 against a project at 102 gives no warning, at 103 it does.
            if (exists && isAutosaveFile(s.lastFile, project) && !project.empty() &&
                fileTimeUnix(s.lastFile) + 2 < fileTimeUnix(project))
                ImGui::TextColored(palette(ui::Palette::Orange), "older than the project's last save");
        } else {
            ImGui::TextDisabled("None yet.");
        }
        // The pointer is tested before running is read, as there may be no load job at all.
        const bool loadBusy = projectOpening || (projectLoad && projectLoad->running.load());
        ImGui::BeginDisabled(!exists || loadBusy);
        if (ui::accentButton("Load last autosave", palette(ui::Palette::Blue), ImVec2(170, 0))) openLastAutosave();
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("Open the last autosave in place of the open project (unsaved changes ask first). It opens "
                              "as the project it is a copy of, marked recovered: Save project (Ctrl+S) then writes it "
                              "over that project.");
        ui::endCard();
    }

    if (ui::beginCard("Old autosaves", palette(ui::Palette::Slate), false)) {
        if (ImGui::Button(oldAutosavesScanned ? "Look again##asold" : "Look for old autosaves##asold", ImVec2(200, 0)))
            scanAutosaves();
        ui::helpMarker("Every autosave this ZELTA has written, and the unsaved projects' ones in "
                       "%LOCALAPPDATA%\\ZELTA\\Autosave -- except the open project's own. Ticked to start with: those "
                       "whose project is gone, and those older than their project's last save (the project has "
                       "everything they have). The ticked ones go to the Recycle Bin, so a mistake can be undone there.");
        // Before the first scan an empty list means only that nobody has looked, so nothing is
        // said then.
        if (oldAutosavesScanned && oldAutosaves.empty()) ImGui::TextDisabled("None found.");
        if (!oldAutosaves.empty()) {
            const ImGuiTableFlags flags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_RowBg;
            if (ImGui::BeginTable("##asoldt", 4, flags)) {
                ImGui::TableSetupColumn("##sel");
                ImGui::TableSetupColumn("File", ImGuiTableColumnFlags_WidthStretch);
                ImGui::TableSetupColumn("Size");
                ImGui::TableSetupColumn("Written");
                ImGui::TableHeadersRow();
                for (std::size_t i = 0; i < oldAutosaves.size(); ++i) {
                    // Not const, because the checkbox writes into the list itself; that is how a
                    // tick lasts to the next frame. Ticks are not settings, so they leave the
                    // changed flag alone.
                    OldAutosave& row = oldAutosaves[i];
                    // Every row uses the label "##sel"; the pushed index keeps their ImGui ids
                    // apart.
                    ImGui::PushID(int(i));
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::Checkbox("##sel", &row.selected);
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(fileNameOf(row.path).c_str());
                    ui::itemTooltip("%s", row.path.c_str());
                    ImGui::TextDisabled("%s", row.state.c_str());
                    ImGui::TableNextColumn();
                    // A negative size marks a file whose size is not known, which differs from an
                    // empty file of 0 bytes.
                    if (row.size >= 0) ImGui::TextUnformatted(formatBytesShort(std::uint64_t(row.size)).c_str());
                    else ImGui::TextDisabled("unreadable");
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(formatWhen(row.written).c_str());
                    ImGui::PopID();
                }
                ImGui::EndTable();
            }
            // Counted after the table is drawn, so a box ticked in this frame is already in the
            // button's label.
            std::size_t ticked = 0;
            std::uint64_t bytes = 0;
            for (const OldAutosave& row : oldAutosaves)
                if (row.selected) {
                    ++ticked;
                    // An unreadable file counts as ticked but adds no bytes. Casting its -1 to
                    // unsigned would add 18446744073709551615 instead.
                    bytes += row.size > 0 ? std::uint64_t(row.size) : 0;
                }
            const std::string label = "Move " + std::to_string(ticked) + " to the Recycle Bin (" + formatBytesShort(bytes) + ")##asoldrm";
            ImGui::BeginDisabled(ticked == 0);
            // Called once both loops over the list are done, so the list may change here without
            // breaking an iteration.
            if (ImGui::Button(label.c_str())) moveOldAutosavesToTrash();
            ImGui::EndDisabled();
        }
        ui::endCard();
    }

    // Outside the cards, so the last message stays visible when they are folded.
    if (!autosaveMessage.empty()) {
        ImGui::Separator();
        ImGui::TextWrapped("%s", autosaveMessage.c_str());
    }
    // At most one store a frame, however many widgets changed; dragging a slider stores again in
    // each frame that reports an edit.
    if (changed) storeAutosaveSettings();
}

}  // namespace zelt
