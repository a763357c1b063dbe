#include "render/stream_look.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/checksum.h"
#include "render/class_colour_blend.h"

namespace zelt {

namespace {

struct Chain {
    std::uint64_t h = kFnv1a64Start;
    void add(std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
    void addFloat(float f) { add(std::bit_cast<std::uint32_t>(f)); }
    void addDouble(double d) { add(std::bit_cast<std::uint64_t>(d)); }
    void addColours(const std::array<std::uint8_t, 768>& table)
    {
        for (int i = 0; i < 256; ++i)
            add(std::uint64_t(table[i * 3]) + std::uint64_t(table[i * 3 + 1]) * 256 + std::uint64_t(table[i * 3 + 2]) * 65536);
    }
};

}  // namespace

bool StreamLook::hidesAnyClass() const
{
    return std::any_of(hiddenClasses.begin(), hiddenClasses.end(), [](std::uint8_t h) { return h != 0; });
}

bool makeStreamCrop(StreamCrop& crop)
{
    if (crop.outline.size() < 3 || !(crop.viewWidth > 0) || !(crop.viewHeight > 0)) return false;
    crop.bounds[0] = crop.bounds[2] = crop.outline[0][0];
    crop.bounds[1] = crop.bounds[3] = crop.outline[0][1];
    for (const auto& v : crop.outline) {
        crop.bounds[0] = std::min(crop.bounds[0], v[0]);
        crop.bounds[1] = std::min(crop.bounds[1], v[1]);
        crop.bounds[2] = std::max(crop.bounds[2], v[0]);
        crop.bounds[3] = std::max(crop.bounds[3], v[1]);
    }
    return true;
}

std::uint64_t lookSignature(const StreamLook& look)
{
    Chain c;
    for (double v : look.transform) c.addDouble(v);
    c.add(look.journal ? look.journal->generation + 1 : 0);
    c.add(look.crops.size());
    for (const StreamCrop& crop : look.crops) {
        for (float v : crop.clip) c.addFloat(v);
        c.addFloat(crop.viewWidth);
        c.addFloat(crop.viewHeight);
        c.add(crop.hideInside ? 1 : 0);
        for (const auto& v : crop.outline) {
            c.addFloat(v[0]);
            c.addFloat(v[1]);
        }
    }
    c.add(look.classColours ? 1 : 0);
    if (look.classColours) {
        c.addFloat(look.blend);
        c.addColours(look.classColourTable);
    }
    for (int k = 0; k < 256; ++k)
        if (look.hiddenClasses[k]) c.add(std::uint64_t(k) + 1000);
    c.add(look.heightColours ? 2 : 3);
    if (look.heightColours) {
        c.addDouble(look.heightBase);
        c.addDouble(look.heightScale);
        c.addColours(look.heightRamp);
    }
    return c.h;
}

bool insideCropPolygon(const std::vector<std::array<float, 2>>& outline, float px, float py)
{
    bool inside = false;
    const std::size_t n = outline.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = outline[i][0], yi = outline[i][1], xj = outline[j][0], yj = outline[j][1];
        if ((yi > py) != (yj > py) && px < xi + (xj - xi) * (py - yi) / (yj - yi + 1e-30f)) inside = !inside;
    }
    return inside;
}

namespace {

bool hiddenByCrop(const StreamCrop& crop, float x, float y, float z)
{
    const auto& m = crop.clip;
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    bool inside = false;
    if (w > 0.00001f) {
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float px = (cx / w * 0.5f + 0.5f) * crop.viewWidth;
        if (px >= crop.bounds[0] && px <= crop.bounds[2]) {
            const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
            const float py = (cy / w * 0.5f + 0.5f) * crop.viewHeight;
            if (py >= crop.bounds[1] && py <= crop.bounds[3]) inside = insideCropPolygon(crop.outline, px, py);
        }
    }
    return inside == (crop.hideInside != 0);
}

}  // namespace

void applyStreamLook(const StreamLook& look, std::uint64_t firstFileIndex, OctPoint* points, std::uint8_t* classes,
                     std::uint64_t count)
{
    if (look.journal && !look.journal->empty()) look.journal->applyToRange(firstFileIndex, points, classes, count);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::int32_t weight = classBlendWeight(look.blend);
    const bool anyHidden = look.hidesAnyClass();
    const auto& t = look.transform;
    for (std::uint64_t i = 0; i < count; ++i) {
        OctPoint& p = points[i];
        if (std::isnan(p.x)) continue;
        bool hidden = false;
        for (const StreamCrop& crop : look.crops)
            if (hiddenByCrop(crop, p.x, p.y, p.z)) {
                hidden = true;
                break;
            }
        if (!hidden && classes) {
            const std::uint8_t k = classes[i];
            if (anyHidden && look.hiddenClasses[k]) hidden = true;
            if (look.classColours) {
                p.r = blendClassChannel(p.r, look.classColourTable[k * 3], weight);
                p.g = blendClassChannel(p.g, look.classColourTable[k * 3 + 1], weight);
                p.b = blendClassChannel(p.b, look.classColourTable[k * 3 + 2], weight);
            }
        }
        if (hidden) {
            p.x = p.y = p.z = nan;
            continue;
        }
        const double x = p.x, y = p.y, z = p.z;
        p.x = float(t[0] * x + t[4] * y + t[8] * z + t[12]);
        p.y = float(t[1] * x + t[5] * y + t[9] * z + t[13]);
        p.z = float(t[2] * x + t[6] * y + t[10] * z + t[14]);
        if (look.heightColours) {
            long index = look.heightScale != 0 ? std::lround(look.heightScale * (double(p.z) - look.heightBase)) : 0;
            index = std::clamp(index, 0L, 255L);
            p.r = look.heightRamp[index * 3];
            p.g = look.heightRamp[index * 3 + 1];
            p.b = look.heightRamp[index * 3 + 2];
        }
    }
}

}  // namespace zelt
