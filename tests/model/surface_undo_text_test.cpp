#include "model/surface_undo_text.h"

#include <gtest/gtest.h>

namespace {

TEST(UndoStepStatus, NamesTheToolWhoseStepWentOrCameBack)
{
    struct Case {
        std::int32_t kind;
        const char* label;
        bool undo;
        const char* said;
    };
    const Case cases[] = {
        {zelt::UndoDrawing, "Detect water", true, "Undo: Detect water"},
        {zelt::UndoDrawing, "Add modifier Subdivision", false, "Redo: Add modifier Subdivision"},
        {zelt::UndoDrawing, "", true, ""},  // an unnamed drawing edit says nothing of its own
        {zelt::UndoContours, "", true, "Undo: contours"},
        {zelt::UndoSurfaces, "", false, "Redo: 3D surface edit"},
        {zelt::UndoSurfaces, "Transform to 3D surface", true, "Undo: Transform to 3D surface"},
        {zelt::UndoCloudPose, "moved", true, ""},  // the cloud list says what a pose step did
    };
    for (const Case& c : cases) {
        zelt::UndoStep step;
        step.kind = c.kind;
        step.label = c.label;
        EXPECT_EQ(zelt::undoStepStatus(step, c.undo), c.said) << c.label;
    }
}

}  // namespace
