// The UI font atlas kept in a file: read back it is the atlas the bake makes, texel for texel and glyph for glyph;
// a changed face or setting, and a file that is damaged in any way, are baked anew and the file rewritten.
#include "ui/font_atlas_cache.h"
#include "ui/ui_fonts.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace zelt::ui {
namespace {

namespace fs = std::filesystem;

// The trailing slash matters, because file names are appended to this as plain text.
const std::string kDir = "/usr/share/fonts/truetype/dejavu/";

// The three UI fonts of a start-up, at the sizes it asks for.
void addUiFonts(ImFontAtlas& atlas, const UiFontFiles& files, float firstSize = 19.0f)
{
    // The loading order fixes the index of each font in the atlas, which expectSameAtlas relies on
    // when it pairs them. Only the first size can be varied by a test.
    ASSERT_NE(loadUiFont(atlas, files, firstSize, false), nullptr);
    ASSERT_NE(loadUiFont(atlas, files, 24.7f, false), nullptr);
    ASSERT_NE(loadUiFont(atlas, files, 28.5f, true), nullptr);
}

// Pointers into two atlases can't be compared with each other, but positions in their own glyph
// arrays can. A null glyph becomes -1, so null matches only null.
int indexOf(const ImFont& font, const ImFontGlyph* glyph) { return glyph ? int(glyph - font.Glyphs.Data) : -1; }

// Compares raw memory, so it also covers bit fields and padding inside an element. The empty case
// is decided before memcmp, because an empty ImVector may hold a null pointer.
template <class T> bool sameBytes(const ImVector<T>& a, const ImVector<T>& b)
{
    return a.Size == b.Size && (a.Size == 0 || std::memcmp(a.Data, b.Data, sizeof(T) * std::size_t(a.Size)) == 0);
}

// The sizes are fatal checks because the memcmp and the font loop below use the counts of got to
// read from baked; a mismatch would read past the end.
void expectSameAtlas(const ImFontAtlas& got, const ImFontAtlas& baked)
{
    ASSERT_EQ(got.TexWidth, baked.TexWidth);
    ASSERT_EQ(got.TexHeight, baked.TexHeight);
    ASSERT_NE(got.TexPixelsAlpha8, nullptr);
    // The alpha texture has one byte per texel, so width times height is its size in bytes.
    EXPECT_EQ(std::memcmp(got.TexPixelsAlpha8, baked.TexPixelsAlpha8, std::size_t(got.TexWidth) * got.TexHeight), 0);
    EXPECT_TRUE(got.TexReady);
    EXPECT_EQ(got.TexUvScale.x, baked.TexUvScale.x);
    EXPECT_EQ(got.TexUvWhitePixel.x, baked.TexUvWhitePixel.x);
    EXPECT_EQ(got.TexUvWhitePixel.y, baked.TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(got.TexUvLines, baked.TexUvLines, sizeof got.TexUvLines), 0);
    EXPECT_TRUE(sameBytes(got.CustomRects, baked.CustomRects));
    ASSERT_EQ(got.Fonts.Size, baked.Fonts.Size);
    for (int i = 0; i < got.Fonts.Size; ++i) {
        const ImFont& g = *got.Fonts[i];
        const ImFont& b = *baked.Fonts[i];
        SCOPED_TRACE("font " + std::to_string(i));
        EXPECT_EQ(g.FontSize, b.FontSize);
        EXPECT_EQ(g.Ascent, b.Ascent);
        EXPECT_EQ(g.Descent, b.Descent);
        EXPECT_EQ(g.ConfigDataCount, b.ConfigDataCount);
        // The config pointer is compared as an offset into its own atlas, as the addresses always
        // differ.
        EXPECT_EQ(g.ConfigData - got.ConfigData.Data, b.ConfigData - baked.ConfigData.Data);
        EXPECT_EQ(g.MetricsTotalSurface, b.MetricsTotalSurface);
        EXPECT_EQ(g.FallbackChar, b.FallbackChar);
        EXPECT_EQ(g.EllipsisChar, b.EllipsisChar);
        EXPECT_EQ(g.DotChar, b.DotChar);
        EXPECT_EQ(g.FallbackAdvanceX, b.FallbackAdvanceX);
        EXPECT_EQ(indexOf(g, g.FallbackGlyph), indexOf(b, b.FallbackGlyph));
        EXPECT_TRUE(sameBytes(g.Glyphs, b.Glyphs));
        EXPECT_TRUE(sameBytes(g.IndexAdvanceX, b.IndexAdvanceX));
        EXPECT_TRUE(sameBytes(g.IndexLookup, b.IndexLookup));
        EXPECT_EQ(std::memcmp(g.Used4kPagesMap, b.Used4kPagesMap, sizeof g.Used4kPagesMap), 0);
    }
}

// A file that can't be opened reads as an empty string.
std::string readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void writeBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Each test gets a new directory, and so starts without a cache file. Its builds go through
// build(), which compares the result with a fresh bake whether it came from the file or not; a
// test then only has to state the source it expects.
class FontAtlasCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so no test sees empty face
        // paths.
        if (!fs::exists(kDir + "DejaVuSans.ttf") || !fs::exists(kDir + "DejaVuSans-Bold.ttf"))
            GTEST_SKIP() << "no DejaVu fonts on this machine";
        // The faces are copies, so a case can change one where it lies.
        fs::copy_file(kDir + "DejaVuSans.ttf", dir / "regular.ttf");
        fs::copy_file(kDir + "DejaVuSans-Bold.ttf", dir / "bold.ttf");
        // The symbol face is read where it is installed, not copied; a test that wants another one
        // has to point to a different path.
        faces = {(dir / "regular.ttf").string(), (dir / "bold.ttf").string(), kDir + "DejaVuSans.ttf"};
    }
    // What the atlas of these faces is when baked, and where it came from when built through the file.
    FontAtlasSource build(ImFontAtlas& atlas, ImFontAtlas& baked, float firstSize = 19.0f)
    {
        // Both atlases ask for the same fonts. The second is built by ImGui directly and never
        // touches the file, which makes it the reference.
        addUiFonts(atlas, faces, firstSize);
        addUiFonts(baked, faces, firstSize);
        EXPECT_TRUE(baked.Build());
        FontAtlasSource source{};
        EXPECT_TRUE(buildFontAtlas(atlas, file, source));
        expectSameAtlas(atlas, baked);
        // Guards against two atlases that agree only because both lack the symbols.
        EXPECT_GT(atlas.Fonts[0]->Glyphs.Size, 1000) << "the symbol face merged in";
        return source;
    }
    FontAtlasSource buildAgain(float firstSize = 19.0f)
    {
        // New atlases on every call, so nothing but the file carries over from one build to the
        // next, as between two starts of the program.
        ImFontAtlas atlas, baked;
        return build(atlas, baked, firstSize);
    }

    test::TempDir dir;
    UiFontFiles faces;
    // The "cache" folder is not created here: buildFontAtlas has to make it when it first writes.
    fs::path file = dir / "cache" / "uifonts.bin";
};

