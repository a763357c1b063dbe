// zelta_open and zelta_export: files in and out through the program's own open flow and DXF export, with the
// checks that keep the user's work: unsaved changes are not dropped and an existing file is not replaced on the
// assistant's word alone.
#include "cad/dxf_drawing_export.h"
#include "cloud/formats/cloud_formats.h"
#include "core/text_case.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_tool_result.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zelt::links {
namespace {

namespace fs = std::filesystem;

// A path the assistant names is taken as given, never through a shell; it has to be a whole path, since the
// program's working folder is nothing the user chose.
bool wholePath(const std::string& path) { return path.find('\0') == std::string::npos && fs::path(path).is_absolute(); }

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// The notes notice keeps what earlier opens said until the user dismisses it: a cloud's answer carries only what
// came after the notice as the open found it (all of it once the notice was dismissed meanwhile).
std::vector<std::string> notesKeptSince(const std::vector<std::string>& before, std::vector<std::string> now)
{
    if (now.size() < before.size() || !std::equal(before.begin(), before.end(), now.begin())) return now;
    now.erase(now.begin(), now.begin() + std::ptrdiff_t(before.size()));
    return now;
}

}  // namespace

bool mcpOpenTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    if (c.phase == 1) {
        // A project's answer waits until its file has been read, so that what the reader had to mend or
        // leave out reaches the assistant with it; a project too large to be read meanwhile answers as a
        // cloud does.
        const bool project = c.flag != 0;
        if (project && host.projectOpenPending() && host.now() < c.deadline) return false;
        // A cloud's answer waits for its landing, so that a note on its file reaches the assistant with it,
        // unless the program asks the user something first (build its octree, a global shift).
        const std::string dialog = mcpDialogWaitingJson();
        if (!project && host.cloudOpenPending() && dialog == "null" && host.now() < c.deadline) return false;
        std::vector<std::string> notes;
        if (project && !host.projectOpenPending() && host.projectsOpened() > c.mark) notes = host.projectOpenNotes();
        if (!project) notes = notesKeptSince(c.notesBefore, host.keptNotes());
        std::string said = c.note;
        // The program refused the file: the answer says so rather than leaving the open as begun.
        if (project && !host.projectOpenPending() && host.projectOpensRefused() > c.refusedMark) {
            std::string refusal = host.projectOpenRefusal();
            if (!refusal.empty() && refusal.back() != '.') refusal += '.';
            said += " ZELTA refused the file -- " + refusal + " The project that was open stays.";
        }
        if (!notes.empty()) {
            said += project ? " The file was not read as it was written:" : " ZELTA notes for the user:";
            for (const std::string& n : notes) said += " " + n;
        }
        std::string o;
        jsonAddString(o, "result", said + " Call zelta_wait, then zelta_state.");
        if (!notes.empty()) jsonAddRaw(o, "notes", jsonArrayOfStrings(notes));
        jsonAddRaw(o, "printed", jsonArrayOfStrings(a.log().lines(c.logMark, 40)));
        jsonAddString(o, "status", host.shared().statusText());
        jsonAddRaw(o, "dialog_waiting", dialog);
        result = mcpToolResult(jsonClose(o), false);
        return true;
    }
    const std::string& path = argText(c.arguments, "path");
    if (path.empty()) return failTool(result, "zelta_open needs path.");
    if (!wholePath(path)) return failTool(result, "zelta_open needs the file's full path: " + path);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) return failTool(result, "No such file: " + path);
    if (host.openBusy()) return failTool(result, "ZELTA is loading something already; call zelta_wait first.");
    const std::string ext = lowerExtension(fs::path(path));
    const std::string name = fileNameOf(path);
    const bool project = ext == ".zelta" || (ext == ".json" && lowerAscii(name) != "metadata.json");
    if (project) {
        const bool unsaved = host.hasUnsavedChanges();
        if (unsaved && !argTrue(c.arguments, "discard_changes"))
            return failTool(result, "The project that is open (" + host.projectName() +
                                        ") has unsaved changes, and opening another replaces it. Ask the user to save "
                                        "it (Ctrl+S in ZELTA), or call again with discard_changes: true if they say "
                                        "the changes may be lost.");
        // With unsaved changes the program's own question asks the user, whatever the assistant says: names
        // and notes from opened files reach the assistant and may speak for the user.
        c.mark = host.projectsOpened();
        c.refusedMark = host.projectOpensRefused();
        host.openProject(path);
        c.flag = 1;
        c.deadline = c.startTime + kMcpWaitMaxSeconds;
        c.note = "Opening the project " + name + ".";
        if (unsaved)
            c.note += " ZELTA first asks the user in its window whether to save the changes to " + host.projectName() +
                      "; the project opens once they answer.";
    } else {
        // A kind the open flow would only leave aside is said now, not answered as a load that began.
        const CloudFormat* format = cloudFormatFor(fs::path(path));
        if (ext != ".dxf" && lowerAscii(name) != "metadata.json" && !(format && format->openFlow))
            return failTool(result, name + ": " + unsupportedCloudText());
        if (host.vrRunning()) return failTool(result, "A VR session is running: a cloud cannot be loaded now.");
        c.notesBefore = host.keptNotes();
        host.openInProject(path);
        c.deadline = c.startTime + kMcpWaitMaxSeconds;
        c.note = "Adding " + name +
                 " to the open project. ZELTA may first ask the user a question in its window (save the project "
                 "first, a global shift, how to read a text file).";
    }
    host.shared().setStatus("AI assistant: opening " + name);
    c.phase = 1;
    c.skipFrames = 3;
    return false;
}

