// ReCap projects and scans open through the cloud load job like every converted format.
#include "cloud/cloud_loader.h"
#include "cloud/recap/recap_export.h"
#include "cloud/recap/recap_import.h"
#include "cloud/recap/recap_project.h"
#include "platform/utf8_path.h"
#include "recap_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace zelt;

TEST(RecapOpen, TheLoadJobOpensAProjectAndASingleScan)
{
    test::TempDir dir;
    const fs::path rcp = dir / "Site.rcp";
    const fs::path rcs = recap::supportFolder(rcp) / "Site.rcs";
    fs::create_directories(rcs.parent_path());
    recap::RcsInfo info;
    std::string err;
    // Fills info, which writeProjectFiles needs to describe the scan, so the scan has to be
    // written first.
    ASSERT_TRUE(recap::writeRcs(rcs, test::recapCloud(5'000, 20'000, 300'000, 400'000, 10'000), 0, &info, &err, {}));
    ASSERT_TRUE(recap::writeProjectFiles(rcp, "Site", info, &err)) << err;
    // The project holds just this one scan, so both paths must give the same 5'000 points.
    for (const fs::path& path : {rcp, rcs}) {
        Loader loader;
        // Reports a fixed 16 GiB of free memory, so the figure does not depend on the machine
        // running the test.
        loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
        LoadRequest r;
        r.path = utf8Of(path);
        loader.run(r, {});
        ASSERT_NE(loader.result, nullptr) << path << ": " << loader.text();
        EXPECT_EQ(loader.result->points.size(), 5'000u) << path;
        EXPECT_TRUE(fs::exists(recap::cachedCloudPath(path))) << "the converted LAS lies in its octree folder";
    }
}

TEST(RecapOpen, AProjectWithoutScansEndsWithTheImportsSentence)
{
    test::TempDir dir;
    Loader loader;
    LoadRequest r;
    // Neither this project file nor its Support folder is created, so the search for scans finds
    // nothing.
    r.path = utf8Of(dir / "Empty.rcp");
    loader.run(r, {});
    EXPECT_EQ(loader.result, nullptr);
    // The load job puts its own prefix before the import's sentence and leaves the rest as it was.
    EXPECT_EQ(loader.text(), "ReCap import failed: no .rcs scans found in \"Empty Support\" next to the project");
}

}  // namespace
