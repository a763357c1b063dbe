/*
 * Runs a file or folder dialog over several frames: opening it stores the request and a callback,
 * and draw() then shows the listing each frame until an answer is found. Clicks go through
 * pickEntry, which fills the name box, and confirm() judges what the box holds; it may step into a
 * folder, leave a message, raise the replace question or finish. An answer leaves through finish()
 * or finishMany(), which close the dialog, remember the folder and call the callback last.
 * Cancelling takes the same way with an empty path.
 */
#include "ui/file_dialog.h"

#include "core/text_case.h"
#include "platform/file_error.h"
#include "platform/utf8_path.h"
#include "ui/imgui_glue/reported_combo.h"
#include "ui/imgui_glue/test_engine_hooks.h"
#include "ui/imgui_glue/window_appearing.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zelt::ui {
namespace fs = std::filesystem;
namespace {

// The list runs from the newest folder to the oldest, so cutting it to this length drops the one
// unused for longest.
constexpr std::size_t kRecentFoldersMax = 8;

// Splits at semicolons and lowers the case: "*.LAS;;*.laz" gives "*.las" and "*.laz", the empty
// piece being skipped. Blanks are kept as part of a pattern.
std::vector<std::string> splitPatterns(const std::string& patterns)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // With <= an empty rest is still visited once; it adds nothing, and `start` then passes the
    // end and stops the loop.
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        if (end > start) out.push_back(lowerAscii(patterns.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

// The extension a filter stands for when it names exactly one ("*.las" -> ".las"), else "".
std::string singleExtension(const std::string& patterns)
{
    const auto list = splitPatterns(patterns);
    // The first pattern decides: "*.las;*.laz" gives ".las". A first pattern of "*.*", or one that
    // does not begin with "*.", gives no extension.
    if (list.empty() || list[0].rfind("*.", 0) != 0 || list[0] == "*.*") return {};
    return list[0].substr(1);
}

}  // namespace

// Compares without regard to ASCII case. A star counts as a wildcard at the start of a pattern,
// where the rest must be the end of the name: "*.laz" accepts "Scan.LAZ" because its last four
// characters match. A pattern without a leading star must equal the whole name.
bool matchesFilter(const std::string& fileName, const std::string& patterns)
{
    const std::string name = lowerAscii(fileName);
    for (const std::string& p : splitPatterns(patterns)) {
        if (p == "*.*" || p == "*") return true;
        if (p.rfind("*", 0) == 0) {
            const std::string tail = p.substr(1);
            if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
        } else if (name == p) {
            return true;
        }
    }
    // Reached when no pattern fitted; an empty pattern string means no filter and accepts any
    // name.
    return patterns.empty();
}

// Folders come first and are not filtered, so one can move on whatever the file type. On failure
// `entries` is left empty and `error` holds the sentence to show.
bool listFolder(const fs::path& folder, const std::string& patterns, std::vector<FolderEntry>& entries, std::string& error)
{
    entries.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        error = platform::fileErrorText("The folder " + utf8Of(folder) + " cannot be listed.", ec.value());
        return false;
    }
    std::vector<FolderEntry> folders, files;
    // The loop is written out because increment(ec) reports a failure where a range-based for
    // would throw. An error halfway discards the partial list instead of passing it off as
    // complete.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = utf8Of(it->path().filename());
        // A separate error code, so an entry whose type cannot be read does not end the listing;
        // is_directory then returns false and the entry is treated as a file.
        std::error_code typeEc;
        if (it->is_directory(typeEc)) folders.push_back({name, true});
        else if (matchesFilter(name, patterns)) files.push_back({name, false});
    }
    if (ec) {
        error = platform::fileErrorText("The folder " + utf8Of(folder) + " could not be read to its end.", ec.value());
        return false;
    }
    // Compares bytes, so capitals sort ahead of small letters: "B.las" comes before "a.las".
    auto byName = [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries = std::move(folders);
    entries.insert(entries.end(), files.begin(), files.end());
    return true;
}

void FileDialog::openMany(FileDialogRequest request, DoneMany done)
{
    request.multiple = true;
    open(std::move(request), nullptr);
    // Must come after open(), which clears doneMany_ along with the rest of the old state.
    doneMany_ = std::move(done);
}

void FileDialog::open(FileDialogRequest request, Done done)
{
    // A dialog that is still open is answered as cancelled first, while its callback is still in
    // place; otherwise its caller would wait for an answer that was overwritten.
    if (open_) cancel();
    request_ = std::move(request);
    // Choosing several is for opening files, and picking a folder rules out saving, so the later
    // code need not handle such mixtures.
    if (request_.save || request_.folders) request_.multiple = false;
    if (request_.folders) request_.save = false;
    done_ = std::move(done);
    doneMany_ = nullptr;
    chosen_.clear();
    anchor_.clear();
    open_ = true;
    filter_ = 0;
    message_.clear();
    replacePath_.clear();
    typed_ = request_.save ? request_.initialName : std::string();
    std::error_code ec;
    fs::path start = request_.startFolder;
    // The order of preference is the requested folder, the most recently used one, then the
    // working directory.
    if (start.empty() && !recentFolders_.empty()) start = pathFromUtf8(recentFolders_.front());
    if (start.empty()) start = fs::current_path(ec);
    if (!enterFolder(start)) {
        // The start folder is gone or unreadable: the home folder instead, with the sentence kept.
        const std::string why = message_;
        const char* home = std::getenv("HOME");
        if (home && enterFolder(home)) message_ = why;
    }
}

std::string FileDialog::patterns() const
{
    // A request without filters gives an empty string, which matchesFilter takes as accepting any
    // name.
    return filter_ < int(request_.filters.size()) ? request_.filters[std::size_t(filter_)].patterns : "";
}

// Lists the current folder again but, unlike enterFolder, keeps the picks and stays in the folder
// even when the listing fails.
void FileDialog::refresh()
{
    std::string error;
    if (!listFolder(folder_, patterns(), entries_, error)) message_ = error;
    if (request_.folders) std::erase_if(entries_, [](const FolderEntry& e) { return !e.folder; });
}

bool FileDialog::enterFolder(const fs::path& folder)
{
    std::vector<FolderEntry> entries;
    std::string error;
    // Lists into a local first, so a folder that cannot be read leaves the current folder, its
    // list and the picks as they were and adds just the message.
    if (!listFolder(folder, patterns(), entries, error)) {
        message_ = error;
        return false;
    }
    if (request_.folders) std::erase_if(entries, [](const FolderEntry& e) { return !e.folder; });
    // Resolves "." and ".." in the text of the path: "/data/a/../b" becomes "/data/b".
    folder_ = folder.lexically_normal();
    entries_ = std::move(entries);
    message_.clear();
    chosen_.clear();
    anchor_.clear();
    return true;
}

void FileDialog::selectFilter(int index)
{
    if (index < 0 || index >= int(request_.filters.size())) return;
    filter_ = index;
    refresh();
}

void FileDialog::typePath(const std::string& text)
{
    typed_ = text;
    // The message was about the earlier text, so an edit of the name removes it.
    message_.clear();
}

void FileDialog::pickEntry(const std::string& name, bool add, bool range)
{
    const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const FolderEntry& e) { return e.name == name; });
    if (at == entries_.end()) return;
    if (at->folder) {
        // Return straight after: enterFolder replaces entries_, which leaves `at` pointing into
        // the old list.
        enterFolder(folder_ / pathFromUtf8(name));
        return;
    }
    typed_ = name;
    if (!request_.multiple || (!add && !range)) {
        chosen_ = {name};
        anchor_ = name;
        return;
    }
    // Takes the files from the anchor to the clicked one, in either direction. The anchor stays
    // put, so a second Shift click measures from the same place: with the anchor at 2, clicking 5
    // gives 2 to 5 and then clicking 0 gives 0 to 2.
    if (range && !anchor_.empty()) {
        const auto from = std::find_if(entries_.begin(), entries_.end(), [&](const FolderEntry& e) { return e.name == anchor_; });
        if (from != entries_.end()) {
            chosen_.clear();
            for (auto it = std::min(from, at); it <= std::max(from, at); ++it)
                if (!it->folder) chosen_.push_back(it->name);
            return;
        }
    }
    // A Ctrl click on a picked file takes it out again. The name box then falls back to the last
    // remaining pick, because confirm() returns the whole set just when the box names one of its
    // members.
    const auto had = std::find(chosen_.begin(), chosen_.end(), name);
    if (had != chosen_.end()) {
        chosen_.erase(had);
        typed_ = chosen_.empty() ? std::string() : chosen_.back();
    } else {
        chosen_.push_back(name);
    }
    anchor_ = name;
}

