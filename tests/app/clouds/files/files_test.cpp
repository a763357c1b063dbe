// The cloud-file steps without a window: a saved cloud taken over by its slot (sidecars, crops and the neutral
// transform), the reload after a rebuild waiting for a running load, the colour scale numbers kept on their scales
// when a preset goes, the memory edits the unload question names, and the shift proposals and their answers.
#include "app/app_fixture.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/clouds/files/files.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "core/thread_start.h"
#include "render/stream_test_cloud.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <chrono>
#include <cmath>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct CloudFilesTest : test::AppFixture {
    void TearDown() override
    {
        list->finishCloudSave();
        AppFixture::TearDown();
    }
    // A cloud 5,400 km north, ten points 1 m apart along x.
    static std::shared_ptr<LoadedOctree> tenPoints()
    {
        auto c = std::make_shared<LoadedOctree>();
        c->cloudMin[0] = 1000;
        c->cloudMin[1] = 5400000;
        c->cloudMin[2] = 50;
        for (int i = 0; i < 10; ++i) c->points.push_back(OctPoint{float(i), 0.5f, 0.25f, 100, 7, 9, 0});
        c->filePoints = 10;
        c->boundsMax[0] = 9;
        c->boundsMax[1] = c->boundsMax[2] = 1;
        return c;
    }
    void saveAndHandOver(const fs::path& target)
    {
        list->doSaveCloudLasTo(utf8Of(target));
        for (int i = 0; i < 4000 && list->cloudSaveJob.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(list->cloudSaveJob.busy.load());
        list->cloudSavePump();
        app->cloudFiles.savedCloudHandOver();
    }
};

glm::dvec4 clipOf(const CropRecord& r, const glm::dvec3& file)
{
    return glm::make_mat4(r.fileToClip.data()) * glm::dvec4(file, 1.0);
}

TEST_F(CloudFilesTest, ASavedCloudIsTakenOverWithItsStationsNamesAndCropsWhereTheyWere)
{
    const fs::path source = dir / "a.las";
    // The scanner stood at file coordinates (1003, 400000.5, 0.25).
    test::writeFile(dir / "a.las.station.txt", "1003 400000.5 0.25\n");
    list->addLoadedCloud(tenPoints(), utf8Of(source));
    CloudSlot& slot = list->clouds[0];
    slot.shift[1] = 5000000;  // the file lies 400 km north
    slot.position[2] = 2;     // moved 2 m up, baked into the points
    list->applyCloudTransform(0, false);
    LoadedOctree& cloud = *slot.octree;
    for (int i : {2, 5, 8}) cloud.points[std::size_t(i)].x = std::nanf("");
    slot.pointNames.push_back({3.0, 0.5, 2.25, "door"});
    // A crop drawn over the old file: turned and scaled so that a wrong carry shows.
    CropRecord crop;
    const glm::dmat4 m = glm::rotate(glm::scale(glm::dmat4(1.0), glm::dvec3(0.01)), 0.3, glm::dvec3(0, 0, 1)) *
                         glm::translate(glm::dmat4(1.0), glm::dvec3(-1000, -400000, 0));
    std::copy(glm::value_ptr(m), glm::value_ptr(m) + 16, crop.fileToClip.begin());
    app->view.pointEdits.current.crops = {crop};
    const CropRecord before = crop;
    app->view.pointEdits.current.pointsEdited = true;

    const fs::path saved = dir / "saved.las";
    fs::create_directories(octreePathFor(saved));  // the saved LAS already had an octree
    saveAndHandOver(saved);

    EXPECT_EQ(list->saveMessage, "Cloud saved; the project now references it.");
    EXPECT_TRUE(app->cloudFiles.savedRepointed) << "the window says the project references the file";
    EXPECT_EQ(slot.sourcePath, utf8Of(saved));
    EXPECT_EQ(slot.name, "saved");
    EXPECT_EQ(slot.pose, kIdentityPose) << "the pose is in the saved points";
    EXPECT_EQ(slot.position[2], 0.0);
    EXPECT_EQ(slot.shift[1], 5000000.0) << "the saved file has the shift taken off, as the old one did";
    EXPECT_FALSE(app->view.pointEdits.current.pointsEdited);
    EXPECT_EQ(app->cloudFiles.savedPointCount, 7u);
    EXPECT_EQ(app->cloudFiles.savedCloudPath, utf8Of(saved));
    EXPECT_EQ(app->cloudFiles.octreeToUpdate, utf8Of(octreePathFor(saved)));
    EXPECT_EQ(test::readFile(dir / "saved.las.station.txt"), "1003.000000 400000.500000 2.250000\n")
        << "the scanner moved up with the points";
    EXPECT_EQ(test::readFile(dir / "saved.las.names"),
              "# ZELTA point names for saved.las  (x y z name)\n1003.0000 400000.5000 52.2500 door\n");
    // Point 1 in the old file and in the saved one (its place now, the shift taken off) crops the same.
    const OctPoint& p = cloud.points[1];
    const glm::dvec3 inSaved(p.x + cloud.cloudMin[0], p.y + cloud.cloudMin[1] - 5000000, p.z + cloud.cloudMin[2]);
    const glm::dvec4 a = clipOf(before, glm::dvec3(1001, 400000.5, 0.25 + 50));
    const glm::dvec4 b = clipOf(app->view.pointEdits.current.crops[0], inSaved);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << k;
}

