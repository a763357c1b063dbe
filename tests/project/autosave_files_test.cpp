// The autosave's files: the settings file and its ranges, the texts, where autosaves live and how they are
// known, the index without duplicates and the session markers of crashed sessions.
#include "project/autosave_files.h"
#include "project/autosave_settings.h"
#include "project/autosave_text.h"
#include "app/project_pack.h"
#include "cloud/pack/pack_reader.h"
#include "platform/file_faults.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

std::string readText(const fs::path& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AutosaveSettingsFile, ValuesAreBroughtIntoTheirRanges)
{
    test::TempDir dir;
    const std::string path = (dir / "zelta_autosave.txt").string();
    struct Case {
        const char* text;
        int idle, age, countdown, limit;
    } cases[] = {
        {"idleMin 0\nageMin 1000\ncountdown -5\nlimitGB 5000\n", 1, 480, 0, 4096},
        {"countdown 0\n", 5, 10, 0, 0},
        {"idleMin 7\nbogus x y z\nageMin 33\n", 7, 33, 10, 0},  // an unknown key is skipped
        {"idleMin 7\non true\nageMin 33\n", 7, 10, 10, 0},       // not 0/1: reading ends there
        {"idleMin 9\nidleMin 11\n", 11, 10, 10, 0},              // the last one counts
    };
    for (const Case& c : cases) {
        writeFile(path, c.text);
        const AutosaveSettings s = loadAutosaveSettings(path);
        EXPECT_EQ(s.idleMin, c.idle) << c.text;
        EXPECT_EQ(s.ageMin, c.age) << c.text;
        EXPECT_EQ(s.countdown, c.countdown) << c.text;
        EXPECT_EQ(s.limitGB, c.limit) << c.text;
    }
    EXPECT_TRUE(loadAutosaveSettings((dir / "missing.txt").string()).on) << "no file: the defaults";
}

TEST(AutosaveSettingsFile, AWrittenFileReadsBackWithItsFourteenKeys)
{
    test::TempDir dir;
    const std::string path = (dir / "zelta_autosave.txt").string();
    AutosaveSettings s;
    s.on = false;
    s.idleMin = 90;
    s.countdown = 0;
    s.drawingOnly = true;
    s.lastTime = 1700000000;
    s.lastFile = "/data/my jobs/site_autosave.zelta";
    s.lastOf = "";
    ASSERT_TRUE(saveAutosaveSettings(path, s));
    const std::string text = readText(path);
    EXPECT_EQ(text.rfind("on 0\nidleOn 1\nidleMin 90\nageOn 1\nageMin 10\ncountdown 0\ninputCounts 1\nfocusOn 1\n"
                         "drawingOnly 1\nlimitGB 0\noverDrawingOnly 1\nlastTime 1700000000\n",
                         0),
              0u)
        << text;
    const AutosaveSettings back = loadAutosaveSettings(path);
    EXPECT_FALSE(back.on);
    EXPECT_EQ(back.idleMin, 90);
    EXPECT_EQ(back.lastFile, s.lastFile) << "blanks in a path survive";
    EXPECT_EQ(back.lastOf, "");
    writeFile(path, "lastFile    /x y\n");
    EXPECT_EQ(loadAutosaveSettings(path).lastFile, "   /x y") << "one blank is the separator";
    EXPECT_FALSE(fs::exists(path + ".tmp")) << "written through a temporary that is renamed";
}

TEST(AutosaveTexts, MomentsAgesAndSizes)
{
    const std::int64_t now = 1700000000;
    EXPECT_EQ(formatAgo(now + 50, now), "just now");
    EXPECT_EQ(formatAgo(now - 3600, now), "1 h 0 min ago");
    EXPECT_EQ(formatAgo(now - 86400, now), "1 day ago");
    EXPECT_EQ(formatAgo(now - 172800, now), "2 days ago");
    EXPECT_EQ(formatAgo(now - 125, now), "2 min ago");
    EXPECT_EQ(formatMinSec(-3), "0:00");
    EXPECT_EQ(formatMinSec(59.99), "0:59");
    EXPECT_EQ(formatMinSec(125.7), "2:05");
    EXPECT_EQ(formatMinSec(3600), "60:00");
    EXPECT_EQ(formatBytesShort(1048575), "1024 KB");
    EXPECT_EQ(formatBytesShort(1048576), "1.0 MB");
    EXPECT_EQ(formatBytesShort(1073741824ull), "1.00 GB");
    EXPECT_NE(formatWhen(now, now).find("today"), std::string::npos);
    EXPECT_EQ(formatWhen(now - 86400 * 3, now).find("today"), std::string::npos);
    EXPECT_EQ(fileTimeUnix("/no/such/file"), 0);
}

