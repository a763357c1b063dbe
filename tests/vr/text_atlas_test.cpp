// The headset's glyph atlas and its text meshes: the stroke-font fallback, the TrueType atlas from a font file
// of this machine, UTF-8 decoding and the two layouts.
#include "vr/text_atlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace zelt {
namespace {

// The one file here that has to exist on the machine; the test that loads it skips when it does
// not.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(VrTextAtlas, WithoutTheSystemFontTheStrokeAtlasIsBuilt)
{
    VrTextAtlas atlas;
    // The builder logs one line to standard output. Capturing it lets the test check which of the
    // two atlases was built, and each capture has to be ended before the next one starts.
    testing::internal::CaptureStdout();
    buildVrTextAtlas(atlas, "/nonexistent/segoeui.ttf", "/nonexistent/seguisym.ttf");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[vr_text] stroke-font atlas 880x320 (95 glyphs)\n");
    EXPECT_EQ(atlas.ready, 1);
    EXPECT_EQ(atlas.strokeFont, 1);
    ASSERT_EQ(atlas.pixels.size(), 880u * 320u);
    // Cells are 44 by 64 pixels, 20 to a row, beginning with the space, code 32. The tilde is code
    // 126 and so cell 94: column 14 gives 14 * 44 = 616, row 4 gives 4 * 64 = 256. A change in
    // cell size or order shows up in this last glyph.
    const VrGlyph& tilde = atlas.glyphs.at('~');
    EXPECT_FLOAT_EQ(tilde.uMin * 880.0f, 616.0f);
    EXPECT_FLOAT_EQ(tilde.vMin * 320.0f, 256.0f);
    // Guards against an atlas with the right size and glyph table but hardly any strokes in it.
    int inked = 0;
    for (std::uint8_t p : atlas.pixels) inked += p > 0;
    EXPECT_GT(inked, 1000);
}

TEST(VrTextAtlas, ATrueTypeFontGivesTheTtfAtlas)
{
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    VrTextAtlas atlas;
    testing::internal::CaptureStdout();
    buildVrTextAtlas(atlas, kDejaVu, "/nonexistent/seguisym.ttf");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[vr_text] TTF atlas 1024x1024 (ascii + no icons)\n");
    EXPECT_EQ(atlas.strokeFont, 0);
    EXPECT_EQ(atlas.width, 1024);
    EXPECT_GT(atlas.glyphs.at('H').height, 30.0f);
    // Looked up with count, because at() would throw for the missing entry.
    EXPECT_EQ(atlas.glyphs.count(' '), 0u) << "a blank packed rectangle is no glyph";
}

TEST(VrTextAtlas, StampedDiscsMergeByMaximum)
{
    std::vector<std::uint8_t> pixels(16 * 16, 0);
    rasterizeStrokeGlyph(pixels, 16, 16, 8, 8, 3);
    const std::uint8_t once = pixels[8 * 16 + 8];
    // The same disc again must change nothing. Adding coverage in a byte would wrap 255 + 255 to
    // 254, leaving dark spots where strokes overlap.
    rasterizeStrokeGlyph(pixels, 16, 16, 8, 8, 3);
    EXPECT_EQ(pixels[8 * 16 + 8], once);
    EXPECT_EQ(once, 255);
    rasterizeStrokeGlyph(pixels, 16, 16, -50, -50, 3);  // off the atlas: nothing, no fault
}

TEST(VrTextAtlas, Utf8DecodesOneTwoAndThreeByteFormsAndEverythingElseAsAQuestionMark)
{
    EXPECT_EQ(vrCodePoints("aZ"), (std::vector<std::int32_t>{'a', 'Z'}));
    // The lead byte gives 3 and the next one 0x29: 3 * 64 + 0x29 = 0xE9.
    EXPECT_EQ(vrCodePoints("\xC3\xA9"), (std::vector<std::int32_t>{0xE9}));
    // Three bytes give 2, 6 and 0x10: 0x2000 + 0x180 + 0x10 = 0x2190.
    EXPECT_EQ(vrCodePoints("\xE2\x86\x90x"), (std::vector<std::int32_t>{0x2190, 'x'}));
    // A four-byte form is consumed whole and gives one question mark, not four, so the text after
    // it stays in step.
    EXPECT_EQ(vrCodePoints("\xF0\x9F\x98\x80!"), (std::vector<std::int32_t>{'?', '!'}));
    // A lead byte cut off by the end of the string must not make the decoder read past it.
    EXPECT_EQ(vrCodePoints("a\xC3"), (std::vector<std::int32_t>{'a', '?'}));
    // A continuation byte without a lead.
    EXPECT_EQ(vrCodePoints("\x80"), (std::vector<std::int32_t>{'?'}));
}

TEST(VrTextMeshes, CentredAndSceneLayouts)
{
    VrTextAtlas atlas;
    std::vector<VrTextVertex> out;
    vrTextMesh(out, atlas, "ABC", 0, 0, 1, 255, 255, 255);
    EXPECT_TRUE(out.empty()) << "an atlas that is not ready draws nothing";
    testing::internal::CaptureStdout();
    buildStrokeFontAtlas(atlas);
    testing::internal::GetCapturedStdout();
    vrTextMesh(out, atlas, "", 0, 0, 1, 255, 255, 255);
    // The tab has no entry in the stroke atlas, so it is skipped instead of being looked up
    // blindly.
    vrTextMesh(out, atlas, "\t", 0, 0, 1, 255, 255, 255);
    EXPECT_TRUE(out.empty()) << "empty and missing characters append no quad";

    std::vector<VrTextVertex> lower, upper;
    vrTextMesh(lower, atlas, "abc", 0.5f, 0.25f, 0.01f, 1, 2, 3);
    vrTextMesh(upper, atlas, "ABC", 0.5f, 0.25f, 0.01f, 1, 2, 3);
    // Three letters, each a quad of two triangles with three vertices.
    ASSERT_EQ(lower.size(), 18u);
    // Lower-case letters are drawn in their cells with the capitals' strokes.
    auto cell = [&](int c) {
        const VrGlyph& g = atlas.glyphs.at(c);
        std::vector<std::uint8_t> ink;
        // Turns the texture coordinates back into the pixel corner of the 44 by 64 cell. They are
        // rounded because the float product may land just below the whole number, and truncation
        // would then shift the cell by one pixel.
        const long left = std::lround(g.uMin * 880), top = std::lround(g.vMin * 320);
        for (long y = top; y < top + 64; ++y)
            for (long x = left; x < left + 44; ++x) ink.push_back(atlas.pixels[std::size_t(y * 880 + x)]);
        return ink;
    };
    for (int c : {'a', 'b', 'c'}) {
        // In ASCII a capital is 32 below its small letter: 'a' is 97 and 'A' is 65.
        const std::vector<std::uint8_t> lowerInk = cell(c), upperInk = cell(c - 32);
        int differ = 0;  // rounding of the cells' own positions moves a coverage value by one at most
        for (std::size_t i = 0; i < lowerInk.size(); ++i) differ += std::abs(int(lowerInk[i]) - int(upperInk[i])) > 1;
        EXPECT_EQ(differ, 0) << char(c);
    }
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const VrTextVertex& v : upper)
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x), minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    EXPECT_NEAR((minY + maxY) * 0.5f, 0.25f, 1e-5f) << "centred on its ink vertically";
    EXPECT_EQ(upper[0].a, 255);

    std::vector<VrTextVertex> natural, stretched;
    vrTextMesh3d(natural, atlas, "HI", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.1f, 0, 255, 255, 255, 200);
    ASSERT_EQ(natural.size(), 12u);
    // The text starts from x = 0 and its right direction is +x, so the largest x grows in
    // proportion to the width.
    float naturalWidth = 0;
    for (const VrTextVertex& v : natural) naturalWidth = std::max(naturalWidth, v.x);
    // A target width of 0 above means the natural width. Here ten times that width is asked for
    // and only 1.6 times is given: stretching is capped there.
    vrTextMesh3d(stretched, atlas, "HI", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.1f, 10 * naturalWidth, 255, 255, 255, 200);
    float stretchedWidth = 0;
    for (const VrTextVertex& v : stretched) stretchedWidth = std::max(stretchedWidth, v.x);
    EXPECT_NEAR(stretchedWidth / naturalWidth, 1.6f, 1e-4f);
    EXPECT_EQ(natural[0].a, 200);
    std::vector<VrTextVertex> none;
    // Text of zero height gives no quads at all.
    vrTextMesh3d(none, atlas, "HI", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0f, 0, 255, 255, 255, 255);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace zelt
