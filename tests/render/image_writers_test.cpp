/*
 * Writes small generated images as BigTIFF, PNG and JPEG, with the world file and .prj that place
 * them on the map, and reads them back with libtiff, the decoder or outside GDAL and libtiff
 * tools. A TIFF goes through open, addRows until the height is reached, and finish; an abort or a
 * destroyed unfinished writer removes the file. A PNG and its side files are replaced as one set.
 * Injected write and rename failures check that a failed save leaves the old files and no
 * temporaries. Tests that need an outside tool are skipped where it is not installed.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <tiffio.h>

#include "platform/child_process.h"
#include "platform/file_faults.h"
#include "cloud/coordinate_system.h"
#include "render/bigtiff_writer.h"
#include "render/image_codecs.h"
#include "render/world_file.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;
using zelt::platform::FileFailureScope;
using zelt::platform::FileOp;

// A gradient whose pixel (x, y) can be recognised after the round trip.
std::vector<std::uint8_t> gradient(int w, int h, std::uint8_t alpha = 255)
{
    // Four bytes a pixel, rows from the top without padding, the layout passed to the writers
    // below.
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            // The values wrap at 256. As 7 and 3 are odd, red runs through 256 columns and green
            // through 256 rows before repeating.
            p[0] = std::uint8_t(x * 7), p[1] = std::uint8_t(y * 3), p[2] = std::uint8_t(x ^ y), p[3] = alpha;
        }
    return px;
}

// Read in binary so that image bytes come through unchanged. A file that cannot be opened gives an
// empty string.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The output of an outside tool, or nothing when the tool is not installed.
std::optional<std::string> runTool(std::vector<std::string> argv)
{
    // Only a missing tool gives nothing, which lets the caller skip. A tool that is there but
    // fails returns a text starting with "failed: ", so the caller's search for the expected
    // output fails the test.
    if (zelt::platform::findExecutable(argv[0]).empty()) return std::nullopt;
    zelt::platform::ChildRun run;
    run.argv = std::move(argv);
    run.timeoutMs = 60000;
    zelt::platform::ChildResult result;
    std::string error;
    if (!zelt::platform::runProcess(run, result, error) || !result.succeeded()) return std::string("failed: ") + error;
    // Error output follows the normal output, so a comparison with the exact text also demands
    // that the tool printed no warnings.
    return result.output + result.errors;
}

// Hands over the rows in portions of rowsPerCall, the last one shorter if need be. On an early
// return the unfinished writer is destroyed, and its file goes with it.
bool writeTiff(const fs::path& path, int w, int h, std::string& error, int rowsPerCall = 100)
{
    zelt::BigTiffWriter writer;
    const auto px = gradient(w, h);
    if (!writer.open(path.string(), w, h, error)) return false;
    for (int y = 0; y < h; y += rowsPerCall)
        if (!writer.addRows(&px[std::size_t(y) * w * 4], std::min(rowsPerCall, h - y), error)) return false;
    return writer.finish(error);
}

TEST(BigTiffWriter, StripsHoldTheImageRowsInOrder)
{
    zelt::test::TempDir dir;
    struct Case {
        int width, height;
        unsigned strips;
    };
    // A strip holds 512 rows: 1024 rows fill two exactly, and row 1025 starts a third with a
    // single row in it.
    for (const Case c : {Case{1, 1, 1}, Case{37, 1024, 2}, Case{37, 1025, 3}}) {
        const fs::path path = dir / ("s" + std::to_string(c.height) + ".tif");
        std::string error;
        // Portions of 300 rows do not line up with the strips: the second one covers rows 300 to
        // 599 and so ends one strip and begins the next.
        ASSERT_TRUE(writeTiff(path, c.width, c.height, error, 300)) << error;
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(TIFFNumberOfStrips(t), c.strips) << c.height;
        std::uint16_t compression = 0, predictor = 0;
        std::uint32_t rowsPerStrip = 0;
        TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(t, TIFFTAG_PREDICTOR, &predictor);
        TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
        EXPECT_EQ(predictor, PREDICTOR_HORIZONTAL);
        // This is the nominal height, so it is 512 even for the image of one row.
        EXPECT_EQ(rowsPerStrip, 512u);
        EXPECT_TRUE(TIFFIsBigTIFF(t));
        // The file holds three bytes a pixel; the comparison below steps by 3 in the row and by 4
        // in the source, leaving out the alpha.
        std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(t)));
        const auto px = gradient(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            // Rows are read in rising order, since libtiff decodes a compressed strip from its
            // start.
            ASSERT_EQ(TIFFReadScanline(t, row.data(), std::uint32_t(y)), 1) << y;
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(row[3 * x + k], px[(std::size_t(y) * c.width + x) * 4 + k]) << x << "," << y;
        }
        TIFFClose(t);
    }
}

TEST(BigTiffWriter, RefusalsAndUnfinishedFilesLeaveNothing)
{
    zelt::test::TempDir dir;
    const fs::path path = dir / "a.tif";
    const auto px = gradient(4, 4);
    std::string error;
    zelt::BigTiffWriter w;
    EXPECT_FALSE(w.open(path.string(), 0, 4, error));
    EXPECT_EQ(error, "empty image");
    // The refused open has left the writer closed.
    EXPECT_FALSE(w.addRows(px.data(), 1, error));
    EXPECT_EQ(error, "writer not open");
    ASSERT_TRUE(w.open(path.string(), 4, 4, error));
    // Refused without harm to the image already begun, which goes on taking rows below.
    EXPECT_FALSE(w.open(path.string(), 4, 4, error));
    EXPECT_EQ(error, "BigTiffWriter already open");
    // No rows is a valid portion and changes nothing.
    EXPECT_TRUE(w.addRows(px.data(), 0, error));
    ASSERT_TRUE(w.addRows(px.data(), 3, error));
    // Three rows and two more would make five of four. The portion is refused as a whole: the
    // message from finish below still counts three.
    EXPECT_FALSE(w.addRows(px.data(), 2, error));
    EXPECT_EQ(error, "more rows than the image height");
    EXPECT_FALSE(w.finish(error));
    EXPECT_EQ(error, "image incomplete: 3 of 4 rows");
    w.abort();
    EXPECT_FALSE(fs::exists(path));

    {
        // The inner block ends with two of four rows given and neither finish nor abort called, so
        // the destructor has to clean up.
        zelt::BigTiffWriter dropped;
        ASSERT_TRUE(dropped.open(path.string(), 4, 4, error));
        ASSERT_TRUE(dropped.addRows(px.data(), 2, error));
    }
    EXPECT_FALSE(fs::exists(path)) << "a writer destroyed unfinished deletes its file";

    ASSERT_TRUE(writeTiff(path, 4, 4, error)) << error;
    zelt::BigTiffWriter done;
    ASSERT_TRUE(done.open((dir / "b.tif").string(), 1, 1, error));
    ASSERT_TRUE(done.addRows(px.data(), 1, error));
    ASSERT_TRUE(done.finish(error));
    // A finished writer is closed; asking again is an error but leaves the finished file in place.
    EXPECT_FALSE(done.finish(error));
    EXPECT_EQ(error, "writer not open");
    EXPECT_TRUE(fs::exists(dir / "b.tif"));

    // After the abort the same writer can be opened again: the message is about the missing
    // folder, not about a writer already open.
    EXPECT_FALSE(w.open((dir / "no" / "such" / "x.tif").string(), 4, 4, error));
    EXPECT_EQ(error, "cannot create " + (dir / "no" / "such" / "x.tif").string());
}

TEST(BigTiffWriter, FullDiskDuringAStripFailsWithItsRowAndRemovesTheFile)
{
    zelt::test::TempDir dir;
    const fs::path path = dir / "full.tif";
    const int w = 64, h = 1300;
    const auto px = gradient(w, h);
    zelt::BigTiffWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path.string(), w, h, error));
    // The first 512 rows make a full strip and are written; the other 88 wait in the writer.
    ASSERT_TRUE(writer.addRows(px.data(), 600, error)) << error;
    {
        FileFailureScope full(FileOp::Write, 1, ENOSPC, 0);
        // The waiting 88 rows and the first 424 of these complete the strip of rows 512 to 1023.
        // Its write hits the full disk, and the message names the strip's first row, not the first
        // row of this call.
        EXPECT_FALSE(writer.addRows(&px[600 * w * 4], 600, error));
    }
    EXPECT_EQ(error, "TIFF strip write failed (disk full?) at row 512");
    writer.abort();
    EXPECT_FALSE(fs::exists(path));
}

TEST(BigTiffWriter, OutsideToolsSeeBigTiffDeflatePredictorAndStrips)
{
    zelt::test::TempDir dir;
    const fs::path path = dir / "ortho.tif";
    std::string error;
    ASSERT_TRUE(writeTiff(path, 300, 1100, error)) << error;
    const auto dump = runTool({"tiffdump", path.string()});
    const auto info = runTool({"tiffinfo", path.string()});
    // Skipped only when a tool is missing; one that ran and failed gives a text in which the
    // searches below find nothing.
    if (!dump || !info) GTEST_SKIP() << "tiffdump / tiffinfo (libtiff-tools) are not installed";
    EXPECT_NE(dump->find("BigTIFF"), std::string::npos) << *dump;
    EXPECT_NE(info->find("Compression Scheme: AdobeDeflate"), std::string::npos) << *info;
    EXPECT_NE(info->find("Predictor: horizontal differencing"), std::string::npos) << *info;
    EXPECT_NE(info->find("Rows/Strip: 512"), std::string::npos) << *info;
    EXPECT_NE(info->find("Image Width: 300 Image Length: 1100"), std::string::npos) << *info;
}

TEST(WorldFile, NamesFollowTheImageExtension)
{
    struct Case {
        const char* image;
        const char* world;
    };
    // The extension is matched without regard to case. One without its own world file name, or
    // none at all, gives ".wld", and a dot in a folder name is not taken for an extension.
    for (const Case c : {Case{"/maps/site.png", "/maps/site.pgw"}, Case{"/maps/site.TIF", "/maps/site.tfw"},
                         Case{"/maps/site.tiff", "/maps/site.tfw"}, Case{"/maps/site.jpeg", "/maps/site.wld"},
                         Case{"/maps/site", "/maps/site.wld"}, Case{"/maps.v2/site", "/maps.v2/site.wld"}})
        EXPECT_EQ(zelt::worldFilePath(c.image), c.world) << c.image;
}

TEST(WorldFile, SixLinesGiveThePixelSizeAndTheTopLeftPixelCentre)
{
    // In order: pixel width, two rotation terms, the pixel height, negative because rows run
    // southwards, then the centre of the top left pixel. Half of 0.05 is 0.025, added to the west
    // edge and taken from the north edge.
    EXPECT_EQ(zelt::worldFileText(0.05, 500000.0, 5400000.0),
              "0.050000000\n0.0\n0.0\n-0.050000000\n500000.025000000\n5399999.975000000\n");
}

TEST(ImageFiles, FailedWritesLeaveNoFileUnderTheName)
{
    zelt::test::TempDir dir;
    const auto px = gradient(8, 8);
    std::string error;
    const fs::path png = dir / "cap.png";
    {
        FileFailureScope full(FileOp::Write, 1, ENOSPC, 0);
        EXPECT_FALSE(zelt::writePngFile(png.string(), 8, 8, px.data(), error));
        EXPECT_EQ(error, "cannot write " + png.string());
    }
    {
        // The image is written, its world file is not: neither stays.
        FileFailureScope full(FileOp::Write, 2, ENOSPC, 0);
        // The empty last member means no coordinate system, so only the image and its world file
        // are to be written.
        const zelt::WorldFilePlace place{0.1, 0, 0, {}};
        EXPECT_FALSE(zelt::writePngFile(png.string(), 8, 8, px.data(), error, &place));
        EXPECT_EQ(error, "cannot write " + (dir / "cap.pgw").string());
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "no file and no temporary stays behind";
    EXPECT_FALSE(zelt::writePngFile(png.string(), 0, 8, px.data(), error));
    EXPECT_EQ(error, "empty image");
    EXPECT_FALSE(fs::exists(png));
}

// An orthophoto PNG over an old one: the image and its world file are replaced together or not at all.
TEST(ImageFiles, APngItsWorldFileAndItsPrjReplaceTheOldOnesTogether)
{
    struct Case {
        const char* name;
        FileOp op;
        unsigned nth;  // 0: nothing fails
    };
    // The counts follow the order of the work: image, world file and .prj are all written first
    // and only then moved into place. When the third move fails, two new files already stand under
    // their names and the old ones have to come back.
    const Case cases[] = {
        {"all written", FileOp::Write, 0},
        {"the image cannot be written", FileOp::Write, 1},
        {"the world file cannot be written", FileOp::Write, 2},
        {"the .prj cannot be written", FileOp::Write, 3},
        {"the image cannot be moved", FileOp::Rename, 1},
        {"the world file cannot be moved", FileOp::Rename, 2},
        {"the .prj cannot be moved", FileOp::Rename, 3},
    };
    const auto px = gradient(8, 8);
    // The text is not empty, so this save has three files to replace.
    const zelt::WorldFilePlace place{0.25, 1000, 2000, "PROJCS[\"x\"]"};
    for (const Case& c : cases) {
        zelt::test::TempDir dir;
        const fs::path png = dir / "o.png", world = dir / "o.pgw", prj = dir / "o.prj";
        zelt::test::writeFile(png, "old image");
        zelt::test::writeFile(world, "old world");
        zelt::test::writeFile(prj, "old prj");
        std::string error;
        bool ok = false;
        {
            FileFailureScope scope;
            // Armed after the old files are written, so those writes do not use up the count. With
            // 0 nothing is armed and the save must succeed.
            if (c.nth) zelt::platform::injectFileFailure(c.op, c.nth, ENOSPC);
            ok = zelt::writePngFile(png.string(), 8, 8, px.data(), error, &place);
        }
        EXPECT_EQ(ok, c.nth == 0) << c.name << ": " << error;
        if (ok) {
            // A PNG starts with one byte above the ASCII range, followed by these three letters.
            EXPECT_EQ(slurp(png).substr(1, 3), "PNG") << c.name;
            EXPECT_EQ(slurp(world), zelt::worldFileText(0.25, 1000, 2000)) << c.name;
            EXPECT_EQ(slurp(prj), place.wkt) << c.name;
        } else {
            EXPECT_EQ(slurp(png), "old image") << c.name;
            EXPECT_EQ(slurp(world), "old world") << c.name;
            EXPECT_EQ(slurp(prj), "old prj") << c.name;
        }
        // Image, world file and .prj, in both outcomes.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3) << c.name << ": no temporary stays";
    }
}

// GDAL reads the orthophoto's ".prj" as the source's system (GDAL's image drivers take the world file beside an
// image but not a ".prj"); an image of a source without a system leaves none, not even an earlier one.
TEST(WorldFile, ThePrjBesideTheWorldFileIsTheSourcesSystem)
{
    zelt::CoordinateSystem feet;
    std::string error;
    ASSERT_TRUE(zelt::coordinateSystemFromText("EPSG:2903", feet, error)) << error;
    zelt::test::TempDir dir;
    const auto px = gradient(8, 8);
    const std::string png = (dir / "o.png").string(), prj = (dir / "o.prj").string();
    const zelt::WorldFilePlace stated{0.25, 1000, 2000, zelt::prjTextOf(feet)};
    ASSERT_TRUE(zelt::writePngFile(png, 8, 8, px.data(), error, &stated)) << error;
    // The script prints "skip" when GDAL's bindings cannot be imported; otherwise it parses the
    // .prj and prints 1 if GDAL finds it the same as the system built from the code.
    const auto same = runTool({"/usr/bin/python3", "-c",
                               "import sys\ntry:\n from osgeo import osr\nexcept ImportError:\n print('skip'); sys.exit()\n"
                               "w = osr.SpatialReference(); w.SetFromUserInput(open(sys.argv[1]).read())\n"
                               "s = osr.SpatialReference(); s.ImportFromEPSG(2903)\nprint(w.IsSame(s))",
                               prj});
    if (!same || *same == "skip\n") GTEST_SKIP() << "GDAL's python bindings are not installed";
    EXPECT_EQ(*same, "1\n");
    // Saved over the same name with no system. The .prj of the first save must go, or it would
    // describe an image it does not belong to.
    const zelt::WorldFilePlace unstated{0.25, 1000, 2000, ""};
    ASSERT_TRUE(zelt::writePngFile(png, 8, 8, px.data(), error, &unstated)) << error;
    EXPECT_FALSE(fs::exists(prj));
}

TEST(ImageFiles, PngIsOpaqueAndReadsBack)
{
    zelt::test::TempDir dir;
    // The alpha is 0 throughout, so a writer that passed it on would give a fully transparent
    // picture.
    const auto px = gradient(9, 5, 0);
    std::string error;
    ASSERT_TRUE(zelt::writePngFile((dir / "a.png").string(), 9, 5, px.data(), error)) << error;
    const std::string bytes = slurp(dir / "a.png");
    std::vector<std::uint8_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(zelt::decodeImageRgba(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &back, &w,
                                      &h, &error));
    ASSERT_EQ(w, 9);
    ASSERT_EQ(h, 5);
    // PNG is lossless, so the colours must match exactly; every fourth byte is alpha and must read
    // 255.
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], i % 4 == 3 ? 255 : px[i]) << i;
}

// The image is encoded a row at a time, asking before each whether it is still wanted: a stop half way encodes
// nothing further (an orthophoto's Cancel is answered at the next row) and leaves the old file as it was.
TEST(ImageFiles, APngStoppedHalfWayIsEncodedNoFurtherAndLeavesTheOldFile)
{
    zelt::test::TempDir dir;
    const fs::path png = dir / "o.png";
    zelt::test::writeFile(png, "old image");
    const auto px = gradient(8, 64);
    int asked = 0;
    std::string error;
    // The callback says yes nine times and no at the tenth, so nine of the 64 rows are encoded at
    // most.
    EXPECT_FALSE(zelt::writePngFile(png.string(), 8, 64, px.data(), error, nullptr, [&] { return ++asked < 10; }));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(asked, 10) << "asked before each row, and no more once told to stop";
    EXPECT_EQ(slurp(png), "old image");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no temporary stays";
}

TEST(ImageCodecs, DecodeRefusesNothingAndNonImages)
{
    // The outputs start with leftover values, so the checks at the end show that a failed decode
    // clears them.
    std::vector<std::uint8_t> px{1, 2, 3};
    int w = 7, h = 7;
    std::string error;
    EXPECT_FALSE(zelt::decodeImageRgba(nullptr, 0, &px, &w, &h, &error));
    EXPECT_EQ(error, "empty image");
    const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_FALSE(zelt::decodeImageRgba(junk, sizeof junk, &px, &w, &h, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(px.empty());
    EXPECT_EQ(w + h, 0);
}

TEST(ImageCodecs, JpegQualityIsClampedAndDecodes)
{
    const auto px = gradient(16, 16);
    std::vector<std::uint8_t> low, clampedLow, high, clampedHigh;
    // Quality 0 must act as 1, and 150 as 100. The encoded bytes are compared whole, so a
    // different quality would show. The null last argument means no error text is wanted.
    ASSERT_TRUE(zelt::encodeJpeg(16, 16, px.data(), 0, &clampedLow, nullptr));
    ASSERT_TRUE(zelt::encodeJpeg(16, 16, px.data(), 1, &low, nullptr));
    ASSERT_TRUE(zelt::encodeJpeg(16, 16, px.data(), 150, &clampedHigh, nullptr));
    ASSERT_TRUE(zelt::encodeJpeg(16, 16, px.data(), 100, &high, nullptr));
    EXPECT_EQ(clampedLow, low);
    EXPECT_EQ(clampedHigh, high);
    std::vector<std::uint8_t> back;
    int w = 0, h = 0;
    EXPECT_TRUE(zelt::decodeImageRgba(high.data(), high.size(), &back, &w, &h, nullptr));
    // JPEG is lossy, so the size is checked and the pixels are not.
    EXPECT_EQ(w, 16);
}

TEST(SquareThumbnail, UsesTheCentredSquare)
{
    // Columns 250..749 of a 1000 x 500 image are bright, the rest dark: the thumbnail is bright throughout.
    std::vector<std::uint8_t> wide(1000 * 500 * 4, 0);
    for (int y = 0; y < 500; ++y)
        for (int x = 250; x < 750; ++x) wide[(std::size_t(y) * 1000 + x) * 4] = 200;
    std::vector<std::uint8_t> thumb;
    // The square is as wide as the short side, 500, and starts at (1000 - 500) / 2 = 250. One dark
    // column taken in at either side would pull the edge of the thumbnail below 200.
    ASSERT_TRUE(zelt::squareThumbnail(wide.data(), 1000, 500, 256, &thumb));
    for (std::size_t i = 0; i < thumb.size(); i += 4) ASSERT_EQ(thumb[i], 200) << i / 4;

    const std::vector<std::uint8_t> tiny{10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0};
    // Enlarging 2 x 2 to 4 x 4 repeats each source pixel in a 2 x 2 block, with no blending
    // between neighbours.
    ASSERT_TRUE(zelt::squareThumbnail(tiny.data(), 2, 2, 4, &thumb));
    const int expected[4][4] = {{10, 10, 20, 20}, {10, 10, 20, 20}, {30, 30, 40, 40}, {30, 30, 40, 40}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(thumb[(r * 4 + c) * 4], expected[r][c]) << r << "," << c;
    // The source alpha was 0; the thumbnail is made opaque.
    EXPECT_EQ(thumb[3], 255);
}

}  // namespace

namespace {

// Two numbers of a gdalinfo line "Key = (a,b)".
bool gdalPair(const std::string& text, const std::string& key, double& a, double& b)
{
    const std::size_t at = text.find(key + " = (");
    if (at == std::string::npos) return false;
    // The 4 skips the " = (" after the key. Both numbers must be read for the result to be true;
    // sscanf allows spaces before the second one.
    return std::sscanf(text.c_str() + at + key.size() + 4, "%lf,%lf", &a, &b) == 2;
}

TEST(WorldFile, GdalReadsTheImageCornerHalfAPixelFromTheCentre)
{
    zelt::test::TempDir dir;
    const double west = 512345.5, north = 5401234.25, m = 0.05;
    const auto px = gradient(40, 30);
    std::string error;
    for (const char* name : {"g.png", "g.tif"}) {
        const std::string image = (dir / name).string();
        const zelt::WorldFilePlace place{m, west, north, {}};
        if (image.ends_with(".png")) {
            ASSERT_TRUE(zelt::writePngFile(image, 40, 30, px.data(), error, &place)) << error;
        } else {
            // The PNG writer places its side files itself. The TIFF is finished under a temporary
            // name first and then moved into place together with its world file.
            const std::string temp = image + ".part";
            ASSERT_TRUE(writeTiff(temp, 40, 30, error)) << error;
            ASSERT_TRUE(zelt::replaceImageAndWorldFile(temp, image, &place, error)) << error;
        }
        const auto info = runTool({"gdalinfo", image});
        if (!info) GTEST_SKIP() << "gdalinfo (gdal-bin) is not installed";
        double ox = 0, oy = 0, sx = 0, sy = 0;
        ASSERT_TRUE(gdalPair(*info, "Origin", ox, oy)) << *info;
        ASSERT_TRUE(gdalPair(*info, "Pixel Size", sx, sy)) << *info;
        // GDAL reports the outer corner of the image while the world file states a pixel centre. A
        // slip of half a pixel would be 0.025 here, far beyond the tolerance.
        EXPECT_NEAR(ox, west, 1e-6) << name;
        EXPECT_NEAR(oy, north, 1e-6) << name;
        EXPECT_NEAR(sx, m, 1e-9);
        EXPECT_NEAR(sy, -m, 1e-9);
    }
}

}  // namespace
