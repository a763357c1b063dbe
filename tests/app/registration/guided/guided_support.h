#pragma once
// An App without a window for the guided registration's tests: small flat clouds with scan times, and the
// alignment jobs answered on the test's thread from a table of the pairs that match.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/registration/guided/guided.h"
#include "app/registration/part.h"
#include "app/registration/rooms.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zelt::test {

struct GuidedFixture : AppFixture {
    GuidedRegistrationPart& g() { return app->guided; }
    GuidedState& s() { return app->guided.state; }
    GuidedAlignment& jobs() { return app->registrationPart.guided; }

    // The pairs (either order) whose alignment finds this candidate; every other pair finds nothing.
    std::map<std::pair<std::uint64_t, std::uint64_t>, GuidedCandidate> matches;
    int lookAheadStarts = 0;
    std::vector<int> modes;  // the mode of every job answered, in order

    void SetUp() override
    {
        AppFixture::SetUp();
        jobs().testWorker = [this](GuidedAlignJob& job) {
            if (&job == &jobs().lookAheadJob) ++lookAheadStarts;
            modes.push_back(job.mode);
            auto it = matches.find({job.referenceCloud, job.movingCloud});
            if (it == matches.end()) it = matches.find({job.movingCloud, job.referenceCloud});
            if (it == matches.end()) {
                job.message = "no pose passed the gates";
                return;
            }
            job.candidates = {it->second};
            job.found = true;
        };
    }
    // A flat patch of 2000 points (10 x 8 m) beginning at x = dx, scanned at `time`.
    std::uint64_t add(const std::string& name, double time, float dx = 0, float dz = 0)
    {
        std::vector<float> xyz;
        for (int i = 0; i < 2000; ++i) xyz.insert(xyz.end(), {dx + float(i % 50) * 0.2f, float(i / 50) * 0.2f, dz + float(i % 7) * 0.01f});
        list->addLoadedCloud(cloudOf(xyz), "/job/" + name + ".las");
        list->clouds.back().scanTime = time;
        return list->clouds.back().id;
    }
    static GuidedCandidate sure(double rmse = 0.01)
    {
        GuidedCandidate c;
        c.fit = 0.6;
        c.structure = 0.5;
        c.rmse = rmse;
        return c;
    }
    void match(std::uint64_t a, std::uint64_t b, const GuidedCandidate& c = sure()) { matches[{a, b}] = c; }
    void matchAll(const std::vector<std::uint64_t>& ids)
    {
        for (std::size_t i = 0; i < ids.size(); ++i)
            for (std::size_t j = i + 1; j < ids.size(); ++j) match(ids[i], ids[j]);
    }
    // Frames of the guided step: finished jobs handed to the flow, link changes reviewed.
    void pump(int frames = 3)
    {
        for (int i = 0; i < frames; ++i) g().guidedPump();
    }
    static std::set<std::uint64_t> setOf(const GuidedBundle& b) { return {b.members.begin(), b.members.end()}; }
    static std::set<std::uint64_t> setOf(std::initializer_list<std::uint64_t> ids) { return ids; }
    bool linked(std::uint64_t a, std::uint64_t b) const
    {
        for (const CloudLink& l : list->cloudLinks)
            if ((l.cloudA == a && l.cloudB == b) || (l.cloudA == b && l.cloudB == a)) return true;
        return false;
    }
};

}  // namespace zelt::test
