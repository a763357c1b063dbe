/*
 * Handles services with nothing bound to them: calling one prints its name to stderr and ends the
 * process, while the start-up check joins the names of the unbound slots into one sentence.
 */
#include "app/service_slot.h"

#include <cstdio>
#include <cstdlib>

namespace zelt {

ServiceSlotBase::ServiceSlotBase(const char* name) : name_(name) {}

void ServiceSlotBase::calledUnbound() const
{
    std::fprintf(stderr, "[app] the %s service was called before any part bound it\n", name_);
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

std::vector<std::string> ServiceSlots::unbound() const
{
    std::vector<std::string> names;
    for (const ServiceSlotBase* slot : slots_)
        if (!slot->bound()) names.emplace_back(slot->name());
    return names;
}

std::string ServiceSlots::unboundSentence() const
{
    const std::vector<std::string> names = unbound();
    if (names.empty()) return {};
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : ", ") + names[i];
    return "The program could not start: no part answers for " + list + ".";
}

}  // namespace zelt
