#include <gtest/gtest.h>

#include "cad/cad_console.h"
#include "cad_session.h"

namespace zelt {
namespace {

TEST(CadClipboard, ARefusedDeleteIsNotReportedAsACut)
{
    test::CadSession s;
    const std::uint32_t line = s.addLine({0, 0, 0}, {3, 0, 0});
    s.view.refuseDelete = true;
    s.ctx.select({line}, {});
    s.type("CUTCLIP");
    EXPECT_EQ(s.lastLine(), "1 object(s) copied but not cut: the selection could not be deleted.");
    EXPECT_EQ(s.entityCount(), 1u);
    EXPECT_EQ(s.history.undoStack.size(), 0u);
    EXPECT_TRUE(cadClipboard().hasContent);  // the copy itself happened
}

TEST(CadClipboard, ExtractKeepsIdsAndOnlyWhatTheSelectionNeeds)
{
    test::CadSession s;
    const std::uint32_t keep = s.addLine({0, 0, 0}, {1, 0, 0});
    s.addLine({5, 5, 0}, {6, 6, 0});
    std::lock_guard lock(s.vr.stateMutex);
    const draw::Drawing part = extractSelection(s.vr.drawing, {keep}, {});
    ASSERT_EQ(part.entities.size(), 1u);
    EXPECT_EQ(part.entities[0].id, keep);
    EXPECT_EQ(part.points.size(), 2u);
    EXPECT_TRUE(part.check());
}

TEST(CadClipboard, PastingAnEmptyClipboardSaysSo)
{
    cadClipboard() = CadClipboard{};
    test::CadSession s;
    s.type("PASTECLIP");
    EXPECT_EQ(s.lastLine(), "The clipboard is empty -- COPYCLIP (Ctrl+C) first.");
    EXPECT_FALSE(s.console.running);
}

}  // namespace
}  // namespace zelt
