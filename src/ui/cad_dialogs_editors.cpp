// The two windows whose result goes to the running command: Geometric Tolerance and the text editor.
#include <cstdio>
#include <string>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "imgui.h"
#include "scene/dimension.h"
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/window_appearing.h"

namespace zelt {
namespace {

ImVec2 displayCentre()
{
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    return ImVec2(size.x * 0.5f, size.y * 0.5f);
}

// Reports either Enter key. The false turns key repeat off, so holding the key down gives true
// once, not again on later frames.
bool enterPressed()
{
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

}  // namespace

// Runs every frame. gdtOpen asks for the window, gdtWasOpen tells whether it was already drawn,
// and the result leaves through gdtReady (OK) or console.cancel (Cancel or the close button).
void drawCadToleranceWindow(CadConsole& console, CadCtx& ctx)
{
    if (!console.gdtOpen) {
        // Forgetting the earlier showing here is what makes the next opening count as new and be
        // centred again.
        console.gdtWasOpen = false;
        return;
    }
    // Leaves before gdtWasOpen is set, so the centring below still happens in the first frame the
    // window may appear.
    if (!ui::windowMayAppear("Geometric Tolerance##cadgdt")) return;
    if (!console.gdtWasOpen) {
        // The pivot (0.5, 0.5) puts the window's middle, not its corner, on the point: a 1920 x
        // 1080 display gives (960, 540). It is set in the opening frame only, so the user can move
        // the window afterwards.
        ImGui::SetNextWindowPos(displayCentre(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(470, 0), ImGuiCond_Always);
    }
    console.gdtWasOpen = true;
    bool open = true;
    // The widgets only raise these flags; the console changes after End, once the window is
    // finished.
    bool accepted = false, cancelled = false;
    if (ImGui::Begin("Geometric Tolerance##cadgdt", &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Characteristic");
        for (int i = 0; i < 14; ++i) {
            // Starts a new row at 0 and 7, which gives two rows of seven buttons.
            if (i % 7 != 0) ImGui::SameLine();
            ImGui::PushID(i);
            // Taken once before the button, because a click changes gdtCharacteristic between the
            // push and the pop; testing it again there could leave the two unbalanced.
            const bool chosen = i == console.gdtCharacteristic;
            if (chosen) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            if (ImGui::Button(gdtCharacteristicSymbol(i), ImVec2(52, 34))) console.gdtCharacteristic = i;
            if (chosen) ImGui::PopStyleColor();
            // Asks about the last item drawn, so it has to follow the button with no other widget
            // between.
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", gdtCharacteristicName(i));
            ImGui::PopID();
        }
        ImGui::TextDisabled("%s", gdtCharacteristicName(console.gdtCharacteristic));
        ImGui::Separator();
        ImGui::Checkbox("\xE2\x8C\x80 diameter zone##gdtdia", &console.gdtDiameter);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(110);
        ImGui::InputText("Tolerance##gdttol", console.gdtTolerance, sizeof console.gdtTolerance);
        // The three radio buttons share one int, so choosing one clears the others: 0, 1 or 2.
        ImGui::RadioButton("No modifier##gdtm", &console.gdtModifier, 0);
        ImGui::SameLine();
        ImGui::RadioButton("\xE2\x93\x82 MMC##gdtm", &console.gdtModifier, 1);
        ImGui::SameLine();
        ImGui::RadioButton("\xE2\x93\x81 LMC##gdtm", &console.gdtModifier, 2);
        for (int d = 0; d < 3; ++d) {
            if (d) ImGui::SameLine();
            ImGui::PushID(d);
            ImGui::SetNextItemWidth(80);
            char label[16];
            std::snprintf(label, sizeof label, "Datum %d", d + 1);
            ImGui::InputText(label, console.gdtDatums[d], sizeof console.gdtDatums[d]);
            ImGui::PopID();
        }
        ImGui::Separator();
        ImGui::TextDisabled("Reads:");
        ImGui::SameLine();
        // Built from the fields after their widgets have run, so an edit shows in the preview in
        // the same frame.
        ImGui::TextUnformatted(formatGdtFrame(console.gdtFrameString(), 0).c_str());
        // Enter accepts from anywhere in the window, the tolerance field included.
        if (ImGui::Button("OK##gdtok", ImVec2(120, 0)) || enterPressed()) accepted = true;
        ImGui::SameLine();
        if (ImGui::Button("Cancel##gdtcancel", ImVec2(120, 0))) cancelled = true;
    }
    ImGui::End();
    // Accepting is tested first, so it wins if the window is also closed or cancelled in the same
    // frame.
    if (accepted) {
        console.gdtOpen = false;
        console.gdtReady = true;
    } else if (cancelled || !open) {
        console.gdtOpen = false;
        console.cancel(ctx);
    }
}

// Follows the same pattern as the tolerance window, with its own set of flags: editorOpen,
// editorWasOpen and editorReady.
void drawCadTextEditor(CadConsole& console, CadCtx& ctx)
{
    if (!console.editorOpen) {
        console.editorWasOpen = false;
        return;
    }
    // The identity stays "##cadedit" whatever the title, so the window keeps its place and size.
    const std::string title = (console.editorTitle.empty() ? std::string("Text") : console.editorTitle) + "##cadedit";
    if (!ui::windowMayAppear(title.c_str())) return;
    // Kept in a local because the flag is set on the next line, while the answer is needed for the
    // position and again for the keyboard focus.
    const bool opening = !console.editorWasOpen;
    console.editorWasOpen = true;
    if (opening) ImGui::SetNextWindowPos(displayCentre(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Only a first default: a size the user has given the window is kept, whereas the position is
    // set at each opening.
    ImGui::SetNextWindowSize(ImVec2(520, 260), ImGuiCond_FirstUseEver);
    bool open = true;
    bool accepted = false, cancelled = false;
    if (ImGui::Begin(title.c_str(), &open)) {
        // Gives the keyboard to the text field that follows. Asking in every frame would pull the
        // focus back from the buttons.
        if (opening) ImGui::SetKeyboardFocusHere();
        const float row = ImGui::GetFrameHeightWithSpacing();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        // Leaves room below for the button row: with 200 px available and a row of 27 px, the
        // field is 200 - 27 - 4 = 169 px high.
        ImGui::InputTextMultiline("##cadtext", console.editorText, sizeof console.editorText,
                                  ImVec2(avail.x, avail.y - row - 4));
        // Enter alone starts a new line in the field, so accepting needs Ctrl as well.
        if (enterPressed() && ImGui::GetIO().KeyCtrl) accepted = true;
        if (ImGui::Button("OK (Ctrl+Enter)", ImVec2(140, 0))) accepted = true;
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(90, 0))) cancelled = true;
    }
    ImGui::End();
    if (accepted) {
        console.editorOpen = false;
        console.editorReady = true;
    } else if (cancelled || !open) {
        console.editorOpen = false;
        console.cancel(ctx);
    }
}

}  // namespace zelt
