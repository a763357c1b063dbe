/*
 * Checks a writer that takes file contents now and puts them on disk from a thread of its own.
 * replaceLater hands over a content, waitForAll blocks until the handed-over writes are done, and
 * takeFailures gives up the errors gathered so far. Refused thread starts and failing writes are
 * injected to see the fallback and the error path.
 */
#include "platform/files_written_in_turn.h"

#include "core/thread_start.h"
#include "platform/file_faults.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace zelt::platform {
namespace {

// Reads through ifstream and not the platform layer, so injected file faults do not touch the
// check itself.
std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FilesWrittenInTurn, EachFileEndsWithItsNewestContentWrittenOnOneThreadOfItsOwn)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> writes;  // file, content, in the order asked
        bool threadRefused;
    };
    const std::vector<Case> cases = {
        {"one file over and over", {{"a", "1"}, {"a", "22"}, {"a", "333"}}, false},
        {"two files taking turns", {{"a", "1"}, {"b", "x"}, {"a", "2"}, {"b", "yy"}, {"a", ""}}, false},
        {"in a folder still to be made", {{"sub/deeper/a", "made"}, {"b", "q"}, {"sub/deeper/a", "again"}}, false},
        {"no thread to be had: written at once", {{"a", "1"}, {"b", "2"}, {"a", "3"}}, true},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::map<std::string, std::string> newest;
        // The count of thread starts outlives a case, so it is reset before each one.
        clearThreadStartFailures();
        {
            std::optional<ThreadStartFailureScope> refused;
            // From the first start on, every one is refused. Declared before the writer, the
            // refusal also covers the writer's destructor.
            if (c.threadRefused) refused.emplace(1, 0);
            FilesWrittenInTurn writes;
            for (const auto& [file, content] : c.writes) {
                writes.replaceLater(dir / file, content);
                newest[file] = content;
                if (c.threadRefused) EXPECT_EQ(contentOf(dir / file), content) << c.what << ": " << file;
            }
            // A refused start is tried again at each write, so three writes make three calls.
            EXPECT_EQ(threadStartCalls(), c.threadRefused ? c.writes.size() : 1u)
                << c.what << ": one thread for every write, started with the first";
            writes.waitForAll();
            for (const auto& [file, content] : newest) EXPECT_EQ(contentOf(dir / file), content) << c.what << ": " << file;
            EXPECT_TRUE(writes.takeFailures().empty()) << c.what;
            // No wait follows, so only the destructor can ensure this write is done.
            writes.replaceLater(dir / "last", "at the end");
        }
        EXPECT_EQ(contentOf(dir / "last"), "at the end") << c.what << ": the end of the writer writes what still waits";
    }
}

TEST(FilesWrittenInTurn, AFailedWriteIsKeptForTheCallerAndTheFileKeepsItsOldContent)
{
    test::TempDir dir;
    FilesWrittenInTurn writes;
    writes.replaceLater(dir / "settings.ini", "old");
    // The old content must be on disk before the fault is set, or the fault could hit this write
    // instead.
    writes.waitForAll();
    {
        FileFailureScope full(FileOp::Write, 1, ENOSPC, 0);
        writes.replaceLater(dir / "settings.ini", "new");
        // Waiting inside the scope keeps the fault set until the writer's thread has met it.
        writes.waitForAll();
    }
    const std::vector<FileWriteFailure> failures = writes.takeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].target, dir / "settings.ini");
    EXPECT_NE(failures[0].error.find("settings.ini"), std::string::npos) << failures[0].error;
    EXPECT_EQ(contentOf(dir / "settings.ini"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini.tmp"));
    EXPECT_TRUE(writes.takeFailures().empty()) << "taken once";
    writes.replaceLater(dir / "settings.ini", "newer");
    writes.waitForAll();
    EXPECT_EQ(contentOf(dir / "settings.ini"), "newer");
}

}  // namespace
}  // namespace zelt::platform
