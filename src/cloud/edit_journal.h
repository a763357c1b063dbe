#pragma once
// Point deletions and reclassifications of a cloud that are not yet written into its point files, and their
// byte form "edits.bin" (magic "ZEJ1", delta-coded index lists and byte arrays).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/octree/octree_format.h"

namespace zelt {

class OctreeSource;

struct EditJournal {
    std::vector<std::uint64_t> deleted;          // file indices, strictly ascending
    std::vector<std::uint8_t> deletedClasses;    // one per deleted index
    std::vector<std::uint64_t> reclassified;     // file indices, strictly ascending
    std::vector<std::uint8_t> oldClasses;
    std::vector<std::uint8_t> newClasses;
    std::uint64_t generation = 0;                // stamped by the edit code; not encoded

    bool empty() const { return deleted.empty() && reclassified.empty(); }

    static std::string encode(const EditJournal& journal);
    // Resets `out` first, so it is empty after a failure. Refuses truncated or oversized parts, arrays whose
    // lengths do not match, and index lists that are not strictly ascending (the appliers binary-search them).
    static bool decode(const std::string& bytes, EditJournal& out);

    // Applies the journal to a run of `count` loaded points whose first file index is `fileFirst`: deleted
    // points get NaN coordinates, reclassified points their new class. Either pointer may be null.
    void applyToRange(std::uint64_t fileFirst, OctPoint* points, std::uint8_t* classes, std::uint64_t count) const;
    // Corrects whole-cloud class counts (256 entries; any other size is left alone); never below 0.
    void adjustCounts(std::vector<std::uint64_t>& counts) const;
};

void writeVarint(std::string& out, std::uint64_t value);
void writeDeltaVarints(std::string& out, const std::vector<std::uint64_t>& values);
bool readDeltaVarints(const std::string& in, std::size_t& pos, std::vector<std::uint64_t>& values);
bool readByteArray(const std::string& in, std::size_t& pos, std::vector<std::uint8_t>& bytes);

// The journal stored with a cloud ("edits.bin"), or null when there is none, it cannot be read or decoded,
// or it is empty.
std::shared_ptr<const EditJournal> loadEditJournal(const OctreeSource& source);

}  // namespace zelt
