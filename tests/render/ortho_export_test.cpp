/*
 * Checks how a ground extent becomes a georeferenced orthophoto: the pixel size and memory limits,
 * the threaded TIFF export and the in-memory image meant for PNG. A synthetic terrain stands in
 * for the 3D view, painting red markers at known ground points so that image positions can be
 * turned back into coordinates. The TIFF tests share one sequence: start the job, copy its width
 * and height into the terrain, then pump it with tile steps until it stops running. The remaining
 * tests break that sequence by failure, cancel, destruction or a refused thread, then look at the
 * message and at what is left on disk.
 */
#include "render/ortho_export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <thread>
#include <tiffio.h>

#include "core/thread_start.h"
#include "platform/file_faults.h"
#include "render/image_codecs.h"
#include "render/world_file.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;

// Size is extent divided by m/px, with part pixels rounded up but floating-point noise ignored:
// 102.5 / 0.05 gives 2050, 0.01 / 0.05 = 0.2 still gives 1 pixel, and 102.4 m at coordinates in
// the millions must stay 2048 rather than become 2049. Zero-width, NaN and infinite extents and a
// zero resolution share one error text.
TEST(OrthoSize, ExtentsAndResolutionsGiveWholePixelsOrASentence)
{
    struct Case {
        double west, south, east, north, m;
        int width, height;
        // Null means the size must be accepted; otherwise this is the exact error, and width and
        // height are not compared.
        const char* error;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {0, 0, 102.4, 10, 0.05, 2048, 200, nullptr},
        {0, 0, 102.5, 10, 0.05, 2050, 200, nullptr},
        {500000, 5400000, 500102.4, 5400102.4, 0.05, 2048, 2048, nullptr},  // no extra pixel from rounding
        {0, 0, 0.01, 0.01, 0.05, 1, 1, nullptr},
        {10, 0, 10, 5, 0.05, 0, 0, "empty ortho extent"},
        {0, 0, 10, 5, 0, 0, 0, "empty ortho extent"},
        {0, 0, nan, 5, 0.05, 0, 0, "empty ortho extent"},
        {0, 0, INFINITY, 5, 0.05, 0, 0, "empty ortho extent"},
        {-1e9, 0, 1e9, 5, 0.005, 0, 0,
         "an ortho of 400000000000 x 1000 px is beyond the image size limit -- raise the m/px"},
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        std::string error;
        const bool ok = zelt::orthoImageSize({c.west, c.south, c.east, c.north}, c.m, w, h, error);
        EXPECT_EQ(ok, c.error == nullptr) << c.east;
        if (c.error) {
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_EQ(w, c.width) << c.east;
            EXPECT_EQ(h, c.height) << c.north;
        }
    }
}

// The PNG limit is on the product, not on a side: 20000 x 10000 is 200,000,000 px and passes
// although it is wider than 16384, while 16385 x 16384 is one column over 16384 x 16384 =
// 268,435,456 and fails.
TEST(OrthoSize, PngLimitIsAPixelCountAndTheGateCountsFourBands)
{
    std::string error;
    EXPECT_TRUE(zelt::orthoPngSizeAllowed(16384, 16384, error));
    EXPECT_TRUE(zelt::orthoPngSizeAllowed(20000, 10000, error));
    EXPECT_FALSE(zelt::orthoPngSizeAllowed(16385, 16384, error));
    EXPECT_EQ(error, "ortho larger than 16k x 16k -- raise the m/px");

    EXPECT_TRUE(zelt::orthoMemoryGate(20000, 0, error)) << "no gate when the free memory is unknown";
    // A band of 2048 rows at 4 bytes per pixel takes 20000 * 2048 * 4 = 163,840,000 bytes, so four
    // take 655,360,000. That is more than half of 500,000,000 or 1,000,000,000 free bytes, but
    // less than half of the 1,400,000,000 accepted below.
    EXPECT_FALSE(zelt::orthoMemoryGate(20000, 500000000, error));
    EXPECT_EQ(error, "a 20000 px wide row needs 0.6 GB in flight -- raise the m/px or shrink the extent");
    // Two bands would fit in half of 1 GB, four (two queued, one written, one rendered) do not.
    EXPECT_FALSE(zelt::orthoMemoryGate(20000, 1000000000, error));
    EXPECT_TRUE(zelt::orthoMemoryGate(20000, 1400000000, error));
}

