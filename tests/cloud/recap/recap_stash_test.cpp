// Replacing an existing ReCap project: what is set aside, what comes back after a failed export, what goes
// after a good one, and that links are moved and removed as links, never followed.
#include "cloud/recap/recap_export.h"
#include "cloud/recap/recap_import.h"
#include "cloud/recap/recap_stash.h"
#include "platform/file_faults.h"
#include "recap_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace zelt;

// Every entry below the folder (links not followed) with a file's content, for comparing trees.
std::set<std::string> treeOf(const fs::path& dir)
{
    std::set<std::string> out;
    std::error_code ec;
    // symlink_status looks at the path itself, so a link whose target is gone still counts as
    // present. A missing folder gives an empty set.
    if (!fs::exists(fs::symlink_status(dir, ec))) return out;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = fs::relative(it->path(), dir).string();
        // is_regular_file() follows a link, so the second test is what keeps a linked file's
        // content out of the entry.
        if (it->is_regular_file() && !it->is_symlink()) {
            std::ifstream in(it->path());
            entry += "=" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        out.insert(entry);
    }
    return out;
}

// Creates the parent folders too, so writing one scan also makes its Support folder. A file
// already there is overwritten.
void file(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

TEST(ReplaceStash, WhatExistsIsSetAsideAndComesBackOrGoes)
{
    struct Case {
        const char* name;
        bool project, support, supportIsFile;
    } cases[] = {
        {"nothing", false, false, false},
        {"project only", true, false, false},
        {"support only", false, true, false},
        {"both", true, true, false},
        {"a file named like the Support folder", true, false, true},
    };
    for (const Case& c : cases) {
        // Each row runs once per ending, on a fresh folder, since restore() and discard() both use
        // up the stash.
        for (bool restore : {false, true}) {
            test::TempDir dir;
            const fs::path rcp = dir / "P.rcp", support = recap::supportFolder(rcp);
            if (c.project) file(rcp, "old project");
            if (c.support) file(support / "old.rcs", "old scan");
            if (c.supportIsFile) file(support, "not a folder");
            const auto before = treeOf(dir.path());
            recap::ReplaceStash stash;
            std::string err;
            ASSERT_TRUE(stash.setAside(rcp, &err)) << c.name << ": " << err;
            // An empty path in the stash means there was nothing of that kind to move. A plain
            // file in the Support folder's place counts as nothing.
            EXPECT_EQ(stash.project.empty(), !c.project) << c.name;
            EXPECT_EQ(stash.support.empty(), !c.support) << c.name;
            EXPECT_FALSE(fs::exists(rcp)) << c.name;
            EXPECT_EQ(fs::is_regular_file(support), c.supportIsFile) << c.name << ": a plain file stays";
            // The export writes a new project in their place.
            file(rcp, "new project");
            // With a plain file holding the name, no folder can be made there, so that row gets no
            // new scan.
            if (!c.supportIsFile) file(support / "new.rcs", "new scan");
            if (restore) stash.restore();
            else stash.discard();
            std::set<std::string> expect;
            if (c.supportIsFile) expect.insert("P Support=not a folder");
            if (restore) {
                // restore() brings back only what was set aside. In the "nothing" row the new
                // project therefore stays, and in "project only" the old P.rcp returns while the
                // new Support folder remains. Clearing away a new project that replaced nothing is
                // checked through exportProject in the last test.
                expect.insert(c.project ? "P.rcp=old project" : "P.rcp=new project");
                if (!c.supportIsFile) expect.insert("P Support");
                if (!c.supportIsFile)
                    expect.insert(c.support ? "P Support/old.rcs=old scan" : "P Support/new.rcs=new scan");
            } else {
                expect.insert("P.rcp=new project");
                if (!c.supportIsFile) expect.insert("P Support"), expect.insert("P Support/new.rcs=new scan");
            }
            // The whole tree is compared, so a leftover ".replaced" entry fails the test as well.
            EXPECT_EQ(treeOf(dir.path()), expect) << c.name << (restore ? ", restored" : ", discarded");
        }
    }
}

TEST(ReplaceStash, AStashOfAnUnfinishedExportIsNeverDestroyed)
{
    // After a crash mid-export the stash is the only copy of the old project: the next export must not touch it.
    for (const char* stale : {"P.rcp.replaced", "P Support.replaced"}) {
        // Either half of a stash is enough to block the export, so each is tried alone: the
        // project as a file, the Support folder with a scan inside.
        test::TempDir dir;
        const fs::path rcp = dir / "P.rcp";
        file(rcp, "half new");
        file(recap::supportFolder(rcp) / "half.rcs", "half new scan");
        if (std::string(stale) == "P.rcp.replaced") file(dir / stale, "the only old project");
        else file(dir / stale / "old.rcs", "the only old scan");
        const auto before = treeOf(dir.path());
        recap::ReplaceStash stash;
        std::string err;
        EXPECT_FALSE(stash.setAside(rcp, &err));
        EXPECT_EQ(err, "an earlier export did not finish: restore or delete \"" + std::string(stale) +
                           "\" first. Nothing was changed.");
        // The half-written project must stay in place too, so the check for an old stash has to
        // come before the first move.
        EXPECT_EQ(treeOf(dir.path()), before);
    }
}

TEST(ReplaceStash, AProjectFileThatCannotMovePutsTheSupportFolderBack)
{
    test::TempDir dir;
    const fs::path rcp = dir / "P.rcp";
    file(rcp, "old");
    file(recap::supportFolder(rcp) / "a.rcs", "scan");
    const auto before = treeOf(dir.path());
    recap::ReplaceStash stash;
    std::string err;
    {
        // The Support folder moves first and the project file second. Failing the second rename
        // therefore leaves the folder already moved, and setAside must rename it back before it
        // returns.
        platform::FileFailureScope fail(platform::FileOp::Rename, 2, EBUSY);
        EXPECT_FALSE(stash.setAside(rcp, &err));
    }
    EXPECT_EQ(err, "could not set aside P.rcp (Device or resource busy) -- is it open in ReCap? Nothing was changed.");
    EXPECT_EQ(treeOf(dir.path()), before);
    {
        // Now the first rename fails, before anything has moved. The message names the folder
        // instead of the project file, which pins the order of the two moves.
        platform::FileFailureScope fail(platform::FileOp::Rename, 1, EBUSY);
        EXPECT_FALSE(stash.setAside(rcp, &err));
    }
    EXPECT_EQ(err, "could not set aside the \"P Support\" folder (Device or resource busy) -- close the project in "
                   "ReCap / detach it in AutoCAD first. Nothing was changed.");
    EXPECT_EQ(treeOf(dir.path()), before);
}

TEST(ReplaceStash, LinksAreMovedAndRemovedAsLinksNeverFollowed)
{
    test::TempDir dir;
    const fs::path elsewhere = dir / "elsewhere";
    file(elsewhere / "precious.rcs", "keep me");
    // The linked folder lies outside both projects, so its tree must stay the same through every
    // step below.
    const auto kept = treeOf(elsewhere);

    // A Support folder that is itself a link, and a real one holding a link.
    for (bool supportIsLink : {true, false}) {
        const fs::path projectDir = dir / (supportIsLink ? "a" : "b");
        const fs::path rcp = projectDir / "P.rcp", support = recap::supportFolder(rcp);
        file(rcp, "old");
        if (supportIsLink) {
            fs::create_directory_symlink(elsewhere, support);
            std::uint64_t files = 0, bytes = 0;
            recap::projectFootprint(rcp, &files, &bytes);
            EXPECT_EQ(files, 1u) << "a linked Support folder is not walked";
            // The three bytes are the text "old" in P.rcp. Walking through the link would add the
            // seven bytes of precious.rcs and give 2 files and 10 bytes.
            EXPECT_EQ(bytes, 3u);
        } else {
            file(support / "own.rcs", "x");
            // The folder is real this time, so removing it means deleting its contents, and the
            // link inside must go without its target being emptied.
            fs::create_directory_symlink(elsewhere, support / "linked");
        }
        // Restoring comes first, so the second round finds the old project back in place and can
        // set it aside again for discard().
        for (bool restore : {true, false}) {
            recap::ReplaceStash stash;
            std::string err;
            ASSERT_TRUE(stash.setAside(rcp, &err)) << err;
            // The new project holds a link into the old data too.
            file(rcp, "new");
            // Works on a new, real folder only because setAside moved the old link away. Were the
            // link still there, new-link would be created inside elsewhere and the comparison
            // would show it.
            fs::create_directories(support);
            fs::create_directory_symlink(elsewhere, support / "new-link");
            if (restore) stash.restore();
            else stash.discard();
            EXPECT_EQ(treeOf(elsewhere), kept) << (restore ? "restore" : "discard");
        }
    }
}

TEST(RecapExport, AFailedExportLeavesExactlyWhatWasThereBefore)
{
    const auto writer = [](bool scanFails, bool projectFails) {
        // Captures by value, because the returned callback runs after the outer lambda's
        // parameters are gone.
        return [=](const fs::path& scan, recap::RcsInfo& info, std::string* err) {
            if (scanFails) return *err = "write failed (disk full?)", false;
            // The scan is written in full before the rename failure is armed, so the writer's own
            // renames are not hit. The failed export then has a finished scan to clean up, not
            // just an empty folder.
            if (!recap::writeRcs(scan, test::recapCloud(100, 500, 0, 0, 0), 0, &info, err, {})) return false;
            // The project file's commit fails (its rename).
            if (projectFails) platform::injectFileFailure(platform::FileOp::Rename, 1, ENOSPC);
            return true;
        };
    };
    // The "new target" rows have an empty stash, so exportProject must remove what it made itself.
    // The "old project" rows also need the old files moved back.
    struct Case {
        const char* name;
        bool oldProject, scanFails, projectFails;
    } cases[] = {
        {"new target, scan fails", false, true, false}, {"new target, project fails", false, false, true},
        {"old project, scan fails", true, true, false}, {"old project, project fails", true, false, true},
        {"old project, success", true, false, false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path rcp = dir / "P.rcp";
        if (c.oldProject) file(recap::supportFolder(rcp) / "old.rcs", "old"), file(rcp, "old project");
        const auto before = treeOf(dir.path());
        recap::ReplaceStash stash;
        std::string err;
        ASSERT_TRUE(stash.setAside(rcp, &err));
        const bool ok = recap::exportProject(rcp, "P", stash, writer(c.scanFails, c.projectFails), &err);
        // The failure was injected without a scope object, so it has to be cleared by hand before
        // the next row.
        platform::clearFileFailures();
        EXPECT_EQ(ok, !c.scanFails && !c.projectFails) << c.name << ": " << err;
        if (ok) {
            EXPECT_TRUE(fs::exists(recap::supportFolder(rcp) / "P.rcs"));
            EXPECT_FALSE(fs::exists(recap::supportFolder(rcp) / "old.rcs"));
            // The test calls neither discard() nor restore(): exportProject finishes the stash
            // itself, dropping it on success and putting it back on failure.
            EXPECT_FALSE(fs::exists(recap::stashPathOf(rcp)));
            fs::path las;
            EXPECT_TRUE(recap::convertToLas(rcp, las, &err, {})) << "the new project opens: " << err;
        } else {
            // For a new target the tree before was empty, so even a leftover empty Support folder
            // would fail here.
            EXPECT_EQ(treeOf(dir.path()), before) << c.name;
        }
    }
}

}  // namespace
