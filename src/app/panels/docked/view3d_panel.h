#pragma once
// The "View 3D" panel: the desktop 3D view's camera, level of detail, point display, lines, background,
// shading, faces and surfaces, and the captures and orthophotos (PNG with a .pgw, written on a thread of its own;
// BigTIFF of any size with a .tfw), their tiles drawn a part a frame.
#include "app/common/chrome_services.h"
#include "render/ortho_annotations.h"
#include "render/ortho_export.h"
#include "render/ortho_png_export.h"

#include <string>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/gradient.h"
#include "scene/surface3d.h"

namespace zelt {

class App;

// The sky's stops after "Reset sky", and the colour of the sorted stops at t (0 straight down, 1 straight up).
const std::vector<ColourStop>& defaultSkyStops();
glm::vec3 skyGradientColour(const std::vector<ColourStop>& stops, float t);
// The x/y box of the selected surfaces' vertices (indices outside the list are skipped), grown on every side by
// 3 % of its east-west extent and at least a metre; false when no vertex was found.
bool selectedSurfacesExtent(const std::vector<Surface3d>& surfaces, const std::vector<int>& selected, OrthoExtent& extent);

class View3dPanel final : public View3dPanelService {
public:
    explicit View3dPanel(App& app);
    ~View3dPanel();
    View3dPanel(const View3dPanel&) = delete;
    View3dPanel& operator=(const View3dPanel&) = delete;

    // Registers the panel's contents with the panel host.
    void registerPanel();
    void draw();
    // Once a frame before the UI is built: a capture or orthophoto asked for in the last frame, and the BigTIFF
    // export's tiles for this frame. Their renders rebuild the view's targets, which the UI must not be drawing
    // from at that moment.
    void runOutputWork();
    // Stops a running BigTIFF export (its partial file is removed).
    void shutdown();

    // What the orthophoto covers.
    enum ExtentSource { FromCloud = 0, FromSurfaces = 1, Manual = 2 };

    // ---- the panel's own settings ----
    int captureScale = 2;
    int extentSource = FromCloud;
    double manualWest = 0, manualEast = 0, manualSouth = 0, manualNorth = 0;
    float metresPerPixel = 0.05f;
    bool worldFile = true;
    BurnOptions burn;    // what is burnt into captures and orthophotos
    std::string result;  // the captures card's result line
    std::string pointsMessage;       // the points card's last message
    float normalSearchRadius = 0.0f;  // 0: three times the cloud's own spacing
    float normalRadius() const override { return normalSearchRadius; }
    void showPointsMessage(const std::string& text) override { pointsMessage = text; }

    // The extent the orthophoto covers now; false when it is not usable.
    bool orthoExtent(OrthoExtent& extent);

    // The flows behind the captures card's buttons, once the path is known.
    void capturePng(const std::string& path);
    void exportOrthoPng(const std::string& path);
    void startBigTiff(const std::string& path);
    // Stops a running PNG export: no file is written and the result line says so.
    void cancelOrthoPng(const std::string& reason);
    OrthoTiffExport& bigTiff() { return tiff_; }
    // An orthophoto export (PNG or BigTIFF) runs.
    bool exportRunning() const { return tiff_.running() || png_.running(); }

private:
    void drawCamera();
    void drawLevelOfDetail();
    void drawPoints();
    void drawLines();
    void drawDisplay();
    void drawShading();
    void drawFaces();
    void drawSurfaces();
    void drawRenders();
    void drawPointCloudMarkers();
    void drawWorkPlane();
    void drawSkyEditor();
    void drawNormalColourRows(int selected);
    void drawFollowHeadset();
    void drawFlightAndTurntable();
    // The view's tiles of a width x height orthophoto of the extent, drawn over frames.
    OrthoTileStep tileSteps(const OrthoExtent& extent, double metresPerPixel, int width, int height);
    // The vectors, the title and, at a resolution above 0, the scale bar and north arrow drawn into an image.
    void burnOrthoAnnotations(RgbaRaster& raster, const PixelProjection& project, double metresPerPixel);
    // The view's contour lines with this frame's clip slabs and object filter, for the burn-in.
    BurnContours contourSource();
    std::vector<ClipSlab> burnSlabs_;
    std::unordered_set<std::uint32_t> burnHidden_;
    // The title of the image: the project's "Project" field or its name, today's date and the resolution.
    std::string legendText(double metresPerPixel) const;
    // The shared global shift's x and y, 0 when none is set.
    void globalShiftXY(double& x, double& y) const;

    enum class Output { None, Capture, OrthoPng, BigTiff };
    Output pending_ = Output::None;
    std::string pendingPath_;
    void pumpOrthophoto();

    App& app_;
    OrthoTiffExport tiff_;
    OrthoExtent tiffExtent_;
    double tiffMetresPerPixel_ = 0.05;
    OrthoChips tiffChips_;  // the BigTIFF's corner chips, laid out once for the whole image
    const void* tiffCloud_ = nullptr;  // the cloud a running BigTIFF export renders, compared by identity
    OrthoPngExport png_;
    OrthoExtent pngExtent_;
    double pngMetresPerPixel_ = 0.05;
    const void* pngCloud_ = nullptr;   // the cloud a running PNG export draws, compared by identity
    void pumpOrthoPng();
};

}  // namespace zelt
