/*
 * These tests write packs with PackWriter, reopen them with PackFile and compare what comes back
 * with the bytes that went in. Most follow one path: create or openForUpdate, then putBytes,
 * putFile or the beginFile, appendFileBytes, endFile sequence, then commit with a Toc holding the
 * returned BlobRefs. Nothing is read back before commit has succeeded, and each test works in its
 * own TempDir, so no state passes between them. Others leave that path on purpose, through misuse,
 * cancelling, failed reads, refused threads or an outdated open, and check the error text and what
 * is left on disk.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "cloud/octree/octree_reader.h"
#include "cloud/pack/pack_test_data.h"
#include "core/thread_start.h"
#include "platform/file_faults.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace zelt::pack;
using zelt::test::readFile;
using zelt::test::sampleCloudFiles;

const std::string kDocument = R"({"project":"survey","clouds":["scan1"]})";

// A fresh pack with one cloud of every stored file kind, the document and a thumbnail.
Toc writeSamplePack(const std::string& path, unsigned seed = 1)
{
    // EXPECT rather than ASSERT throughout, because gtest's ASSERT macros return without a value
    // and do not compile in a function that returns a Toc. A failed step is recorded and the rest
    // still runs.
    PackWriter w;
    std::string error;
    EXPECT_TRUE(w.create(path, &error)) << error;
    Toc toc;
    EXPECT_TRUE(w.putBytes(kDocument.data(), kDocument.size(), false, toc.document, &error)) << error;
    const std::string png = "\x89PNG fake thumbnail";
    EXPECT_TRUE(w.putBytes(png.data(), png.size(), false, toc.thumbnail, &error)) << error;
    CloudEntry e;
    e.name = "scan1";
    e.cloudMax = {40, 40, 2};
    e.hasLasOffset = true;
    e.lasOffset = {500000, 4000000, 0};
    // extraValue is left unset here on purpose: the first test expects it to read back as NaN, the
    // sign of no value.
    e.extraText = "note";
    e.sourceFolder = "/data/scan1.octree";
    auto files = sampleCloudFiles(seed);
    files.push_back({"station.txt", "station 1"});
    files.push_back({"time.txt", "12:00"});
    EXPECT_TRUE(zelt::test::putCloudFiles(w, e, files, &error)) << error;
    toc.clouds.push_back(e);
    EXPECT_TRUE(w.commit(toc, &error)) << error;
    return toc;
}

// Reads every sample file whole, then in ranges, and checks that the coding and placement recorded
// in each reference follow from the file's name and size.
TEST(PackRoundTrip, EveryKindAndCodingReadsBackWholeAndInRanges)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string();
    writeSamplePack(path);
    std::string error;
    auto pack = PackFile::open(path, &error);
    ASSERT_TRUE(pack) << error;
    // A first commit leaves both header slots with sequence 1, and the tie goes to slot 0.
    EXPECT_EQ(pack->slot, 0);
    EXPECT_EQ(pack->toc.sequence, 1u);
    EXPECT_EQ(pack->dataEnd, pack->fileSize);
    // liveBytes comes from the stored table while countLiveBytes sums it anew, so the two agree
    // only if the writer counted every reference.
    EXPECT_EQ(pack->toc.liveBytes, pack->toc.countLiveBytes());
    ASSERT_EQ(pack->toc.clouds.size(), 1u);
    const CloudEntry& e = pack->toc.clouds[0];
    EXPECT_TRUE(e.hasLasOffset);
    EXPECT_EQ(e.lasOffset[1], 4000000.0);
    EXPECT_TRUE(std::isnan(e.extraValue));
    EXPECT_EQ(e.sourceFolder, "/data/scan1.octree");

    std::string doc;
    ASSERT_TRUE(pack->readBlob(pack->toc.document, doc, &error)) << error;
    EXPECT_EQ(doc, kDocument);
    // The document is far below the inline limit, yet stays out of the table because
    // writeSamplePack passes false for allowInline.
    EXPECT_FALSE(pack->toc.document.inlined);

    // The contents are generated again instead of being handed over: the generator is seeded, so
    // the default seed 1 gives the very bytes writeSamplePack stored.
    auto files = sampleCloudFiles();
    files.push_back({"station.txt", "station 1"});
    for (const auto& [name, bytes] : files) {
        const BlobRef* ref = e.findFile(name);
        ASSERT_TRUE(ref) << name;
        const bool chunked = codingForFile(name).chunked;
        EXPECT_EQ(ref->coding, chunked ? 1 : 0) << name;
        EXPECT_EQ(ref->inlined, !chunked && bytes.size() <= kInlineLimit) << name;
        // Only files stored in the data area have an offset to align; inlined ones live in the
        // table.
        if (!ref->inlined) {
            EXPECT_EQ(ref->offset % 64, 0u) << name;
        }
        // For a chunked file the stored size includes coding and chunk table, so contentSize is
        // what must equal the original length.
        EXPECT_EQ(ref->contentSize(), bytes.size()) << name;
        std::string all;
        ASSERT_TRUE(pack->readBlob(*ref, all, &error)) << name << ": " << error;
        EXPECT_TRUE(all == bytes) << name;
        // Ranges from the middle, across chunk boundaries, and ending exactly at the end.
        const std::uint64_t n = bytes.size();
        // For points.bin, n is 786472: the second range reads 262140 to 262149, four bytes from
        // chunk 0 and six from chunk 1. The fourth is the last byte alone, and the fifth asks for
        // nothing at the very end, which must succeed. For the empty crops.txt all five shrink to
        // zero bytes at offset 0.
        const std::pair<std::uint64_t, std::uint64_t> ranges[] = {
            {n / 2, std::min<std::uint64_t>(100, n - n / 2)}, {n > 262150 ? 262140 : 0, n > 262150 ? 10 : n},
            {0, n}, {n ? n - 1 : 0, n ? 1 : 0}, {n, 0}};
        for (auto [off, len] : ranges) {
            std::string part(len, '\0');
            ASSERT_TRUE(pack->readBlobRange(*ref, off, part.data(), len, &error)) << name << " " << off;
            EXPECT_TRUE(part == bytes.substr(off, len)) << name << " " << off;
        }
        char c;
        EXPECT_FALSE(pack->readBlobRange(*ref, n, &c, 1, &error)) << name;
        EXPECT_EQ(error, "read past the end of a stored file");
        // Offset plus length wraps round to 1 here, so a bounds check that simply adds the two
        // would let this read through.
        EXPECT_FALSE(pack->readBlobRange(*ref, ~0ull, &c, 2, &error)) << name;
    }
    // Chunk sizes: class.bin is two full chunks and a short one; hierarchy.bin chunks are 24 bytes short.
    FileHandle slot;
    // ChunkTable::load is given a handle that is already open, unlike the readStored calls further
    // down, which start from an empty one.
    ASSERT_TRUE(duplicateHandle(pack->handle(), slot));
    auto classes = ChunkTable::load(*pack, *e.findFile("class.bin"), slot, &error);
    ASSERT_TRUE(classes) << error;
    ASSERT_EQ(classes->chunks.size(), 3u);
    EXPECT_EQ(classes->chunks[1].rawSize, 262144u);
    EXPECT_EQ(classes->chunks[2].rawSize, 7u);
    auto nodes = ChunkTable::load(*pack, *e.findFile("hierarchy.bin"), slot, &error);
    ASSERT_TRUE(nodes);
    // 262120 is 6553 nodes of 40 bytes, the largest multiple of 40 that fits in 262144, so no node
    // is split between two chunks.
    EXPECT_EQ(nodes->chunks[0].rawSize, 262120u);
    EXPECT_EQ(nodes->recordWidth, 40u);
}

// Puts files whose sizes sit on, just below and just above the chunk and inline limits, then
// checks contents, placement and padding.
TEST(PackRoundTrip, SizeEdges)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "edges.zelta").string();
    PackWriter w;
    w.threads = 3;
    std::string error;
    ASSERT_TRUE(w.create(path, &error));
    // The limits at work are 262144 for points.bin, 262120 for hierarchy.bin with its 40-byte
    // records, and 65536 for inlining. Where allowInline is false even an empty names.txt must not
    // depend on inlining to read back.
    struct Case {
        std::string name;
        std::uint64_t size;
        bool allowInline;
    } cases[] = {{"class.bin", 0, false},          {"points.bin", 262144, false}, {"points.bin", 262145, false},
                 {"points.bin", 262143, false},    {"points.bin", 262144 * 7 - 3, false},
                 {"hierarchy.bin", 262120, false}, {"hierarchy.bin", 262121, false},
                 {"names.txt", 65536, true},       {"names.txt", 65537, true}, {"names.txt", 0, false},
                 {"normals.bin", 3, false}};
    Toc toc;
    CloudEntry e;
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        contents.push_back(zelt::test::octreeLikeBytes(cases[i].name, cases[i].size, unsigned(i)));
        BlobRef ref;
        ASSERT_TRUE(w.putBytes(contents[i].data(), contents[i].size(), cases[i].allowInline, ref, &error,
                               codingForFile(cases[i].name)))
            << error;
        // Entries are named by case number because points.bin and others occur several times. The
        // index also ties files[i] to contents[i] and to cases[i] in the checks below.
        e.files.push_back({std::to_string(i), ref});
    }
    toc.clouds.push_back(e);
    ASSERT_TRUE(w.commit(toc, &error));
    auto pack = PackFile::open(path, &error);
    ASSERT_TRUE(pack) << error;
    const auto& files = pack->toc.clouds[0].files;
    EXPECT_EQ(files[0].ref.size, 28u);  // an empty chunked file: empty table and footer
    EXPECT_EQ(files[0].ref.rawSize, 0u);
    EXPECT_TRUE(files[7].ref.inlined);
    EXPECT_FALSE(files[8].ref.inlined);
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string back;
        ASSERT_TRUE(pack->readBlob(files[i].ref, back, &error)) << i << ": " << error;
        EXPECT_TRUE(back == contents[i]) << i;
    }
    // Every stored file and the table begin on a multiple of 64, the gaps are zero.
    const std::string raw = readFile(path);
    // Data begins after two header slots of 4096 bytes. The walk relies on the entries being in
    // the order they were written, so each offset lies at or after the previous end. A 28-byte
    // file at 8192, say, ends at 8220; the next multiple of 64 is 8256, which leaves 36 zero bytes
    // to check.
    std::uint64_t end = 8192;
    for (const auto& f : files) {
        if (f.ref.inlined) continue;
        EXPECT_EQ(f.ref.offset % 64, 0u);
        EXPECT_EQ(raw.substr(end, f.ref.offset - end), std::string(f.ref.offset - end, '\0'));
        end = f.ref.offset + f.ref.size;
    }
    EXPECT_EQ(pack->header.tocOffset % 64, 0u);
}

// Looks into ReadCache after each read to see which chunk was kept decoded and which chunks were
// fetched together.
TEST(PackRoundTrip, ReaderCachesTheDecodedChunkAndBatchesRuns)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string();
    writeSamplePack(path);
    auto pack = PackFile::open(path);
    ASSERT_TRUE(pack);
    const BlobRef& ref = *pack->toc.clouds[0].findFile("points.bin");
    // Index 2 is points.bin in the list sampleCloudFiles returns; reordering that list breaks this
    // test and the update test below.
    const std::string points = sampleCloudFiles()[2].second;
    FileHandle slot;
    ReadCache cache;
    char b;
    ASSERT_TRUE(pack->readStored(ref, slot, &cache, 300000, &b, 1));
    EXPECT_EQ(b, points[300000]);
    // 300000 / 262144 is 1, so the second chunk is the one decoded. The cache tells files apart by
    // their offset in the pack.
    EXPECT_EQ(cache.decodedChunk, 1u);
    EXPECT_EQ(cache.decodedBlob, ref.offset);
    // The neighbouring byte comes from the cache, even with the handle gone.
    closeHandle(slot);
    FileHandle closed;
    ASSERT_TRUE(pack->readStored(ref, closed, &cache, 300001, &b, 1));
    EXPECT_EQ(b, points[300001]);
    // A run of whole chunks is read as one batch; the request's last chunk alone.
    std::string run(262144 * 3, '\0');
    FileHandle s2;
    // A new cache, so that the chunk decoded above cannot stand in for part of the run and change
    // the batch.
    ReadCache c2;
    ASSERT_TRUE(pack->readStored(ref, s2, &c2, 0, run.data(), run.size()));
    EXPECT_TRUE(run == points.substr(0, run.size()));
    EXPECT_EQ(c2.batchFirst, 0u);
    // batchEnd is one past the last chunk: chunks 0, 1 and 2 give 0 and 3.
    EXPECT_EQ(c2.batchEnd, 3u);
}

// Runs of chunks come in reads of at most 8 MiB of stored bytes: 60 raw chunks of 256 KiB are two batches,
// 0 to 31 (exactly 8 MiB) and 32 to 59.
TEST(PackRoundTrip, BatchesStayWithinEightMebibytes)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string();
    // Random bytes do not compress, so each chunk is stored at its full 256 KiB and the batch
    // limit falls on a whole number of chunks: 8 MiB / 256 KiB = 32.
    const std::string noise = zelt::test::octreeLikeBytes("noise", 60 * 262144, 5);
    PackWriter w;
    ASSERT_TRUE(w.create(path));
    Toc toc;
    CloudEntry e;
    BlobRef ref;
    ASSERT_TRUE(w.putBytes(noise.data(), noise.size(), false, ref, nullptr, codingForFile("class.bin")));
    // The overhead is 28 fixed bytes plus 9 per chunk, here 568. With no chunks it is the 28 that
    // SizeEdges expects for an empty file.
    EXPECT_EQ(ref.size, noise.size() + 12 + 60 * 9 + 16);  // every chunk kept raw
    e.setFile("class.bin", ref);
    toc.clouds.push_back(e);
    ASSERT_TRUE(w.commit(toc));
    auto pack = PackFile::open(path);
    ASSERT_TRUE(pack);
    FileHandle slot;
    ReadCache cache;
    std::string back(noise.size(), '\0');
    ASSERT_TRUE(pack->readStored(pack->toc.clouds[0].files[0].ref, slot, &cache, 0, back.data(), back.size()));
    EXPECT_TRUE(back == noise);
    // The cache holds just the latest batch, so after the full read chunks 32 to 59 remain, 28
    // chunks or 7 MiB.
    EXPECT_EQ(cache.batchFirst, 32u);
    EXPECT_EQ(cache.batchEnd, 60u);
    EXPECT_EQ(cache.batch.size(), 28u * 262144);
}

// Commits twice on top of a fresh pack and follows the sequence numbers through the two header
// slots at 0 and 4096.
TEST(PackRoundTrip, HeadersAndSequencesOfUpdates)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string();
    Toc toc = writeSamplePack(path);
    std::string raw = readFile(path);
    EXPECT_EQ(raw.substr(0, 128), raw.substr(4096, 128));
    EXPECT_EQ(decodeHeader(raw.data()).sequence, 1u);

    // Opens the pack anew on each call, since openForUpdate refuses one that was opened before the
    // last commit. The copied Toc carries the cloud references over, so only the document is
    // written again. Writer and pack are gone when the lambda returns, which leaves the file free
    // for the next call.
    auto update = [&](const std::string& doc) {
        auto pack = PackFile::open(path);
        EXPECT_TRUE(pack);
        PackWriter w;
        std::string error;
        EXPECT_TRUE(w.openForUpdate(*pack, &error)) << error;
        Toc next = pack->toc;
        EXPECT_TRUE(w.putBytes(doc.data(), doc.size(), false, next.document, &error));
        EXPECT_TRUE(w.commit(next, &error)) << error;
    };
    update("second");
    raw = readFile(path);
    // Commits alternate between the slots: sequence 2 goes to the second while the first still
    // holds 1, then 3 replaces 1. The header of the previous state is thus never the one being
    // overwritten.
    EXPECT_EQ(decodeHeader(raw.data() + 4096).sequence, 2u);
    EXPECT_EQ(decodeHeader(raw.data()).sequence, 1u);
    update("third");
    raw = readFile(path);
    EXPECT_EQ(decodeHeader(raw.data()).sequence, 3u);
    auto pack = PackFile::open(path);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->slot, 0);
    std::string doc;
    ASSERT_TRUE(pack->readBlob(pack->toc.document, doc));
    EXPECT_EQ(doc, "third");
    // Unchanged clouds kept their references and still read back.
    std::string points;
    ASSERT_TRUE(pack->readBlob(*pack->toc.clouds[0].findFile("points.bin"), points));
    EXPECT_TRUE(points == sampleCloudFiles()[2].second);
    EXPECT_LT(pack->toc.liveBytes, pack->fileSize);
}

TEST(PackRoundTrip, UpdateFromAnOutdatedOpenIsRefusedAndChangesNothing)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string();
    writeSamplePack(path);
    auto old = PackFile::open(path);
    {
        // The inner scope matters: the writer must be gone before the next openForUpdate, or the
        // refusal could be for a pack in use instead of an outdated one. Committing the unchanged
        // table is enough to make the earlier open outdated.
        auto pack = PackFile::open(path);
        PackWriter w;
        ASSERT_TRUE(w.openForUpdate(*pack));
        ASSERT_TRUE(w.commit(pack->toc));
    }
    const std::string before = readFile(path);
    PackWriter w;
    std::string error;
    EXPECT_FALSE(w.openForUpdate(*old, &error));
    EXPECT_EQ(error, path + " was saved by another ZELTA since it was opened here");
    EXPECT_EQ(readFile(path), before);

    // While one writer holds the pack, a second is told it is being saved.
    auto cur = PackFile::open(path);
    PackWriter first, second;
    ASSERT_TRUE(first.openForUpdate(*cur));
    EXPECT_FALSE(second.openForUpdate(*cur, &error));
    EXPECT_EQ(error, path + " is being saved by another program");
}

// Calls the writer out of order, cancels it halfway and drops it, and expects the disk to look as
// it did before.
TEST(PackRoundTrip, MisuseCancelAndAbort)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string();
    writeSamplePack(path);
    const std::string before = readFile(path);
    auto pack = PackFile::open(path);
    // The writer keeps a pointer to this flag, so the flag is declared outside the block and
    // outlives it.
    std::atomic<std::uint8_t> cancel{0};
    std::string error;
    {
        PackWriter w;
        w.cancel = &cancel;
        ASSERT_TRUE(w.openForUpdate(*pack, &error)) << error;
        BlobRef ref;
        EXPECT_FALSE(w.endFile(ref, &error));
        EXPECT_EQ(error, "pack writer misuse");
        ASSERT_TRUE(w.beginFile(&error));
        EXPECT_FALSE(w.beginFile(&error));
        EXPECT_EQ(error, "pack writer misuse");
        EXPECT_FALSE(w.commit(pack->toc, &error));
        EXPECT_EQ(error, "pack writer misuse");
        // The refused calls did no damage: the file begun above is still open and can be filled
        // and ended normally.
        ASSERT_TRUE(w.appendFileBytes("abc", 3, &error));
        ASSERT_TRUE(w.endFile(ref, &error));
        // A cancel during a copy ends the next append.
        const std::string src = (dir / "big.bin").string();
        zelt::test::writeBytes(src, std::string(20 << 20, 'x'));
        cancel = 1;
        EXPECT_FALSE(w.putFile(src, 0, 20 << 20, ref, &error, codingForFile("points.bin")));
        EXPECT_EQ(error, "cancelled");
        w.abort();
    }
    EXPECT_EQ(readFile(path), before);  // back to exactly its old length and bytes
    {
        PackWriter w;
        const std::string fresh = (dir / "fresh.zelta").string();
        ASSERT_TRUE(w.create(fresh));
        EXPECT_TRUE(fs::exists(fresh));
    }  // the destructor aborts: a new file disappears
    EXPECT_FALSE(fs::exists(dir / "fresh.zelta"));
}

// Chunks are coded while later ones are still arriving, at most two per worker on their way at once (the memory
// bound), and the stored bytes do not depend on how many threads coded them.
// A source read that fails, in the first piece of a copy or a later one, ends the copy with the source's name
// and the system's reason, and the new pack goes on abort.
TEST(PackRoundTrip, AFailedSourceReadEndsTheCopyWithItsReason)
{
    zelt::test::TempDir dir;
    const std::string src = (dir / "big.bin").string();
    zelt::test::writeBytes(src, std::string(9 << 20, 'x'));  // five pieces
    for (unsigned nth : {1u, 3u}) {
        SCOPED_TRACE(nth);
        const std::string path = (dir / "p.zelta").string();
        PackWriter w;
        std::string error;
        ASSERT_TRUE(w.create(path, &error)) << error;
        BlobRef ref;
        {
            // The scope closes right after putFile, so that the create before it and the abort
            // after it meet no injected failure.
            zelt::platform::FileFailureScope failing(zelt::platform::FileOp::Read, nth, EIO);
            EXPECT_FALSE(w.putFile(src, 0, 9 << 20, ref, &error, codingForFile("points.bin")));
        }
        EXPECT_NE(error.find("cannot read " + src), std::string::npos) << error;
        EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
        w.abort();
        EXPECT_FALSE(fs::exists(path));
    }
}

// A coding thread the system refuses, the first or a later one, ends the file with a sentence; the pack being
// written goes with the writer, so no half-written pack stays at the path.
TEST(PackRoundTrip, ACodingThreadTheSystemRefusesEndsTheFileWithASentenceAndLeavesNoPack)
{
    zelt::test::TempDir dir;
    const std::string points = zelt::test::octreeLikeBytes("points.bin", 4 * 262144);
    const std::string path = (dir / "p.zelta").string();
    for (unsigned refused : {1u, 2u, 3u}) {
        SCOPED_TRACE(refused);
        std::string error;
        {
            PackWriter w;
            w.threads = 3;
            ASSERT_TRUE(w.create(path, &error)) << error;
            ASSERT_TRUE(w.beginFile(&error, codingForFile("points.bin"))) << error;
            zelt::ThreadStartFailureScope scope(refused);
            // The refusal may surface in an append or only in endFile. The loop stops at the first
            // failed append and endFile is then skipped, so error keeps the first message.
            bool written = true;
            for (std::size_t at = 0; written && at < points.size(); at += 262144)
                written = w.appendFileBytes(points.data() + at, 262144, &error);
            BlobRef ref;
            EXPECT_FALSE(written && w.endFile(ref, &error));
        }
        // rfind with position 0 tests for a prefix; the reason in the brackets is left open.
        EXPECT_EQ(error.rfind("the compression threads could not be started (", 0), 0u) << error;
        EXPECT_FALSE(fs::exists(path));
    }
}

// Feeds 40 full chunks and a 10-byte tail one append at a time, watching how far coding lags
// behind, and compares the stored bytes across thread counts.
TEST(PackRoundTrip, CodingPipelineIsBoundedAndGivesTheSameBytesOnAnyThreadCount)
{
    zelt::test::TempDir dir;
    const std::string points = zelt::test::octreeLikeBytes("points.bin", 40 * 262144 + 10);
    std::string first;
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        const std::string path = (dir / ("p" + std::to_string(threads) + ".zelta")).string();
        PackWriter w;
        w.threads = threads;
        ASSERT_TRUE(w.create(path));
        ASSERT_TRUE(w.beginFile(nullptr, codingForFile("points.bin")));
        for (std::uint64_t at = 0, n = 0; at < points.size(); at += 262144, ++n) {
            ASSERT_TRUE(w.appendFileBytes(points.data() + at, std::min<std::size_t>(262144, points.size() - at)));
            // The last append brings just the 10-byte tail, which is not a full chunk, so the
            // count of full chunks stops at 40.
            const std::uint64_t full = std::min<std::uint64_t>(n + 1, 40);
            EXPECT_LE(w.chunksCompressed(), full);
            // With one thread no lag is allowed, so each chunk is coded before its append returns.
            // With 3 threads at most 5 full chunks may still be waiting, with 8 at most 15.
            EXPECT_GE(w.chunksCompressed() + (threads == 1 ? 0 : 2 * threads - 1), full);
        }
        BlobRef ref;
        ASSERT_TRUE(w.endFile(ref));
        // endFile codes the short tail as chunk 41 and waits for all the others.
        EXPECT_EQ(w.chunksCompressed(), 41u);
        EXPECT_EQ(ref.rawSize, points.size());
        Toc toc;
        CloudEntry e;
        e.name = "c";
        e.setFile("points.bin", ref);
        toc.clouds.push_back(e);
        ASSERT_TRUE(w.commit(toc));
        auto pack = PackFile::open(path);
        ASSERT_TRUE(pack);
        std::string back;
        ASSERT_TRUE(pack->readBlob(ref, back));
        EXPECT_TRUE(back == points);
        const std::string file = readFile(path);
        const std::string stored = file.substr(ref.offset, ref.size);
        // The single-thread run comes first and sets the reference the runs with 3 and 8 threads
        // must match.
        if (first.empty()) first = stored;
        EXPECT_TRUE(stored == first);
    }
}

TEST(PackRoundTrip, ReuseBlobMovesStoredFilesBetweenPacks)
{
    zelt::test::TempDir dir;
    const std::string oldPath = (dir / "old.zelta").string(), newPath = (dir / "new.zelta").string();
    writeSamplePack(oldPath);
    auto old = PackFile::open(oldPath);
    ASSERT_TRUE(old);
    PackWriter w;
    ASSERT_TRUE(w.create(newPath));
    // The padding goes in first so that the copied files land at other offsets than in the old
    // pack. A reference whose offset was carried over unchanged is then caught below.
    const std::string pad(1000, 'p');
    BlobRef padding;
    ASSERT_TRUE(w.putBytes(pad.data(), pad.size(), false, padding));
    Toc toc;
    CloudEntry e = old->toc.clouds[0];
    for (auto& f : e.files) {
        BlobRef ref;
        if (f.name == "points.bin")
            ASSERT_TRUE(w.reuseBlob(oldPath, f.ref, ref));
        else
            ASSERT_TRUE(w.reuseBlob(*old, f.ref, ref));
        if (!f.ref.inlined) {
            EXPECT_NE(ref.offset, f.ref.offset) << f.name;
        }
        EXPECT_EQ(ref.coding, f.ref.coding);
        EXPECT_EQ(ref.rawSize, f.ref.rawSize);
        // Replaced last, since the checks above still compare with the old pack's reference.
        f.ref = ref;
    }
    toc.clouds.push_back(e);
    ASSERT_TRUE(w.commit(toc));
    auto fresh = PackFile::open(newPath);
    ASSERT_TRUE(fresh);
    for (const auto& [name, bytes] : sampleCloudFiles()) {
        std::string back;
        ASSERT_TRUE(fresh->readBlob(*fresh->toc.clouds[0].findFile(name), back)) << name;
        EXPECT_TRUE(back == bytes) << name;
    }
}

// A pack opened before a fresh save renamed a new pack over its path goes on reading the file it opened.
TEST(PackRoundTrip, OpenPackKeepsReadingItsOwnFileAfterAReplace)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p.zelta").string(), tmp = (dir / "p.zelta.tmp~").string();
    writeSamplePack(path, 1);
    auto pack = PackFile::open(path);
    ASSERT_TRUE(pack);
    // The source is made before the path is overwritten, and each pack uses another seed, so bytes
    // read from a newer file would show up as a mismatch.
    auto source = zelt::OctreeSource::forPack(pack, pack->toc.clouds[0]);
    writeSamplePack(path, 3);  // a new pack created straight over the path
    writeSamplePack(tmp, 2);   // and one renamed over it
    fs::rename(tmp, path);
    for (const auto& [name, bytes] : sampleCloudFiles(1)) {
        std::string back;
        // Finds the kind by counting up until its name matches. The loop has no other end, so
        // every name in sampleCloudFiles must be one that octreeFileName knows.
        zelt::OctreeFileKind kind = 0;
        while (zelt::octreeFileName(kind) != name) ++kind;
        ASSERT_TRUE(source->readAll(kind, back)) << name;
        EXPECT_TRUE(back == bytes) << name;
    }
    PackWriter w;
    std::string error;
    // Both the opened pack and the one now at the path were committed once and carry sequence 1,
    // so the refusal cannot rest on the sequence number alone.
    EXPECT_FALSE(w.openForUpdate(*pack, &error));
    EXPECT_EQ(error, path + " was saved by another ZELTA since it was opened here");
}

}  // namespace
