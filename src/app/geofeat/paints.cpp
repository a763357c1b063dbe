// The per-point layers the jobs leave on a cloud: the global confidence built from the two measured ones (with
// the scanner's near and far limits), the paints that show a layer in the point colours (one slot shared with
// every colouring), and the drops when the data under a layer changes.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/geofeat/part.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "app/common/point_colouring.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/colour_modes.h"
#include "render/colour_ramp.h"
#include "render/line_geometry.h"
#include "render/vr_point_dirty.h"

namespace zelt {

void labelColour(std::uint8_t b, std::uint8_t out[3])
{
    if (b == 255) {
        out[0] = out[1] = out[2] = 55;
        return;
    }
    if (b == 254) {
        out[0] = out[1] = out[2] = 150;
        return;
    }
    const double h = std::fmod(b * 137.50776405, 360.0);
    const double value = (b % 2 == 0) ? 1.0 : 0.85;
    // Hue to RGB at a fixed saturation of 0.75: c is the strongest channel's share, x the
    // second's, and m is added to all three, so the weakest channel stays at a quarter of the
    // brightness.
    const double c = value * 0.75, x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1)), m = value - c;
    double r = 0, g = 0, bl = 0;
    if (h < 60) r = c, g = x;
    else if (h < 120) r = x, g = c;
    else if (h < 180) g = c, bl = x;
    else if (h < 240) g = x, bl = c;
    else if (h < 300) r = x, bl = c;
    else r = c, bl = x;
    const double rgb[3] = {r, g, bl};
    for (int k = 0; k < 3; ++k) out[k] = std::uint8_t(std::clamp<long>(std::lround((m + rgb[k]) * 255), 0, 255));
}

std::uint8_t globalConfidenceByte(std::uint8_t density, std::uint8_t normal)
{
    // 255 means not measured, and a point lacking either measure gets no confidence at all.
    if (density == 255 || normal == 255) return 0;
    // The product of two fractions of 250, brought back to that scale; adding 125 rounds to
    // nearest. For 200 and 100: 20,125 / 250 gives 80, which is 0.8 times 0.4. Two inputs of 250
    // give 250.
    return std::uint8_t((int(density) * int(normal) + 125) / 250);
}

bool GeoFeaturesPart::hasLayer(int index, std::size_t layer) const
{
    if (index < 0 || std::size_t(index) >= app.cloudList.clouds.size()) return false;
    const LoadedOctree* c = app.cloudList.clouds[std::size_t(index)].octree.get();
    // A layer counts when it has exactly one byte per point, so callers may index it by point once
    // this is true. An empty cloud has no layers.
    return c && !c->points.empty() && c->analysis[layer].size() == c->points.size();
}

bool GeoFeaturesPart::hasMeasure(int index, int measure) const { return hasLayer(index, std::size_t(std::clamp(measure, 0, 2))); }
bool GeoFeaturesPart::cloudHasGroups(int index) const { return hasLayer(index, kGroupLayer); }

bool GeoFeaturesPart::isPaintedBy(int index, std::uint8_t mode) const
{
    if (index < 0 || std::size_t(index) >= app.cloudList.clouds.size()) return false;
    const LoadedOctree* c = app.cloudList.clouds[std::size_t(index)].octree.get();
    // The mode alone is not enough: the saved colours must be complete as well, or there would be
    // nothing to go back to.
    return c && colourBackupFull(*c) && c->colouring == mode;
}

// Measures 0 to 2 are stored as modes 1 to 3; paintByMeasure uses the same shift, and the two must
// agree.
bool GeoFeaturesPart::isPaintedByMeasure(int index, int measure) const { return isPaintedBy(index, std::uint8_t(measure + 1)); }
bool GeoFeaturesPart::isPaintedByComplex(int index) const { return isPaintedBy(index, kColourModeComplex); }

