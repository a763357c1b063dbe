// Adjust Last Operation over a recording double of the services that add primitives and apply transforms, with
// the real undo history underneath.
#include "app/panels/floating/adjust_last.h"
#include "scene/undo_stack.h"
#include "support/headless_imgui.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using zelt::AdjustLastOps;
using zelt::AdjustLastPanel;
using zelt::LastPrimitive;
using zelt::LastTransform;
using zelt::PrimitivePlacement;
using zelt::PrimitiveSpec;
using zelt::UndoHistory;
using zelt::UndoStep;

// Runs AdjustLastPanel against a double that keeps a real UndoHistory, so undo depth, serials and
// the redo stack behave as they do in the program. Each successful add or transform pushes one
// step and records the operation's number and that step's serial; the panel compares those records
// with the history to decide what can still be adjusted. A test sets up an operation, calls
// refreshCopies, edits the copy and adjusts, then reads the counters, the recorded calls and both
// stacks.
struct FakeOps final : AdjustLastOps {
    UndoHistory history;
    LastPrimitive primitive;
    LastTransform transform;
    // One counter serves both kinds of operation, so the higher number marks the newer one: a cube
    // gets 1, a move after it gets 2, and the move becomes the target.
    std::uint64_t operations = 0;
    bool grab = false, cloud = true, transformFails = false;
    int undos = 0, adds = 0, applies = 0;
    std::vector<PrimitiveSpec> added;
    std::vector<LastTransform> applied;
    std::string status;

    // Pushes a step without touching the primitive or transform record, so the top serial no
    // longer equals the one they hold.
    void anotherEdit() { history.pushUndo(UndoStep{}); }
    void addCube(double size)
    {
        PrimitiveSpec s;
        s.kind = 1;
        s.size = size;
        PrimitivePlacement at;
        at.location[0] = 5;
        addPrimitive(s, at);
        // Clears what the setup itself counted, so a later adds == 1 means exactly one re-run. The
        // history and the primitive record stay.
        adds = 0;
        added.clear();
    }
    void move(double x)
    {
        LastTransform t;
        t.kind = 1;
        t.move[0] = x;
        // Stands for the recorded selection; a re-run has to hand back these same lines.
        t.lines = {3, 4};
        applyTransform(t);
        applies = 0;
        applied.clear();
    }

    const LastPrimitive& lastPrimitive() const override { return primitive; }
    const LastTransform& lastTransform() const override { return transform; }
    std::uint64_t topUndoSerial() const override { return history.topSerial(); }
    bool redoEmpty() const override { return history.redoStack.empty(); }
    bool grabMoving() const override { return grab; }
    bool cloudCurrent() const override { return cloud; }
    bool undoOne() override
    {
        // Counts the call before trying it, so even an undo that finds nothing to take back shows
        // up in the tests.
        ++undos;
        // The steps are empty, so the callback has nothing to restore; only the move from the undo
        // stack to the redo stack matters here.
        return history.undo([](const UndoStep&, bool) {});
    }
    bool addPrimitive(const PrimitiveSpec& spec, const PrimitivePlacement& placement) override
    {
        ++adds;
        added.push_back(spec);
        history.pushUndo(UndoStep{});
        // The push has to come first: topSerial() then names this operation's own step. Read
        // earlier, it would name the step below, and the primitive would count as outdated at
        // once.
        primitive = {true, spec, placement, ++operations, history.topSerial()};
        return true;
    }
    bool applyTransform(const LastTransform& edited) override
    {
        ++applies;
        // Fails before anything is recorded or pushed, so the history stays as the panel's
        // preceding undo left it.
        if (transformFails) return false;
        applied.push_back(edited);
        history.pushUndo(UndoStep{});
        transform = edited;
        // The edited copy still carries the number and serial of the run it replaces; both are
        // overwritten so that the re-run can be adjusted in turn.
        transform.operation = ++operations;
        transform.undoSerial = history.topSerial();
        return true;
    }
    void setStatus(const std::string& text) override { status = text; }
    zelt::LengthText lengths() const override { return {unit}; }
    zelt::LengthUnit unit = zelt::LengthUnit::unstated;
};

