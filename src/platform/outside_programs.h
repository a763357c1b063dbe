#pragma once
// What the program asks of the system about other programs it starts for the user: the command the system opens
// a file type with (the registry's "<type>\shell\open\command" on Windows; this system keeps no such table, so
// there is none unless a test puts one), starting a program that goes on by itself in a given folder, and
// folders that only their owner may write.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelt::platform {

// The open command of the file type ("blendfile"), at most 2048 bytes; nothing when the system has none.
std::optional<std::string> fileTypeOpenCommand(const std::string& fileType);
// Tests answer the look-up themselves; an empty function restores the system's answer.
void setFileTypeOpenCommandProbe(std::function<std::optional<std::string>(const std::string&)> probe);

// Starts the program (argv[0] a path) detached from this one, in the folder, with no handles of ours and its
// output to /dev/null: its process id, or -1 with the system's error code.
int startDetachedProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder, int& errorCode);

// Creates the folder and its missing parents, those it creates readable and writable by the owner only; true
// when it is a folder afterwards.
bool makeOwnerOnlyFolder(const std::filesystem::path& folder);
// The folder exists and users other than its owner may create or replace files in it.
bool writableByOthers(const std::filesystem::path& folder);

}  // namespace zelt::platform
