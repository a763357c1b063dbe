#pragma once
// The "View VR" panel: starts and stops the VR session and holds what the headset shows (resolution and
// anti-aliasing, the controllers' drawing tool and snapping, movement speed, points, colour, lines, faces,
// surfaces, cursor and shading). Every change goes into the shared settings at once, so the session takes it
// live; the few values below are the desktop's own and are copied over when they change.
namespace zelt {

class App;

struct ViewVrPanel {
    explicit ViewVrPanel(App& owner);
    ViewVrPanel(const ViewVrPanel&) = delete;
    ViewVrPanel& operator=(const ViewVrPanel&) = delete;
    App& app;

    void draw();  // the panel's contents, inside its tab or window
    // Start VR / Start VIRTUAL VR: the session gets the current cloud, the initial size and the point size.
    void start(bool virtualHeadset);

    // ---- the desktop's own values ----
    bool biggerWhenCloser = true;
    float baseDistance = 8.0f;  // metres; the session gets it as the perspective distance while the option is on
    float initialSize = 3.0f;   // metres, handed to the session when it starts
    float vrResolution = 0.6f;  // fraction of the headset's recommended size

private:
    void drawSession(bool threadExists, bool running);
    void drawDrawing(bool running);
    void drawPoints(bool running);
    void drawColour();
    void drawLines();
    void drawFaces();
    void drawSurfaces();
    void drawCursor();
    void drawShading();
};

}  // namespace zelt
