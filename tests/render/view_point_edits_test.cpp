// Point edits through the view on the test device: a crop drawn over a top view hides its points in the
// picture, undo and redo bring them back and hide them again, and the crops file hides the same points in a
// fresh view; deletes of the selection with their undo and redo.
#include "render/desktop_view_support.h"
#include "cloud/loaded_octree.h"

#include "render/crops_file.h"
#include "support/test_paths.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace zelt {
namespace {

using test::Pixel;
using test::SpectatorFixture;

constexpr int kW = 160, kH = 120;

class ViewPointEdits : public SpectatorFixture {
public:
    void topView(SpectatorView& v)
    {
        v.post.edl = false;
        v.camera.orthographic = true;
        v.camera.yaw = 0.0f;
        v.camera.pitch = 1.5707963f;
    }
    std::size_t drawnIn(const std::vector<Pixel>& image, int x0, int y0, int x1, int y1, bool inside) const
    {
        std::size_t n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                if (in == inside && !isBackground(image[std::size_t(y * kW + x)])) ++n;
            }
        return n;
    }
    std::vector<std::uint8_t> hiddenSet(const LoadedOctree& c) const
    {
        std::vector<std::uint8_t> out;
        for (const OctPoint& p : c.points) out.push_back(std::isnan(p.x) ? 1 : 0);
        return out;
    }
    // The cloud's file coordinates are its drawn ones moved by its origin.
    glm::dmat4 fileToView(const LoadedOctree& c) const
    {
        return glm::translate(glm::dmat4(1.0), -glm::dvec3(c.cloudMin[0], c.cloudMin[1], c.cloudMin[2]));
    }
};

