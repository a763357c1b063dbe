/*
 * Turns a project's unsaved edit journals into one byte string and back. The order of the put
 * calls in encodeParkedEdits is the file format, and decodeParkedEdits must read the fields in
 * exactly that order. The reader's failure flag is sticky, so the decoder can read a whole record
 * and then test once whether it was sound. The result is gathered in a local object and handed
 * over at the end.
 */
#include "cloud/parked_edits.h"

#include <cstring>

namespace zelt {
namespace {

// Shifting puts the low byte first whatever the host's byte order: 0x01020304 gives 04 03 02 01.
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void putU64(std::string& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void putIndices(std::string& out, const std::vector<std::uint64_t>& values)
{
    putU64(out, values.size());
    for (std::uint64_t v : values) putU64(out, v);
}

void putBytes(std::string& out, const std::vector<std::uint8_t>& values)
{
    putU64(out, values.size());
    out.append(reinterpret_cast<const char*>(values.data()), values.size());
}

// Equal neighbours fail as well, so 3, 3 is refused; empty lists and lists of one entry pass.
bool strictlyAscending(const std::vector<std::uint64_t>& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] <= v[i - 1]) return false;
    return true;
}

}  // namespace

std::string parkedEditsPath(const std::string& projectPath)
{
    return projectPath.empty() ? std::string() : projectPath + ".edits";
}

std::string encodeParkedEdits(const JournalMap& journals, std::uint64_t projectSize, std::int64_t projectTime)
{
    std::string out(kParkedEditsMagic, kParkedEditsMagicSize);
    putU64(out, projectSize);
    // A negative time survives the unsigned type: -1 is written as eight FF bytes and the decoder
    // casts it back.
    putU64(out, std::uint64_t(projectTime));
    // The record count stands before the records, so it takes a pass of its own. Its test must
    // match the one in the writing loop, or the decoder would expect more or fewer records than
    // follow.
    std::uint32_t records = 0;
    for (const auto& [path, journal] : journals)
        if (journal && !journal->empty()) ++records;
    putU32(out, records);
    for (const auto& [path, journal] : journals) {
        if (!journal || journal->empty()) continue;
        putU32(out, std::uint32_t(path.size()));
        out += path;
        putIndices(out, journal->deleted);
        putBytes(out, journal->deletedClasses);
        putIndices(out, journal->reclassified);
        putBytes(out, journal->oldClasses);
        putBytes(out, journal->newClasses);
    }
    return out;
}

std::uint64_t EditsReader::u64()
{
    // The cursor moves only after a check like this one, so pos never passes the end and the
    // subtraction cannot wrap.
    if (!ok || bytes.size() - pos < 8) {
        ok = false;
        return 0;
    }
    std::uint64_t v = 0;
    // The cast to an unsigned byte comes first: where char is signed, a byte of FF would otherwise
    // widen to a value with all its upper bits set.
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(std::uint8_t(bytes[pos + std::size_t(i)])) << (8 * i);
    pos += 8;
    return v;
}

std::uint32_t EditsReader::u32()
{
    if (!ok || bytes.size() - pos < 4) {
        ok = false;
        return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(bytes[pos + std::size_t(i)])) << (8 * i);
    pos += 4;
    return v;
}

std::vector<std::uint64_t> EditsReader::indexList()
{
    const std::uint64_t count = u64();
    // Divide the room instead of multiplying the count: 8 x count wraps for a count above 2^61.
    if (!ok || count > (bytes.size() - pos) / 8) {
        ok = false;
        return {};
    }
    std::vector<std::uint64_t> out(count);
    for (std::uint64_t& v : out) v = u64();
    return out;
}

std::vector<std::uint8_t> EditsReader::byteArray()
{
    const std::uint64_t count = u64();
    if (!ok || count > bytes.size() - pos) {
        ok = false;
        return {};
    }
    std::vector<std::uint8_t> out(count);
    // An empty vector's data() may be null, which memcpy does not accept even for a length of
    // zero.
    if (count) std::memcpy(out.data(), bytes.data() + pos, count);
    pos += count;
    return out;
}

std::string EditsReader::text(std::uint32_t length)
{
    if (!ok || length > bytes.size() - pos) {
        ok = false;
        return {};
    }
    std::string out = bytes.substr(pos, length);
    pos += length;
    return out;
}

ParkedEditsRead decodeParkedEdits(const std::string& bytes, bool stampOk, std::uint64_t projectSize,
                                  std::int64_t projectTime, ParkedEditsContent& out)
{
    out = ParkedEditsContent{};
    if (bytes.size() < kParkedEditsMagicSize || bytes.compare(0, kParkedEditsMagicSize, kParkedEditsMagic) != 0)
        return ParkedEditsRead::unreadable;
    EditsReader in{bytes, kParkedEditsMagicSize};
    const std::uint64_t size = in.u64();
    const std::int64_t time = std::int64_t(in.u64());
    if (!stampOk || size != projectSize || time != projectTime) return ParkedEditsRead::otherState;
    const std::uint32_t records = in.u32();
    ParkedEditsContent content;
    for (std::uint32_t r = 0; r < records && in.ok; ++r) {
        const std::uint32_t length = in.u32();
        std::string path = in.text(length);
        auto journal = std::make_shared<EditJournal>();
        journal->deleted = in.indexList();
        journal->deletedClasses = in.byteArray();
        journal->reclassified = in.indexList();
        journal->oldClasses = in.byteArray();
        journal->newClasses = in.byteArray();
        // Duplicates count as out of order: the appliers binary-search the lists and take each index once.
        if (journal->deletedClasses.size() != journal->deleted.size() ||
            journal->oldClasses.size() != journal->reclassified.size() ||
            journal->newClasses.size() != journal->reclassified.size() || !strictlyAscending(journal->deleted) ||
            !strictlyAscending(journal->reclassified))
            in.ok = false;
        if (!in.ok) break;
        content.journals[path] = std::move(journal);
    }
    if (!in.ok) return ParkedEditsRead::damaged;
    // Counted from the finished map and not in the loop above: when a path occurs twice, its later
    // journal replaces the earlier one and only the later may count.
    for (const auto& [path, journal] : content.journals) {
        content.deleted += journal->deleted.size();
        content.reclassified += journal->reclassified.size();
    }
    out = std::move(content);
    return ParkedEditsRead::applied;
}

}  // namespace zelt
