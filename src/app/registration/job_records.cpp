// The registration jobs' records beside the part (one set per part, gone with it) and the start-pose checks of
// the landings.
#include "app/registration/job_records.h"
#include "app/registration/part.h"

#include <memory>
#include <mutex>

#include "app/clouds/list.h"
#include "app/registration/guided/guided_align.h"
#include "platform/environment.h"

namespace zelt {

namespace {

// The records live here rather than in the part so that what they hold can change without touching the header
// every unit of the program includes.
std::mutex recordsMutex;
std::map<const RegistrationPart*, std::unique_ptr<RegistrationJobRecords>>& allRecords()
{
    static std::map<const RegistrationPart*, std::unique_ptr<RegistrationJobRecords>> records;
    return records;
}

}  // namespace

RegistrationJobRecords& jobRecords(const RegistrationPart& part)
{
    std::lock_guard lock(recordsMutex);
    std::unique_ptr<RegistrationJobRecords>& r = allRecords()[&part];
    if (!r) {
        r = std::make_unique<RegistrationJobRecords>();
        r->refineComesOutWorse = platform::environmentValue("ZELTA_TEST_REFINE_WORSE", 8) == std::string("1");
    }
    return *r;
}

void forgetJobRecords(const RegistrationPart& part)
{
    std::lock_guard lock(recordsMutex);
    allRecords().erase(&part);
}

void StartPoses::take(const CloudList& list, std::uint64_t id)
{
    const int s = list.loadedSlotForId(id);
    if (s >= 0) poses[id] = list.clouds[std::size_t(s)].pose;
}

bool StartPoses::holds(const CloudList& list, std::uint64_t id) const
{
    const auto taken = poses.find(id);
    const int s = list.loadedSlotForId(id);
    return taken != poses.end() && s >= 0 && poseUnchanged(list.clouds[std::size_t(s)].pose, taken->second);
}

std::vector<std::string> StartPoses::movedSince(const CloudList& list) const
{
    std::vector<std::string> names;
    for (const auto& [id, pose] : poses) {
        const int s = list.loadedSlotForId(id);
        if (s >= 0 && !poseUnchanged(list.clouds[std::size_t(s)].pose, pose)) names.push_back(list.clouds[std::size_t(s)].name);
    }
    return names;
}

bool RegistrationJobRecords::solvedHere(const CloudList& list, std::uint64_t id) const
{
    for (const StartPoses& place : solvedPlaces)
        if (place.holds(list, id)) return true;
    return false;
}

std::string movedCloudsText(const std::vector<std::string>& names)
{
    if (names.empty()) return "";
    if (names.size() == 1) return names[0];
    if (names.size() == 2) return names[0] + " and " + names[1];
    return names[0] + ", " + names[1] + " and " + std::to_string(names.size() - 2) + " more";
}

}  // namespace zelt
