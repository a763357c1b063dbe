#pragma once
// Below every part: small texts and rules (common/text.h) and the main window's services (common/services.h)
// that several parts use. It calls no part.
//
// Small texts and rules of the start-up and the frame loop.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zelt {

inline constexpr const char* kVersionText = "3.3.8";

// The command-line file: among the arguments after the program name, the first that does not begin with "-"
// decides (a leading "/" is an absolute path on this system, not a switch); it is the file when it exists and its UTF-8 form fits 4096 bytes, else there is none. Later
// arguments are never looked at.
std::string commandLineFile(const std::vector<std::string>& args,
                            const std::function<bool(const std::string&)>& exists);

// How the command-line file opens, by its lower-cased extension.
enum class CommandLineOpen { None, Project, Cloud };
CommandLineOpen commandLineOpenKind(const std::string& path);

// "Untitled_DD_MM_YYYY".
std::string untitledProjectName(int day, int month, int year);
// "ZELTA 3.3.8" or "ZELTA 3.3.8 - name".
std::string windowTitle(const std::string& projectName);

// The start-up failure box's text: the caller's text and the closing sentence.
std::string startupFailureText(const std::string& text);

// True for an empty filter, else whether the lower-cased text contains the (already lower-cased) filter.
bool containsLowered(const std::string& filterLowered, const std::string& text);

// A 256-byte mask with one byte a LAS class; the listed classes set.
std::array<std::uint8_t, 256> classMask(std::initializer_list<int> classes);

// Writes the pipeline cache's bytes to target + ".tmp" and renames it over target; creates the folder. Returns
// the bytes written, 0 when nothing was written (empty data, a failed write: the old file stays).
std::size_t writePipelineCacheFile(const std::filesystem::path& target, const std::vector<unsigned char>& data);
// The whole file, or empty when it is missing, empty or unreadable.
std::vector<unsigned char> readPipelineCacheFile(const std::filesystem::path& path);

}  // namespace zelt
