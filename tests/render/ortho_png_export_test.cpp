// The PNG orthophoto drawn over frames: the files it writes are, byte for byte, those of the export drawn at once
// (two tiles, each over several frames, the post passes in bands of rows with each effect, with and without points
// selected, the view keeping its own picture), and an export that is cancelled, loses its cloud or fails leaves the
// files at the path as they were and says why.
#include "desktop_view_support.h"

#include "render/image_codecs.h"
#include "render/ortho_export.h"
#include "render/ortho_png_export.h"
#include "support/test_files.h"
#include "support/test_deadline.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <thread>

namespace zelt::test {
namespace {

namespace fs = std::filesystem;

struct SteppedOrtho : SpectatorFixture {
    void SetUp() override
    {
        SpectatorFixture::SetUp();
        // A picture missing any part of the points shows it.
        cloud = colouredLevelledCloud(*cloud, {1, 4, 12});
    }
};

TEST_F(SteppedOrtho, DrawnOverFramesItWritesTheFilesOfTheExportDrawnAtOnce)
{
    // 2,050 px wide: a second tile two pixels wide, its margin reaching into the first.
    const OrthoExtent extent{-0.1, 3.8, 10.15, 4.3};
    const double mpp = 0.005;
    int width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(orthoImageSize(extent, mpp, width, height, error)) << error;
    ASSERT_EQ(width, 2050);
    const WorldFilePlace place{mpp, extent.west, extent.north, ""};
    // The annotation runs once over the whole image.
    const OrthoImageBurn burn = [](RgbaRaster& image) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) image.pixels[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4] ^= 0x5a;
    };
    struct Case {
        const char* what;
        bool selected;    // the ground's points west of x = 3 highlighted, the highlight marking them at their own depth
        bool screenshot;  // the shown view captured half way through the first tile, which draws over the view's
        bool edl, ssao, normals, gapFill, interp, pullPush;
    };
    const Case cases[] = {
        {"a screenshot half way", false, true, true, false, false, false, false, false},
        {"points selected", true, false, true, false, false, false, false, false},
        {"SSAO", false, false, false, true, false, false, false, false},
        {"normals", false, false, false, false, true, false, false, false},
        {"gap fill, interpolated", false, false, true, false, false, true, true, false},
        {"gap fill, pull-push", false, false, true, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.post.edl = c.edl;
        view.post.ssao = c.ssao;
        view.post.ssne = c.normals;
        shared.gapFill = c.gapFill ? 1 : 0;
        shared.gapFillInterp = c.interp ? 1 : 0;
        shared.gapFillPullPush = c.pullPush ? 1 : 0;
        {
            std::lock_guard lock(shared.pointSelectionMutex);
            shared.pointSelectionMask.assign(cloud->points.size(), 0);
            int selected = 0;
            for (std::size_t i = 0; c.selected && i < cloud->points.size(); ++i)
                if (cloud->points[i].x < 3.0f) shared.pointSelectionMask[i] = 1, ++selected;
            shared.selectedPointCount = selected;
            ++shared.selectionGeneration;
        }
        view.pictureFramePoints = 0;
        TempDir dir;

        const fs::path once = dir / "once.png";
        std::vector<std::uint8_t> pixels;
        ASSERT_TRUE(renderOrthoImage(
            width, height,
            [&](int column, int row, std::uint8_t* target, int targetWidth, int targetTop, std::string& e) {
                return view.renderOrthoTile(shared, cloud, mpp, extent.west, extent.north, width, height, column, row,
                                            target, targetWidth, targetTop, e);
            },
            pixels, error))
            << error;
        std::size_t marked = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) marked += pixels[i] < 40 && pixels[i + 1] > 180 && pixels[i + 2] > 200;
        EXPECT_EQ(marked > 0, c.selected) << "the highlight is in the image";
        RgbaRaster raster{pixels.data(), width, height};
        burn(raster);
        ASSERT_TRUE(writePngFile(once.string(), width, height, pixels.data(), error, &place)) << error;

        view.pictureFramePoints = 40'000;
        // The first tile's render is 2,080 x 132 px with its margins: its post passes in bands of 40 rows, four steps;
        // the second tile's, 34 px wide, in one.
        view.postBandPixels = 2080 * 40;
        const fs::path stepped = dir / "stepped.png";
        OrthoPngExport job;
        int frames = 0, viewFrames = 0;
        int steps[2] = {0, 0}, partsWithPoints[2] = {0, 0}, bands[2] = {0, 0}, postRows[2] = {0, 0};  // of each tile
        const OrthoTileStep step = [&](int column, int row, std::uint8_t* target, int targetWidth, int targetTop,
                                       std::string& e, bool& done) {
            view.stats.rangesDrawn = 0;
            view.stats.postRan = false;
            view.stats.postRows = 0;
            const bool ok = view.renderOrthoTileStep(shared, cloud, mpp, extent.west, extent.north, width, height,
                                                     column, row, target, targetWidth, targetTop, e, done);
            ++steps[std::size_t(column)];
            const bool drewPoints = view.stats.rangesDrawn > 0;
            partsWithPoints[std::size_t(column)] += drewPoints;
            bands[std::size_t(column)] += view.stats.postRan;
            postRows[std::size_t(column)] += view.stats.postRows;
            EXPECT_FALSE(drewPoints && view.stats.postRan) << "the post passes over the whole tile take steps of their own";
            return ok;
        };
        // Cancelled half way through the first tile's bands, the export ends as a Cancel does and leaves nothing
        // of its bands to the next.
        ASSERT_TRUE(job.start(width, height, stepped.string(), place, error)) << error;
        while (job.running() && bands[0] < 2 && frames < 1000) job.pump(step, burn, true), ++frames;
        ASSERT_EQ(bands[0], 2);
        job.cancel("Orthophoto export cancelled");
        view.abandonOrthoTileSteps();  // as the panel does
        EXPECT_EQ(job.message(), "Orthophoto export cancelled -- no file was written");
        EXPECT_FALSE(view.orthoTileInSteps());
        EXPECT_FALSE(fs::exists(stepped));
        frames = 0;
        for (int k = 0; k < 2; ++k) steps[k] = partsWithPoints[k] = bands[k] = postRows[k] = 0;
        ASSERT_TRUE(job.start(width, height, stepped.string(), place, error)) << error;
        view.shownWidth = 200;
        view.shownHeight = 150;
        std::vector<std::uint8_t> shotBefore;
        int shotW = 0, shotH = 0;
        ASSERT_TRUE(view.capture(shared, cloud, 1, shotBefore, shotW, shotH, error)) << error;
        if (!c.screenshot)  // the view's own picture, whole in its targets
            for (int frame = 0; frame < 100 && (frame == 0 || !view.pictureComplete()); ++frame) render(200, 150);
        std::vector<std::uint8_t> shownBefore;
        ASSERT_TRUE(view.readback(shownBefore, shotW, shotH, error)) << error;
        while (job.running() && frames < 1000) {
            job.pump(step, burn, true);
            ++frames;
            // The view draws its own frame whenever no tile holds the targets, as the window does; a capture of the
            // shown view (the assistant's screenshot) draws over the tile half way through it.
            if (!view.capturingInSteps()) {
                render(200, 150);
                ++viewFrames;
            }
            if (frames == 2) {
                std::vector<std::uint8_t> shown;
                int w = 0, h = 0;
                ASSERT_TRUE(view.readback(shown, w, h, error)) << error;
                EXPECT_TRUE(w == 200 && shown == shownBefore) << "the view keeps its own targets and picture";
            }
            if (frames == 3 && c.screenshot) {
                std::vector<std::uint8_t> shot;
                int w = 0, h = 0;
                ASSERT_TRUE(view.capture(shared, cloud, 1, shot, w, h, error)) << error;
                EXPECT_TRUE(shot == shotBefore) << "the capture is drawn whole";
                ASSERT_TRUE(view.orthoTileInSteps()) << "the tile goes on";
            }
            EXPECT_FALSE(fs::exists(stepped)) << "nothing at the path before the writer is done" << frames;
            if (job.status() == "writing the PNG") break;
        }
        view.abandonOrthoTileSteps();  // as the panel does once the export has stopped
        while (job.running() && !pastTestDeadline()) {
            job.pump(step, burn, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the writer encodes meanwhile
        }
        ASSERT_FALSE(job.running());
        EXPECT_EQ(job.message(), "2050 x 100 px -> " + stepped.string() + " (+ .pgw)");
        EXPECT_EQ(viewFrames, 0) << "the tiles held the view's frames from the first to the last";
        // The step that makes its targets, its parts (the screenshot between them starts none again), the post
        // passes' bands, then the step that reads it back; each of the tile's rows made once.
        const int parts = int((cloud->points.size() + 39'999) / 40'000);
        EXPECT_EQ(steps[0], parts + 6) << "the first tile over frames";
        EXPECT_EQ(partsWithPoints[0], parts);
        EXPECT_EQ(bands[0], 4);
        EXPECT_EQ(bands[1], 1);
        EXPECT_EQ(postRows[0], 132);
        EXPECT_EQ(postRows[1], 132);
        if (!c.screenshot) {
            render(200, 150);
            EXPECT_EQ(view.stats.rangesDrawn, 0u) << "the view's picture stayed whole in its targets: nothing to draw again";
        }
        EXPECT_TRUE(readFile(stepped) == readFile(once)) << "the same image, byte for byte";
        EXPECT_EQ(readFile(dir / "stepped.pgw"), readFile(dir / "once.pgw"));
    }
}

TEST(OrthoPngExport, AnExportStoppedBeforeItsEndLeavesTheFilesAsTheyWereAndSaysWhy)
{
    struct Case {
        const char* what;
        std::function<void(OrthoPngExport&, const OrthoTileStep&)> stop;
        const char* result;
    };
    const OrthoTileStep drawing = [](int, int, std::uint8_t* target, int, int, std::string&, bool& done) {
        target[0] = 255;
        done = false;
        return true;
    };
    const OrthoTileStep failing = [](int, int, std::uint8_t*, int, int, std::string& error, bool&) {
        error = "the view could not be drawn";
        return false;
    };
    const Case cases[] = {
        {"Cancel", [](OrthoPngExport& job, const OrthoTileStep&) { job.cancel("Orthophoto export cancelled"); },
         "Orthophoto export cancelled -- no file was written"},
        {"the cloud changed", [](OrthoPngExport& job, const OrthoTileStep& step) { job.pump(step, {}, false); },
         "Orthophoto export cancelled: the cloud changed -- no file was written"},
        {"a tile failed", [&](OrthoPngExport& job, const OrthoTileStep&) { job.pump(failing, {}, true); },
         "Orthophoto: the view could not be drawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path image = dir / "ortho.png", world = dir / "ortho.pgw";
        writeFile(image, "old image");
        writeFile(world, "old world");
        OrthoPngExport job;
        std::string error;
        ASSERT_TRUE(job.start(3000, 40, image.string(), WorldFilePlace{0.05, 0, 2, ""}, error)) << error;
        for (int frame = 0; frame < 3; ++frame) job.pump(drawing, {}, true);
        ASSERT_TRUE(job.running());
        EXPECT_EQ(job.status(), "tile 1 / 2");
        c.stop(job, drawing);
        EXPECT_FALSE(job.running());
        EXPECT_EQ(job.message(), c.result);
        EXPECT_EQ(readFile(image), "old image");
        EXPECT_EQ(readFile(world), "old world");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "no temporary stays";
    }
}

}  // namespace
}  // namespace zelt::test
