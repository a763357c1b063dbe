#pragma once
// Replacing an existing ReCap project: before an export writes over a project, its RCP file and Support folder
// are moved aside under names ending in ".replaced"; a failed export puts them back, a finished one deletes
// them. Links are moved and removed as links, never followed into their targets.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "cloud/recap/recap_rcs_writer.h"

namespace zelt::recap {

struct ReplaceStash {
    std::string project, support, projectStash, supportStash;  // UTF-8; empty when that item was not moved

    // True when the old project (or what existed of it) is out of the way, or nothing was there. Refuses while a
    // stash of an earlier, unfinished export is still in the way: it may be the only copy of the old project.
    bool setAside(const std::filesystem::path& rcp, std::string* err);
    // Puts the moved items back over whatever the export left in their place.
    void restore();
    // Deletes the moved items.
    void discard();
};

bool projectExists(const std::filesystem::path& rcp);
void projectFootprint(const std::filesystem::path& rcp, std::uint64_t* files, std::uint64_t* bytes);

// The stash name of an item: its own name followed by ".replaced", in the same folder.
std::filesystem::path stashPathOf(const std::filesystem::path& item);

// Removes a file, a link (the link itself) or a folder with its content, never following links. Errors ignored.
void removeEntry(const std::filesystem::path& path);

// One export of a project: creates the Support folder, has writeScan write the scan into it, writes the RCP file
// and then discards the stash; on any failure it removes what it created and restores the stash.
using ScanWriter = std::function<bool(const std::filesystem::path& scan, RcsInfo& info, std::string* err)>;
bool exportProject(const std::filesystem::path& rcp, const std::string& name, ReplaceStash& stash,
                   const ScanWriter& writeScan, std::string* err);

}  // namespace zelt::recap
