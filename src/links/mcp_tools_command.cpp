// zelta_list_commands and zelta_command: the drafting command line, reached as a user types into it.
#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "core/text_case.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_tool_result.h"
#include "scene/vr_shared.h"

#include <algorithm>

namespace zelt::links {
namespace {

// The note in mcpCommandTool spells this limit out as 200, so the two have to change together.
constexpr std::size_t kMaxLines = 200;

// Commands that save, write files, close or end things are the user's: the assistant cannot type them.
const char* const kUserOnlyCommands[] = {"SAVE", "QSAVE", "SAVEAS", "SAVEALL", "EXPORT", "DXFOUT", "WBLOCK",
                                         "QUIT", "EXIT",  "CLOSE",  "CLOSEALL", "NEW", "OPEN"};

// Changes only a to z, so the bytes of multi-byte UTF-8 characters stay as they are.
std::string upperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The command a line starts, by name or short form, when it is one of the user's.
bool userOnlyCommand(const std::string& line)
{
    std::string word = upperAscii(line.substr(0, line.find_first_of(" \t")));
    while (!word.empty() && (word.front() == '_' || word.front() == '.' || word.front() == '-')) word.erase(0, 1);
    if (word.empty()) return false;
    // The typed word is compared directly first, so these names are caught whether or not the
    // command table lists them.
    for (const char* name : kUserOnlyCommands)
        if (word == name) return true;
    // A short form is traced to its command's full name, and that name is compared with the list.
    // A match on another command does not end the search, because a later entry may answer to the
    // same word.
    for (const CadCmdDef& def : cadCommandTable()) {
        bool named = word == def.name;
        const std::string aliases = def.aliases ? upperAscii(def.aliases) : std::string();
        for (std::size_t at = 0; !named && at < aliases.size();) {
            // Aliases are separated by a space. In "L LI" the first runs from 0 to 1 and the
            // second from 2 to 4, where the size stands in for the space not found. Whole aliases
            // are compared, so "L" does not match "LI".
            const std::size_t end = std::min(aliases.find(' ', at), aliases.size());
            named = aliases.compare(at, end - at, word) == 0 && end - at == word.size();
            at = end + 1;
        }
        if (!named) continue;
        for (const char* name : kUserOnlyCommands)
            if (std::string(def.name) == name) return true;
    }
    return false;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// The filter is looked for without case in the whole printed line, so it can match a name, an
// alias or a word of the help. An empty filter lists everything, and no match is an ordinary
// answer, not an error.
bool mcpListCommandsTool(McpHost&, McpAssistant& a, std::string& result)
{
    const std::string& filter = argText(a.call().arguments, "filter");
    const std::string wanted = lowerAscii(filter);
    std::string text;
    for (const CadCmdDef& def : cadCommandTable()) {
        std::string line = def.name;
        if (def.aliases && *def.aliases) line += std::string(" (") + def.aliases + ")";
        line += std::string(" -- ") + (def.help ? def.help : "");
        if (wanted.empty() || lowerAscii(line).find(wanted) != std::string::npos) text += line + "\n";
    }
    if (text.empty()) text = "No command matches \"" + filter + "\".";
    result = mcpToolResult(text, false);
    return true;
}

// Works over several calls, with its progress kept in the active call. Phase 0 sorts the lines and
// handles cancel; after that each call deals with one line and returns false, and the call that
// finds no line left builds the answer. A refused line ends the typing but not the tool: the
// answer still has isError false and tells of it in note and printed.
bool mcpCommandTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    CadConsole& console = host.console();
    if (c.phase == 0) {
        const JsonValue& lines = c.arguments.get("lines");
        // Numbers are typed as their JSON text. An element of another kind becomes an empty line
        // rather than being dropped, so the line numbers in the notes still match the argument. Of
        // 205 lines, 200 go to typeLines and 5 to notTyped.
        for (const JsonValue& e : lines.items) {
            std::string text = e.kind == JsonKind::String ? e.stringValue
                               : e.kind == JsonKind::Number ? jsonNumberText(e.numberValue)
                                                            : std::string();
            (c.typeLines.size() < kMaxLines ? c.typeLines : c.notTyped).push_back(std::move(text));
        }
        if (!c.notTyped.empty())
            c.note = "Only the first 200 lines are typed in one call; the " + std::to_string(c.notTyped.size()) +
                     " line(s) after them were not typed. Call again with them.";
        const bool cancel = argTrue(c.arguments, "cancel");
        if (lines.items.empty() && !cancel) return failTool(result, "zelta_command needs lines (what to type) or cancel.");
        c.phase = 1;
        // The cancel comes before the first line is typed, so lines sent with it start from an
        // idle console. An idle console is left alone.
        if (cancel) {
            if (console.running) {
                CadCtx ctx = host.commandContext();
                console.cancel(ctx);
            }
            c.skipFrames = 1;
        }
        return false;
    }
    if (c.typeNext < c.typeLines.size()) {
        // The position moves on before the line is looked at, so a skipped line is not met again
        // in the next call.
        const std::size_t index = std::size_t(c.typeNext++);
        const std::string line = c.typeLines[index];
        // While a command runs, a blank line is passed on like any other, since it can be an
        // answer to the prompt.
        if (blank(line) && !console.running) {
            c.note = "An empty line was given while no command was waiting; it was skipped.";
            c.skipFrames = 2;
            return false;
        }
        const bool refusedHere = !console.running && userOnlyCommand(line);
        // The console's error count is the sign of a refusal: if it differs after submit, the line
        // was not taken.
        const int refused = console.errorCount;
        if (!refusedHere) {
            CadCtx ctx = host.commandContext();
            console.line = line;
            console.submit(ctx);
        }
        if (refusedHere || console.errorCount != refused) {
            const std::size_t after = c.typeLines.size() - index - 1;
            std::vector<std::string> rest(c.typeLines.begin() + std::ptrdiff_t(index) + 1, c.typeLines.end());
            rest.insert(rest.end(), c.notTyped.begin(), c.notTyped.end());
            c.notTyped = std::move(rest);
            if (refusedHere)
                c.note = "Line " + std::to_string(index + 1) + " (\"" + line +
                         "\") was not typed: saving, exporting and closing are for the user to do in ZELTA; the " +
                         std::to_string(after) + " line(s) after it were not typed.";
            else if (after > 0)
                c.note = "Line " + std::to_string(index + 1) + " (\"" + line + "\") was not taken; the " +
                         std::to_string(after) + " line(s) after it were not typed. See printed and command_waiting.";
            // Moving to the end makes the next call skip the typing and build the answer.
            c.typeNext = c.typeLines.size();
        }
        c.skipFrames = 2;
        return false;
    }
    std::string o;
    // Reads the log from this call's mark, so output from before the call is left out.
    jsonAddRaw(o, "printed", jsonArrayOfStrings(a.log().lines(c.logMark, 200)));
    jsonAddRaw(o, "command_waiting", mcpPromptState(host));
    // The lines printed and typed give their lengths as bare numbers: this is their unit.
    jsonAddString(o, "length_unit", host.shared().lengthText().symbol());
    if (!c.notTyped.empty()) jsonAddRaw(o, "not_typed", jsonArrayOfStrings(c.notTyped));
    if (!c.note.empty()) jsonAddString(o, "note", c.note);
    result = mcpToolResult(jsonClose(o), false);
    return true;
}

}  // namespace zelt::links