TEST_F(FontAtlasCache, ASecondBuildReadsTheFileAndGetsTheBakedAtlas)
{
    EXPECT_EQ(buildAgain(), FontAtlasSource::Baked) << "no file yet";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(buildAgain(), FontAtlasSource::Cache);

    // The texture the renderer takes is made from the restored texels as from baked ones.
    ImFontAtlas atlas, baked;
    ASSERT_EQ(build(atlas, baked), FontAtlasSource::Cache);
    unsigned char *a = nullptr, *b = nullptr;
    int aw = 0, ah = 0, bw = 0, bh = 0;
    // Expands the alpha texels to four bytes each, hence the factor 4 in the comparison. The
    // buffers belong to the atlases and must not be freed here.
    atlas.GetTexDataAsRGBA32(&a, &aw, &ah);
    baked.GetTexDataAsRGBA32(&b, &bw, &bh);
    ASSERT_EQ(aw * ah, bw * bh);
    EXPECT_EQ(std::memcmp(a, b, std::size_t(aw) * ah * 4), 0);
}

TEST_F(FontAtlasCache, AChangedFaceOrSizeIsBakedAndTheFileRewritten)
{
    // Three ways for a face to differ: new content under the same path, another symbol file and
    // another bold file. The changes add up, since none is taken back.
    const std::function<void()> changes[] = {
        [this] { fs::copy_file(kDir + "DejaVuSans-Bold.ttf", dir / "regular.ttf", fs::copy_options::overwrite_existing); },
        [this] { faces.symbols = kDir + "DejaVuSans-Bold.ttf"; },
        [this] { faces.bold = kDir + "DejaVuSans.ttf"; },
    };
    EXPECT_EQ(buildAgain(), FontAtlasSource::Baked);
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        // Shows that the file is valid right before the change, so the bake that follows can only
        // be due to the change.
        EXPECT_EQ(buildAgain(), FontAtlasSource::Cache);
        changes[i]();
        EXPECT_EQ(buildAgain(), FontAtlasSource::Baked);
        EXPECT_EQ(buildAgain(), FontAtlasSource::Cache) << "the file holds the new atlas";
    }
    EXPECT_EQ(buildAgain(20.0f), FontAtlasSource::Baked) << "another size";
    EXPECT_EQ(buildAgain(20.0f), FontAtlasSource::Cache);
}

