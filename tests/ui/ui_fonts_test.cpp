// The UI fonts: which face each size comes from, and the built-in font when the program's faces are missing.
#include "ui/ui_fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>

namespace zelt::ui {
namespace {

const std::string kDir = "/usr/share/fonts/truetype/dejavu/";

std::string faceOf(const ImFont* font) { return font && font->ConfigData ? font->ConfigData->Name : ""; }

TEST(UiFonts, BoldFallsBackToRegularAndMissingFacesLeaveTheBuiltInFont)
{
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.FontGlobalScale = 1.18f;
    UiFonts fonts;
    EXPECT_FALSE(loadUiFonts(io, {"/nonexistent/regular.ttf", "", ""}, fonts));
    EXPECT_EQ(io.Fonts->Fonts.Size, 0) << "nothing added: the built-in font stays";
    EXPECT_FLOAT_EQ(io.FontGlobalScale, 1.18f);

    if (!std::filesystem::exists(kDir + "DejaVuSans.ttf")) {
        ImGui::DestroyContext(ctx);
        GTEST_SKIP() << "no DejaVu fonts on this machine";
    }
    UiFontFiles noBold{kDir + "DejaVuSans.ttf", kDir + "missing-bold.ttf", ""};
    ImFont* bold = loadUiFont(*io.Fonts, noBold, 28.5f, true);
    ASSERT_NE(bold, nullptr);
    io.Fonts->Build();
    EXPECT_FLOAT_EQ(bold->FontSize, 28.5f);
    EXPECT_NE(faceOf(bold).find("DejaVuSans.ttf"), std::string::npos) << "the regular face at the asked size";

    io.Fonts->Clear();
    UiFontFiles all{kDir + "DejaVuSans.ttf", kDir + "DejaVuSans-Bold.ttf", kDir + "DejaVuSans.ttf"};
    ASSERT_TRUE(loadUiFonts(io, all, fonts));
    io.Fonts->Build();
    EXPECT_FLOAT_EQ(io.FontGlobalScale, 1.0f);
    EXPECT_TRUE(fonts.symbols);
    EXPECT_FLOAT_EQ(fonts.normal->FontSize, 19.0f);
    EXPECT_FLOAT_EQ(fonts.large->FontSize, 24.7f);
    EXPECT_NE(faceOf(fonts.heading).find("DejaVuSans-Bold.ttf"), std::string::npos);
    EXPECT_EQ(io.Fonts->Fonts.Size, 3) << "the symbol face merges into each font";
    EXPECT_EQ(io.Fonts->ConfigData.Size, 6);

    // Sized fonts follow the UI fonts: the default font stays the first, each size is baked as asked.
    const float sizes[] = {10, 56, 112};
    EXPECT_EQ(loadSizedFonts(*io.Fonts, all, sizes), 3);
    EXPECT_EQ(loadSizedFonts(*io.Fonts, {"/nonexistent/regular.ttf", "", ""}, sizes), 0);
    ASSERT_TRUE(io.Fonts->Build());
    ASSERT_EQ(io.Fonts->Fonts.Size, 6);
    EXPECT_EQ(io.Fonts->Fonts[0], fonts.normal);
    for (int i = 0; i < 3; ++i) {
        const ImFont* f = io.Fonts->Fonts[3 + i];
        EXPECT_FLOAT_EQ(f->FontSize, sizes[i]);
        const ImFontGlyph* h = f->FindGlyphNoFallback(ImWchar('H'));
        ASSERT_NE(h, nullptr);
        EXPECT_GT(h->Y1 - h->Y0, 0.5f * sizes[i]) << "the capital baked at its size";
    }
    ImGui::DestroyContext(ctx);
}

// The program's own faces are installed with it, hold the labels the panels size in pixels (the widest of them
// in the fixed-width buttons of the global-shift questions, less the frame padding on both sides) and draw
// the arrows and dashes of its texts instead of the fallback glyph.
TEST(UiFonts, TheProgramsFacesAreInstalledFitTheFixedButtonsAndDrawArrowsAndDashes)
{
    const UiFontFiles files = defaultUiFontFiles();
    for (const std::string& face : {files.regular, files.bold, files.symbols})
        ASSERT_TRUE(std::filesystem::is_regular_file(face)) << face << " is missing: run scripts/install-deps.sh";

    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    UiFonts fonts;
    ASSERT_TRUE(loadUiFonts(io, files, fonts));
    io.Fonts->Build();
    const float padding = 2 * 9.0f;  // the wider of the two skins' frame paddings
    const struct {
        const char* label;
        float buttonWidth;
    } buttons[] = {
        {"Estimate from the other cloud", 230},
        {"Estimate from the open clouds", 230},
        {"Apply shift (reloads the cloud)", 260},
        {"Apply the shift to all 999 clouds", 260},
    };
    for (const auto& b : buttons) {
        const float text = fonts.normal->CalcTextSizeA(fonts.normal->FontSize, 1e9f, 0, b.label).x;
        EXPECT_LE(text + padding, b.buttonWidth) << b.label;
    }
    for (ImWchar c : {ImWchar(0x2192), ImWchar(0x2190), ImWchar(0x2014), ImWchar(0x2013), ImWchar(0x2026), ImWchar(0x2225)})
        for (const ImFont* font : {fonts.normal, fonts.large, fonts.heading})
            EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << int(c) << " at " << font->FontSize;
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt::ui
