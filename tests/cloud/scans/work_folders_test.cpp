#include "cloud/scans/work_folders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "cloud/octree/octree_paths.h"
#include "platform/child_process.h"
#include "platform/file_lock.h"
#include "platform/utf8_path.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

namespace fs = std::filesystem;

std::uint32_t pid() { return static_cast<std::uint32_t>(platform::currentProcessId()); }

// Points the per-user folder at a scratch folder and decides which processes run.
struct WorkFolderSandbox {
    test::TempDir dir;
    WorkFolderSandbox()
    {
        workFolderHooks().dataDir = dir / "ZELTA";
        workFolderHooks().processAlive = [](std::uint32_t p) { return p == pid() || p == 777; };
    }
    ~WorkFolderSandbox() { workFolderHooks() = WorkFolderHooks{}; }
};

TEST(OctreePaths, OctreeFoldersOfCloudsAndTheirRedirection)
{
    EXPECT_EQ(octreePathFor("/d/x.octree/metadata.json"), fs::path("/d/x.octree"));
    EXPECT_EQ(octreePathFor("/d/x.las"), fs::path("/d/x.octree"));
    mapCloudToOctree("/d/sub/../y.octree", "/work/1_y.octree");
    EXPECT_EQ(octreePathFor("/d/y.las"), fs::path("/work/1_y.octree"));
    EXPECT_EQ(octreeBaseDir("\\d\\y.octree\\"), fs::path("/work/1_y.octree")) << "either slash names the folder";
    // Letter case counts: on a case-sensitive file system Y.octree is another folder.
    EXPECT_EQ(octreePathFor("/d/Y.las"), fs::path("/d/Y.octree"));
    unmapCloudOctree("/d/y.octree");
    EXPECT_EQ(octreePathFor("/d/y.las"), fs::path("/d/y.octree"));

    struct Case {
        const char* source;
        const char* octree;
    } cases[] = {
        {"/d/a.LAS", "/d/a.octree"},         {"/d/a.laz", "/d/a.octree"},
        {"/d/s.e57", "/d/s.e57.octree"},     {"/d/t.XYZ", "/d/t.ascii.octree"},
        {"/d/r.rcp", "/d/r.rcp.octree"},     {"/d/x.octree/METADATA.json", ""},
        {"/d/x.octree", ""},                 {"/d/notes.docx", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(octreeDirForSource(c.source), fs::path(c.octree)) << c.source;
}

TEST(WorkFolders, AHiddenFolderBesideTheCloudOrThePerProcessFolder)
{
    WorkFolderSandbox box;
    const fs::path clouds = box.dir / "clouds";
    fs::create_directories(clouds);
    const fs::path first = uniqueWorkName(clouds, "a.octree");
    const fs::path hidden = clouds / (".zelta_work_" + std::to_string(pid()));
    EXPECT_EQ(first.parent_path(), hidden);
    EXPECT_TRUE(fs::is_directory(hidden));
    const std::string name = first.filename().string();
    EXPECT_EQ(name.substr(name.find('_')), "_a.octree");
    const fs::path second = uniqueWorkName(clouds, "b.octree");
    EXPECT_GT(std::stoul(second.filename().string()), std::stoul(name)) << "names count up";
    EXPECT_FALSE(fs::exists(first)) << "the name is only reserved";

    workFolderHooks().canCreate = [&](const fs::path& p) { return p.parent_path() != box.dir / "readonly"; };
    const fs::path fallback = makeWorkFolder(box.dir / "readonly");
    EXPECT_EQ(fallback, workRoot() / std::to_string(pid()));
    EXPECT_TRUE(fs::is_directory(fallback));

    const auto entries = readWorkDirs();
    ASSERT_EQ(entries.size(), 2u) << "each folder is listed once";
    EXPECT_EQ(entries[0].pid, pid());
    EXPECT_EQ(fs::path(entries[0].path), hidden);
    EXPECT_EQ(fs::path(entries[1].path), fallback);

    fs::create_directories(first);
    removeWorkFolderIfEmpty(first);  // the hidden folder still holds 1_a.octree
    EXPECT_TRUE(fs::exists(hidden));
    fs::remove(first);
    removeWorkFolderIfEmpty(first);
    EXPECT_FALSE(fs::exists(hidden));
    EXPECT_EQ(readWorkDirs().size(), 1u);
}

TEST(WorkFolders, TheCleanUpDeletesOnlyWorkFoldersOfEndedProcesses)
{
    WorkFolderSandbox box;
    auto folder = [&](const fs::path& p) {
        fs::create_directories(p / "inside");
        std::ofstream(p / "inside" / "f.bin") << "x";
        return p;
    };
    const fs::path dead = folder(box.dir / "c1" / ".zelta_work_4001");
    const fs::path running = folder(box.dir / "c2" / ".zelta_work_777");
    const fs::path mine = folder(box.dir / "c3" / (".zelta_work_" + std::to_string(pid())));
    const fs::path precious = folder(box.dir / "survey" / "project");         // a bad line names it
    const fs::path otherPid = folder(box.dir / "c4" / ".zelta_work_4003");   // listed under another pid
    const fs::path root = workRoot();
    const fs::path numbered = folder(root / "4242");
    const fs::path settings = folder(root / "settings");
    const fs::path almost = folder(root / "4242abc");
    const fs::path alive = folder(root / "777");
    ASSERT_TRUE(writeWorkDirs({{4001, dead.string()},
                               {777, running.string()},
                               {pid(), mine.string()},
                               {4002, precious.string()},
                               {4004, otherPid.string()},
                               {4005, (box.dir / "gone" / ".zelta_work_4005").string()}}));
    cleanStaleWorkDirs();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(numbered));
    EXPECT_TRUE(fs::exists(running / "inside" / "f.bin"));
    EXPECT_TRUE(fs::exists(mine / "inside" / "f.bin"));
    EXPECT_TRUE(fs::exists(precious / "inside" / "f.bin"));
    EXPECT_TRUE(fs::exists(otherPid / "inside" / "f.bin"));
    EXPECT_TRUE(fs::exists(settings));
    EXPECT_TRUE(fs::exists(almost));
    EXPECT_TRUE(fs::exists(alive));
    const auto kept = readWorkDirs();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].pid, 777u);
    EXPECT_EQ(kept[1].pid, pid());
}

