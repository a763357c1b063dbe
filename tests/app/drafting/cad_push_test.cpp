/*
 * Checks the push of the drawing to CAD in its stages: a hash of the revisions tells a changed
 * drawing, a debounce decides when that hash is due, and the request is queued on the link. The
 * debounce takes its time as an argument, so the test never waits.
 */
#include "app/app.h"
#include "app/drafting/command_host.h"
#include "cad/cad_link.h"
#include "app/drafting/cad_push_debounce.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(CadPush, EveryExportedRevisionMovesTheHash)
{
    DrawingRevisions base{3, 4, 5, 6, 7};
    std::uint64_t h = cadPushHash(base);
    // Bumps one field at a time through a member pointer; a field left out of the hash would have
    // its changes go unpushed.
    auto bumped = [&](std::uint64_t DrawingRevisions::*field) {
        DrawingRevisions r = base;
        ++(r.*field);
        return cadPushHash(r);
    };
    for (auto field : {&DrawingRevisions::layers, &DrawingRevisions::dimensions, &DrawingRevisions::lines,
                       &DrawingRevisions::faces, &DrawingRevisions::surfaces})
        EXPECT_NE(bumped(field), h);
}

TEST(CadPush, ContinuousChangesWaitAndPushHalfASecondAfterTheLast)
{
    CadPushDebounce d;
    double t = 0;
    std::uint64_t hash = 1;
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(d.update(hash++, t)) << i;
        t += 0.3;  // a change every 0.3 s keeps restarting the wait
    }
    // The last change was hash 20 at t = 5.7, so 6.19 is too early and 6.2 is due.
    std::uint64_t last = hash - 1;
    EXPECT_FALSE(d.update(last, t - 0.3 + 0.49));
    EXPECT_TRUE(d.update(last, t - 0.3 + 0.5));
    EXPECT_EQ(d.lastPushed(), last);
    EXPECT_FALSE(d.update(last, t + 10)) << "an unchanged drawing is pushed once";
}

TEST(CadPush, ThePushNamesItsLayersWithTheProgramsPrefix)
{
    std::unique_ptr<CadLink> link;
    makeCadLink(link);
    link->stopAndJoin();  // keeps the request queued where the test can see it
    DxfExportData data;
    data.lines.resize(2);
    pushToCad(*link, std::move(data));
    using Q = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(link->queuedForTest(), (Q{{"ZELTA-", 2}}));
}

}  // namespace
}  // namespace zelt
