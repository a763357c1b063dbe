/*
 * Supplies the search settings, picks the free-space gate for a pair of scans and applies it to
 * the two measured violations. The gate chosen by freeSpaceGate is meant to be passed on to
 * freeSpaceGateFails.
 */
#include "registration/search_params.h"

#include <algorithm>

#include "registration/reg_threads.h"

namespace zelt {

SearchParams::SearchParams()
{
    icp.maxPoints = 40000;
    icp.iterations = 15;
    icp.threads = 1;
    icp.yawSearchDeg = 5.0;
    icp.minTightFirst = 0.01;
    icp.minPlaneLevel = {0.006, 0.02, 0, 0};
}

void searchParamsFor(SearchParams& out, std::int32_t kind)
{
    // Resets every field first, so settings made before this call are lost.
    out = SearchParams{};
    if (kind == 2) {
        out.mapCell = 1.0;
        out.mapExtent = 48.0;
        out.maxRmse = 0.03;
    }
}

const SearchParams& defaultSearchParams()
{
    static const SearchParams params;
    return params;
}

FreeSpaceGate freeSpaceGate(const SearchParams& params, bool gateS, std::int32_t kindA, std::int32_t kindB)
{
    if (gateS) return {params.gateSLower, params.gateSUpper, 'S'};
    if (kindA == 2 || kindB == 2) return {params.gateLLower, params.gateLUpper, 'L'};
    return {params.gateMLower, params.gateMUpper, 'M'};
}

bool freeSpaceGateFails(const SearchParams& params, const FreeSpaceGate& gate, double violationA, double violationB)
{
    if (!params.freeSpaceTest) return false;
    // The lower limit needs both violations above it, the upper only one. With limits 0.05 and
    // 0.3, shares 0.06 and 0.1 fail, 0.04 and 0.25 pass, 0 and 0.31 fail. A negative limit
    // switches its test off.
    if (gate.lower >= 0 && violationA >= 0 && violationB >= 0 && violationA > gate.lower && violationB > gate.lower)
        return true;
    return gate.upper >= 0 && std::max(violationA, violationB) > gate.upper;
}

int searchThreadCount(const SearchParams& params)
{
    const int h = int(std::max(1u, regHardwareThreads()));
    return (params.threads <= 0 || params.threads > h) ? h : params.threads;
}

}  // namespace zelt
