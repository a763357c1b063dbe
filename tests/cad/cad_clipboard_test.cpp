/*
 * Runs the clipboard commands through a typed console session and checks the drawing, the
 * selection, the messages and the undo steps they leave. Entities are selected through the
 * context, a copy command stores them, and a paste command then takes its place from a typed point
 * or shows a preview at the cursor. The clipboard is reached through a function and not through
 * the session, so a test that needs it empty has to reset it.
 */
#include <gtest/gtest.h>

#include "cad/cad_console.h"
#include "cad/top_down_view.h"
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
    // Copying alone is no edit, so a refused cut leaves no undo step.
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
    // Just the two end points of the kept line come along; those of the other line are left out.
    EXPECT_EQ(part.points.size(), 2u);
    EXPECT_TRUE(part.check());
}

TEST(CadClipboard, PastingAnEmptyClipboardSaysSo)
{
    cadClipboard() = CadClipboard{};
    test::CadSession s;
    s.type("PASTECLIP");
    EXPECT_EQ(s.lastLine(), "The clipboard is empty -- COPYCLIP (Ctrl+C) first.");
    // With nothing to place, the command ends at once and does not wait for a point.
    EXPECT_FALSE(s.console.running);
}

TEST(CadClipboard, PasteBlockGroupsThePasteIntoOneObjectAsASecondStep)
{
    test::CadSession s;
    const std::uint32_t a = s.addLine({0, 0, 0}, {2, 0, 0});
    const std::uint32_t b = s.addLine({2, 0, 0}, {2, 2, 0});
    s.ctx.select({a, b}, {});
    s.type("COPYCLIP");
    s.type("PASTEBLOCK");
    s.type("10,10");
    EXPECT_EQ(s.lastLine(), "2 object(s) pasted");
    EXPECT_EQ(s.undoDepth(), 2u);  // the paste, then the grouping
    std::vector<unsigned> selected = s.ctx.selectedEntities();
    std::lock_guard lock(s.vr.stateMutex);
    const draw::Drawing& d = s.vr.drawing;
    ASSERT_EQ(d.objects.size(), 1u);
    EXPECT_STREQ(d.objects[0].nm, "Pasted");
    // The pivot sits at the centre of the pasted geometry: the copy's base (0, 0) went to (10, 10).
    EXPECT_EQ(d.objects[0].pv, glm::dvec3(11, 11, 0));
    ASSERT_EQ(selected.size(), 2u);
    for (unsigned id : selected) {
        EXPECT_NE(id, a);
        EXPECT_NE(id, b);
        // Each pasted entity has a new id and belongs to the new object, while the originals keep
        // theirs.
        EXPECT_EQ(d.findEntity(id)->ob, d.objects[0].id);
    }
    EXPECT_TRUE(d.check());
}

TEST(CadClipboard, PasteBlockThatCannotGroupLeavesThePasteLooseAndSaysWhy)
{
    test::CadSession s;
    s.view.refuseDelete = false;
    const std::uint32_t a = s.addLine({0, 0, 0}, {2, 0, 0});
    s.ctx.select({a}, {});
    s.type("COPYCLIP");
    // A view without objects refuses the grouping.
    struct NoObjects : TopDownView {
        using TopDownView::TopDownView;
        bool createObject(const std::string&, int, std::string& text) override
        {
            text = "Create object: select lines, curves, Points or objects first";
            return false;
        }
    } view(s.vr);
    s.ctx.view = &view;
    s.type("PASTEBLOCK");
    s.type("5,5");
    EXPECT_EQ(s.console.history[s.console.history.size() - 2],
              "Paste as object: Create object: select lines, curves, Points or objects first");
    EXPECT_EQ(s.lastLine(), "1 object(s) pasted");
    // The original and its pasted copy: the failed grouping does not take back the paste, and the
    // copy stays selected.
    EXPECT_EQ(s.entityCount(), 2u);
    EXPECT_EQ(s.ctx.selectedEntities().size(), 1u);
}

TEST(CadClipboard, ThePastePreviewStopsAfterAbout4000Segments)
{
    test::CadSession s;
    std::vector<unsigned> circles;
    s.vr.editDrawing([&](draw::Drawing& d) {
        for (int i = 0; i < 300; ++i) circles.push_back(d.addCircle(d.createPoint({i * 3.0, 0, 0}), 1, {0, 0, 1}));
        return true;
    });
    std::vector<draw::Segment> one;
    {
        // The segment count of one circle is measured, so the expected total follows the
        // tessellation.
        std::lock_guard lock(s.vr.stateMutex);
        s.vr.drawing.tessellateEntity(*s.vr.drawing.findEntity(circles[0]), one);
    }
    s.ctx.select(circles, {});
    s.type("COPYCLIP");
    s.type("PASTECLIP");
    CadPreview preview;
    const glm::dvec3 cursor{0, 0, 0};
    s.console.running->preview(s.ctx, &cursor, preview);
    const std::size_t per = one.size();
    // If a circle gave 64 segments, 62 of them would make 3968, still within the limit, so a 63rd
    // is added and the list ends at 4032. The 300 circles suffice as long as each gives at least
    // 14 segments.
    const std::size_t shown = 4000 / per + 1;  // circles are added while the list holds at most 4000 segments
    EXPECT_EQ(preview.segments.size(), shown * per);
    s.console.cancel(s.ctx);
}

}  // namespace
}  // namespace zelt
