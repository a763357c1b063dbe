#pragma once
// The UI library's settings file ("imgui.ini"). The library's own file handling is switched off: the text is read
// and written here, and every write goes to a temporary of this process ("imgui.ini.<pid>.tmp") first and is then renamed over the file, so a crash
// in the middle of a write never loses the saved layout.
#include "platform/files_written_in_turn.h"

#include <filesystem>
#include <string>

namespace zelt::ui {

// Window sections of older versions under their current names: "View 2D" -> "View 3D", "File & VR" -> "Open/Save",
// "Open V2" -> "Open", and "Open/Save" -> "Open" only when no "[Window][Open]" section exists after the others.
// `changed` tells whether anything was renamed.
std::string migrateWindowNames(std::string text, bool& changed);

// Writes bytes to path + ".<pid>.tmp" (creating the folder), syncs it and renames it over path. On failure the
// temporary is removed, the old file stays, and error holds a sentence naming the file.
bool writeFileReplacing(const std::filesystem::path& path, const std::string& bytes, std::string& error);
bool readWholeFile(const std::filesystem::path& path, std::string& bytes);

class UiSettingsFile {
public:
    // Reads the file (when it exists) into the current ImGui context, after renaming old window names; a renamed
    // text is written back at once. Switches the library's own file writing off.
    void load(const std::filesystem::path& path);
    // When the library asks for it (call once a frame), hands the current settings to the file's writing thread,
    // so the frame does not wait for the write's syncs; a failure of an earlier one is reported here.
    void saveIfWanted();
    // Writes the current settings at once (at shutdown), after the ones handed over before.
    bool save(std::string& error);
    // Returns once the settings handed over are written.
    void waitForWrites() { writes_.waitForAll(); }

    bool existedAtStart() const { return existed_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool existed_ = false;
    platform::FilesWrittenInTurn writes_;
};

}  // namespace zelt::ui
