/*
 * Carries ImGui's window layout between its settings file and the current context. Loading reads
 * the whole text, renames outdated window sections and passes the result to ImGui. During the
 * session, changed settings are queued on writes_, and the final save waits for that queue before
 * writing directly. load must come first, since both ways of saving do nothing while path_ is
 * empty.
 */
#include "ui/ui_settings_file.h"

#include "platform/notes.h"
#include "platform/atomic_file.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace zelt::ui {
namespace {

bool renameSection(std::string& text, const std::string& from, const std::string& to)
{
    const std::string oldHead = "[Window][" + from + "]";
    const std::string newHead = "[Window][" + to + "]";
    bool any = false;
    std::size_t pos = 0;
    while ((pos = text.find(oldHead, pos)) != std::string::npos) {
        // Only a heading at the start of a line counts; the same characters inside a line are
        // stepped over.
        bool atLineStart = pos == 0 || text[pos - 1] == '\n';
        if (atLineStart) {
            text.replace(pos, oldHead.size(), newHead);
            // Continues behind the new heading, so replaced text is not searched again.
            pos += newHead.size();
            any = true;
        } else {
            pos += oldHead.size();
        }
    }
    return any;
}

bool hasSection(const std::string& text, const std::string& name)
{
    // The closing bracket is part of the search, so "Open" does not match "[Window][Open/Save]".
    const std::string head = "[Window][" + name + "]";
    std::size_t pos = 0;
    while ((pos = text.find(head, pos)) != std::string::npos) {
        if (pos == 0 || text[pos - 1] == '\n') return true;
        pos += head.size();
    }
    return false;
}

}  // namespace

std::string migrateWindowNames(std::string text, bool& changed)
{
    changed = false;
    changed |= renameSection(text, "View 2D", "View 3D");
    changed |= renameSection(text, "File & VR", "Open/Save");
    changed |= renameSection(text, "Open V2", "Open");
    // Must come last: "File & VR" reaches "Open" by way of "Open/Save", and a section just renamed
    // from "Open V2" has to count as existing. A text with both "Open V2" and "Open/Save" keeps
    // the latter unchanged, avoiding two "Open" sections.
    if (!hasSection(text, "Open")) changed |= renameSection(text, "Open/Save", "Open");
    return text;
}

bool readWholeFile(const std::filesystem::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    // Assigned only after a complete read, so a failure leaves the caller's string as it was.
    bytes = std::move(data);
    return true;
}

bool writeFileReplacing(const std::filesystem::path& path, const std::string& bytes, std::string& error)
{
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    return platform::replaceFileAtomically(path, bytes, error, platform::processTempSuffix());
}

void UiSettingsFile::load(const std::filesystem::path& path)
{
    path_ = path;
    ImGuiIO& io = ImGui::GetIO();
    // With no file name ImGui neither reads nor writes the file itself, but still raises
    // WantSaveIniSettings when the layout changes.
    io.IniFilename = nullptr;
    std::string text;
    existed_ = readWholeFile(path, text);
    if (!existed_) return;
    bool changed = false;
    text = migrateWindowNames(std::move(text), changed);
    if (changed) {
        std::string error;
        // A failed write is only printed; the renamed text still goes into the context below.
        if (!writeFileReplacing(path, text, error)) std::fprintf(stderr, "[ui] %s\n", error.c_str());
    }
    // The library's reader copies the text and ignores lines it does not know; our own sections check
    // themselves (a damaged dock section falls back to the default layout with a note).
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
}

namespace {

void reportNotSaved(const std::string& error)
{
    std::fprintf(stderr, "[ui] %s\n", error.c_str());
    note("imgui.ini not saved: %s", error.c_str());
}

std::string currentSettings()
{
    std::size_t size = 0;
    const char* data = ImGui::SaveIniSettingsToMemory(&size);
    // ImGui leaves clearing this flag to the program when it saves by hand; left set, it would
    // queue a write every frame.
    ImGui::GetIO().WantSaveIniSettings = false;
    return std::string(data ? data : "", size);
}

}  // namespace

bool UiSettingsFile::save(std::string& error)
{
    if (path_.empty()) return true;
    // Without this wait an older queued text could land after, and replace, the one written below.
    writes_.waitForAll();
    for (const platform::FileWriteFailure& f : writes_.takeFailures()) reportNotSaved(f.error);
    return writeFileReplacing(path_, currentSettings(), error);
}

void UiSettingsFile::saveIfWanted()
{
    for (const platform::FileWriteFailure& f : writes_.takeFailures()) reportNotSaved(f.error);
    // The context is tested first because GetIO needs one.
    if (!ImGui::GetCurrentContext() || !ImGui::GetIO().WantSaveIniSettings || path_.empty()) return;
    writes_.replaceLater(path_, currentSettings(), platform::processTempSuffix());
}

}  // namespace zelt::ui
