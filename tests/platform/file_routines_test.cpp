/*
 * Runs the platform file layer on real files in temporary folders: positioned and sequential I/O,
 * whole-file reads, atomic replacement, moves of several files together and exclusive locks.
 * Failures are forced through FileFailureScope, which makes a chosen call of one operation fail
 * with a chosen errno, so a test can check both the error text and what is left on disk. A fault
 * lasts until its scope object dies, so where the scope stands in a test decides which calls it
 * counts. The errno numbers and texts expected are those of Linux.
 */
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/file_error.h"
#include "platform/file_faults.h"
#include "platform/file_lock.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zp = zelt::platform;

namespace {

// EXPECT is used because gtest's ASSERT macros return without a value, which a function returning
// a string cannot do. A failed read is recorded and the caller still gets whatever bytes holds.
std::string slurp(const std::filesystem::path& p)
{
    std::string bytes, error;
    EXPECT_TRUE(zp::readWholeFile(p, bytes, error)) << error;
    return bytes;
}

// A failed ASSERT leaves only this helper, so the calling test runs on with the failure recorded.
// The File is local, so it is gone before the caller looks at the path again.
void spit(const std::filesystem::path& p, std::string_view bytes)
{
    zp::File f;
    std::string error;
    ASSERT_TRUE(f.open(p, zp::FileMode::CreateTruncate, error)) << error;
    ASSERT_TRUE(f.write(bytes, error)) << error;
}

}  // namespace

// A closing full stop moves behind the bracket: "Disk full." becomes "Disk full (system error 28:
// ...).". Without one the bracket simply ends the text, and an empty sentence still gets the space
// before it. An errno the system does not know gives plain "Unknown error", with the number shown
// only once.
TEST(FileErrorText, AppendsTheSystemReasonInsideTheSentence)
{
    struct Case {
        const char* sentence;
        int err;
        const char* expected;
    } cases[] = {
        {"Could not open a.las.", ENOENT, "Could not open a.las (system error 2: No such file or directory)."},
        {"Could not open a.las", ENOENT, "Could not open a.las (system error 2: No such file or directory)"},
        {"Disk full.", ENOSPC, "Disk full (system error 28: No space left on device)."},
        {"", EACCES, " (system error 13: Permission denied)"},
        {"Odd.", 98765, "Odd (system error 98765: Unknown error)."},
    };
    for (const Case& c : cases) EXPECT_EQ(zp::fileErrorText(c.sentence, c.err), c.expected) << c.sentence;
}

TEST(File, PositionedWritesAndReadsMeetAtTheirOffsets)
{
    zelt::test::TempDir dir;
    zp::File f;
    std::string error;
    ASSERT_TRUE(f.open(dir / "data.bin", zp::FileMode::CreateTruncate, error)) << error;
    // Out of order and past the end: the hole between reads back as zeros.
    ASSERT_TRUE(f.writeAt(10, "world", 5, error)) << error;
    ASSERT_TRUE(f.writeAt(0, "hello", 5, error)) << error;
    std::uint64_t size = 0;
    ASSERT_TRUE(f.size(size, error));
    // The far write covers bytes 10 to 14, so the size is 15 although only 10 bytes were written.
    EXPECT_EQ(size, 15u);
    char buf[15];
    ASSERT_TRUE(f.readAt(0, buf, sizeof buf, error)) << error;
    // The length has to be given, since a string made from the literal alone would stop at the
    // first zero, after "hello".
    EXPECT_EQ(std::string(buf, 15), std::string("hello\0\0\0\0\0world", 15));
    // Positioned writes leave the file position alone: a sequential write still starts at 0.
    ASSERT_TRUE(f.write("J", 1, error));
    ASSERT_TRUE(f.readAt(0, buf, 5, error));
    EXPECT_EQ(std::string(buf, 5), "Jello");

    // Reading across the end: readSomeAt gives what is there, readAt names where the file ends.
    std::size_t got = 0;
    // Only bytes 12 to 14 exist, so a request for 10 yields 3 and still counts as success. The
    // same range is a failure for readAt, which must fill the whole buffer.
    ASSERT_TRUE(f.readSomeAt(12, buf, 10, got, error));
    EXPECT_EQ(got, 3u);
    EXPECT_FALSE(f.readAt(12, buf, 10, error));
    EXPECT_NE(error.find("ends at byte 15"), std::string::npos) << error;
}