TEST(AutosaveTexts, SamePathKeepsCaseApartOnThisFileSystem)
{
    test::TempDir dir;
    writeFile(dir / "a.zelta", "x");
    writeFile(dir / "A.zelta", "y");
    EXPECT_FALSE(samePath((dir / "a.zelta").string(), (dir / "A.zelta").string())) << "two files";
    EXPECT_TRUE(samePath((dir / "a.zelta").string(), (dir / "." / "a.zelta").string()));
    EXPECT_TRUE(samePath("/x/y/../b.zelta", "/x//b.zelta")) << "missing files compare by their text";
    EXPECT_FALSE(samePath("", "/x"));
}

TEST(AutosavePaths, BesideTheProjectAndNeverItsOwnFile)
{
    EXPECT_EQ(autosavePathBeside("/jobs/site.zelta", "/fb.zelta"), "/jobs/site_autosave.zelta");
    EXPECT_EQ(autosavePathBeside("", "/fb.zelta"), "/fb.zelta");
    EXPECT_EQ(autosavePathBeside("/jobs/site_autosave.zelta", "/fb.zelta"), "/jobs/site_autosave_autosave.zelta");
    // Two sessions never share the never-saved project's file.
    EXPECT_NE(untitledAutosavePath("/a", 100, 5), untitledAutosavePath("/a", 101, 5));
    EXPECT_NE(untitledAutosavePath("/a", 100, 5), untitledAutosavePath("/a", 100, 6));
    EXPECT_TRUE(hasAutosaveName(untitledAutosavePath("/a", 100, 5)));
}

// A pack holding the document text as it stands.
void writePackWithDocument(const fs::path& path, const std::string& document)
{
    PackSaveRequest request;
    request.path = path.string();
    request.document = document;
    PackSaveResult result;
    PackSaveProgress progress;
    ASSERT_TRUE(packSaveWorker(request, result, progress)) << result.error;
}

