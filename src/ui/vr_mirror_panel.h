#pragma once
// The VR mirror panel: the headset's left eye while a VR session runs, with a status bar over it, and how often
// the session copies it here. Without a session it says where the picture will appear.

#include <imgui.h>

#include <functional>
#include <string>

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

// Where the mirror picture goes in a free region of the panel: as wide as the region, or as tall as a positive
// free height when that is tighter; centred horizontally.
struct MirrorPlacement {
    float width = 0, height = 0, offsetX = 0;
};
MirrorPlacement placeMirrorPicture(float freeWidth, float freeHeight, int frameWidth, int frameHeight);

// The mirror width to ask the VR session for: the drawn width to the nearest 64 px, 64 .. 4096. The steps keep
// a panel being resized from asking for a new frame size, and so a new texture, every frame.
int requestedMirrorWidth(float drawnWidth);

// "Line  |  snap:off  |  layer:0": the VR tool (codes 0 to 9), the snap targets (bits 0 to 4: V L M C P), the
// active layer and, when above 0, the selection count; at most 127 characters.
std::string vrMirrorStatusText(int tool, unsigned snapBits, const std::string& layer, int selection);

// What the panel draws for the shared frame: its texture (null: none yet), or why the picture could not be made.
struct MirrorPicture {
    ImTextureID texture{};
    std::string failure;
};

class VrMirrorPanel {
public:
    // `picture` brings a new shared frame into the texture and gives what to draw.
    VrMirrorPanel(VrShared& shared, std::function<MirrorPicture()> picture);
    void draw();

private:
    VrShared& shared_;
    std::function<MirrorPicture()> picture_;
};

}  // namespace zelt::ui
