// Crash safety of in-place updates: the writer is stopped at every change it makes to the file (as a crash
// would stop it, or as a failing disk would fail it), and opening the pack afterwards must give the old
// complete state or the new one, never a mix; a later update must work.
#include <gtest/gtest.h>

#include <filesystem>

#include "cloud/pack/pack_test_data.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace zelt::pack;
using zelt::test::readFile;
using zelt::test::writeBytes;

struct State {
    std::string document;
    std::string points;
};

const State kOld{"old document", zelt::test::octreeLikeBytes("points.bin", 262144 * 2 + 100, 1)};
const State kNew{"new document", zelt::test::octreeLikeBytes("points.bin", 262144 * 3 + 16, 2)};

void writeBase(const std::string& path)
{
    PackWriter w;
    Toc toc;
    CloudEntry e;
    e.name = "scan";
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.putBytes(kOld.document.data(), kOld.document.size(), false, toc.document));
    BlobRef ref;
    ASSERT_TRUE(w.putBytes(kOld.points.data(), kOld.points.size(), false, ref, nullptr, codingForFile("points.bin")));
    e.setFile("points.bin", ref);
    const std::string names = "kept";
    ASSERT_TRUE(w.putBytes(names.data(), names.size(), true, ref));
    e.setFile("names.txt", ref);
    toc.clouds.push_back(e);
    ASSERT_TRUE(w.commit(toc));
}

// The update the save would make: a new document and rewritten points, the other files kept as they are.
bool runUpdate(const std::string& path, const State& s, const WriteSeam& seam, std::string* error = nullptr)
{
    auto pack = PackFile::open(path, error);
    if (!pack) return false;
    PackWriter w;
    w.threads = 2;
    w.setWriteSeam(seam);
    if (!w.openForUpdate(*pack, error)) return false;
    Toc toc = pack->toc;
    CloudEntry& e = toc.clouds[0];
    BlobRef ref;
    if (!w.putBytes(s.document.data(), s.document.size(), false, toc.document, error)) return false;
    if (!w.beginFile(error, codingForFile("points.bin"))) return false;
    for (std::size_t at = 0; at < s.points.size(); at += 100000)
        if (!w.appendFileBytes(s.points.data() + at, std::min<std::size_t>(100000, s.points.size() - at), error))
            return false;
    if (!w.endFile(ref, error)) return false;
    e.setFile("points.bin", ref);
    ++e.revision;
    return w.commit(toc, error);
}

// Opens the pack and tells which complete state it holds.
const State* stateOf(const std::string& path, std::string& why)
{
    auto pack = PackFile::open(path, &why);
    if (!pack) return nullptr;
    std::string doc, points, names;
    const CloudEntry& e = pack->toc.clouds.at(0);
    if (!pack->readBlob(pack->toc.document, doc, &why) || !pack->readBlob(*e.findFile("points.bin"), points, &why) ||
        !pack->readBlob(*e.findFile("names.txt"), names, &why))
        return nullptr;
    if (names != "kept") return nullptr;
    for (const State* s : {&kOld, &kNew})
        if (doc == s->document && points == s->points) return s;
    why = "a mix of states";
    return nullptr;
}

int countSteps(const std::string& base, const std::string& path)
{
    fs::copy_file(base, path, fs::copy_options::overwrite_existing);
    int steps = 0;
    EXPECT_TRUE(runUpdate(path, kNew, [&](const WriteStep&) {
        ++steps;
        return StepFate::proceed;
    }));
    return steps;
}

TEST(PackCrash, CutAtEveryStepOfAnUpdateGivesTheOldOrTheNewState)
{
    zelt::test::TempDir dir;
    const std::string base = (dir / "base.zelta").string(), path = (dir / "p.zelta").string();
    writeBase(base);
    const int steps = countSteps(base, path);
    ASSERT_GT(steps, 6);
    int sawOld = 0, sawNew = 0;
    for (StepFate fate : {StepFate::crash, StepFate::tornCrash}) {
        for (int k = 0; k < steps; ++k) {
            fs::copy_file(base, path, fs::copy_options::overwrite_existing);
            int n = 0;
            EXPECT_FALSE(runUpdate(path, kNew, [&](const WriteStep&) { return n++ == k ? fate : StepFate::proceed; }));
            std::string why;
            const State* s = stateOf(path, why);
            ASSERT_TRUE(s) << "step " << k << ": " << why;
            (s == &kOld ? sawOld : sawNew)++;
            // Only a crash after the new header is complete may show the new state.
            if (k < steps - 2) {
                EXPECT_EQ(s, &kOld) << "step " << k;
            }
            // And the next save over the crashed file works.
            std::string error;
            ASSERT_TRUE(runUpdate(path, kNew, {}, &error)) << "step " << k << ": " << error;
            ASSERT_EQ(stateOf(path, why), &kNew) << "step " << k << ": " << why;
        }
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);  // the crash on the last flush, after the header went out whole
}

