/*
 * Checks how a path is classified by its name, how the version is read from an octree's metadata,
 * when the octree folder beside a cloud may be used in its place, and how a names file is carried
 * into that folder. The folder tests start from OctreeFixture, a source file with a complete
 * octree folder in a temporary directory, and then spoil one part of it or ask about it in another
 * way. Trouble is expected back as false, 0 or a sentence in the error string, not as an
 * exception.
 */
#include "ui/file_locations.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelt::ui {
namespace {
namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text)
{
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next line reads it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(FileKinds, NamesByFileNameAndLowerCasedExtension)
{
    // The file name is looked at before the extension: metadata.json is an octree, while any other
    // .json is a legacy project. The paths need not exist, as only their text is used.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/d/scan.octree/METADATA.JSON", "octree"},
        {"/d/scan.octree", "not recognised"},
        {"/d/Job.ZELTA", "project"},
        {"/d/old.json", "project (legacy)"},
        {"/d/plan.dxf", "drawing"},
        {"/d/a.LAZ", "point cloud (LAS)"},
        {"/d/a.e57", "point cloud (E57)"},
        {"/d/a.ply", "point cloud (PLY)"},
        {"/d/a.PTX", "point cloud (Cyclone text)"},
        {"/d/a.rcs", "point cloud (ReCap)"},
        {"/d/a.asc", "point cloud (text)"},
        {"/d/a.obj", "not recognised"},
        {"/d/noext", "not recognised"},
    };
    for (const auto& [path, kind] : cases) EXPECT_STREQ(fileKindName(path), kind) << path;
    EXPECT_TRUE(isTextCloudExt(".xyz"));
    EXPECT_FALSE(isTextCloudExt(".TXT"));  // the caller lower-cases
}

TEST(OctreeMetadata, VersionAfterTheKeyAndItsColon)
{
    test::TempDir dir;
    // The key with its quotes is 9 bytes long. The fourth text is exactly that long and fails for
    // want of a colon; the last is shorter and fails on length. 0 stands for "no version found".
    const std::vector<std::pair<std::string, int>> cases = {
        {"{\"version\": 7}", 7},
        {"{ \"version\" :  3, \"x\": 1 }", 3},
        {"{\"vers\": 7}", 0},
        {"\"version\"", 0},  // no colon
        {"{\"v\":2}", 0},    // shorter than 9 bytes
    };
    for (const auto& [text, version] : cases) {
        writeText(dir / "metadata.json", text);
        EXPECT_EQ(octreeMetadataVersion(dir / "metadata.json"), version) << text;
    }
    EXPECT_EQ(octreeMetadataVersion(dir / "missing.json"), 0);
}

struct OctreeFixture {
    test::TempDir dir;
    // Two extensions on purpose: only the last one is replaced, so the folder is scan.e57.octree
    // and not scan.octree. Both paths are built from dir, which must stay declared above them.
    fs::path source = dir / "scan.e57.las";
    fs::path folder = dir / "scan.e57.octree";
    explicit OctreeFixture(int version = 2)
    {
        writeText(source, "las");
        fs::create_directory(folder);
        writeText(folder / "metadata.json", "{\"version\": " + std::to_string(version) + "}");
        writeText(folder / "class.bin", "c");
        writeText(folder / "points.bin", "p");
    }
    void pointsOlderBy(std::chrono::milliseconds age)
    {
        // The age is set relative to the source's own time stamp and not to the clock, so the
        // result does not depend on how fast the test runs.
        fs::last_write_time(folder / "points.bin", fs::last_write_time(source) - age);
    }
};

TEST(OctreeFolder, UsableAndCurrent)
{
    struct Case {
        const char* what;
        int version;
        bool removeClass;
        int pointsAgeMs;
        bool usable;
    };
    // Each row differs from the complete folder in one respect. Points may be slightly older than
    // the source: 500 ms still passes, 2000 ms does not.
    const Case cases[] = {
        {"complete and newer", 2, false, 0, true},
        {"version 1", 1, false, 0, false},
        {"no class.bin", 2, true, 0, false},
        {"points half a second older", 2, false, 500, true},
        {"points two seconds older", 2, false, 2000, false},
    };
    for (const Case& c : cases) {
        OctreeFixture f(c.version);
        if (c.removeClass) fs::remove(f.folder / "class.bin");
        f.pointsOlderBy(std::chrono::milliseconds(c.pointsAgeMs));
        fs::path tested;
        std::string error;
        EXPECT_EQ(octreeFolderFor(f.source, &tested, error), c.usable) << c.what;
        // The folder looked at is reported even when it is refused, and a refusal leaves the error
        // empty: an outdated octree is an answer, not a failure.
        EXPECT_EQ(tested, f.folder) << c.what;
        EXPECT_EQ(error, "") << c.what;
    }
}

TEST(OctreeFolder, FileInsideTheFolderTestsThatFolder)
{
    OctreeFixture f;
    fs::path tested;
    std::string error;
    EXPECT_TRUE(octreeFolderFor(f.folder / "metadata.json", &tested, error));
    EXPECT_EQ(tested, f.folder);
}

TEST(OctreeFolder, FailedExistenceTestIsASentenceNotAnException)
{
    test::TempDir dir;
    writeText(dir / "loop.las", "las");
    fs::create_symlink(dir / "loop.octree", dir / "loop.octree");  // a link to itself: ELOOP below it
    std::string error;
    // Starts as true, so the false checked below must come from the call.
    bool usable = true;
    EXPECT_NO_THROW(usable = octreeFolderFor(dir / "loop.las", nullptr, error));
    EXPECT_FALSE(usable);
    EXPECT_NE(error.find("loop.octree"), std::string::npos) << error;
    EXPECT_NE(error.find("system error"), std::string::npos) << error;
}

TEST(NamesSidecar, CopiedAsNamesTxtOverwriting)
{
    OctreeFixture f;
    // No sidecar exists yet, so this call has nothing to copy and must not leave an empty
    // names.txt behind.
    copyNamesSidecar(f.source, f.folder);
    EXPECT_FALSE(fs::exists(f.folder / "names.txt"));
    writeText(f.dir / "scan.e57.names", "1 a\n");
    // An older copy is already in place; a plain fs::copy_file would fail on it.
    writeText(f.folder / "names.txt", "old");
    copyNamesSidecar(f.source, f.folder);
    std::ifstream in(f.folder / "names.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "1 a\n");
}

}  // namespace
}  // namespace zelt::ui