fs::path FileDialog::finalSavePath(fs::path path) const
{
    // A bare "scan" under "*.las;*.laz" becomes "scan.las"; if the filter gives no extension, the
    // request's default is used. A name that already has an extension passes through this step
    // unchanged.
    if (!path.has_extension()) {
        std::string ext = filter_ < int(request_.filters.size()) ? singleExtension(request_.filters[std::size_t(filter_)].patterns) : "";
        if (ext.empty() && !request_.defaultExtension.empty()) ext = "." + request_.defaultExtension;
        path += ext;
    }
    // The name written is the one the replace question names.
    const std::string wanted = "." + request_.defaultExtension;
    // Appends and does not replace: with "las" required, "scan.txt" becomes "scan.txt.las".
    if (request_.alwaysDefaultExtension && !request_.defaultExtension.empty() && path.extension().string() != wanted)
        path += wanted;
    return path;
}

void FileDialog::confirmFolder()
{
    fs::path path = folder_;
    if (!typed_.empty()) {
        path = pathFromUtf8(typed_);
        if (path.is_relative()) path = folder_ / path;
    }
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        message_ = "The folder " + utf8Of(path) + " does not exist.";
        return;
    }
    path = path.lexically_normal();
    // A typed "/data/scans/" has an empty last part, and its parent is "/data/scans", the same
    // folder without the slash. This gives one spelling per folder, which the recent list needs as
    // it compares text. The root is left alone.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    finish(utf8Of(path));
}