TEST(File, AppendFromCopiesARangeOfAnotherFileAtThePosition)
{
    zelt::test::TempDir dir;
    std::string error;
    zp::File source, target;
    ASSERT_TRUE(source.open(dir / "source.bin", zp::FileMode::CreateTruncate, error)) << error;
    // This leaves the source's own position at 10, so the copy below has to go by the offset it is
    // given and not by that position.
    ASSERT_TRUE(source.write("0123456789", 10, error)) << error;
    ASSERT_TRUE(target.open(dir / "target.bin", zp::FileMode::CreateTruncate, error)) << error;
    ASSERT_TRUE(target.write("ab", 2, error)) << error;
    // Offset 3 and length 4 pick "3456". The target stands at byte 2 after "ab", and the copy must
    // move it on to 6 for the "Z" to land behind.
    ASSERT_TRUE(target.appendFrom(source, 3, 4, error)) << error;
    ASSERT_TRUE(target.write("Z", 1, error)) << error;  // after the copied bytes
    char buf[7];
    ASSERT_TRUE(target.readAt(0, buf, sizeof buf, error)) << error;
    EXPECT_EQ(std::string(buf, 7), "ab3456Z");

    // A range past the source's end says where it ends; a full disk says so.
    EXPECT_FALSE(target.appendFrom(source, 8, 5, error));
    EXPECT_NE(error.find("ends at byte 10"), std::string::npos) << error;
    // With times 0 the fault has no end: every write from the first on fails, however many the
    // copy tries.
    zp::FileFailureScope scope(zp::FileOp::Write, 1, ENOSPC, 0);
    EXPECT_FALSE(target.appendFrom(source, 0, 4, error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
}

// One File serves all the opens, so open must also cope with an object that still holds an earlier
// file.
TEST(File, OpenModesAndTheirFailures)
{
    zelt::test::TempDir dir;
    std::string error;
    zp::File f;
    EXPECT_FALSE(f.open(dir / "missing.bin", zp::FileMode::Read, error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos);
    EXPECT_NE(error.find("(system error 2: No such file or directory)"), std::string::npos) << error;

    spit(dir / "keep.bin", "abc");
    ASSERT_TRUE(f.open(dir / "keep.bin", zp::FileMode::CreateKeep, error));
    std::uint64_t size = 0;
    ASSERT_TRUE(f.size(size, error));
    EXPECT_EQ(size, 3u);
    // CreateNew insists on making the file itself; 17 is EEXIST.
    EXPECT_FALSE(f.open(dir / "keep.bin", zp::FileMode::CreateNew, error));
    EXPECT_NE(error.find("system error 17"), std::string::npos) << error;

    // Only a regular file opens for ReadRegular: a FIFO is refused at once, not waited on.
    ASSERT_TRUE(f.open(dir / "keep.bin", zp::FileMode::ReadRegular, error)) << error;
    char got[3];
    ASSERT_TRUE(f.readAt(0, got, 3, error)) << error;
    // Nobody opens the writing end, so an ordinary blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The folder is tried as well because Linux lets a directory be opened read-only, so a
    // successful system open is not proof of a regular file.
    for (const std::filesystem::path& other : {dir / "fifo", dir.path()}) {
        EXPECT_FALSE(f.open(other, zp::FileMode::ReadRegular, error));
        EXPECT_EQ(error, "Could not open " + other.string() + " for reading: it is not a regular file.");
        // On the first pass f still held keep.bin; a refused open must not leave it attached to
        // the old file.
        EXPECT_FALSE(f.isOpen());
    }
}

// A reader that trusted the reported size would pass the two ordinary cases and return nothing for
// the /proc file, so the content has to be read until the end is met.
TEST(File, WholeFilesIncludingThoseThatReportNoSize)
{
    zelt::test::TempDir dir;
    std::string big(200000, 'b');
    spit(dir / "big.bin", big);
    EXPECT_EQ(slurp(dir / "big.bin"), big);
    spit(dir / "empty.bin", "");
    EXPECT_EQ(slurp(dir / "empty.bin"), "");
    // Kernel files say their size is 0 but have content.
    EXPECT_NE(slurp("/proc/self/status").find("Name:"), std::string::npos);
}

TEST(FileFaults, TheNthCallFailsWithTheChosenErrno)
{
    zelt::test::TempDir dir;
    std::string error;
    zp::File f;
    ASSERT_TRUE(f.open(dir / "x.bin", zp::FileMode::CreateTruncate, error));
    struct Case {
        // nth counts from 1 and times is the number of calls in a row that fail, with 0 for no
        // end. So {2, 2} fails writes 2 and 3, and {4, 0} fails 4 and all later ones.
        unsigned nth, times;
        std::vector<bool> ok;  // outcome of five writes in a row
    } cases[] = {
        {1, 1, {false, true, true, true, true}},
        {3, 1, {true, true, false, true, true}},
        {2, 2, {true, false, false, true, true}},
        {4, 0, {true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        // Each new scope starts the count afresh; otherwise the second case would begin at call 6.
        zp::FileFailureScope scope(zp::FileOp::Write, c.nth, ENOSPC, c.times);
        for (std::size_t i = 0; i < c.ok.size(); ++i) {
            error.clear();
            EXPECT_EQ(f.writeAt(i, "z", 1, error), c.ok[i]) << "nth " << c.nth << " write " << i + 1;
            if (!c.ok[i]) {
                EXPECT_NE(error.find("(system error 28: No space left on device)"), std::string::npos);
            }
        }
        // Failed calls count too, and a one-byte write cannot be split, so five writes make
        // exactly five calls.
        EXPECT_EQ(zp::fileOpCalls(zp::FileOp::Write), 5u);
    }
    // Out of scope, nothing fails.
    EXPECT_TRUE(f.writeAt(0, "z", 1, error));

    // Reads go through the seam too; an interrupted call is retried, not reported.
    char c;
    {
        zp::FileFailureScope scope(zp::FileOp::Read, 1, EIO);
        EXPECT_FALSE(f.readAt(0, &c, 1, error));
        EXPECT_NE(error.find("Could not read 1 byte of"), std::string::npos) << error;
        EXPECT_NE(error.find("at byte 0 (system error 5: Input/output error)."), std::string::npos) << error;
    }
    {
        // The first three calls are interrupted and the fourth goes through, all within one
        // readAt.
        zp::FileFailureScope scope(zp::FileOp::Read, 1, EINTR, 3);
        EXPECT_TRUE(f.readAt(0, &c, 1, error)) << error;
        EXPECT_EQ(c, 'z');
    }
}

TEST(AtomicReplace, NewContentReplacesTheOldInOneStep)
{
    zelt::test::TempDir dir;
    auto target = dir / "settings.txt";
    spit(target, "old");
    ::chmod(target.c_str(), 0640);

    zp::AtomicFileWriter writer(target);
    std::string error;
    ASSERT_TRUE(writer.open(error)) << error;
    ASSERT_TRUE(writer.write("new content", error));
    // While the writer works the target is whole and old, and the temporary sits beside it.
    EXPECT_EQ(slurp(target), "old");
    // A rename is atomic only within one file system, which sharing the target's folder provides.
    EXPECT_EQ(writer.tempPath().parent_path(), target.parent_path());
    EXPECT_TRUE(std::filesystem::exists(writer.tempPath()));
    ASSERT_TRUE(writer.commit(error)) << error;

    EXPECT_EQ(slurp(target), "new content");
    EXPECT_FALSE(std::filesystem::exists(writer.tempPath()));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits. The mode must be carried over from the old file, since
    // the rename puts a newly created file in its place.
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced settings file keeps its permissions

    // A target that does not exist yet is simply created.
    ASSERT_TRUE(zp::replaceFileAtomically(dir / "fresh.txt", "x", error)) << error;
    EXPECT_EQ(slurp(dir / "fresh.txt"), "x");

    zp::AtomicFileWriter unsynced(target);
    ASSERT_TRUE(unsynced.open(error) && unsynced.write("newer", error) && unsynced.commitUnsynced(error)) << error;
    EXPECT_EQ(slurp(target), "newer");
    EXPECT_FALSE(std::filesystem::exists(unsynced.tempPath()));
}

TEST(AtomicReplace, AnyFailureLeavesTheOldFileAndNoTemporary)
{
    struct Case {
        zp::FileOp op;
        unsigned nth;
        int err;
    } cases[] = {
        {zp::FileOp::Open, 1, EMFILE},
        {zp::FileOp::Write, 1, ENOSPC},
        {zp::FileOp::Sync, 1, EIO},  // the file's own sync
        {zp::FileOp::Rename, 1, EXDEV},
    };
    // Synced, and unsynced as a cache is written (which has no sync to fail).
    for (const bool synced : {true, false})
    for (const Case& c : cases) {
        if (!synced && c.op == zp::FileOp::Sync) continue;
        zelt::test::TempDir dir;
        auto target = dir / "project.zelta";
        spit(target, "precious");
        std::string error;
        {
            // Set after spit, so the first counted call belongs to the replacement. It is declared
            // before the writer and so outlives it: the writer's clean-up must work with the fault
            // still set.
            zp::FileFailureScope scope(c.op, c.nth, c.err);
            zp::AtomicFileWriter writer(target);
            // The synced run never opens writer, whose destructor must then leave the folder
            // alone. In the other run && stops at the first failing step, so error is that step's.
            EXPECT_FALSE(synced ? zp::replaceFileAtomically(target, "replacement", error)
                                : writer.open(error) && writer.write("replacement", error) && writer.commitUnsynced(error));
        }
        EXPECT_NE(error.find("(system error " + std::to_string(c.err) + ":"), std::string::npos) << error;
        EXPECT_EQ(slurp(target), "precious") << error;
        // Counting entries catches a leftover under any name; only the target may remain.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << error;
    }
}

TEST(AtomicReplace, AnUnfinishedWriterRemovesItsTemporary)
{
    zelt::test::TempDir dir;
    auto target = dir / "a.txt";
    spit(target, "old");
    std::filesystem::path temp;
    {
        zp::AtomicFileWriter writer(target, ".tmp~");
        std::string error;
        ASSERT_TRUE(writer.open(error));
        ASSERT_TRUE(writer.write("half", error));
        // Kept outside the block, because the writer is gone by the time the path is checked.
        temp = writer.tempPath();
        EXPECT_EQ(temp.filename(), "a.txt.tmp~");
    }
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(slurp(target), "old");

    // A stale temporary from a crashed run does not stop the next save.
    spit(temp, "stale");
    std::string error;
    // The same suffix gives the same temporary path, so open runs straight into the stale file.
    zp::AtomicFileWriter again(target, ".tmp~");
    ASSERT_TRUE(again.open(error)) << error;
    ASSERT_TRUE(again.write("fresh", error));
    ASSERT_TRUE(again.commit(error)) << error;
    EXPECT_EQ(slurp(target), "fresh");
}

TEST(MoveFilesTogether, EveryTargetIsNewOrEveryTargetIsAsItWas)
{
    struct Case {
        const char* name;
        bool oldPair;        // both targets exist before
        unsigned failMove;   // 0: no move fails
        bool moved;
    } cases[] = {
        {"over an old pair", true, 0, true},
        {"first move fails", true, 1, false},
        {"second move fails after the first", true, 2, false},
        {"new pair", false, 0, true},
        {"second move of a new pair fails", false, 2, false},
    };
    for (const Case& c : cases) {
        zelt::test::TempDir dir;
        const auto image = dir / "o.tif", world = dir / "o.tfw";
        if (c.oldPair) {
            spit(image, "old image");
            spit(world, "old world");
        }
        spit(dir / "o.tif.part", "new image");
        spit(dir / "o.tfw.part", "new world");
        std::string error;
        bool moved = false;
        {
            // Set up without a fault, so that one injected below ends with this block and cannot
            // reach the next case.
            zp::FileFailureScope scope;
            if (c.failMove) zp::injectFileFailure(zp::FileOp::Rename, c.failMove, ENOSPC);
            moved = zp::moveFilesTogether({{dir / "o.tif.part", image}, {dir / "o.tfw.part", world}}, error);
        }
        EXPECT_EQ(moved, c.moved) << c.name;
        if (c.moved) {
            EXPECT_EQ(slurp(image), "new image") << c.name;
            EXPECT_EQ(slurp(world), "new world") << c.name;
        } else if (c.oldPair) {
            EXPECT_EQ(slurp(image), "old image") << c.name;
            EXPECT_EQ(slurp(world), "old world") << c.name;
        } else {
            EXPECT_FALSE(std::filesystem::exists(image)) << c.name;
        }
        if (!c.moved) {
            EXPECT_NE(error.find("(system error " + std::to_string(ENOSPC) + ":"), std::string::npos) << error;
        }
        // A success leaves the two targets and a failure over an old pair leaves the two old
        // files. A failed new pair leaves 0, so the .part files are removed on failure as well.
        const long left = c.moved || c.oldPair ? 2 : 0;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), left)
            << c.name << ": no temporary and no kept old file stays";
    }
}

TEST(AtomicReplace, AFailedFolderSyncReportsButTheNewContentIsInPlace)
{
    zelt::test::TempDir dir;
    auto target = dir / "b.txt";
    spit(target, "old");
    std::string error;
    // The rename is already done when the folder is synced. A false result therefore does not
    // prove that the old content is still there.
    zp::FileFailureScope scope(zp::FileOp::Sync, 2, EIO);  // the first sync is the file's, the second the folder's
    EXPECT_FALSE(zp::replaceFileAtomically(target, "new", error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_EQ(slurp(target), "new");
}

TEST(ExclusiveFileLock, OneHolderAtATimeInAndAcrossProcesses)
{
    zelt::test::TempDir dir;
    auto path = dir / "project.lock";
    std::string error;
    zp::ExclusiveFileLock first;
    ASSERT_TRUE(first.tryLock(path, error)) << error;

    zp::ExclusiveFileLock second;
    bool elsewhere = false;
    // Both objects live in one process, so the lock must belong to the holder and not to the
    // process, as classic fcntl record locks do.
    EXPECT_FALSE(second.tryLock(path, error, &elsewhere));
    EXPECT_TRUE(elsewhere);
    EXPECT_NE(error.find("is in use by another writer"), std::string::npos) << error;

    // Another process sees the lock too, and gets it once this one lets go.
    auto childTries = [&] {
        pid_t pid = ::fork();
        if (pid == 0) {
            zp::ExclusiveFileLock l;
            std::string e;
            ::_exit(l.tryLock(path, e) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(childTries());
    first.unlock();
    EXPECT_TRUE(childTries());
    // The child's lock ended with its process, so the path is free again.
    EXPECT_TRUE(second.tryLock(path, error)) << error;

    // A failure other than contention is told apart.
    zp::ExclusiveFileLock third;
    zp::FileFailureScope scope(zp::FileOp::Lock, 1, ENOLCK);
    // elsewhere is still true from the contention above, so tryLock has to reset it itself.
    EXPECT_FALSE(third.tryLock(dir / "other.lock", error, &elsewhere));
    EXPECT_FALSE(elsewhere);
    EXPECT_NE(error.find("system error 37"), std::string::npos) << error;
}