TEST(AdjustLast, AnEditUndoesThePrimitiveAndAddsItAgainWhereItWas)
{
    FakeOps ops;
    ops.addCube(2.0);
    AdjustLastPanel panel;
    panel.refreshCopies(ops);
    ASSERT_EQ(AdjustLastPanel::target(ops), AdjustLastPanel::Target::Primitive);
    panel.primitiveCopy.size = 3.5;
    ASSERT_TRUE(panel.adjustPrimitive(ops));
    EXPECT_EQ(ops.undos, 1);
    ASSERT_EQ(ops.adds, 1);
    EXPECT_EQ(ops.added[0].size, 3.5);
    EXPECT_EQ(ops.primitive.placement.location[0], 5.0) << "it lands where the first one did";
    // The undo takes the depth from 1 to 0 and the new add brings it back to 1.
    EXPECT_EQ(ops.history.undoStack.size(), 1u) << "one undo step, not two";

    // The copy now carries the re-run's number: the edited value stays and a second edit adjusts again.
    panel.refreshCopies(ops);
    EXPECT_EQ(panel.primitiveCopy.size, 3.5);
    panel.primitiveCopy.size = 4.0;
    // Succeeds only if the first adjustment left a record whose serial matches the new top step.
    EXPECT_TRUE(panel.adjustPrimitive(ops));
    EXPECT_EQ(ops.undos, 2);
    EXPECT_EQ(ops.history.undoStack.size(), 1u);
}

TEST(AdjustLast, AnythingDoneSinceMakesTheOperationFixed)
{
    const struct {
        const char* what;
        void (*after)(FakeOps&);
    } cases[] = {
        {"another undoable edit", [](FakeOps& o) { o.anotherEdit(); }},
        {"an undo", [](FakeOps& o) { o.undoOne(); }},
        {"a grab-move under way", [](FakeOps& o) { o.grab = true; }},
        {"an edit with the stack at its limit (the depth stays the same)",
         [](FakeOps& o) { o.anotherEdit(); }},
    };
    for (const auto& c : cases) {
        FakeOps ops;
        // The setup is chosen by the word "limit" in the description, so rewording that text also
        // changes what the case does.
        const bool atLimit = std::string(c.what).find("limit") != std::string::npos;
        // Fills the history first, so the cube and the edit after it each push out an old step and
        // the depth cannot reveal the edit. Only the serial does.
        if (atLimit)
            for (std::size_t i = 0; i < zelt::kUndoLogicalLimit; ++i) ops.anotherEdit();
        ops.addCube(2.0);
        const std::size_t depth = ops.history.undoStack.size();
        c.after(ops);
        if (atLimit) { ASSERT_EQ(ops.history.undoStack.size(), depth); }
        AdjustLastPanel panel;
        panel.refreshCopies(ops);
        panel.primitiveCopy.size = 9.0;
        // The "an undo" case has already called undoOne, so the count is compared with its value
        // here and not with zero.
        const int undosBefore = ops.undos;
        EXPECT_FALSE(AdjustLastPanel::primitiveValid(ops)) << c.what;
        EXPECT_FALSE(panel.adjustPrimitive(ops)) << c.what;
        EXPECT_EQ(ops.undos, undosBefore) << c.what << ": nothing is undone";
        EXPECT_EQ(ops.adds, 0) << c.what;
    }
}

TEST(AdjustLast, TheNewerOperationIsAdjustedAndATransformNeedsACloud)
{
    FakeOps ops;
    EXPECT_EQ(AdjustLastPanel::target(ops), AdjustLastPanel::Target::Nothing);
    ops.addCube(2.0);
    // The move's step now lies on top of the cube's, which is why the cube stops being adjustable
    // although its record remains.
    ops.move(1.0);
    EXPECT_EQ(AdjustLastPanel::target(ops), AdjustLastPanel::Target::Transform) << "the move came after the cube";
    EXPECT_FALSE(AdjustLastPanel::primitiveValid(ops)) << "the cube can no longer be adjusted";
    EXPECT_TRUE(AdjustLastPanel::transformValid(ops));
    ops.cloud = false;
    EXPECT_FALSE(AdjustLastPanel::transformValid(ops));
    // The cloud is still off here, so the cube's validity cannot depend on it.
    ops.addCube(1.0);
    EXPECT_EQ(AdjustLastPanel::target(ops), AdjustLastPanel::Target::Primitive);
    EXPECT_TRUE(AdjustLastPanel::primitiveValid(ops)) << "a primitive needs no cloud";
}

