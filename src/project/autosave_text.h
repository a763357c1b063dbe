#pragma once
// Texts and small file questions of the autosave: moments, ages, durations and sizes as shown, a file's write
// time, the lines of a text file, and whether two paths name one file.
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

std::int64_t unixNow();
// How long before now the moment was ("just now", "12 min ago", "1 h 5 min ago", "1 day ago", "3 days ago").
std::string formatAgo(std::int64_t unixSeconds, std::int64_t now = unixNow());
// Local time of day for a moment of today ("14:05 today"), else day/month/year and time.
std::string formatWhen(std::int64_t unixSeconds, std::int64_t now = unixNow());
std::string formatMinSec(double seconds);  // "2:05"; minutes are not folded into hours
std::string formatBytesShort(std::uint64_t bytes);
// Last write time in Unix seconds, 0 when it cannot be read.
std::int64_t fileTimeUnix(const std::string& path);
// The file's non-empty lines in order; none when it cannot be opened.
std::vector<std::string> readLines(const std::string& path);
// One existing file under both names, or the same text once normalised. Letter case is folded only where the
// file system ignores it (not here): two files that differ in case are two files.
bool samePath(const std::string& a, const std::string& b);

}  // namespace zelt
