#pragma once
// The files of the exchange formats: written whole through a temporary name and renamed over the target, so a
// failed export leaves the file that was there untouched; names that a file gives for other files are followed
// only inside its own folder.
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

struct ExchangeFileText {
    std::string path;
    std::string bytes;
};

// Replaces every file with its bytes as one change: either all are written or none is touched. Failures: "cannot
// write " and the path when a file cannot be created, else writeFailedText.
bool writeExchangeFiles(const std::vector<ExchangeFileText>& files, std::string* error,
                        const char* writeFailedText = "write failed (disk full?)");
bool writeExchangeFile(const std::string& path, std::string_view bytes, std::string* error,
                       const char* writeFailedText = "write failed (disk full?)");

// The whole file; false when it cannot be opened or read.
bool readExchangeFile(const std::string& path, std::string& bytes);

// The file named by `name` relative to the folder `baseDir` (which ends in a separator or is empty): false for a
// name that is absolute, carries a drive or network prefix, or climbs out of the folder with "..".
bool nameInsideFolder(const std::string& baseDir, const std::string& name, std::string& path);

}  // namespace zelt
