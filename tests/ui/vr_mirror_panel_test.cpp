// The VR mirror panel's picture placement, the mirror width it asks for and its status bar text.
#include "ui/vr_mirror_panel.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

TEST(VrMirrorPanel, ThePictureFitsTheFreeRegionCentredAndTheRequestedWidthMovesIn64PixelSteps)
{
    const struct {
        float freeW, freeH;
        int frameW, frameH;
        float w, h, x;
        int request;
    } cases[] = {
        {800, 300, 1000, 1000, 300, 300, 250, 320},  // taller than the region: fitted to its height
        {800, 0, 1000, 500, 800, 400, 0, 832},       // no free height: the width decides
        {400, 1000, 1000, 500, 400, 200, 0, 384},
        {40, 300, 1000, 1000, 40, 40, 0, 64},        // never below 64
        {9000, 9000, 1000, 1000, 9000, 9000, 0, 4096},
    };
    for (const auto& c : cases) {
        const MirrorPlacement p = placeMirrorPicture(c.freeW, c.freeH, c.frameW, c.frameH);
        EXPECT_FLOAT_EQ(p.width, c.w) << c.freeW << "x" << c.freeH;
        EXPECT_FLOAT_EQ(p.height, c.h) << c.freeW << "x" << c.freeH;
        EXPECT_FLOAT_EQ(p.offsetX, c.x) << c.freeW << "x" << c.freeH;
        EXPECT_EQ(requestedMirrorWidth(p.width), c.request) << c.freeW << "x" << c.freeH;
    }
    EXPECT_EQ(placeMirrorPicture(800, 300, 0, 0).width, 0.0f) << "no frame, no picture";
    // A resize by a few pixels asks for the same width, so the session keeps its frame size.
    for (float w = 300; w < 350; w += 1) EXPECT_EQ(requestedMirrorWidth(w), w < 352 ? 320 : 384) << w;
}

TEST(VrMirrorPanel, TheStatusBarNamesTheToolSnapsLayerAndSelection)
{
    const struct {
        int tool;
        unsigned snaps;
        const char* layer;
        int selection;
        const char* text;
    } cases[] = {
        {0, 0, "0", 0, "Line  |  snap:off  |  layer:0"},
        {-3, 0, "0", 0, "Line  |  snap:off  |  layer:0"},
        {12, 0b10101, "Walls", 3, "Point  |  snap:VMP  |  layer:Walls  |  sel:3"},
        {4, 0b11111, "", 0, "Arc  |  snap:VLMCP  |  layer:"},
        {7, 0b100000, "Kerbs", -1, "Spln  |  snap:off  |  layer:Kerbs"},  // no known snap bit: off
    };
    for (const auto& c : cases) EXPECT_EQ(vrMirrorStatusText(c.tool, c.snaps, c.layer, c.selection), c.text);
    EXPECT_LE(vrMirrorStatusText(1, 0, std::string(300, 'x'), 5).size(), 127u);
}

}  // namespace
}  // namespace zelt::ui