TEST(WorkFolders, TheListSkipsLinesItCannotRead)
{
    WorkFolderSandbox box;
    fs::create_directories(localAppDataDir());
    std::ofstream(localAppDataDir() / "workdirs.txt") << "12\t/a b/c\r\n\nno tab\nx\t/y\n13\t\n";
    const auto entries = readWorkDirs();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "/a b/c");
    EXPECT_EQ(entries[1].pid, 13u);
    EXPECT_EQ(entries[1].path, "");
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// The list's lock holds across processes: a writer here waits while another process holds it.
TEST(WorkFolders, TheListLockHoldsAgainstAnotherProcess)
{
    WorkFolderSandbox box;
    fs::create_directories(box.dir / "ZELTA");
    const fs::path locked = box.dir / "locked", released = box.dir / "released";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::ExclusiveFileLock lock;
        std::string error;
        if (!lock.tryLock(box.dir / "ZELTA" / "workdirs.txt.lock", error)) ::_exit(2);
        std::ofstream(locked) << "1";
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        std::ofstream(released) << "1";
        lock.unlock();
        ::_exit(0);
    }
    for (int i = 0; i < 500 && !fs::exists(locked); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(locked));
    ASSERT_TRUE(writeWorkDirs({{777, utf8Of(box.dir / ".zelta_work_777")}}));
    EXPECT_TRUE(fs::exists(released)) << "the write waited for the other process's lock";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(readWorkDirs().size(), 1u);
}

}  // namespace
}  // namespace zelt