TEST_F(FontAtlasCache, ADamagedFileIsNeverUsed)
{
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
    };
    // The flipped bits and the other magic keep the length, so a size check alone would miss them;
    // the cuts and the added tail change it.
    const Damage damages[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"cut short", [](std::string& b) { b.resize(b.size() / 2); }},
        {"one byte short", [](std::string& b) { b.pop_back(); }},
        {"a texel changed", [](std::string& b) { b[b.size() - 4096] ^= 0x40; }},
        {"a glyph changed", [](std::string& b) { b[4096] ^= 0x01; }},
        {"another magic", [](std::string& b) { b[0] = 'X'; }},
        {"bytes after the end", [](std::string& b) { b += "tail"; }},
    };
    EXPECT_EQ(buildAgain(), FontAtlasSource::Baked);
    const std::string whole = readBytes(file);
    // More than 1 MiB, so the offsets 4096 from the start and 4096 from the end are sure to lie
    // inside the file and far apart.
    ASSERT_GT(whole.size(), 1u << 20);
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Each damage starts from the intact bytes, so they do not add up.
        std::string bytes = whole;
        d.apply(bytes);
        writeBytes(file, bytes);
        EXPECT_EQ(buildAgain(), FontAtlasSource::Baked);
        // Equality byte for byte also means that the file may hold nothing that varies between
        // bakes, such as the time of writing.
        EXPECT_EQ(readBytes(file), whole) << "rewritten whole";
    }
}

TEST_F(FontAtlasCache, AFileThatCannotBeWrittenLeavesEveryStartBaking)
{
    // A plain file takes the folder's name, so the folder can't be created. The build must still
    // succeed, which build() checks; only the saving is lost.
    writeBytes(dir / "cache", "a file where the folder would be");
    EXPECT_EQ(buildAgain(), FontAtlasSource::Baked);
    EXPECT_EQ(buildAgain(), FontAtlasSource::Baked);
    EXPECT_FALSE(fs::exists(file));
}

// A FIFO there would hold the start until something wrote to it: it is never opened for its content, and the
// bake's file takes its place.
TEST_F(FontAtlasCache, AFifoAtThePathIsBakedAroundAndReplaced)
{
    // mkfifo does not create missing folders, so the parent has to be there first.
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(buildAgain(), FontAtlasSource::Baked);
    // Asks for a regular file and not just for existence, since the FIFO itself would pass an
    // existence test.
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(buildAgain(), FontAtlasSource::Cache);
}

// Nothing is added to the atlas before the call, so buildFontAtlas has to supply the default font
// itself. This test stays outside the fixture and therefore also runs on a machine without the
// DejaVu fonts.
TEST(FontAtlasCacheBuiltIn, AnAtlasWithoutFacesGetsTheBuiltInFont)
{
    test::TempDir dir;
    // The directory outlives the loop: the first pass bakes and writes the file, the second must
    // read it back.
    for (FontAtlasSource expected : {FontAtlasSource::Baked, FontAtlasSource::Cache}) {
        ImFontAtlas atlas, baked;
        baked.AddFontDefault();
        ASSERT_TRUE(baked.Build());
        FontAtlasSource source{};
        ASSERT_TRUE(buildFontAtlas(atlas, dir / "uifonts.bin", source));
        EXPECT_EQ(source, expected);
        expectSameAtlas(atlas, baked);
    }
}

}  // namespace
}  // namespace zelt::ui