void GeoFeaturesPart::buildGlobalConfidence(int index)
{
    if (index < 0 || std::size_t(index) >= app.cloudList.clouds.size() || !app.cloudList.clouds[std::size_t(index)].octree) return;
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    LoadedOctree& c = *slot.octree;
    // Asked before the layer changes, because a paint made from the old bytes has to be restored
    // or redone below.
    const bool painted = isPaintedByMeasure(index, 2);
    const std::size_t n = c.points.size();
    std::vector<std::uint8_t>& global = c.analysis[2];
    // The global layer exists only while both measured layers do. If one has gone, its statistics
    // go too, and so does a paint that showed it.
    if (n == 0 || !hasLayer(index, 0) || !hasLayer(index, 1)) {
        if (!global.empty()) {
            global.clear();
            measureStats[2].erase(slot.id);
            if (painted) app.cloudList.restoreCloudColours(index);
        }
        return;
    }
    global.resize(n);
    MeasureStats stats;
    for (std::size_t i = 0; i < n; ++i) {
        global[i] = globalConfidenceByte(c.analysis[0][i], c.analysis[1][i]);
        // A point lacking both measures is counted once.
        if (c.analysis[0][i] == 255 || c.analysis[1][i] == 255) ++stats.unmeasured;
    }
    const std::optional<std::array<double, 3>> scanner = app.cloudList.scannerPosition(index);
    const PointColouring& colouring = app.vrSession->pointColouring();
    // A limit of zero or less is switched off.
    const double nearLimit = std::max(double(colouring.featureNear), 0.0), farLimit = std::max(double(colouring.featureFar), 0.0);
    if (scanner && (nearLimit > 0 || farLimit > 0)) {
        auto limit = [&](std::size_t i, const OctPoint& p) {
            // Points already at zero are passed over, so the two counters tell how many points the
            // limits themselves took out, and a point met again in a hidden list is not counted
            // twice.
            if (std::isnan(p.x) || global[i] == 0) return;
            const double dx = p.x - (*scanner)[0], dy = p.y - (*scanner)[1], dz = p.z - (*scanner)[2];
            // Squares are compared, which saves a root per point: with a near limit of 2, a point
            // at 1.5 has 2.25, less than 4, and is set to zero.
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (nearLimit > 0 && d2 < nearLimit * nearLimit) {
                global[i] = 0;
                ++stats.nearScanner;
            } else if (farLimit > 0 && d2 > farLimit * farLimit) {
                global[i] = 0;
                ++stats.farFromScanner;
            }
        };
        for (std::size_t i = 0; i < n; ++i) limit(i, c.points[i]);
        // Hidden points are limited by their saved positions.
        for (const std::vector<HiddenPoint>* list : {&c.confidenceHidden, &c.flatHidden})
            for (const HiddenPoint& h : *list)
                if (h.index < n) limit(std::size_t(h.index), h.point);
    }
    double sum = 0;
    std::uint64_t below = 0;
    // Runs after the limits, so unmeasured and cut-off points enter the mean as zeros. A byte of
    // 125 is exactly one half and does not count as below; 124 does.
    for (std::uint8_t b : global) {
        sum += b / 250.0;
        below += b / 250.0 < 0.5;
    }
    stats.points = n;
    stats.mean = sum / double(n);
    stats.belowHalf = double(below) / double(n);
    stats.hasScanner = scanner.has_value();
    measureStats[2][slot.id] = stats;
    if (painted) paintByMeasure(index, 2);
}

void GeoFeaturesPart::rebuildAllGlobalConfidence()
{
    for (std::size_t i = 0; i < app.cloudList.clouds.size(); ++i) {
        const LoadedOctree* c = app.cloudList.clouds[i].octree.get();
        // Clouds without a global layer are left alone, so this refreshes existing layers and
        // builds no new ones. The filter follows the rebuild because its threshold applies to the
        // new values.
        if (!c || c->analysis[2].empty()) continue;
        buildGlobalConfidence(int(i));
        if (c->confidenceThreshold > 0) app.cloudList.refreshPointFilters(int(i));
    }
}