TEST_F(ViewPointEdits, ABoxCropInATopViewHidesItsPointsInThePictureAndUndoRedoAndTheCropsFileFollow)
{
    cloud->cloudMin[0] = 1000.0;  // a placement of its own: the record maps file coordinates
    topView(view);
    const auto before = render(kW, kH);
    // The box's margin keeps pixels of points on its edge (drawn a little larger than one pixel) out of the test.
    const int x0 = 50, y0 = 30, x1 = 110, y1 = 90, m = 4;
    const std::size_t outsideBefore = drawnIn(before, x0 - m, y0 - m, x1 + m, y1 + m, false);
    ASSERT_GT(outsideBefore, 500u) << "the cloud fills the view around the box";
    ASSERT_GT(drawnIn(before, x0, y0, x1, y1, true), 500u);

    const std::vector<glm::vec2> box{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const std::uint64_t hidden = view.applyCrop(shared, cloud, box, false, fileToView(*cloud));
    ASSERT_GT(hidden, 1000u);
    const std::uint64_t generation = view.cropGeneration;
    const auto cropped = render(kW, kH);
    EXPECT_EQ(drawnIn(cropped, x0 - m, y0 - m, x1 + m, y1 + m, false), 0u) << "every point outside the box is gone";
    EXPECT_GT(drawnIn(cropped, x0, y0, x1, y1, true), 500u) << "the points inside stay";
    const auto croppedSet = hiddenSet(*cloud);

    view.undoLastCrop(shared, cloud);
    const auto undone = render(kW, kH);
    EXPECT_EQ(drawnIn(undone, x0 - m, y0 - m, x1 + m, y1 + m, false), outsideBefore) << "undo brings them back";
    EXPECT_GT(view.cropGeneration, generation);
    view.redoCrop(shared, cloud);
    EXPECT_EQ(drawnIn(render(kW, kH), x0 - m, y0 - m, x1 + m, y1 + m, false), 0u) << "redo hides them again";
    EXPECT_EQ(hiddenSet(*cloud), croppedSet);
    ASSERT_EQ(view.pointEdits.current.crops.size(), 1u);

    // The crops file, read into a fresh view over a fresh copy of the cloud moved elsewhere in its frame.
    test::TempDir dir;
    ASSERT_TRUE(writeCropsFile(dir.path(), view.pointEdits.current.crops));
    std::vector<CropRecord> read;
    ASSERT_TRUE(readCropsFile(dir.path(), read));
    ASSERT_EQ(read, view.pointEdits.current.crops);
    auto fresh = test::makeTestScene();
    fresh->cloudMin[0] = 1000.0 - 3.0;
    for (OctPoint& p : fresh->points) p.x += 3.0f;  // the same file positions, re-originated
    SpectatorView other;
    std::string error;
    ASSERT_TRUE(other.initGpu(services, error)) << error;
    other.applyStoredCrops(shared, fresh, read, fileToView(*fresh));
    EXPECT_EQ(hiddenSet(*fresh), croppedSet) << "the stored crop hides the same points";
    EXPECT_EQ(other.pointEdits.current.crops.size(), 1u);
    EXPECT_EQ(other.pointEdits.current.cropBatchSizes.size(), 1u);
    other.shutdown();
}

TEST_F(ViewPointEdits, DeletesOfTheSelectionUndoAndRedoInOrder)
{
    auto select = [&](auto keep) {
        std::lock_guard lock(shared.pointSelectionMutex);
        shared.pointSelectionMask.assign(cloud->points.size(), 0);
        for (std::size_t i = 0; i < cloud->points.size(); ++i) shared.pointSelectionMask[i] = keep(cloud->points[i]) ? 1 : 0;
    };
    const auto original = cloud->points;
    auto tower = [](const OctPoint& p) { return test::isTowerPoint(p); };
    auto plate = [](const OctPoint& p) { return p.z == 0.0f && p.x < 1.0f; };
    auto countHidden = [&] { return std::size_t(std::count_if(cloud->points.begin(), cloud->points.end(), [](const OctPoint& p) { return std::isnan(p.x); })); };

    // Nothing selected: no batch, yet the selection bookkeeping moves on.
    const std::uint64_t g0 = shared.selectionGeneration;
    select([](const OctPoint&) { return false; });
    view.deleteSelectedPoints(shared, cloud);
    EXPECT_TRUE(view.pointEdits.current.deleteBatchSizes.empty());
    EXPECT_EQ(shared.selectionGeneration, g0 + 1);

    select(tower);
    const std::size_t towerCount = std::size_t(std::count_if(original.begin(), original.end(), tower));
    const std::uint64_t points0 = shared.pointsGeneration;
    view.deleteSelectedPoints(shared, cloud);
    EXPECT_EQ(countHidden(), towerCount);
    EXPECT_EQ(shared.selectedPointCount, 0);
    EXPECT_GT(shared.pointsGeneration.load(), points0);
    EXPECT_TRUE(view.pointEdits.current.pointsEdited);
    select(plate);
    view.deleteSelectedPoints(shared, cloud);
    const std::size_t plateCount = std::size_t(std::count_if(original.begin(), original.end(), plate));
    EXPECT_EQ(countHidden(), towerCount + plateCount);

    view.undoPointDelete(shared, cloud);
    view.undoPointDelete(shared, cloud);
    EXPECT_EQ(countHidden(), 0u);
    EXPECT_EQ(0, std::memcmp(cloud->points.data(), original.data(), original.size() * sizeof(OctPoint)))
        << "undo writes the positions back bit for bit";
    view.redoPointDelete(shared, cloud);
    EXPECT_EQ(countHidden(), towerCount) << "the first delete is back in force, the second stays undone";
    select(plate);
    view.deleteSelectedPoints(shared, cloud);
    EXPECT_TRUE(view.pointEdits.current.deleteRedoBatchSizes.empty()) << "a new delete empties the redo side";

    // The picture follows: a top view of the plate shows no tower pixels.
    view.post.edl = false;
    const auto image = render(kW, kH);
    EXPECT_EQ(std::count_if(image.begin(), image.end(), [](const Pixel& p) { return p.r > 200 && p.g < 80; }), 0);
}

TEST_F(ViewPointEdits, InvertingKeepsHiddenPointsUnselectedAndTwiceRestoresTheSelection)
{
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        shared.pointSelectionMask.assign(cloud->points.size(), 0);
        for (std::size_t i = 0; i < cloud->points.size(); i += 3) shared.pointSelectionMask[i] = 1;
    }
    const auto first = shared.pointSelectionMask;
    view.invertSelection(shared, cloud);
    view.invertSelection(shared, cloud);
    EXPECT_EQ(shared.pointSelectionMask, first);
    cloud->points[1].x = std::nanf("");
    view.invertSelection(shared, cloud);
    EXPECT_EQ(shared.pointSelectionMask[1], 0);
    EXPECT_EQ(shared.pointSelectionMask[0], 0);
    EXPECT_EQ(shared.pointSelectionMask[2], 1);
    EXPECT_NE(shared.statusText().find("Selection inverted: "), std::string::npos);
    EXPECT_NE(shared.statusText().find(" visible point(s) now selected."), std::string::npos);
}

}  // namespace
}  // namespace zelt
