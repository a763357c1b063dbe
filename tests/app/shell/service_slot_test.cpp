/*
 * Checks how service slots report what is still unbound. Each slot is made with the shared
 * ServiceSlots and a name, and the list of unbound names follows the making of the slots, not the
 * order of binding. Binding removes a name, and unbinding the held object brings it back.
 */
#include "app/service_slot.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

struct Greeter {
    virtual ~Greeter() = default;
    virtual int greet() = 0;
};
struct Answering : Greeter {
    int greet() override { return 7; }
};

TEST(ServiceSlots, NamesEverySlotNobodyBoundInOrderUntilItIsBound)
{
    ServiceSlots slots;
    ServiceSlot<Greeter> first(slots, "view tools");
    ServiceSlot<Greeter> second(slots, "panel host");
    EXPECT_EQ(slots.unbound(), (std::vector<std::string>{"view tools", "panel host"}));
    EXPECT_EQ(slots.unboundSentence(), "The program could not start: no part answers for view tools, panel host.");

    Answering answering;
    // Binding the second slot first shows that the remaining name belongs to the first.
    second.bind(answering);
    EXPECT_EQ(slots.unbound(), std::vector<std::string>{"view tools"});
    first.bind(answering);
    EXPECT_EQ(slots.unboundSentence(), "");
    EXPECT_EQ(first->greet(), 7);

    Answering other;
    first.unbind(other);  // not what it holds: stays bound
    EXPECT_TRUE(first.bound());
    first.unbind(answering);
    EXPECT_EQ(slots.unbound(), std::vector<std::string>{"view tools"});
}

TEST(ServiceSlotsDeathTest, ACallThroughAnUnboundSlotNamesIt)
{
    ServiceSlots slots;
    ServiceSlot<Greeter> slot(slots, "frame clock");
    // The death test runs the call in a child process and matches the message on its standard
    // error.
    EXPECT_DEATH(slot->greet(), "the frame clock service was called before any part bound it");
}

}  // namespace
}  // namespace zelt
