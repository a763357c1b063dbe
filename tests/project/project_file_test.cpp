// Saving and reading project files: atomic replacement under injected failures, packs and plain files,
// thumbnails, Base64 and the stored cloud paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "cloud/pack/pack_reader.h"
#include "cloud/pack/pack_writer.h"
#include "platform/file_faults.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// Reads in binary mode so the comparison sees the exact bytes. A file that can't be opened gives
// an empty string, so a target that has vanished also fails the check against its old content.
std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ProjectFile, EveryFailedStepOfASaveKeepsTheOldFile)
{
    using platform::FileOp;
    struct Case {
        FileOp op;
        const char* word;
    };
    // The wording tells which half of the save failed: opening or writing reports "cannot write",
    // while syncing or renaming, when the new content is already written out, reports "cannot
    // replace".
    const Case cases[] = {{FileOp::Open, "cannot write"}, {FileOp::Write, "cannot write"},
                          {FileOp::Sync, "cannot replace"}, {FileOp::Rename, "cannot replace"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        test::TempDir dir;
        const std::string target = (dir / "job.json").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the save starts.
        std::ofstream(target, std::ios::binary) << "old content";
        VrShared vr;
        std::string error;
        {
            // The inner braces end the injected fault before the checks below, so their own file
            // access runs without it.
            platform::FileFailureScope fault(c.op, 1, ENOSPC);
            EXPECT_FALSE(saveProjectJsonFile(target, vr, ProjectSaveInputs{}, error));
        }
        EXPECT_EQ(slurp(target), "old content");
        EXPECT_NE(error.find(c.word), std::string::npos) << error;
        EXPECT_NE(error.find(target), std::string::npos) << error;
        EXPECT_NE(error.find("system error"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(target + ".tmp~"));
    }
}

TEST(ProjectFile, ASavedFileReadsBackAndLeavesNoTemporary)
{
    test::TempDir dir;
    const std::string target = (dir / "job.json").string();
    VrShared vr;
    vr.pointSize.store(2.5f);
    // Four bytes are one more than a Base64 group of three, so padding takes part: the text is
    // "AQID+g==". The 250 lies above 127 and would expose a mix-up of signed and unsigned bytes.
    std::vector<std::uint8_t> thumb{1, 2, 3, 250};
    ProjectSaveInputs in;
    // The inputs hold only a pointer, so the vector has to outlive the save call.
    in.thumbnail = &thumb;
    std::string error;
    ASSERT_TRUE(saveProjectJsonFile(target, vr, in, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp~"));
    VrShared back;
    ProjectLoadRequest req;
    ASSERT_TRUE(loadProjectJson(target, back, req, error)) << error;
    EXPECT_FLOAT_EQ(back.pointSize.load(), 2.5f);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readProjectThumbnail(target, bytes, error));
    EXPECT_EQ(bytes, thumb);
    EXPECT_FALSE(loadProjectJson((dir / "missing.json").string(), back, req, error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.json").string());
}

TEST(ProjectFile, APackWhoseLastSaveIsLostOpensTheSaveBeforeAndSaysSo)
{
    test::TempDir dir;
    const std::string target = (dir / "job.zelta").string();
    auto documentWith = [](float pointSize) {
        VrShared vr;
        vr.pointSize.store(pointSize);
        std::string text;
        return saveProjectJson(text, vr, ProjectSaveInputs{});
    };
    const std::string first = documentWith(1.5f), second = documentWith(2.5f);
    {
        pack::PackWriter w;
        pack::Toc toc;
        ASSERT_TRUE(w.create(target));
        ASSERT_TRUE(w.putBytes(first.data(), first.size(), false, toc.document));
        ASSERT_TRUE(w.commit(toc));
    }
    // Taken after the first commit and before the update, this length marks where the first save
    // ends; the cut below relies on it.
    const auto firstSize = std::filesystem::file_size(target);
    {
        auto opened = pack::PackFile::open(target);
        ASSERT_TRUE(opened);
        pack::PackWriter w;
        ASSERT_TRUE(w.openForUpdate(*opened));
        // The update starts from the table of the opened pack and replaces only its document
        // entry. putBytes has to run before commit, because it fills in the entry that commit
        // records.
        pack::Toc toc = opened->toc;
        ASSERT_TRUE(w.putBytes(second.data(), second.size(), false, toc.document));
        ASSERT_TRUE(w.commit(toc));
    }
    const std::string note = "The last save could not be read; the save before it was opened.";
    // The whole pack has to be loaded first, since the cut can't be undone: the intact file gives
    // 2.5, the one shortened to firstSize gives 1.5.
    for (bool cut : {false, true}) {
        if (cut) std::filesystem::resize_file(target, firstSize);
        VrShared back;
        ProjectLoadReport report;
        std::string error;
        ASSERT_TRUE(loadProjectJson(target, back, ProjectLoadRequest{}, error, &report)) << error;
        EXPECT_FLOAT_EQ(back.pointSize.load(), cut ? 1.5f : 2.5f);
        // Counting, rather than searching, also catches a note that is reported twice.
        EXPECT_EQ(std::count(report.notes.begin(), report.notes.end(), note), cut ? 1 : 0) << cut;
    }
}

TEST(ProjectFile, ThumbnailsAreFoundWithWhiteSpaceAroundTheColon)
{
    test::TempDir dir;
    // "YWJj" decodes to the three bytes of "abc". A thumb that is a number, or no thumb at all,
    // still counts as a successful read and yields zero bytes.
    const std::pair<const char*, std::size_t> cases[] = {
        {"{\"thumb\" \n:\t \"YWJj\"}", 3}, {"{\"thumb\": 5, \"x\": 1}", 0}, {"{}", 0}};
    for (const auto& [doc, size] : cases) {
        std::ofstream(dir / "t.json", std::ios::binary) << doc;
        // The stale byte proves that the reader empties its output: if it were left in place, the
        // last two cases would end with size 1 instead of 0.
        std::vector<std::uint8_t> bytes{9};
        std::string error;
        EXPECT_TRUE(readProjectThumbnail((dir / "t.json").string(), bytes, error));
        EXPECT_EQ(bytes.size(), size) << doc;
    }
}

TEST(ProjectFile, Base64)
{
    auto enc = [](std::string s) { return base64Encode(std::vector<std::uint8_t>(s.begin(), s.end())); };
    // The 24 bits of "abc" split into 24, 22, 9 and 35, which are Y, W, J and j. Two bytes or one
    // leave the group short and need one or two padding signs.
    EXPECT_EQ(enc("abc"), "YWJj");
    EXPECT_EQ(enc("ab"), "YWI=");
    EXPECT_EQ(enc("a"), "YQ==");
    std::vector<std::uint8_t> abc{'a', 'b', 'c'};
    EXPECT_EQ(base64Decode("YW Jj\n"), abc);
}

TEST(ProjectFile, CloudPathsRelativeForWritingAndResolvedForReading)
{
    test::TempDir dir;
    const std::filesystem::path p = dir.path() / "p";
    std::filesystem::create_directories(p / "scans");
    EXPECT_EQ(relativeCloudPath(p, (p / "scans/a.las").string()), "scans/a.las");
    EXPECT_EQ(relativeCloudPath(p, (dir.path() / "q/b.las").string()), "../q/b.las");
    EXPECT_EQ(relativeCloudPath(p, "rel/c.las"), "rel/c.las");
    // A path starting with two slashes names a network share, so it is stored unchanged and not
    // expressed relative to the project folder.
    EXPECT_EQ(relativeCloudPath(p, "//server/share/d.las"), "//server/share/d.las");
    EXPECT_EQ(resolveCloudPath(p, "scans/a.las"), p / "scans/a.las");
    // A drive letter has to count as absolute on every platform; where std::filesystem sees a
    // plain relative name, joining it to the project folder would give a wrong path.
    EXPECT_EQ(resolveCloudPath(p, "D:\\old\\a.las"), std::filesystem::path("D:\\old\\a.las"));
    // A missing relative file falls back to the stored absolute path, even a missing one.
    EXPECT_EQ(chooseCloudPath(p, "scans/gone.las", "/old/a.las"), std::filesystem::path("/old/a.las"));
    // Creating the file is what turns the choice round: from here on the relative path exists and
    // wins over the stored absolute one.
    std::ofstream(p / "scans/a.las") << "x";
    EXPECT_EQ(chooseCloudPath(p, "scans/a.las", "/old/a.las"), p / "scans/a.las");

    EXPECT_FALSE(pathNeedsConsent(p, "scans/a.las", "/data/a.las"));
    // Either stored path can ask for consent on its own: here the absolute one names a network
    // share, in the next line the relative one does.
    EXPECT_TRUE(pathNeedsConsent(p, "", "\\\\host\\share\\a.las"));
    EXPECT_TRUE(pathNeedsConsent(p, "//host/share/a.las", ""));
    EXPECT_FALSE(pathNeedsConsent(p, "../q/b.las", ""));  // beside the project: a local path
    EXPECT_TRUE(pathNeedsConsent(p, "", "smb://host/a.las"));
}

}  // namespace
}  // namespace zelt