void FileDialog::confirm()
{
    // While the replace question is open, confirming again does nothing; answerReplace has to
    // settle it first.
    if (!open_ || !replacePath_.empty()) return;
    if (request_.folders) {
        confirmFolder();
        return;
    }
    // Several files picked from the list (and the name box still naming one of them): all of them, list order.
    if (request_.multiple && chosen_.size() > 1 &&
        std::find(chosen_.begin(), chosen_.end(), typed_) != chosen_.end()) {
        std::vector<std::string> paths;
        std::error_code ec;
        // Walks the listing and not the picks, which gives the paths in list order. One file that
        // has gone missing stops the whole answer, and the dialog stays open with the message.
        for (const FolderEntry& e : entries_) {
            if (std::find(chosen_.begin(), chosen_.end(), e.name) == chosen_.end()) continue;
            const fs::path p = folder_ / pathFromUtf8(e.name);
            if (!fs::is_regular_file(p, ec)) {
                message_ = "The file " + utf8Of(p) + " does not exist.";
                return;
            }
            paths.push_back(utf8Of(p));
        }
        finishMany(paths);
        return;
    }
    if (typed_.empty()) {
        message_ = request_.save ? "Type a name for the file." : "Pick a file from the list or type its path.";
        return;
    }
    fs::path path = pathFromUtf8(typed_);
    if (path.is_relative()) path = folder_ / path;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        // A typed folder is entered, not returned. The text is cleared on success and kept
        // otherwise, so it can be corrected.
        if (enterFolder(path)) typed_.clear();
        return;
    }
    if (!request_.save) {
        if (!fs::is_regular_file(path, ec)) {
            message_ = "The file " + utf8Of(path) + " does not exist.";
            return;
        }
        finish(utf8Of(path));
        return;
    }
    path = finalSavePath(path);
    if (!fs::is_directory(path.parent_path(), ec)) {
        message_ = "The folder " + utf8Of(path.parent_path()) + " does not exist.";
        return;
    }
    // The question is asked on the name that will be written, after the extension is settled.
    if (fs::exists(path, ec)) {
        // Nothing is returned yet: the path waits here, draw() shows the question, and
        // answerReplace either finishes or leaves the dialog open for another name.
        replacePath_ = utf8Of(path);
        return;
    }
    finish(utf8Of(path));
}