TEST_F(CloudFilesTest, AHandOverWithoutAnOpenCloudOrAfterAFailedSaveSaysWhatHappened)
{
    const fs::path saved = dir / "out.las";
    app->cloudFiles.takeSavedCloud(utf8Of(saved), true, "");
    app->cloudFiles.savedCloudHandOver();
    EXPECT_EQ(list->saveMessage, "Cloud saved as out.las; no open cloud was re-pointed to it.");
    EXPECT_FALSE(app->cloudFiles.savedRepointed) << "nor does the window claim it";
    EXPECT_TRUE(app->cloudFiles.octreeToUpdate.empty()) << "no octree beside it: no update question";

    list->addLoadedCloud(tenPoints(), utf8Of(dir / "a.las"));
    app->cloudFiles.takeSavedCloud(utf8Of(saved), false, "the disk is full");
    app->cloudFiles.savedCloudHandOver();
    EXPECT_EQ(list->saveMessage, "Save failed: the disk is full");
    EXPECT_EQ(list->clouds[0].sourcePath, utf8Of(dir / "a.las")) << "the slot keeps its file";
    app->cloudFiles.savedCloudHandOver();
    EXPECT_EQ(list->saveMessage, "Save failed: the disk is full") << "each outcome is handed over once";
}

TEST_F(CloudFilesTest, ARebuiltCloudReloadsOnlyForItsOwnLasAndWaitsForARunningLoad)
{
    const std::string las = utf8Of(dir / "a.las");
    list->addLoadedCloud(tenPoints(), las);
    CloudFiles& p = app->cloudFiles;
    // A result of another rebuild reloads nothing.
    p.rebuiltLasPath = las;
    p.octreeRebuild.finish(true, utf8Of(dir / "other.las"), "done");
    app->cloudFiles.reloadRebuiltCloud();
    EXPECT_TRUE(app->cloudFiles.reloadAfterRebuild.empty());
    EXPECT_EQ(list->loadTargetSlotId, 0u);

    p.rebuiltLasPath = las;
    p.octreeRebuild.finish(true, las, "done");
    app->loader.running = true;  // a load is under way: the reload waits for it
    app->cloudFiles.reloadRebuiltCloud();
    EXPECT_EQ(app->cloudFiles.reloadAfterRebuild, las);
    EXPECT_EQ(list->loadTargetSlotId, 0u);
    app->loader.running = false;
    app->cloudFiles.reloadRebuiltCloud();
    EXPECT_TRUE(app->cloudFiles.reloadAfterRebuild.empty());
    EXPECT_EQ(list->loadTargetSlotId, list->clouds[0].id) << "the slot reloads from its rebuilt octree";
}