bool mcpExportTool(McpHost& host, McpAssistant& a, std::string& result)
{
    const JsonValue& args = a.call().arguments;
    const std::string& path = argText(args, "path");
    if (path.empty()) return failTool(result, "zelta_export needs path.");
    std::error_code ec;
    const fs::path target(path);
    const fs::path folder = target.parent_path();
    if (folder.empty() || !fs::is_directory(folder, ec)) return failTool(result, "The folder of " + path + " does not exist.");
    if (!wholePath(path)) return failTool(result, "zelta_export needs the file's full path: " + path);
    const fs::file_status there = fs::symlink_status(target, ec);
    const bool exists = !ec && fs::exists(there);
    if (exists && !argTrue(args, "overwrite"))
        return failTool(result, path + " exists already. Pick another name, or call again with overwrite: true if the "
                                       "user wants it replaced.");
    if (exists && fs::is_directory(there)) return failTool(result, path + " is a folder; a file cannot replace it.");
    const std::string& kind = argText(args, "kind");
    if (kind != "dxf" && kind != "mesh") return failTool(result, "kind must be dxf or mesh.");
    if (kind == "dxf" && lowerExtension(target) != ".dxf") return failTool(result, "A DXF file's name must end in .dxf.");

    // Both writers put the new file under a temporary name beside the old one and rename it over the old one
    // only once it is whole: the old file stays in place until then, and stays as it was when the export fails.
    if (kind == "mesh") {
        std::string message;
        const bool written = host.exportMeshes(path, argTrue(args, "selection_only"), message);
        if (exists && written) message += "; it replaced the file that was there";
        if (written) host.shared().setStatus("AI assistant: " + message);
        result = mcpToolResult(message, !written);
        return true;
    }
    VrShared& shared = host.shared();
    bool dimensions = true;
    double textHeight = 0.25;
    host.dxfSettings(dimensions, textHeight);
    std::string statesNone;
    const CoordinateSystem system = host.drawingCoordinateSystem(statesNone);
    const DrawingDxfExport e = exportDrawingDxf(shared, path, dimensions, textHeight, system, statesNone);
    if (!e.written)
        return failTool(result, "DXF export failed: " + e.error + (exists ? "; the file that was there is as it was" : ""));
    std::string message = e.summary;
    message += " -> " + path + e.systemNote;
    if (exists) message += "; it replaced the file that was there";
    shared.setStatus("AI assistant: " + message);
    result = mcpToolResult(message, false);
    return true;
}

}  // namespace zelt::links