// A generated terrain seen from above: grey by height, with red markers at known ground coordinates.
struct Terrain {
    zelt::OrthoExtent extent;
    double m;
    // Not set by default: they must be filled from the job or from orthoImageSize before a tile is
    // drawn, because the renderer cuts its tile rectangles from them.
    int width, height;
    std::vector<std::pair<double, double>> features;
    int tilesRendered = 0;
    // Zero-based index of the render call that fails; -1 never matches, since the count starts at
    // 0.
    int failAtTile = -1;
    int partsPerTile = 1;  // the steps a tile is drawn over; the last one fills it in
    int steps = 0;

    // The returned function holds a pointer to this Terrain, so the Terrain must outlive it and
    // stay in place. Counts live in the struct, not in the function.
    zelt::OrthoTileRender renderer()
    {
        return [this](int c, int r, std::uint8_t* target, int targetWidth, int targetTop, std::string& error) {
            // The failing call is counted too: with failAtTile = 2, two tiles succeed and the
            // third reports the error.
            if (tilesRendered++ == failAtTile) {
                error = "device lost";
                return false;
            }
            int x0, y0, w, h;
            // A tile without a rectangle in the image has nothing to draw and counts as success.
            if (!zelt::orthoTileRect(width, height, c, r, x0, y0, w, h)) return true;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x) {
                    // Ground position of the pixel's centre. Rows run south from the north edge,
                    // hence the subtraction.
                    const double gx = extent.west + (x + 0.5) * m, gy = extent.north - (y + 0.5) * m;
                    // The target begins at image row targetTop, not at row 0, so the row is made
                    // relative to it while the column stays absolute.
                    std::uint8_t* p = target + (std::size_t(y - targetTop) * targetWidth + x) * 4;
                    // Stays within 50 to 150, so plain terrain can never be mistaken for a
                    // marker's 255, 0, 0.
                    const std::uint8_t grey = std::uint8_t(100 + 50 * std::sin(gx * 0.1) * std::cos(gy * 0.1));
                    p[0] = p[1] = p[2] = grey;
                    p[3] = 255;
                    for (const auto& f : features)
                        if (std::fabs(gx - f.first) <= m / 2 && std::fabs(gy - f.second) <= m / 2)
                            p[0] = 255, p[1] = 0, p[2] = 0;
                }
            return true;
        };
    }
    // Spreads a tile over partsPerTile calls: with 3, the first two return true with done false
    // and draw nothing, and the third renders. Since the step count is kept in the Terrain, a
    // fresh stepper can be made for each pump without losing its place.
    zelt::OrthoTileStep stepper()
    {
        return [this, render = renderer()](int c, int r, std::uint8_t* target, int targetWidth, int targetTop,
                                           std::string& error, bool& done) {
            done = ++steps % partsPerTile == 0;
            return !done || render(c, r, target, targetWidth, targetTop, error);
        };
    }
};

// Reads numbers until the first thing that is not one; a file that cannot be opened gives an empty
// vector, which the callers' size checks catch.
std::vector<double> worldFileValues(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<double> v;
    for (double d; in >> d;) v.push_back(d);
    return v;
}

// Every red pixel of the RGB rows, as (column, row).
std::vector<std::pair<int, int>> redPixels(const fs::path& tif)
{
    std::vector<std::pair<int, int>> out;
    TIFF* t = TIFFOpen(tif.c_str(), "r");
    if (!t) return out;
    std::uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // The scanline size is in bytes; the loop below takes three of them per pixel, as the exported
    // rows hold RGB without alpha.
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(t)));
    for (std::uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(t, row.data(), y) != 1) break;
        for (std::uint32_t x = 0; x < w; ++x)
            if (row[3 * x] == 255 && row[3 * x + 1] == 0) out.emplace_back(int(x), int(y));
    }
    TIFFClose(t);
    return out;
}

