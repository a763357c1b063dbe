#pragma once
// Small file routines beside the JSON value, for exchange files that other programs read and write.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Replaces `out` with every byte of the file; false (and `out` untouched) when it cannot be opened or read.
// An empty file gives true and an empty string.
bool readWholeFile(const std::filesystem::path& path, std::string& out);

// Writes the content to the target name with ".tmp" appended, flushes it to the disk, then renames it over the
// target, so a reader sees either the old or the new content. On any failure the target keeps its old content
// and false is returned.
bool writeFileViaTmp(const std::filesystem::path& path, std::string_view content);

// The file's last-write time (following symbolic links) in 100 ns units since 1 January 1601 UTC; 0 when the
// file is missing or cannot be examined. Callers compare two of them to notice a rewritten file.
std::uint64_t fileWriteTime(const std::filesystem::path& path);
