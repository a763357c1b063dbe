/*
 * Reduces the loaded cloud to a small copy for the phone, describes how that copy lies before the
 * camera, and turns eye samples into a shift of the view. The payload reads the centre, size and
 * list id that the preview build stored, so the build has to come first. Head tracking is
 * independent of both and keeps its state in the caller's struct.
 */
#include "links/phone_window_mode.h"

#include "cloud/loaded_octree.h"
#include "links/phone_protocol.h"

#include <algorithm>
#include <cmath>
#include <glm/mat3x3.hpp>

#include "links/phone_input.h"

namespace zelt::links {

namespace {
void flushPreviewChunk(std::string& chunk, std::size_t& inChunk, std::vector<std::string>& chunks)
{
    // Without this, 300 points would end in a third chunk with a count of 0.
    if (inChunk == 0) return;
    std::string withCount;
    appendU16(withCount, static_cast<std::uint16_t>(inChunk));
    chunks.push_back(withCount + chunk);
    chunk.clear();
    inChunk = 0;
}

// Maps c - h to c + h onto -32767 to 32767 and clamps the rest; h must be above 0.
std::int16_t quantise(float v, float c, float h)
{
    return static_cast<std::int16_t>(std::lround(std::clamp((v - c) / h, -1.0f, 1.0f) * 32767.0f));
}
}  // namespace

bool buildPhonePreview(PhonePreview& p, const LoadedOctree& cloud, std::uint64_t nowMs, std::vector<std::string>& chunks)
{
    const std::size_t n = cloud.points.size();
    if (p.cloud == &cloud && p.cloudPoints == n && p.listId != 0) return false;
    chunks.clear();
    // The floor keeps the half extent above 0 for a cloud whose points coincide.
    float extent = 0.001f;
    for (int i = 0; i < 3; ++i) {
        p.centre[i] = (cloud.boundsMin[i] + cloud.boundsMax[i]) * 0.5f;
        extent = std::max(extent, cloud.boundsMax[i] - cloud.boundsMin[i]);
    }
    p.halfExtent = extent * 0.5f * 1.0001f;
    // A fractional stride spreads the picks over the whole cloud: 300,000 points give 2.5, so
    // points 0, 2, 5, 7 and so on.
    const double stride = n > kPreviewMaxPoints ? static_cast<double>(n) / kPreviewMaxPoints : 1.0;
    std::string chunk;
    std::size_t inChunk = 0;
    std::uint32_t written = 0;
    for (double s = 0; s < static_cast<double>(n); s += stride) {
        const OctPoint& q = cloud.points[static_cast<std::size_t>(s)];
        if (std::isnan(q.x)) continue;
        for (std::int16_t v : {quantise(q.x, p.centre[0], p.halfExtent), quantise(q.y, p.centre[1], p.halfExtent),
                        quantise(q.z, p.centre[2], p.halfExtent)})
            appendU16(chunk, static_cast<std::uint16_t>(v));
        chunk.push_back(static_cast<char>(q.r));
        chunk.push_back(static_cast<char>(q.g));
        chunk.push_back(static_cast<char>(q.b));
        ++written;
        if (++inChunk == kPreviewChunkPoints) flushPreviewChunk(chunk, inChunk, chunks);
    }
    flushPreviewChunk(chunk, inChunk, chunks);
    const auto identity = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&cloud));
    // The low bit is forced on because a list id of 0 means that no preview was built.
    p.listId = (static_cast<std::uint32_t>(nowMs << 8) ^ identity ^ static_cast<std::uint32_t>(n)) | 1u;
    p.cloud = &cloud;
    p.cloudPoints = n;
    p.pointCount = written;
    p.chunkCount = static_cast<std::uint32_t>(chunks.size());
    return true;
}

std::string phoneWindowPayload(const PhonePreview& preview, const glm::mat4& transform, const CameraSettings& cam,
                               float viewWidth, float viewCentreX, float viewCentreY, const PhoneMarkerRect& marker)
{
    std::string p;
    appendU32(p, preview.listId);
    appendU32(p, preview.chunkCount);
    appendU32(p, preview.pointCount);
    const glm::mat3 m(transform);
    const glm::vec3 t(transform[3]);
    const glm::vec3 c(preview.centre[0], preview.centre[1], preview.centre[2]);
    const glm::vec3 a[3] = {m * glm::vec3(preview.halfExtent, 0, 0), m * glm::vec3(0, preview.halfExtent, 0),
                            m * glm::vec3(0, 0, preview.halfExtent)};
    const glm::vec3 offset = m * c + t - cam.orbitCentre;
    const float k = 1.0f / std::max(cam.orbitDistance, 0.01f);
    glm::vec3 right, up, back;
    phoneCameraAxes(cam.yaw, cam.pitch, right, up, back);
    // Each camera axis gives a row of four floats, three for the preview axes and one for its
    // centre. The order of all fields is the message format.
    for (const glm::vec3& axis : {right, up, back}) {
        for (const glm::vec3& ai : a) appendF32(p, glm::dot(ai, axis) * k);
        appendF32(p, glm::dot(offset, axis) * k);
    }
    appendF32(p, viewWidth);
    appendF32(p, viewCentreX);
    appendF32(p, viewCentreY);
    p.push_back(1);
    p.push_back(0);
    appendF32(p, marker.x);
    appendF32(p, marker.y);
    appendF32(p, marker.module);
    return p;
}

glm::vec3 phoneHeadOffset(PhoneHeadState& head, const glm::vec3& eye, double dt, float orbitDistance, float viewHeight,
                          float windowStrength)
{
    // The first sample becomes the reference, so the shift starts at zero.
    if (!head.active) {
        head.active = true;
        head.reference = head.smoothed = eye;
    }
    // Smoothing with a 40 ms time constant, whatever the frame rate: after 0.04 s, 63% of the gap
    // is closed. Without elapsed time it jumps to the sample.
    const float a = dt > 0 ? 1.0f - static_cast<float>(std::exp(-dt / 0.04)) : 1.0f;
    head.smoothed += (eye - head.smoothed) * a;
    // An 800-pixel view at 0.25 mm per pixel has a half height of 100 mm, so 100 mm of head
    // movement shifts by kTanHalfFov * orbitDistance at strength 1.
    const float scale = kTanHalfFov * orbitDistance / std::max(viewHeight * 0.5f * head.mmPerPixel, 1.0f) * windowStrength;
    return (head.smoothed - head.reference) * scale;
}

}  // namespace zelt::links