TEST_F(CloudFilesTest, ACloudReadingARebuiltFolderDoesNotStreamUntilItIsLoadedAgain)
{
    const fs::path las = dir / "a.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 3000, &error)) << error;
    list->addLoadedCloud(tenPoints(), utf8Of(las));
    CloudSlot& slot = list->clouds[0];
    slot.octreeFolder = utf8Of(octreePathFor(las));
    CloudFiles& p = app->cloudFiles;
    auto waitForTheBuild = [&p] {
        for (int i = 0; i < 3000 && p.octreeRebuild.running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(p.octreeRebuild.running.load());
    };
    // A build that fails leaves the old folder whole: the cloud streams on.
    p.startOctreeRebuild(utf8Of(dir / "missing.las"), slot.octreeFolder);
    waitForTheBuild();
    EXPECT_EQ(p.octreeRebuild.result.load(), 2);
    EXPECT_FALSE(p.octreeBeingRebuilt(slot));
    // One that replaces the folder: from its start until the cloud is loaded again from the new files.
    p.startOctreeRebuild(utf8Of(las), slot.octreeFolder);
    EXPECT_TRUE(p.octreeBeingRebuilt(slot));
    waitForTheBuild();
    EXPECT_EQ(p.octreeRebuild.result.load(), 1) << p.octreeRebuild.statusText();
    EXPECT_TRUE(p.octreeBeingRebuilt(slot)) << "its hierarchy is the old folder's";
    slot.octree = tenPoints();  // the reload lands
    EXPECT_FALSE(p.octreeBeingRebuilt(slot));
}

// Each thread a rebuild asks for (its own, then the build's), refused in turn as a system out of threads refuses
// it: the rebuild ends as a failed one that says why, the old octree stays whole, and the next rebuild runs.
TEST_F(CloudFilesTest, EachThreadOfARebuildTheSystemRefusesEndsItAsAFailedRebuildAndKeepsTheOldOctree)
{
    const fs::path las = dir / "a.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 3000, &error)) << error;
    const fs::path folder = octreePathFor(las);
    CloudFiles& p = app->cloudFiles;
    auto rebuild = [&] {
        p.startOctreeRebuild(utf8Of(las), utf8Of(folder));
        for (int i = 0; i < 3000 && p.octreeRebuild.running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(p.octreeRebuild.running.load()) << "the rebuild ends";
    };
    clearThreadStartFailures();  // counts the starts of a whole rebuild
    rebuild();
    ASSERT_EQ(p.octreeRebuild.result.load(), 1) << p.octreeRebuild.statusText();
    const unsigned starts = threadStartCalls();
    ASSERT_GE(starts, 2u) << "the rebuild's own thread and the build's writer";
    const auto built = fs::last_write_time(folder / "metadata.json");
    for (unsigned refused = 1; refused <= starts; ++refused) {
        SCOPED_TRACE("thread " + std::to_string(refused) + " of " + std::to_string(starts));
        p.octreeRebuild.result.store(0);
        {
            ThreadStartFailureScope scope(refused);
            rebuild();
        }
        EXPECT_EQ(p.octreeRebuild.result.load(), 2);
        const std::string status = p.octreeRebuild.statusText();
        EXPECT_EQ(status.rfind("Octree rebuild failed: ", 0), 0u) << status;
        EXPECT_NE(status.find("could not start another thread"), std::string::npos) << status;
        EXPECT_EQ(p.octreeRebuild.resultLasPath(), utf8Of(las)) << "the landing shows it as this LAS's rebuild";
        EXPECT_EQ(fs::last_write_time(folder / "metadata.json"), built) << "the old octree stays whole";
        EXPECT_FALSE(fs::exists(rebuildWorkFolder(folder))) << "nothing half built is left";
    }
    p.octreeRebuild.result.store(0);
    rebuild();
    EXPECT_EQ(p.octreeRebuild.result.load(), 1) << "the next rebuild runs: " << p.octreeRebuild.statusText();
}

TEST(ColourScaleNumbers, ASelectorKeepsNamingItsScaleWhenAPresetGoes)
{
    struct Case {
        int selector, erased, left, expected;
    } cases[] = {
        {7, 1, 2, 6},  // on C, B deleted: C is now number 6
        {6, 0, 2, 5},  // on B, A deleted: still B
        {5, 0, 2, 5},  // on the deleted A: the preset that took its place
        {6, 1, 1, 5},  // on the deleted last one: the new last one
        {2, 0, 2, 2},  // a built-in scale is never touched
        {5, 1, 2, 5},  // before the deleted one
    };
    for (const Case& c : cases) {
        int s = c.selector;
        renumberScaleSelector(s, c.erased, c.left);
        EXPECT_EQ(s, c.expected) << c.selector << " after " << c.erased;
    }
}

TEST(ColourScaleNumbers, NewNamesCountUpPastTheNamesInUse)
{
    std::vector<GradientPreset> presets;
    EXPECT_EQ(uniqueScaleName(presets, "Scale"), "Scale");
    presets.push_back({"Scale", {}});
    EXPECT_EQ(uniqueScaleName(presets, "Scale"), "Scale 2");
    presets.push_back({"Scale 2", {}});
    EXPECT_EQ(uniqueScaleName(presets, "Scale"), "Scale 3");
}

TEST_F(CloudFilesTest, DeletingAPresetCorrectsEverySelectorAndTheLastOneStays)
{
    auto& presets = app->shared.gradientPresets;
    presets = {{"A", {}}, {"B", {}}, {"C", {}}};
    list->addLoadedCloud(tenPoints(), utf8Of(dir / "a.las"));
    app->view.cloudDisplay.rampType = 6;       // B
    list->heightScale = 7;                     // C
    list->clouds[0].style.intensityRamp = 5;   // A
    app->cloudFiles.eraseScale(presets, 0);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(app->view.cloudDisplay.rampType, 5) << "still B";
    EXPECT_EQ(list->heightScale, 6) << "still C";
    EXPECT_EQ(list->clouds[0].style.intensityRamp, 5);
    EXPECT_TRUE(app->cloudFiles.scalesChanged);
    app->cloudFiles.eraseScale(presets, 0);
    app->cloudFiles.eraseScale(presets, 0);
    EXPECT_EQ(presets.size(), 1u) << "the last preset is never deleted";
}

TEST_F(CloudFilesTest, TheUnloadQuestionNamesTheEditsOnlyMemoryHolds)
{
    list->addLoadedCloud(tenPoints(), utf8Of(dir / "a.las"));
    list->addLoadedCloud(tenPoints(), utf8Of(dir / "b.las"));
    list->selectCloud(0);
    std::string lines;
    EXPECT_FALSE(app->cloudFiles.slotHasMemoryEdits(0, &lines));
    app->view.pointEdits.current.classesEdited = true;
    EXPECT_TRUE(app->cloudFiles.slotHasMemoryEdits(0, &lines));
    EXPECT_EQ(lines, "  - classification changes\n");
    EXPECT_FALSE(app->cloudFiles.slotHasMemoryEdits(1, &lines));
    app->view.pointEdits.stashFor(list->clouds[1].id)->deleteBatchSizes.push_back(4);
    EXPECT_TRUE(app->cloudFiles.slotHasMemoryEdits(1, &lines));
    EXPECT_EQ(lines, "  - edits made while this cloud was selected\n");
    EXPECT_FALSE(app->cloudFiles.slotHasMemoryEdits(7, &lines)) << "an index that names no slot";
}

TEST(ShiftFigures, LengthsAndResolutionAsTheQuestionsPrintThem)
{
    EXPECT_DOUBLE_EQ(shiftLengthMetres({3, 4, 12}), 13.0);
    EXPECT_NEAR(float32Resolution(12300) * 1000, 1.4663, 1e-4);  // printed as 1 mm
    struct Case {
        double length;
        LengthUnit unit;
        const char* text;
    } cases[] = {{12300, LengthUnit::metre, "1 mm"},
                 {12300, LengthUnit::unstated, "1 mm"},
                 {12300, LengthUnit::usSurveyFoot, "0.02 in"},  // 0.0176 in, not "0 in"
                 {120000, LengthUnit::foot, "0.17 in"}};
    for (const Case& c : cases) EXPECT_EQ(float32ResolutionText(c.length, {c.unit}), c.text) << c.length;
}

// A tool that writes a new cloud about the shared frame's origin refuses a cloud whose points lie beyond a LAS
// file's reach from it (2,147,483.647 in the coordinates' unit), naming the distance and the shift that serves.
TEST(ShiftFigures, ANewCloudIsRefusedOnlyBeyondTheReachOfItsCoordinates)
{
    struct Case {
        double farthestY;
        LengthUnit unit;
        const char* text;  // empty: no refusal
    } cases[] = {
        {2147000, LengthUnit::metre, ""},
        {-2200000, LengthUnit::metre, "'tile.las' reaches 2200.0 km from the first cloud's origin, farther than a new "
                                      "cloud's coordinates reach from it (its positions resolve to about 262 mm there). "
                                      "Give it a global shift (Global shift... on its row in Layers, then Apply shift) "
                                      "and run this again."},
        {4150000, LengthUnit::foot, "'tile.las' reaches 786.0 mi from the first cloud's origin, farther than a new "
                                    "cloud's coordinates reach from it (its positions resolve to about 5.94 in there). "
                                    "Give it a global shift (Global shift... on its row in Layers, then Apply shift) "
                                    "and run this again."},
    };
    for (const Case& c : cases) {
        LoadedOctree cloud;
        cloud.boundsMin[1] = float(std::min(c.farthestY, 0.0));
        cloud.boundsMax[1] = float(std::max(c.farthestY, 1000.0));
        EXPECT_EQ(tooFarForNewCloudText(cloud, "tile.las", {c.unit}), c.text) << c.farthestY;
    }
}

TEST_F(CloudFilesTest, TheProposedShiftBringsTheCloudOntoTheOtherRoundedByItsLength)
{
    struct Case {
        double x, expected;
    } cases[] = {{-123456.4, 123460}, {-400.6, 401}, {0, 0}};
    for (const Case& c : cases) {
        auto app2 = std::make_unique<App>();
        CloudList& l = app2->cloudList;
        CloudSlot ref;
        ref.octree = std::make_shared<LoadedOctree>();
        ref.id = 1;
        CloudSlot far;
        far.octree = std::make_shared<LoadedOctree>();
        far.octree->cloudMin[0] = c.x;  // its centre lies at x in its file
        far.id = 2;
        l.clouds = {ref, far};
        const std::array<double, 3> v = app2->cloudFiles.shiftEstimateToOther(1);
        EXPECT_DOUBLE_EQ(v[0], c.expected) << c.x;
        EXPECT_DOUBLE_EQ(v[1], 0.0);
    }
}

TEST_F(CloudFilesTest, ShiftingACloudInLargeCoordinatesByHandDecidesTheProjectsShift)
{
    struct Case {
        double x;
        bool far, projectWide, projectShiftSet;
    } cases[] = {
        {500000, false, false, true},   // the Layers panel's editor on a survey in large coordinates
        {5000, false, false, false},    // small coordinates: only the cloud
        {500000, true, false, false},   // a far cloud moved onto another: only the cloud
        {5000, true, true, true},       // the project-wide question always decides
    };
    for (const Case& c : cases) {
        auto app2 = std::make_unique<App>();
        CloudSlot slot;
        slot.octree = std::make_shared<LoadedOctree>();
        slot.octree->cloudMin[0] = c.x;
        slot.id = 1;
        slot.sourcePath = utf8Of(dir / "missing.las");
        app2->cloudList.clouds = {slot};
        app2->cloudFiles.askShiftForCloud(0, c.far, c.projectWide, {-c.x, 0, 0});
        app2->cloudFiles.applyShiftAnswer();
        EXPECT_EQ(app2->cloudList.clouds[0].shift[0], -c.x);
        EXPECT_EQ(app2->cloudList.loadTargetSlotId, 1u) << "the cloud reloads with its new shift";
        EXPECT_EQ(app2->shared.globalShiftSet.load() != 0, c.projectShiftSet) << c.x << " far " << c.far;
        EXPECT_EQ(app2->cloudFiles.shiftCloudIndex, -1);
    }
}

}  // namespace
}  // namespace zelt
