#pragma once
// The recycle bin: the user's freedesktop Trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash), where a
// file manager shows what was moved there and can put it back.
#include <filesystem>
#include <string>

namespace zelt::platform {

std::filesystem::path trashFolder();

// Moves the file or folder into the Trash: files/<name> with info/<name>.trashinfo holding its original path
// and the deletion date, under a name not yet used there ("a.2.zelta" beside an earlier "a.zelta"). A file on
// another file system is copied in and then removed. On failure the file is where it was.
bool moveToTrash(const std::filesystem::path& path, std::string& error,
                 std::filesystem::path* trashedAs = nullptr);

// The Path= value of a .trashinfo: the absolute path with every byte outside letters, digits and
// "-_.!~*'()/" written as %XX.
std::string trashInfoPathText(const std::filesystem::path& absolutePath);

}  // namespace zelt::platform
