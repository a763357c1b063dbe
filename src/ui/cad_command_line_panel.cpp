// The Command line panel's body: the history, the running command's prompt with one button per option
// keyword, and the input field with recall and completion.
#include <cstring>
#include <string>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/typed_input.h"
#include "imgui.h"
#include "ui/cad_console_panels.h"

namespace zelt {

int cadCompletionCallback(ImGuiInputTextCallbackData* data)
{
    auto* console = static_cast<CadConsole*>(data->UserData);
    if (!console) return 0;
    switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackCharFilter:
        // A blank submits, except where the command waits for a text.
        if (data->EventChar == ' ' &&
            !(console->running && console->running->request.kind == CadInputText)) {
            console->blankSubmit = true;
            return 1;
        }
        return 0;
    case ImGuiInputTextFlags_CallbackAlways:
        if (console->blankSubmit && !console->blankLineTaken) {
            console->blankLine.assign(data->Buf, std::size_t(data->BufTextLen));
            console->blankLineTaken = true;
            data->DeleteChars(0, data->BufTextLen);
        }
        // After a submit while the field kept the keyboard, its own copy of the text goes too.
        if (console->clearField) {
            data->DeleteChars(0, data->BufTextLen);
            console->clearField = false;
        }
        if (console->caretToEnd) {
            data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
            console->caretToEnd = false;
        }
        return 0;
    case ImGuiInputTextFlags_CallbackHistory: {
        const int n = int(console->recall.size());
        if (n == 0) return 0;
        int& pos = console->recallPos;
        if (data->EventKey == ImGuiKey_UpArrow) pos = pos < 0 ? n - 1 : std::max(pos - 1, 0);
        else if (data->EventKey == ImGuiKey_DownArrow && pos >= 0) pos = pos + 1 >= n ? -1 : pos + 1;
        data->DeleteChars(0, data->BufTextLen);
        if (pos >= 0) data->InsertChars(0, console->recall[std::size_t(pos)].c_str());
        return 0;
    }
    case ImGuiInputTextFlags_CallbackCompletion: {
        if (console->running) return 0;
        const std::string typed = toUpperAscii(trimBlanks(std::string(data->Buf, std::size_t(data->BufTextLen))));
        if (typed.empty()) return 0;
        for (const CadCmdDef& row : cadCommandTable())
            if (std::strncmp(row.name, typed.c_str(), typed.size()) == 0) {
                data->DeleteChars(0, data->BufTextLen);
                data->InsertChars(0, row.name);
                break;
            }
        return 0;
    }
    default: return 0;
    }
}

void drawCadCommandLine(CadConsole& console, CadCtx& ctx)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float reserve = ImGui::GetFrameHeightWithSpacing() * (console.running ? 2.0f : 1.0f);
    const float height = std::max(ImGui::GetContentRegionAvail().y - reserve, ImGui::GetTextLineHeightWithSpacing());
    const ImVec4 dim = style.Colors[ImGuiCol_TextDisabled];
    if (ImGui::BeginChild("##cadhistory", ImVec2(0, height), true)) {
        for (const std::string& h : console.history) ImGui::TextColored(dim, "%s", h.c_str());
        if (console.history.size() != console.shownHistoryLines) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
    console.shownHistoryLines = console.history.size();

    std::string clickedKeyword;
    if (console.running) {
        const CadPrompt& rq = console.running->request;
        ImGui::TextColored(ImVec4(1.0f, 0.85f, 0.45f, 1.0f), "%s", rq.prompt.c_str());
        for (const std::string& k : rq.keywords) {
            ImGui::SameLine();
            if (ImGui::SmallButton(k.c_str())) clickedKeyword = k;
        }
        if (!rq.defaultText.empty()) {
            ImGui::SameLine();
            ImGui::TextColored(dim, "<%s>", rq.defaultText.c_str());
        }
    }

    const bool wasActive = console.inputActive;
    if (!console.inputActive) {
        std::strncpy(console.inputBuffer, console.line.c_str(), sizeof console.inputBuffer - 1);
        console.inputBuffer[sizeof console.inputBuffer - 1] = '\0';
    }
    if (console.focusRequest) {
        ImGui::SetKeyboardFocusHere();
        console.focusRequest = false;
        console.caretToEnd = true;
    }
    ImGui::SetNextItemWidth(-1.0f);
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter |
                                      ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackCompletion |
                                      ImGuiInputTextFlags_CallbackAlways;
    const char* hint = console.running ? "" : "type a command (Space in the 3D view)  --  Enter repeats the last";
    bool entered = ImGui::InputTextWithHint("##cadin", hint, console.inputBuffer, sizeof console.inputBuffer, flags,
                                            cadCompletionCallback, &console);
    const bool active = ImGui::IsItemActive();
    console.inputActive = active;
    if (active) console.line = console.inputBuffer;
    // The field lets go of the keyboard on Esc itself, so the field of the last frame counts too.
    if ((active || wasActive) && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        if (!console.line.empty()) console.line.clear();
        else console.cancel(ctx);
        console.inputBuffer[0] = '\0';
    }
    // A blank typed in the field (the character filter asked for it) submits like Enter.
    if (console.blankSubmit) {
        entered = true;
        console.blankSubmit = false;
    }
    if (entered) {
        console.line = console.blankLineTaken ? console.blankLine : std::string(console.inputBuffer);
        // The field keeps the keyboard after a blank: a copy of the line it still holds goes in its next frame.
        console.clearField = active && !console.blankLineTaken;
        console.blankLineTaken = false;
        if (!trimBlanks(console.line).empty()) console.recall.push_back(console.line);
        console.recallPos = -1;
        console.submit(ctx);
        console.inputBuffer[0] = '\0';
        console.line.clear();
        // Enter lets go of the field; it takes the keyboard back only for a command that still waits for
        // input, so once a command ends the program's keys (undo, redo, Delete) work over the view again.
        if (console.running) console.focusRequest = true;
    }
    if (!clickedKeyword.empty()) console.interpret(ctx, clickedKeyword);
}

}  // namespace zelt
