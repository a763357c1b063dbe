// The note sizes' own atlas: baked and uploaded once, on the first ask, with the very glyphs the UI atlas held
// when it baked them beside the UI fonts; nothing made, and nothing tried again, without the face or the upload.
#include "scene/vr_shared.h"
#include "ui/sized_font_atlas.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace zelt::ui {
namespace {

// Must stay above kFaces: objects at namespace scope in one file are built in the order they are
// defined, and kFaces joins file names to kDir while it is being built.
const std::string kDir = "/usr/share/fonts/truetype/dejavu/";
const UiFontFiles kFaces{kDir + "DejaVuSans.ttf", kDir + "DejaVuSans-Bold.ttf", kDir + "DejaVuSans.ttf"};
const float kSizes[] = {10, 56, 112};

// A copy of an atlas's RGBA pixels, so that glyphs can be compared after the atlas or the upload
// call that gave them is gone.
struct Picture {
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    // The RGBA texels under a glyph's atlas rectangle, row by row.
    std::vector<unsigned char> under(const ImFontGlyph& g) const
    {
        // U and V are fractions of the atlas, so multiplying by its size gives texels back: U0 =
        // 0.03125 in a 512 wide atlas is texel 16. Rounding, not truncating, keeps a product such
        // as 15.9999 from starting one texel early.
        const int x0 = int(std::lround(g.U0 * width)), x1 = int(std::lround(g.U1 * width));
        const int y0 = int(std::lround(g.V0 * height)), y1 = int(std::lround(g.V1 * height));
        std::vector<unsigned char> out;
        for (int y = y0; y < y1; ++y)
            out.insert(out.end(), rgba.begin() + 4 * (y * width + x0), rgba.begin() + 4 * (y * width + x1));
        return out;
    }
};

// Any non-null value will do: the tests compare this handle and draw nothing with it.
ImTextureID fakeTexture() { return reinterpret_cast<ImTextureID>(std::uintptr_t(0x5150)); }

TEST(SizedFontAtlas, BakedOnceOnTheFirstAskWithTheGlyphsTheSharedAtlasHad)
{
    if (!std::filesystem::exists(kFaces.regular)) GTEST_SKIP() << "no DejaVu fonts on this machine";
    int uploads = 0;
    Picture own;
    // Stands in for the GPU: counts the calls and copies the pixels, since the comparison below
    // runs after the call has returned.
    const SizedFontAtlas::Upload upload = [&](const unsigned char* rgba, int w, int h, UiImage& out, std::string&) {
        ++uploads;
        own.rgba.assign(rgba, rgba + std::size_t(w) * std::size_t(h) * 4);
        own.width = w, own.height = h;
        out.texture = fakeTexture();
        out.width = w, out.height = h;
        return true;
    };
    SizedFontAtlas sized;
    // Asked for before this test creates an ImGui context, so baking must not depend on one.
    ImFontAtlas* atlas = sized.atlas(kFaces, kSizes, upload);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(atlas->TexID, fakeTexture());
    ASSERT_EQ(atlas->Fonts.Size, 3);
    EXPECT_EQ(sized.atlas(kFaces, kSizes, upload), atlas) << "later asks get the same atlas";
    EXPECT_EQ(uploads, 1) << "and upload nothing";

    // The same sizes baked after the UI fonts into the UI's atlas, as a start-up once did.
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    UiFonts fonts;
    // The UI fonts go in first and take indices 0 to 2; the sized ones follow, which is why they
    // are read as Fonts[3 + i] below.
    ASSERT_TRUE(loadUiFonts(io, kFaces, fonts));
    ASSERT_EQ(loadSizedFonts(*io.Fonts, kFaces, kSizes), 3);
    Picture shared;
    unsigned char* pixels = nullptr;
    // This call also builds the atlas, so it must come before any glyph lookup. The pixels belong
    // to the atlas, hence the copy.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &shared.width, &shared.height);
    shared.rgba.assign(pixels, pixels + std::size_t(shared.width) * std::size_t(shared.height) * 4);
    for (int i = 0; i < 3; ++i) {
        const ImFont& mine = *atlas->Fonts[i];
        const ImFont& theirs = *io.Fonts->Fonts[3 + i];
        EXPECT_FLOAT_EQ(mine.FontSize, kSizes[i]);
        EXPECT_FLOAT_EQ(mine.Ascent, theirs.Ascent);
        // \xe9 is 233, an e with an acute accent in Latin-1. Where char is signed it holds -23,
        // which would widen to a wrong code point without the cast to unsigned char.
        for (char c : std::string("HAgW0,\xe9")) {
            // The lookup without fallback gives null for a missing glyph; with the fallback, two
            // missing glyphs would compare equal.
            const ImFontGlyph* a = mine.FindGlyphNoFallback(ImWchar(static_cast<unsigned char>(c)));
            const ImFontGlyph* b = theirs.FindGlyphNoFallback(ImWchar(static_cast<unsigned char>(c)));
            ASSERT_TRUE(a && b) << kSizes[i] << " " << int(static_cast<unsigned char>(c));
            EXPECT_EQ(a->AdvanceX, b->AdvanceX);
            EXPECT_EQ(a->X0, b->X0);
            EXPECT_EQ(a->Y0, b->Y0);
            EXPECT_EQ(a->X1, b->X1);
            EXPECT_EQ(a->Y1, b->Y1);
            // Compares texels and not UVs, because the two atlases may pack the same glyph at
            // different places.
            EXPECT_EQ(own.under(*a), shared.under(*b)) << "the same coverage at size " << kSizes[i] << " of " << c;
        }
    }
    ImGui::DestroyContext(ctx);

    int destroyed = 0;
    sized.release([&](UiImage& image) {
        ++destroyed;
        EXPECT_EQ(image.texture, fakeTexture());
    });
    EXPECT_EQ(destroyed, 1);
}

TEST(SizedFontAtlas, WithoutTheFaceOrTheUploadThereIsNoneAndItIsNotTriedAgain)
{
    const bool haveFaces = std::filesystem::exists(kFaces.regular);
    const struct {
        const char* what;
        UiFontFiles files;
        bool uploadWorks;
        int uploads;  // on the first ask
    } cases[] = {
        {"a missing face", {"/nonexistent/regular.ttf", "", ""}, true, 0},
        {"a failed upload", kFaces, false, 1},
    };
    for (const auto& c : cases) {
        // The failed upload can be reached only after a successful bake, so that case needs the
        // fonts; the missing face runs on any machine.
        if (c.uploads && !haveFaces) continue;
        int uploads = 0;
        const SizedFontAtlas::Upload upload = [&](const unsigned char*, int, int, UiImage&, std::string& error) {
            ++uploads;
            error = "no device";
            return c.uploadWorks;
        };
        SizedFontAtlas sized;
        EXPECT_EQ(sized.atlas(c.files, kSizes, upload), nullptr) << c.what;
        // The second ask must leave the count where the first put it, 0 or 1: a failure is
        // remembered, not retried.
        EXPECT_EQ(sized.atlas(c.files, kSizes, upload), nullptr) << c.what;
        EXPECT_EQ(uploads, c.uploads) << c.what;
        int destroyed = 0;
        sized.release([&](UiImage&) { ++destroyed; });
        EXPECT_EQ(destroyed, 0) << c.what << ": no image to free";
    }
}

}  // namespace
}  // namespace zelt::ui
