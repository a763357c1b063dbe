#pragma once
// A virtual session on lavapipe for tests that go through the running frame loop: frames drawn as fast as
// they come, driven through the simulated headset's controls in VrShared.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zelt::test {

struct RunningSession {
    VrShared shared;
    std::shared_ptr<LoadedOctree> cloud = std::make_shared<LoadedOctree>();
    bool capturing = false;

    // A session over these cloud points (none by default) in a box of +-5 m; the mirror is copied at its own
    // size, 120 times a second. `prepare` sets the desktop's side up before the session starts.
    explicit RunningSession(std::vector<OctPoint> points = {}, const std::function<void(VrShared&)>& prepare = {})
    {
        shared.virtualVr.store(1);
        shared.virtualRefreshHz.store(0);
        shared.renderScale.store(0.3f);
        shared.mirrorRequestWidth.store(0);
        shared.mirrorHz.store(120);
        for (int i = 0; i < 3; ++i) cloud->boundsMin[i] = -5, cloud->boundsMax[i] = 5;
        cloud->points = std::move(points);
        if (prepare) prepare(shared);
        testing::internal::CaptureStdout();
        capturing = true;
        shared.startVr(cloud, 3.0f, 2.0f);
        frames(5);
    }
    ~RunningSession()
    {
        shared.requestVrStop();
        while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        shared.joinVrIfEnded();
        if (!capturing) return;
        // The test's own failure messages went into the capture with the session's lines: hand them back.
        const std::string output = testing::internal::GetCapturedStdout();
        if (testing::Test::HasFailure()) std::fputs(output.c_str(), stderr);
    }
    // Waits until the session has run n more frames, however busy the machine (ctest's timeout stops a hang). The
    // session's own output is captured; a session that ends early hands it back with the failure.
    void frames(std::uint64_t n)
    {
        const std::uint64_t target = shared.vrFrameCount.load() + n;
        while (shared.vrFrameCount.load() < target && !shared.vrEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (shared.vrFrameCount.load() >= target) return;
        const std::string output = capturing ? testing::internal::GetCapturedStdout() : std::string();
        capturing = false;
        FAIL() << "the session stopped: " << shared.statusText() << "\n" << output;
    }
    // Mirror pixels (RGBA) that `match` accepts, in a mirror copied after this call.
    template <class Match>
    int mirrorPixelsWhere(Match match)
    {
        const auto serial = [&] {
            std::lock_guard lock(shared.mirrorMutex);
            return shared.mirrorSerial;
        };
        const std::uint64_t target = serial() + 2;
        while (serial() < target && !shared.vrEnded.load()) frames(1);
        std::lock_guard lock(shared.mirrorMutex);
        int n = 0;
        for (std::size_t i = 0; i + 3 < shared.mirrorPixels.size(); i += 4)
            if (match(&shared.mirrorPixels[i])) ++n;
        return n;
    }
    // Aims the right controller (0.18 m right, 0.25 m down and 0.4 m ahead of the head at (0, 1.7, 0), facing
    // -z) at a point of the hand menu's plane, 0.6 m ahead and 5 cm below the eyes.
    void aimAtMenu(float x, float y)
    {
        const float dx = x - 0.18f, dy = y + 0.2f, dz = -0.2f;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        shared.virtualAimPitch.store(std::asin(dy / length) * 180.0f / 3.1415927f);
        shared.virtualAimYaw.store(std::atan2(-dx, -dz) * 180.0f / 3.1415927f);
        frames(2);
    }
    void pull(std::atomic<float>& control)
    {
        control.store(1);
        frames(3);
        control.store(0);
        frames(3);
    }
};

}  // namespace zelt::test
