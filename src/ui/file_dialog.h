#pragma once
// The program's own file dialog (there are no system dialogs here): browsing folders, filters by extension,
// a typed path, recent folders, and for saving the default extension and a replace question asked on the final
// path. Every file the user picks or names goes through it; the result reaches the caller's function once.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zelt::ui {

struct FileFilter {
    std::string description;  // "LAS / LAZ (*.las, *.laz)"
    std::string patterns;     // "*.las;*.laz", "metadata.json", "*.*"
};

struct FileDialogRequest {
    std::string title;
    std::vector<FileFilter> filters;
    bool save = false;
    std::string defaultExtension;   // without its dot; a save name without an extension gets it
    std::string initialName;        // the name box of a save dialog
    std::filesystem::path startFolder;
    bool alwaysDefaultExtension = false;  // a save name not ending exactly in the default one gets it too
    bool multiple = false;  // an open dialog that takes several files (Ctrl+click, Shift+click)
    // A folder picker: the list shows folders only, and the answer is a folder (the one shown, or the one named).
    bool folders = false;
};

// Whether a file name matches a pattern list ("*.las;*.laz", "metadata.json", "*.*"), ASCII case ignored.
bool matchesFilter(const std::string& fileName, const std::string& patterns);

struct FolderEntry {
    std::string name;
    bool folder = false;
};

// The sub-folders (first) and the files of a folder that match the patterns, each group sorted by name; false
// with a sentence when the folder cannot be listed.
bool listFolder(const std::filesystem::path& folder, const std::string& patterns, std::vector<FolderEntry>& entries,
                std::string& error);

class FileDialog {
public:
    using Done = std::function<void(const std::string& pickedPath)>;  // empty: cancelled
    using DoneMany = std::function<void(const std::vector<std::string>& pickedPaths)>;  // empty: cancelled

    // Opens the dialog (replacing one that is open, which is cancelled).
    void open(FileDialogRequest request, Done done);
    // The same for a request that takes several files: the picked paths in list order.
    void openMany(FileDialogRequest request, DoneMany done);
    bool isOpen() const { return open_; }
    const FileDialogRequest& request() const { return request_; }

    // What the user can do, also reached by the drawing below and by tests.
    bool enterFolder(const std::filesystem::path& folder);  // false (with message()) when it cannot be listed
    void selectFilter(int index);
    void typePath(const std::string& text);  // the name box: a name in the folder, or a whole path
    // A click on a list entry (a folder is entered). In a dialog of several files, `add` (Ctrl) adds or drops the
    // file and `range` (Shift) takes every file from the last one clicked to this one.
    void pickEntry(const std::string& name, bool add = false, bool range = false);
    const std::vector<std::string>& chosen() const { return chosen_; }  // the files picked in the folder
    void confirm();                          // Open / Save
    void answerReplace(bool replace);        // the replace question of a save
    void cancel();

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<FolderEntry>& entries() const { return entries_; }
    int filterIndex() const { return filter_; }
    const std::string& typed() const { return typed_; }
    const std::string& message() const { return message_; }     // the last refusal, a sentence
    const std::string& replaceAsked() const { return replacePath_; }  // the path the replace question names
    const std::vector<std::string>& recentFolders() const { return recentFolders_; }
    void setRecentFolders(std::vector<std::string> folders) { recentFolders_ = std::move(folders); }

    // Draws the dialog when open: a window named by the request's title with the items "##fd_path",
    // "##p_File type##fd_filter", "##fd_list", "Up##fd_up", "OK##fd_ok", "Cancel##fd_cancel" and the replace question; a
    // folder picker's OK reads "Select folder##fd_ok".
    void draw();

private:
    FileDialogRequest request_;
    Done done_;
    bool open_ = false;
    std::filesystem::path folder_;
    std::vector<FolderEntry> entries_;
    int filter_ = 0;
    std::string typed_;
    std::string message_;
    std::string replacePath_;
    std::vector<std::string> recentFolders_;
    char pathBuffer_[4096] = {};

    DoneMany doneMany_;
    std::vector<std::string> chosen_;
    std::string anchor_;  // the file a Shift+click ranges from
    void finish(const std::string& path);
    void confirmFolder();
    std::string patterns() const;
    void finishMany(const std::vector<std::string>& paths);
    std::filesystem::path finalSavePath(std::filesystem::path path) const;
    void refresh();
};

}  // namespace zelt::ui
