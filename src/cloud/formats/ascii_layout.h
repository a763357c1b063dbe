#pragma once
// Text clouds (".txt", ".xyz", ".csv", ".asc"): the decoder settings that say how a file's lines are laid out,
// a bounded sample of a file, splitting and number reading, the guess of the settings and the column layout,
// the ".ascii.spec" file that keeps them, and the paths of a text cloud's derived files.
//
// Derived names are the source's stem with ".ascii." and their kind (site.txt gives "site.ascii.las" in the
// octree folder "site.ascii.octree", with "site.ascii.spec" and "site.ascii.names"), so site.txt and site.csv
// in one folder share them. Settings that an earlier version kept under the whole name ("site.txt.ascii.spec",
// beside the source or in "site.txt.octree") are still read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ascii {

enum Role : int { Ignore = 0, X, Y, Z, R, G, B, Intensity, Class, Name };
extern const char* const roleNames[10];

// Scale codes of `color` and `inten`; SignedTwelve only for intensity.
enum Scale : int { Auto = 0, Byte = 1, Unit = 2, Word = 3, SignedTwelve = 4 };

struct DecoderSettings {
    std::uint8_t sep = 0;  // 0: white space
    bool merge = true;
    bool comma = false;
    std::int32_t skip = 0;
    std::vector<std::int32_t> roles;
    std::int32_t color = Auto;
    std::int32_t inten = Auto;
};

struct TextSample {
    std::vector<std::string> lines;  // first non-blank lines, at most 192, each cut to 400 bytes
    std::uint64_t fileSize = 0;
    std::uint64_t sampledBytes = 0;
    std::uint64_t estimatedLines = 0;
};

inline constexpr std::size_t kSampleLines = 192;
inline constexpr std::size_t kSampleLineBytes = 400;

bool readSample(const std::filesystem::path& source, TextSample& sample, std::string* error);
// The line estimate of the file's sample (its points, for planning); 0 when it cannot be read.
std::uint64_t countPoints(const std::filesystem::path& source);

void splitFields(std::string_view line, const DecoderSettings& s, std::vector<std::string_view>& fields);
// Reads one finite number; with the decimal comma every "," counts as ".". The text may have blanks around it.
bool parseNumber(std::string_view text, bool decimalComma, double* value);
int countNumericFields(const std::vector<std::string_view>& fields, bool decimalComma);
int splitRows(const TextSample& sample, const DecoderSettings& s, int rowLimit,
              std::vector<std::vector<std::string_view>>& rows);
int columnRole(std::string_view headerWord);

void guessSettings(const TextSample& sample, DecoderSettings& out);
void guessAsciiLayout(const TextSample& sample, DecoderSettings& s);
bool checkSettings(const DecoderSettings& s, std::string* problem);
std::string settingsLine(const DecoderSettings& s);

// Parses the settings text of a ".ascii.spec" file: the first line that holds a "roles" key.
bool parseSettingsText(std::string_view text, DecoderSettings& out);
// Reads the settings kept for a source; false when there are none or they name another source file.
bool readSettings(const std::filesystem::path& source, DecoderSettings& out);
bool writeSettings(const std::filesystem::path& source, const DecoderSettings& s, std::string* error);
// The first line of the settings file written for a source: a comment naming the source's file name.
std::string settingsFileHeading(const std::filesystem::path& source);
// The source file name a settings text's heading gives; empty when the text names none.
std::string settingsSourceName(std::string_view text);
// True when a settings text names this source's file name or no source at all.
bool settingsTextIsFor(std::string_view text, const std::filesystem::path& source);
// False when the settings file in the source's octree folder (or, not moved there yet, beside it) names another
// source: text clouds of one stem share that folder, and it then holds the other file's conversion.
bool convertedFilesAreFor(const std::filesystem::path& source);
// The file name of the other text cloud of the stem whose conversion the derived files hold; empty when they
// are this source's, name none or do not exist.
std::string convertedFilesOwner(const std::filesystem::path& source);
// Why such a source is not opened: the shared LAS keeps its name (stored projects find it by that name) and the
// other cloud's conversion and octree stay as they are.
std::string convertedFilesTakenText(const std::filesystem::path& source, const std::string& owner);
void moveSidecarsIntoOctreeFolder(const std::filesystem::path& source);

std::filesystem::path lasPathBeside(const std::filesystem::path& source);
std::filesystem::path specSidecarPath(const std::filesystem::path& source);
std::filesystem::path namesSidecarPath(const std::filesystem::path& source);
std::filesystem::path specPathInOctree(const std::filesystem::path& source);
std::filesystem::path namesPathInOctree(const std::filesystem::path& source);

// True for the extensions of text clouds (".txt", ".xyz", ".csv", ".asc", any case).
bool isTextCloud(const std::filesystem::path& path);

}  // namespace ascii