void FileDialog::answerReplace(bool replace)
{
    if (replacePath_.empty()) return;
    // Copied first because finish() takes a reference and clears replacePath_ itself; passing the
    // member would turn the answer into an empty path, which means cancelled.
    const std::string path = replacePath_;
    replacePath_.clear();
    if (replace) finish(path);
}

void FileDialog::cancel()
{
    if (!open_) return;
    finish("");
}

void FileDialog::finishMany(const std::vector<std::string>& paths)
{
    if (paths.size() == 1 || paths.empty()) {
        // One path or none goes through finish(), so the longer route below deals with two or
        // more.
        finish(paths.empty() ? std::string() : paths.front());
        return;
    }
    open_ = false;
    // The picks come from one listing, so the folder of the first is the folder of them all.
    const std::string folder = utf8Of(pathFromUtf8(paths.front()).parent_path());
    // Erasing before inserting moves a known folder to the front without a duplicate: picking in B
    // turns A, B, C into B, A, C.
    std::erase(recentFolders_, folder);
    recentFolders_.insert(recentFolders_.begin(), folder);
    if (recentFolders_.size() > kRecentFoldersMax) recentFolders_.resize(kRecentFoldersMax);
    DoneMany done = std::move(doneMany_);
    doneMany_ = nullptr;
    done_ = nullptr;
    if (done) done(paths);
}

void FileDialog::finish(const std::string& path)
{
    open_ = false;
    replacePath_.clear();
    if (!path.empty()) {
        // A picked folder is itself the folder to come back to.
        const std::string folder = request_.folders ? path : utf8Of(pathFromUtf8(path).parent_path());
        std::erase(recentFolders_, folder);
        recentFolders_.insert(recentFolders_.begin(), folder);
        if (recentFolders_.size() > kRecentFoldersMax) recentFolders_.resize(kRecentFoldersMax);
    }
    // The callbacks are moved out and the members emptied before either is called, because a
    // callback may open this dialog again and store new ones. After the calls no member may be
    // touched, or the new request would be damaged.
    Done done = std::move(done_);
    done_ = nullptr;
    DoneMany many = std::move(doneMany_);
    doneMany_ = nullptr;
    if (done) done(path);
    // A caller of openMany gets an empty list for a cancel and a list of one for a single file.
    if (many) many(path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path});
}