TEST(AdjustLast, ATransformIsReappliedToItsRecordedSelectionOrReportedWhenItCannotBe)
{
    FakeOps ops;
    ops.move(1.0);
    AdjustLastPanel panel;
    panel.refreshCopies(ops);
    panel.transformCopy.move[0] = 2.5;
    ASSERT_TRUE(panel.adjustTransform(ops));
    ASSERT_EQ(ops.applied.size(), 1u);
    EXPECT_EQ(ops.applied[0].move[0], 2.5);
    EXPECT_EQ(ops.applied[0].lines, (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(ops.status, "Move adjusted (F9)");
    EXPECT_EQ(ops.history.undoStack.size(), 1u);

    // The panel undoes before it applies, so a refusal leaves 0 steps to undo and 1 to redo. The
    // step undone by the earlier, successful adjustment is no longer counted, because the push
    // that followed it emptied the redo stack.
    ops.transformFails = true;
    panel.refreshCopies(ops);
    panel.transformCopy.move[0] = 7.0;
    EXPECT_FALSE(panel.adjustTransform(ops));
    EXPECT_EQ(ops.status, "Adjust last operation: it could not be done again on that selection");
    EXPECT_TRUE(ops.history.undoStack.empty()) << "the first run stays undone";
    EXPECT_EQ(ops.history.redoStack.size(), 1u) << "and can be redone from the stack";
}

// The window's text as ImGui's log reads it, the second frame (the first lays the window out): the log ends with
// the window and hands its text to the clipboard.
std::string windowText(AdjustLastPanel& panel, FakeOps& ops)
{
    ImGuiContext* ctx = zelt::test::createHeadlessImGui();
    std::string text;
    // ImGui passes this pointer to the clipboard function as its first argument, which lets a
    // lambda without captures write into the local string.
    ImGui::GetIO().ClipboardUserData = &text;
    ImGui::GetIO().SetClipboardTextFn = [](void* into, const char* logged) { *static_cast<std::string*>(into) = logged; };
    for (int frame = 0; frame < 2; ++frame) {
        // Drops the first frame's text, so the result holds the second frame alone.
        text.clear();
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        panel.draw(ops);
        ImGui::LogFinish();
        ImGui::EndFrame();
    }
    ImGui::DestroyContext(ctx);
    return text;
}

TEST(AdjustLast, TheRowsReadLengthsInTheProjectsUnit)
{
    // The unit changes the suffix and not the number: 2.0 reads "2.000 m" or "2.000 ft". Sizes
    // show three decimals and moves four, and an unstated unit reads as metres.
    const struct {
        zelt::LengthUnit unit;
        const char *size, *move;
    } cases[] = {
        {zelt::LengthUnit::unstated, "2.000 m", "1.5000 m"},
        {zelt::LengthUnit::metre, "2.000 m", "1.5000 m"},
        {zelt::LengthUnit::foot, "2.000 ft", "1.5000 ft"},
        {zelt::LengthUnit::usSurveyFoot, "2.000 ft", "1.5000 ft"},
    };
    for (const auto& c : cases) {
        FakeOps ops;
        ops.unit = c.unit;
        ops.addCube(2.0);
        AdjustLastPanel panel;
        panel.open = true;
        const std::string cube = windowText(panel, ops);
        EXPECT_NE(cube.find(c.size), std::string::npos) << cube;
        // Makes the transform the newer operation, so the second text shows the move's row in
        // place of the cube's.
        ops.move(1.5);
        const std::string moved = windowText(panel, ops);
        EXPECT_NE(moved.find(c.move), std::string::npos) << moved;
    }
}

TEST(AdjustLast, NamesAreClamped)
{
    EXPECT_STREQ(zelt::primitiveName(3), "UV Sphere");
    // A number past the end gives the last name, while a transform kind of zero or below gives an
    // empty string.
    EXPECT_STREQ(zelt::primitiveName(99), "Stairs");
    EXPECT_STREQ(zelt::transformKindName(0), "");
    EXPECT_STREQ(zelt::transformKindName(-4), "");
    EXPECT_STREQ(zelt::transformKindName(3), "Rotate");
}

}  // namespace