// Fills one RGB triple per byte value: 0 to 250 run along the chosen scale, and 251 to 255 are a
// flat grey that reversing the scale does not touch.
void GeoFeaturesPart::measurePalette(int measure, std::uint8_t out[768]) const
{
    measure = std::clamp(measure, 0, 2);
    std::fill(out, out + 768, 0);
    const PointColouring::MeasureColouring& options = app.vrSession->pointColouring().measureColouring[std::size_t(measure)];
    int type = options.ramp;
    std::array<glm::vec4, 6> stops{};
    // A scale of the user's own is packed into stops under the lock and then drawn as type 5. The
    // stops are a copy, so the lock is not needed for the loop below.
    if (type >= kBuiltInScales) {
        std::lock_guard lock(app.shared.rampMutex);
        stops = packColourRamp(customRampStops(app.shared.gradientPresets, type));
        type = 5;
    }
    for (int i = 0; i <= 250; ++i) {
        float t = float(i) / 250.0f;
        if (options.reversed) t = 1 - t;
        float rgb[3];
        // A negative type is a red, yellow and green scale blended in two halves. Byte 50 gives t
        // = 0.2 and s = 0.4, so (229, 117, 51); byte 125 is the yellow itself.
        if (type < 0) {
            const float a[3] = {215, 48, 39}, mid[3] = {250, 220, 70}, b[3] = {30, 160, 80};
            const float s = t < 0.5f ? 2 * t : 2 * (t - 0.5f);
            for (int k = 0; k < 3; ++k) rgb[k] = t < 0.5f ? a[k] + (mid[k] - a[k]) * s : mid[k] + (b[k] - mid[k]) * s;
        } else {
            const glm::vec3 c = colourRamp(type, t, stops);
            for (int k = 0; k < 3; ++k) rgb[k] = c[k] * 255.0f;
        }
        for (int k = 0; k < 3; ++k) out[i * 3 + k] = std::uint8_t(std::clamp<long>(std::lround(rgb[k]), 0, 255));
    }
    for (int i = 251; i < 256; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = 110;
}

// Expects a valid index and a layer with one byte per point, both checked by paintLayer.
void GeoFeaturesPart::paintWithPalette(int index, std::size_t layer, const std::uint8_t palette[768], std::uint8_t mode)
{
    CloudList& list = app.cloudList;
    LoadedOctree& c = *list.clouds[std::size_t(index)].octree;
    // An earlier paint is taken off first; otherwise its colours would be saved below as if they
    // were the cloud's own.
    list.restoreCloudColours(index);
    list.takeBackSlotColours(index);
    const std::size_t n = c.points.size();
    c.savedColours.resize(3 * n);
    const std::vector<std::uint8_t>& bytes = c.analysis[layer];
    auto points = lockPointsForEdit(app.shared);
    for (std::size_t i = 0; i < n; ++i) {
        OctPoint& p = c.points[i];
        // Each colour is saved before it is overwritten, in point order and three bytes per point,
        // while the lock keeps others off the points.
        c.savedColours[3 * i] = p.r, c.savedColours[3 * i + 1] = p.g, c.savedColours[3 * i + 2] = p.b;
        const std::uint8_t* rgb = palette + 3 * std::size_t(bytes[i]);
        p.r = rgb[0], p.g = rgb[1], p.b = rgb[2];
    }
    points.unlock();
    c.colouring = mode;
    list.recolouredWhole(index);
}

// Every paint: the layer must be there, the class colouring off; the palette is the measure's scale or the label
// colours.
bool GeoFeaturesPart::paintLayer(int index, std::size_t layer, std::uint8_t mode)
{
    if (!hasLayer(index, layer)) return false;
    if (app.document.colourByClass) {
        app.shared.setStatus("Turn Colour by classification off first.");
        return false;
    }
    std::uint8_t palette[768];
    // Layers 0 to 2 are measures with a scale; the remaining ones hold labels, whose palette is
    // the same for both groups and complex surfaces.
    if (layer < 3)
        measurePalette(int(layer), palette);
    else
        for (int b = 0; b < 256; ++b) labelColour(std::uint8_t(b), palette + 3 * b);
    paintWithPalette(index, layer, palette, mode);
    return true;
}

bool GeoFeaturesPart::paintByMeasure(int index, int measure)
{
    measure = std::clamp(measure, 0, 2);
    return paintLayer(index, std::size_t(measure), std::uint8_t(measure + 1));
}

bool GeoFeaturesPart::paintByGroups(int index) { return paintLayer(index, kGroupLayer, kColourModeGroups); }
bool GeoFeaturesPart::paintByComplexSurfaces(int index) { return paintLayer(index, kComplexLayer, kColourModeComplex); }

void GeoFeaturesPart::repaintMeasures()
{
    for (std::size_t i = 0; i < app.cloudList.clouds.size(); ++i)
        for (int m = 0; m < 3; ++m)
            if (isPaintedByMeasure(int(i), m)) paintByMeasure(int(i), m);
}

void GeoFeaturesPart::clearCloudGroups(int index)
{
    if (index < 0 || std::size_t(index) >= app.cloudList.clouds.size() || !app.cloudList.clouds[std::size_t(index)].octree) return;
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    // There is a single set of planes for all clouds; it goes only if it was fitted to this one.
    if (slot.id == planes.cloudId) clearPlanes();
    // The paint comes off while the layers it shows are still there. Labels and results are then
    // dropped together, since detectPlanes needs them to match.
    if (isPaintedBy(index, kColourModeGroups) || isPaintedBy(index, kColourModeComplex)) app.cloudList.restoreCloudColours(index);
    slot.octree->analysis[kGroupLayer].clear();
    slot.octree->analysis[kComplexLayer].clear();
    groupResults.erase(slot.id);
    complexResults.erase(slot.id);
}

void GeoFeaturesPart::clearPlanes()
{
    // The images are freed while the planes are still recorded; after that the state starts afresh
    // and the matrix goes back to the identity.
    app.document.picture.freePlaneImages();
    planes = PlanesState{};
    planesMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

}  // namespace zelt