void FileDialog::draw()
{
    if (!open_) return;
    const std::string title = request_.title + "##filedialog";
    if (!windowMayAppear(title.c_str())) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(640, 460), ImGuiCond_Appearing);
    bool keepOpen = true;
    // Begin returns false for a window with nothing to draw, yet End is still required.
    if (!ImGui::Begin(title.c_str(), &keepOpen, ImGuiWindowFlags_NoCollapse)) {
        ImGui::End();
        if (!keepOpen) cancel();
        return;
    }
    if (ImGui::Button("Up##fd_up") && folder_.has_parent_path()) enterFolder(folder_.parent_path());
    ImGui::SameLine();
    ImGui::TextUnformatted(utf8Of(folder_).c_str());
    if (!recentFolders_.empty()) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(160);
        if (reportedBeginCombo("##p_Recent folders", "Recent folders")) {
            for (const std::string& f : recentFolders_)
                if (ImGui::Selectable(f.c_str())) enterFolder(pathFromUtf8(f));
            ImGui::EndCombo();
        }
    }
    // Room for three rows of controls and a line of text below the list; the negative height given
    // to the child leaves that much free at the bottom.
    const float footer = ImGui::GetFrameHeightWithSpacing() * 3 + ImGui::GetTextLineHeightWithSpacing();
    if (ImGui::BeginChild("##fd_list", ImVec2(0, -footer), true)) {
        if (entries_.empty())
            ImGui::TextDisabled(request_.folders ? "No folders inside this one." : "Nothing here matches the filter.");
        // The click is noted here and handled after the loop, since pickEntry may replace entries_
        // while the loop is still walking it.
        std::string picked;
        for (const FolderEntry& e : entries_) {
            const std::string label = (e.folder ? "[folder] " : "") + e.name;
            const bool shown = !e.folder && (request_.multiple ? std::find(chosen_.begin(), chosen_.end(), e.name) != chosen_.end()
                                                               : e.name == typed_);
            if (ImGui::Selectable(label.c_str(), shown)) picked = e.name;
        }
        const ImGuiIO& io = ImGui::GetIO();
        if (!picked.empty()) pickEntry(picked, io.KeyCtrl, io.KeyShift);
    }
    ImGui::EndChild();
    // strncpy writes no closing zero when the text fills the space, so the next line sets it.
    std::strncpy(pathBuffer_, typed_.c_str(), sizeof pathBuffer_ - 1);
    pathBuffer_[sizeof pathBuffer_ - 1] = '\0';
    ImGui::SetNextItemWidth(-1);
    const bool entered = ImGui::InputTextWithHint("##fd_path", request_.save ? "file name or path"
                                                  : request_.folders ? "a folder inside this one, or a path" : "type a path",
                                                  pathBuffer_, sizeof pathBuffer_, ImGuiInputTextFlags_EnterReturnsTrue);
    // With EnterReturnsTrue the field's result reports the Enter key and not edits, so an edit is
    // found by comparing the texts.
    if (typed_ != pathBuffer_) typePath(pathBuffer_);
    reportItemValue(ImGui::GetItemID(), pathBuffer_);
    std::vector<const char*> names;
    for (const FileFilter& f : request_.filters) names.push_back(f.description.c_str());
    if (!names.empty()) {
        ImGui::SetNextItemWidth(-1);
        int index = filter_;
        if (reportedCombo("##p_File type##fd_filter", &index, names.data(), int(names.size()))) selectFilter(index);
    }
    const char* ok = request_.folders ? "Select folder##fd_ok" : request_.save ? "Save##fd_ok" : "Open##fd_ok";
    if (ImGui::Button(ok, ImVec2(request_.folders ? 130.0f : 100.0f, 0)) || entered) confirm();
    ImGui::SameLine();
    // Shares the route of the title bar's close button: cancel() is called after End, so its
    // callback runs with the window already closed off.
    if (ImGui::Button("Cancel##fd_cancel", ImVec2(100, 0))) keepOpen = false;
    if (!message_.empty()) ImGui::TextWrapped("%s", message_.c_str());
    if (!replacePath_.empty()) {
        // Asked for in each frame in which replacePath_ is set, so that member, and not ImGui's
        // popup state, decides whether the question is up.
        ImGui::OpenPopup("Replace the file?##fd_replace");
        if (ImGui::BeginPopupModal("Replace the file?##fd_replace", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::Text("\"%s\" already exists.\nDo you want to replace it?", replacePath_.c_str());
            if (ImGui::Button("Yes##fd_replace_yes", ImVec2(100, 0))) answerReplace(true);
            ImGui::SameLine();
            if (ImGui::Button("No##fd_replace_no", ImVec2(100, 0))) answerReplace(false);
            ImGui::EndPopup();
        }
    }
    ImGui::End();
    // Does nothing when confirm() has already closed the dialog in this frame, since cancel()
    // checks open_ first.
    if (!keepOpen) cancel();
}

}  // namespace zelt::ui
