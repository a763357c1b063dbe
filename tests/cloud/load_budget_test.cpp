#include "cloud/load_budget.h"

#include <gtest/gtest.h>

namespace {

using zelt::BudgetInput;
using zelt::computeLoadBudget;

constexpr std::uint64_t GiB = 1ull << 30;
constexpr std::uint64_t M = 1000000;

TEST(LoadBudget, LimitsAndTheirFloors)
{
    struct Case {
        const char* what;
        BudgetInput in;
        std::uint64_t budget;
        const char* limit;
    };
    const Case cases[] = {
        {"guard off ignores scarce memory", {5000 * M, 2, 0, 1 * GiB, 1 * GiB, 0, 0}, 5000 * M, ""},
        {"RAM binds", {5000 * M, 1, 0, 20 * GiB, 0, 0, 0}, std::uint64_t(20.0 * GiB * 0.9) / 18, "RAM"},
        {"VRAM binds (desktop: 16 bytes a point)", {5000 * M, 1, 0, 0, 2 * GiB, 0, 0},
         std::uint64_t(2.0 * GiB * 0.9) / 16, "VRAM"},
        {"VRAM binds harder for VR (32 bytes)", {5000 * M, 0, 0, 0, 2 * GiB, 0, 0},
         std::uint64_t(2.0 * GiB * 0.9) / 32, "VRAM"},
        // A nearly full machine: the guard keeps the load at the floor instead of letting the full cap through.
        {"RAM for 800k points gives the 1M floor", {5000 * M, 1, 0, 800000ull * 18 * 10 / 9, 0, 0, 0}, M, "RAM"},
        {"other clouds fill the graphics memory: the 1M floor", {5000 * M, 1, 200 * M, 0, 2 * GiB, 0, 0}, M, "VRAM"},
        {"unknown probes set no limit", {300 * M, 1, 0, 0, 0, 0, 0}, 300 * M, ""},
        {"a working set for a cloud above the budget", {200 * M, 1, 0, 0, 0, 75 * M, 300 * M}, 75 * M, "streaming"},
        {"no working set for a cloud that fits", {200 * M, 1, 0, 0, 0, 75 * M, 150 * M}, 200 * M, ""},
    };
    for (const Case& c : cases) {
        const auto b = computeLoadBudget(c.in);
        EXPECT_EQ(b.budget, c.budget) << c.what;
        EXPECT_EQ(b.limit, c.limit) << c.what;
        EXPECT_EQ(b.limited, std::string(c.limit) != "") << c.what;
    }
}

TEST(LoadBudget, SettingsAndWorkingSet)
{
    EXPECT_EQ(zelt::detailLevelFromPercent(100), 20);
    EXPECT_EQ(zelt::detailLevelFromPercent(50), 10);
    EXPECT_EQ(zelt::detailLevelFromPercent(1), 0);
    EXPECT_EQ(zelt::capFromMillions(5000), 5000 * M);
    EXPECT_EQ(zelt::capFromMillions(999999), 5000 * M);
    EXPECT_EQ(zelt::workingSetPoints(false, 8 * GiB, 1), 0u);
    EXPECT_EQ(zelt::workingSetPoints(true, 0, 1), 0u);
    EXPECT_EQ(zelt::workingSetPoints(true, 8 * GiB, 1), std::uint64_t(8.0 * GiB * 0.3) / 16);
    EXPECT_EQ(zelt::workingSetPoints(true, 8 * GiB, 0), std::uint64_t(8.0 * GiB * 0.3) / 32);
}

TEST(LoadBudget, OutcomeTexts)
{
    BudgetInput exact{5000 * M, 1, 0, std::uint64_t(3.0 * M * 18 / 0.9) + 100, 0, 0, 0};
    auto b = computeLoadBudget(exact);
    EXPECT_EQ(zelt::loadOutcomeText(b, exact, {3 * M, 3 * M, 12, false, 0, 0}),
              "Loaded 3000000 points (of 3000000), 12 nodes.")
        << "limited to exactly its own count is not a partial load";

    BudgetInput full{5000 * M, 1, 200 * M, 16 * GiB, 2 * GiB, 0, 0};
    b = computeLoadBudget(full);
    const std::string text = zelt::loadOutcomeText(b, full, {1 * M, 40 * M, 9, true, 2 * M, 5 * M});
    EXPECT_NE(text.find("Loaded a reduced 1.0M-point overview of 40.0M -- limited by VRAM."), std::string::npos) << text;
    EXPECT_NE(text.find("VRAM 2.0 GB -> 0.0M points (BOUND)."), std::string::npos) << text;
    EXPECT_NE(text.find("\nFull-detail region: 2.0M of its 5.0M points"), std::string::npos) << text;

    BudgetInput stream{200 * M, 1, 0, 0, 0, 75 * M, 300 * M};
    b = computeLoadBudget(stream);
    EXPECT_EQ(zelt::loadOutcomeText(b, stream, {75 * M, 300 * M, 99, false, 0, 0}).rfind(
                  "Loaded a 75.0M-point working set of 300.0M: the tools work on it", 0),
              0u);
}

}  // namespace