// 110 / 0.05 = 2200 columns and 104.5 / 0.05 = 2090 rows both exceed a 2048 px tile, so there are
// 2 x 2 tiles in two bands, and three parts per tile make 12 steps.
TEST(OrthoTiffExport, FeaturesLandWhereTheWorldFileSays)
{
    zelt::test::TempDir dir;
    Terrain terrain;
    terrain.extent = {512000.0, 5401000.0, 512000.0 + 110.0, 5401000.0 + 104.5};
    terrain.m = 0.05;
    // The first marker falls at column 64, row 74 in the top-left tile; the second at column 2150,
    // row 2063 in the bottom-right one, so offsets across tile and band borders are tested as
    // well.
    terrain.features = {{512003.21, 5401100.77}, {512107.51, 5401001.31}, {512055.01, 5401050.01}};
    terrain.partsPerTile = 3;  // each tile drawn over three frames
    zelt::OrthoTiffExport job;
    zelt::OrthoTiffOptions options;
    options.path = (dir / "ortho.tif").string();
    options.shiftX = 512000.0;  // a global shift is taken off in the world file
    std::string error;
    ASSERT_TRUE(job.start(terrain.extent, terrain.m, options, error)) << error;
    terrain.width = job.width(), terrain.height = job.height();
    ASSERT_EQ(terrain.width, 2200);
    ASSERT_EQ(terrain.height, 2090);
    // A second start on a running job is refused and must leave the first export going, which the
    // rest of the test relies on.
    EXPECT_FALSE(job.start(terrain.extent, terrain.m, options, error));
    EXPECT_EQ(error, "an export is already running");
    int frames = 0;
    int burnt = 0;
    // The frame cap turns an export that never ends into a failed assertion instead of a hang.
    while (job.running() && frames++ < 20000) {
        job.pump(terrain.stepper(), [&](zelt::RgbaRaster&, int) { ++burnt; }, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the writer thread works meanwhile
    }
    ASSERT_FALSE(job.running());
    EXPECT_EQ(job.message(), "2200 x 2090 px -> " + options.path + " (+ .tfw)");
    EXPECT_EQ(terrain.tilesRendered, 4);
    EXPECT_EQ(terrain.steps, 12);
    EXPECT_EQ(burnt, 2) << "each band is annotated once";
    EXPECT_EQ(job.progress(), 1.0f);

    const auto world = worldFileValues(dir / "ortho.tfw");
    ASSERT_EQ(world.size(), 6u);
    EXPECT_DOUBLE_EQ(world[0], 0.05);
    // 512000 + half a pixel (0.025) - the 512000 shift = 0.025. The north value has no shift:
    // 5401104.5 - 0.025 = 5401104.475.
    EXPECT_NEAR(world[4], 0.025, 1e-9) << "the centre of the top-left pixel, less the shift";
    EXPECT_NEAR(world[5], 5401104.475, 1e-9);
    const auto red = redPixels(dir / "ortho.tif");
    // Equal counts rule out markers drawn twice or lost, which the search below alone would not
    // show for duplicates.
    ASSERT_EQ(red.size(), terrain.features.size());
    for (const auto& f : terrain.features) {
        bool found = false;
        for (const auto& [x, y] : red) {
            // Maps the pixel back to ground through the file's own values, adding the shift again;
            // world[3] is the row step, negative because rows go south.
            const double gx = world[4] + x * world[0] + options.shiftX, gy = world[5] + y * world[3];
            found |= std::fabs(gx - f.first) <= terrain.m && std::fabs(gy - f.second) <= terrain.m;
        }
        EXPECT_TRUE(found) << f.first << "," << f.second;
    }
}

TEST(OrthoTiffExport, FailuresAndCancelsLeaveNoFile)
{
    zelt::test::TempDir dir;
    struct Case {
        const char* name;
        int failAtTile;
        bool cloudChanges;
        bool diskFull;
        std::string result;
    };
    const std::string path = (dir / "o.tif").string();
    const Case cases[] = {
        {"render fails", 2, false, false, "Orthophoto render failed: device lost"},
        {"cloud changes", -1, true, false, "Orthophoto export cancelled: the cloud changed"},
        {"disk full", -1, false, true, "BigTIFF: TIFF strip write failed (disk full?) at row 0"},
    };
    for (const Case& c : cases) {
        Terrain terrain;
        terrain.extent = {0, 0, 120, 110};
        terrain.m = 0.05;
        terrain.failAtTile = c.failAtTile;
        zelt::OrthoTiffExport job;
        zelt::OrthoTiffOptions options;
        options.path = path;
        std::string error;
        ASSERT_TRUE(job.start(terrain.extent, terrain.m, options, error)) << error;
        terrain.width = job.width(), terrain.height = job.height();
        zelt::platform::FileFailureScope scope;
        // Armed after start has returned, so the failure meets the strip writing and not the
        // start.
        if (c.diskFull) zelt::platform::injectFileFailure(zelt::platform::FileOp::Write, 1, ENOSPC, 0);
        for (int frame = 0; job.running() && frame < 20000; ++frame) {
            // The last argument says whether the cloud is still the same; it turns false on the
            // second pump, when the export is already under way.
            job.pump(terrain.stepper(), {}, !(c.cloudChanges && frame == 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(job.running()) << c.name;
        EXPECT_EQ(job.message(), c.result) << c.name;
        EXPECT_FALSE(fs::exists(path)) << c.name;
        EXPECT_FALSE(fs::exists(dir / "o.tfw")) << c.name;
    }
    zelt::OrthoTiffExport job;
    zelt::OrthoTiffOptions options;
    options.path = path;
    std::string error;
    ASSERT_TRUE(job.start({0, 0, 10, 10}, 0.05, options, error));
    // Cancelled without a single pump; the message and the absent file are checked at once, so
    // cancel has to finish its cleanup before it returns.
    job.cancel();
    EXPECT_EQ(job.message(), "Orthophoto export cancelled");
    EXPECT_FALSE(fs::exists(path));
}

TEST(OrthoTiffExport, AnExportThatDoesNotFinishLeavesTheOldImageAndWorldFileAsTheyWere)
{
    enum class Stop { None, RenderFails, CloudChanges, DiskFull, Cancel, Closing, WorldFileMoveFails };
    struct Case {
        const char* name;
        Stop stop;
        std::string result;  // "" : the finished export's line
    };
    const Case cases[] = {
        {"finishes", Stop::None, ""},
        {"render fails", Stop::RenderFails, "Orthophoto render failed: device lost"},
        {"cloud changes", Stop::CloudChanges, "Orthophoto export cancelled: the cloud changed"},
        {"disk full", Stop::DiskFull, "BigTIFF: TIFF strip write failed (disk full?) at row 0"},
        {"cancel", Stop::Cancel, "Orthophoto export cancelled"},
        {"closing", Stop::Closing, ""},
        {"the world file cannot be moved", Stop::WorldFileMoveFails, "BigTIFF: Could not move"},
    };
    for (const Case& c : cases) {
        zelt::test::TempDir dir;
        const fs::path image = dir / "o.tif", world = dir / "o.tfw";
        zelt::test::writeFile(image, "old image");
        zelt::test::writeFile(world, "old world");
        Terrain terrain;
        terrain.extent = {0, 0, 120, 110};
        terrain.m = 0.05;
        // 120 x 110 m at 0.05 is 2400 x 2200 px, four tiles, so failing at index 2 stops the
        // export with part of the image drawn.
        terrain.failAtTile = c.stop == Stop::RenderFails ? 2 : -1;
        // Declared outside the block because the job is destroyed before the files are checked,
        // and its message must survive that.
        std::string message;
        {
            zelt::OrthoTiffExport job;
            zelt::OrthoTiffOptions options;
            options.path = image.string();
            std::string error;
            ASSERT_TRUE(job.start(terrain.extent, terrain.m, options, error)) << error;
            terrain.width = job.width(), terrain.height = job.height();
            zelt::platform::FileFailureScope scope;
            if (c.stop == Stop::DiskFull) zelt::platform::injectFileFailure(zelt::platform::FileOp::Write, 1, ENOSPC, 0);
            // The image's move comes first, the world file's second.
            if (c.stop == Stop::WorldFileMoveFails) zelt::platform::injectFileFailure(zelt::platform::FileOp::Rename, 2, ENOSPC);
            for (int frame = 0; job.running() && frame < 20000; ++frame) {
                // Three of the four tiles are drawn here, so the job is certain to be unfinished
                // when it is cancelled or destroyed.
                if ((c.stop == Stop::Cancel || c.stop == Stop::Closing) && terrain.tilesRendered == 3) break;
                job.pump(terrain.stepper(), {}, !(c.stop == Stop::CloudChanges && frame == 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (c.stop == Stop::Cancel) job.cancel();
            // When closing, the job is left running on purpose: its destructor alone has to stop
            // the writer and remove the temporaries.
            if (c.stop != Stop::Closing) {
                EXPECT_FALSE(job.running()) << c.name;
            }
            message = job.message();
        }  // closing: the export goes away while it runs
        if (c.stop == Stop::None) {
            EXPECT_EQ(message, "2400 x 2200 px -> " + image.string() + " (+ .tfw)");
            EXPECT_EQ(worldFileValues(world).size(), 6u);
            TIFF* t = TIFFOpen(image.c_str(), "r");
            EXPECT_NE(t, nullptr);
            if (t) TIFFClose(t);
        } else {
            // Only the beginning is compared, as the move error goes on with further text. The
            // empty result of the closing case matches any message, leaving the file checks to
            // decide it.
            EXPECT_EQ(message.rfind(c.result, 0), 0u) << c.name << ": " << message;
            EXPECT_EQ(zelt::test::readFile(image), "old image") << c.name;
            EXPECT_EQ(zelt::test::readFile(world), "old world") << c.name;
        }
        // The two entries are the image and its world file, so a leftover temporary would raise
        // the count.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << c.name << ": no temporary stays";
    }
}

// A writer thread the system refuses ends the start with a sentence; the old image, its world file and the
// folder stay as they were, and the next start (threads to spare again) runs.
TEST(OrthoTiffExport, AWriterTheSystemRefusesEndsTheStartWithASentenceAndTouchesNoFile)
{
    zelt::test::TempDir dir;
    const fs::path image = dir / "o.tif", world = dir / "o.tfw";
    zelt::test::writeFile(image, "old image");
    zelt::test::writeFile(world, "old world");
    zelt::OrthoTiffOptions options;
    options.path = image.string();
    std::string error;
    {
        // Refuses one thread start and ends with this block, so the later job can get its writer.
        zelt::ThreadStartFailureScope refused(1);
        zelt::OrthoTiffExport job;
        EXPECT_FALSE(job.start({0, 0, 10, 10}, 0.05, options, error));
        EXPECT_FALSE(job.running());
    }
    // The text in the brackets is the reason for the refusal and is not pinned down, so only the
    // prefix is compared.
    EXPECT_EQ(error.rfind("the orthophoto writer could not be started (", 0), 0u) << error;
    EXPECT_EQ(zelt::test::readFile(image), "old image");
    EXPECT_EQ(zelt::test::readFile(world), "old world");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "no temporary stays";
    zelt::OrthoTiffExport again;
    EXPECT_TRUE(again.start({0, 0, 10, 10}, 0.05, options, error)) << error;
    again.cancel();
}

// 2200 x 100 px needs two tiles side by side. The marker at (109.99, 4.99) lies at 109.99 / 0.05 =
// 2199.8 across and 0.01 / 0.05 = 0.2 down, that is column 2199, row 0: the top-right pixel, drawn
// by the second tile. An image filled from the south would have it in the last row.
TEST(OrthoPng, TilesFillTheImageFromTheNorth)
{
    Terrain terrain;
    terrain.extent = {0, 0, 110, 5};
    terrain.m = 0.05;
    terrain.features = {{109.99, 4.99}};
    std::string error;
    ASSERT_TRUE(zelt::orthoImageSize(terrain.extent, terrain.m, terrain.width, terrain.height, error));
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(zelt::renderOrthoImage(terrain.width, terrain.height, terrain.renderer(), px, error)) << error;
    EXPECT_EQ(terrain.tilesRendered, 2);
    const std::size_t topRight = (std::size_t(terrain.width) - 1) * 4;
    EXPECT_EQ(px[topRight], 255);
    EXPECT_EQ(px[topRight + 1], 0);
    std::vector<std::uint8_t> none;
    EXPECT_FALSE(zelt::renderOrthoImage(16385, 16384, terrain.renderer(), none, error));
    EXPECT_EQ(error, "ortho larger than 16k x 16k -- raise the m/px");
}

}  // namespace