// A power cut may also lose every write since the last flush: the file is then as it was at that flush.
TEST(PackCrash, PowerCutLosingUnflushedWritesGivesTheOldOrTheNewState)
{
    zelt::test::TempDir dir;
    const std::string base = (dir / "base.zelta").string(), path = (dir / "p.zelta").string();
    writeBase(base);
    const int steps = countSteps(base, path);
    for (int k = 0; k < steps; ++k) {
        fs::copy_file(base, path, fs::copy_options::overwrite_existing);
        std::string lastFlushed = readFile(base);
        int n = 0;
        runUpdate(path, kNew, [&](const WriteStep& s) {
            if (n++ == k) return StepFate::crash;
            if (s.kind == WriteStep::Kind::flush) lastFlushed = readFile(path);  // what this flush makes durable
            return StepFate::proceed;
        });
        writeBytes(path, lastFlushed);
        std::string why;
        ASSERT_TRUE(stateOf(path, why)) << "step " << k << ": " << why;
        std::string error;
        ASSERT_TRUE(runUpdate(path, kNew, {}, &error)) << "step " << k << ": " << error;
    }
}

TEST(PackCrash, FailureAtEveryStepLeavesTheOldFileExactly)
{
    zelt::test::TempDir dir;
    const std::string base = (dir / "base.zelta").string(), path = (dir / "p.zelta").string();
    writeBase(base);
    const std::string before = readFile(base);
    const int steps = countSteps(base, path);
    // The last step is the flush after the header; failing the header write or that flush is where a
    // newer header may already be on disk, and abort must put the old slot back.
    for (int k = 0; k < steps; ++k) {
        fs::copy_file(base, path, fs::copy_options::overwrite_existing);
        int n = 0;
        std::string error;
        EXPECT_FALSE(runUpdate(path, kNew, [&](const WriteStep&) { return n++ == k ? StepFate::fail : StepFate::proceed; },
                               &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(readFile(path) == before) << "step " << k << ": " << error;
        ASSERT_TRUE(runUpdate(path, kNew, {}, &error)) << "step " << k << ": " << error;
    }
}

TEST(PackCrash, HeaderFailureMessageNamesThePack)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string();
    writeBase(path);
    std::string error;
    EXPECT_FALSE(runUpdate(path, kNew, [](const WriteStep& s) {
        return s.kind == WriteStep::Kind::write && s.offset == 4096 ? StepFate::fail : StepFate::proceed;
    }, &error));
    EXPECT_EQ(error.rfind("cannot write the header of " + path + " (system error", 0), 0u) << error;
}

TEST(PackCrash, APackCutAfterItsSecondSaveOpensTheFirstAndSaysSo)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string();
    writeBase(path);
    const auto firstSize = fs::file_size(path);
    {
        auto first = PackFile::open(path);
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->olderSaveOpened) << "a fresh pack holds its one save in both slots";
    }
    ASSERT_TRUE(runUpdate(path, kNew, {}));
    {
        auto second = PackFile::open(path);
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->olderSaveOpened);
    }
    fs::resize_file(path, firstSize);
    std::string why;
    auto pack = PackFile::open(path, &why);
    ASSERT_TRUE(pack) << why;
    EXPECT_TRUE(pack->olderSaveOpened);
    EXPECT_EQ(stateOf(path, why), &kOld) << why;
}

TEST(PackCrash, DamagedNewerSlotFallsBackAndTheNextUpdateWorks)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string();
    // The newer state lives in slot 1 after one update; its header, or its table of contents.
    for (int which = 0; which < 2; ++which) {
        writeBase(path);
        ASSERT_TRUE(runUpdate(path, kNew, {}));
        auto newer = PackFile::open(path);
        ASSERT_TRUE(newer);
        ASSERT_EQ(newer->slot, 1);
        std::string raw = readFile(path);
        const std::uint64_t at = which == 0 ? 4096 + 20 : newer->header.tocOffset + 30;
        raw[at] ^= 0x10;
        newer.reset();
        writeBytes(path, raw);

        std::string why;
        auto pack = PackFile::open(path, &why);
        ASSERT_TRUE(pack) << why;
        EXPECT_EQ(pack->slot, 0) << which;
        EXPECT_TRUE(pack->olderSaveOpened) << which;
        EXPECT_EQ(stateOf(path, why), &kOld) << which << why;
        std::string error;
        ASSERT_TRUE(runUpdate(path, kNew, {}, &error)) << which << ": " << error;
        EXPECT_EQ(stateOf(path, why), &kNew) << which << why;
        auto after = PackFile::open(path);
        EXPECT_EQ(after->slot, 1);
        EXPECT_FALSE(after->olderSaveOpened) << which;
        // Over a damaged header the update is sequence 2 again; over a stale newer slot it goes past it.
        EXPECT_EQ(after->toc.sequence, which == 0 ? 2u : 3u);
    }
}

}  // namespace
