#pragma once
// A temporary folder only this user can use, and files written into it without following planted links:
// /run/user/<uid>/zelta when that folder belongs to the user, else /tmp/zelta-<uid>; created 0700 and
// checked to be a real folder owned by the user with no access for others.
#include <filesystem>
#include <string>
#include <string_view>

namespace zelt::platform {

// The folder (created when missing), or false with a sentence.
bool privateTempDir(std::filesystem::path& dir, std::string& error);
// Tests put the folder elsewhere (it is checked the same way); an empty path restores the rule above.
void overridePrivateTempRoot(const std::filesystem::path& root);

// Writes the bytes to a new file of a unique name in the folder (created exclusively, 0600, never through a
// link) and renames it over name; the full path of name in *path.
bool writePrivateTempFile(const std::string& name, std::string_view bytes, std::filesystem::path* path,
                          std::string& error);

}  // namespace zelt::platform