TEST(AutosaveIndex, KnownAutosavesOnlyAndEachOnce)
{
    test::TempDir dir;
    const fs::path folder = dir / "Autosave";
    const std::string index = (folder / "autosaves.txt").string();
    ASSERT_TRUE(addToAutosaveIndex(index, (dir / "site_autosave.zelta").string()));
    ASSERT_TRUE(addToAutosaveIndex(index, (dir / "." / "site_autosave.zelta").string()));
    EXPECT_EQ(readLines(index).size(), 1u) << "one line per autosave";

    // Only a copy the program wrote counts: one in the autosave folder, or one whose pack carries the mark. A
    // user's own file of that name, listed in the index or not, is an ordinary project.
    enum Kind { Missing, Text, Unmarked, Marked, MarkedLong };
    struct Case {
        fs::path path;
        Kind kind;
        bool autosave;
        std::string project;
    } cases[] = {
        {dir / "site_autosave.zelta", Marked, true, (dir / "site.zelta").string()},
        {dir / "long_autosave.zelta", MarkedLong, true, (dir / "long.zelta").string()},
        {dir / "mine_autosave.zelta", Unmarked, false, ""},
        {dir / "text_autosave.zelta", Text, false, ""},
        {dir / "gone_autosave.zelta", Missing, false, ""},
        {dir / "marked.zelta", Marked, false, ""},
        {folder / "Untitled-1-2_autosave.zelta", Missing, true, ""},
        {folder / "Untitled-1-3_autosave.zelta", Unmarked, true, ""},
    };
    for (const Case& c : cases) {
        if (c.kind == Text) writeFile(c.path, "not a pack");
        if (c.kind == Unmarked || c.kind == Marked) {
            ASSERT_EQ(test::writeEmptyPack(c.path, c.kind == Marked), "");
        }
        if (c.kind == MarkedLong)
            writePackWithDocument(c.path, "{\n  \"version\": 1,\n  \"autosave\": 1,\n  \"notes\": \"" +
                                              std::string(20000, 'n') + "\"\n}\n");
        ASSERT_TRUE(addToAutosaveIndex(index, c.path.string()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string project = "stale";
        EXPECT_EQ(isAutosaveFile(c.path.string(), folder.string(), project), c.autosave);
        EXPECT_EQ(project, c.project);
    }
    // The caller's open pack answers without the file being read again.
    const auto opened = pack::PackFile::open((dir / "site_autosave.zelta").string());
    ASSERT_TRUE(opened);
    std::string project;
    EXPECT_TRUE(isAutosaveFile((dir / "site_autosave.zelta").string(), folder.string(), project, opened.get()));
    EXPECT_FALSE(packMarksAutosave((dir / "mine_autosave.zelta").string()));
}

// The settings file, the index and a session marker are each replaced in one step: a write that fails on the
// way (a full disk, a failing device) leaves the file as it was and no temporary file beside it.
TEST(AutosaveFiles, AFailedRewriteLeavesTheOldFileWhole)
{
    using platform::FileOp;
    test::TempDir dir;
    const std::string settings = (dir / "zelta_autosave.txt").string(), index = (dir / "autosaves.txt").string(),
                      marker = (dir / "session_5.txt").string();
    AutosaveSettings s;
    s.idleMin = 7;
    ASSERT_TRUE(saveAutosaveSettings(settings, s));
    ASSERT_TRUE(writeAutosaveIndex(index, {"/jobs/a_autosave.zelta"}));
    ASSERT_TRUE(writeSessionMarker(marker, "/jobs/a_autosave.zelta"));
    const std::string settingsBefore = readText(settings), indexBefore = readText(index), markerBefore = readText(marker);
    const std::pair<FileOp, int> faults[] = {{FileOp::Write, ENOSPC}, {FileOp::Sync, EIO}, {FileOp::Rename, EIO}};
    for (const auto& [op, error] : faults) {
        SCOPED_TRACE(int(op));
        s.idleMin = 9;
        {
            platform::FileFailureScope fail(op, 1, error, 0);
            EXPECT_FALSE(saveAutosaveSettings(settings, s));
            EXPECT_FALSE(writeAutosaveIndex(index, {"/jobs/b_autosave.zelta"}));
            EXPECT_FALSE(addToAutosaveIndex(index, "/jobs/c_autosave.zelta"));
            EXPECT_FALSE(writeSessionMarker(marker, "/jobs/b_autosave.zelta"));
        }
        EXPECT_EQ(readText(settings), settingsBefore);
        EXPECT_EQ(readText(index), indexBefore);
        EXPECT_EQ(readText(marker), markerBefore);
        EXPECT_EQ(loadAutosaveSettings(settings).idleMin, 7);
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 3u) << "no temporary file is left";
    }
}

TEST(SessionMarkers, ACrashedSessionsAutosaveIsOfferedOnce)
{
    test::TempDir dir;
    const fs::path folder = dir / "Autosave";
    fs::create_directories(folder);
    const std::string index = (folder / "autosaves.txt").string();
    const std::string untitled = (folder / "Untitled-7-1_autosave.zelta").string();
    writeFile(untitled, "pack");
    // A project saved after its autosave was made is newer: no offer.
    const std::string older = (dir / "old_autosave.zelta").string();
    ASSERT_EQ(test::writeEmptyPack(older, true), "");
    addToAutosaveIndex(index, older);
    writeFile(dir / "old.zelta", "project");
    fs::last_write_time(older, fs::last_write_time(dir / "old.zelta") - std::chrono::seconds(60));
    // A copy whose project file is gone is offered; a marker planted at a user's own file of that name is not.
    const std::string orphan = (dir / "orphan_autosave.zelta").string();
    ASSERT_EQ(test::writeEmptyPack(orphan, true), "");
    const std::string planted = (dir / "planted_autosave.zelta").string();
    ASSERT_EQ(test::writeEmptyPack(planted, false), "");
    addToAutosaveIndex(index, planted);

    writeFile(folder / "session_7.txt", "file " + untitled + "\n");
    writeFile(folder / "session_8.txt", "file " + untitled + "\n");  // the same autosave twice: one offer
    writeFile(folder / "session_9.txt", "file " + older + "\n");
    writeFile(folder / "session_10.txt", "");                        // crashed before its first autosave
    writeFile(folder / "session_11.txt", "file " + untitled + "\n"); // still running
    writeFile(folder / "session_12.txt", "file " + untitled + "\n"); // this session
    writeFile(folder / "session_0.txt", "file " + untitled + "\n");
    writeFile(folder / "session_ab.txt", "file " + untitled + "\n");
    writeFile(folder / "session_13.TXT", "file " + untitled + "\n");
    writeFile(folder / "session_14.txt", "file " + planted + "\n");
    writeFile(folder / "session_15.txt", "file " + orphan + "\n");
    const auto offers = collectRecoveryOffers(folder.string(), 12, [](int pid) { return pid == 11; });
    std::vector<std::pair<std::string, std::string>> offered;
    for (const AutosaveOffer& o : offers) offered.emplace_back(o.autosavePath, o.projectPath);
    std::sort(offered.begin(), offered.end());
    std::vector<std::pair<std::string, std::string>> expected = {{orphan, (dir / "orphan.zelta").string()}, {untitled, ""}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered, expected);
    for (const char* gone : {"session_7.txt", "session_8.txt", "session_9.txt", "session_10.txt", "session_14.txt", "session_15.txt"})
        EXPECT_FALSE(fs::exists(folder / gone)) << gone;
    for (const char* kept : {"session_11.txt", "session_12.txt", "session_0.txt", "session_ab.txt", "session_13.TXT"})
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    EXPECT_TRUE(collectRecoveryOffers(folder.string(), 12, [](int pid) { return pid == 11; }).empty())
        << "an offer is made once";
}

}  // namespace
}  // namespace zelt
