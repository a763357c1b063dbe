#pragma once
// The parked-edits file: the edit journals of a project's clouds that are not saved yet, kept beside the
// project file so that a crash does not lose them. A plain little-endian layout: the magic, the size and
// last-write time of the project file the edits belong to, then one record per cloud path.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cloud/edit_journal.h"

namespace zelt {

inline constexpr char kParkedEditsMagic[] = "ZELTAEDITS1\n";
inline constexpr std::size_t kParkedEditsMagicSize = 12;

// The project path with ".edits" appended; empty for a project without a path (the edits then stay in memory).
std::string parkedEditsPath(const std::string& projectPath);

using JournalMap = std::map<std::string, std::shared_ptr<const EditJournal>>;

// The whole file: the header, then one record for each non-empty journal in the map's order.
std::string encodeParkedEdits(const JournalMap& journals, std::uint64_t projectSize, std::int64_t projectTime);

// A cursor over the file's bytes. Every read checks the bytes left before it multiplies or allocates, so a
// count from a damaged or crafted file can neither wrap the bounds test nor ask for a huge allocation. Once a
// read has failed, `ok` stays false and every later read gives nothing.
struct EditsReader {
    const std::string& bytes;
    std::size_t pos = 0;
    bool ok = true;

    std::uint64_t u64();
    std::uint32_t u32();
    std::vector<std::uint64_t> indexList();
    std::vector<std::uint8_t> byteArray();
    std::string text(std::uint32_t length);
};

enum class ParkedEditsRead { applied, unreadable, otherState, damaged };

struct ParkedEditsContent {
    std::map<std::string, std::shared_ptr<EditJournal>> journals;
    std::uint64_t deleted = 0, reclassified = 0;
};

// Reads a whole file against the project's stamp (stampOk false: the project file's stamp could not be read).
// Only `applied` fills `out`; any other outcome leaves it empty, so a file is never applied in part.
ParkedEditsRead decodeParkedEdits(const std::string& bytes, bool stampOk, std::uint64_t projectSize,
                                  std::int64_t projectTime, ParkedEditsContent& out);

}  // namespace zelt
