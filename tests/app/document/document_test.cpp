// The document face hands the work parts the view's own state, not copies, and its change notification queues the
// cloud's GPU copy for sending as the view's refresh does.
#include "app/app.h"
#include "render/view_display.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "app/view/shell.h"
#include "cloud/loaded_octree.h"
#include "app/app_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelt {
namespace {

using DocumentFaceTest = test::AppFixture;

// Addresses are compared, not values: a copy that happened to start out equal would pass a
// comparison of values and then drift from the view.
TEST_F(DocumentFaceTest, HoldsTheViewsOwnStateAndItsActions)
{
    DocumentFace& doc = app->document;
    ViewShell& view = app->view;
    EXPECT_EQ(&doc.console, &view.console);
    EXPECT_EQ(&doc.history, &view.history);
    EXPECT_EQ(&doc.streams, &view.streams);
    EXPECT_EQ(&doc.pointEdits, &view.pointEdits);
    EXPECT_EQ(&doc.cropGeneration, &view.cropGeneration);
    EXPECT_EQ(&doc.classCounts, &view.classCounts);
    EXPECT_EQ(&doc.classCountsValid, &view.classCountsValid);
    EXPECT_EQ(&doc.hiddenClasses, &view.hiddenClasses);
    EXPECT_EQ(&doc.classHidden, &view.classHidden);
    EXPECT_EQ(&doc.classColours, &view.classColours);
    EXPECT_EQ(&doc.surfaceSelection, &view.surfaceSelection);
    EXPECT_EQ(&doc.cursorPlaced, &view.cursorPlaced);
    EXPECT_EQ(&doc.cursor[0], &view.cursor[0]);
    EXPECT_EQ(&doc.picture.camera(), &view.camera) << "the picture is the view's own camera and frame";
    EXPECT_EQ(&doc.picture.frame(), &view.frame);
    EXPECT_EQ(&doc.picture.cloudDisplay(), &view.cloudDisplay);
    doc.colourByClass = true;
    EXPECT_TRUE(view.colourByClass) << "a change through the face is the view's";

    // The shell is compared as its ViewActions base, whose address can differ from that of the
    // whole object.
    EXPECT_EQ(&doc.viewActions, static_cast<ViewActions*>(&view)) << "the view shell answers the face's view actions";
    EXPECT_FALSE(doc.viewActions.cloudGestureRunning());
    // The starting state is read rather than assumed, so the test needs only that the toggle flips
    // it, seen through the face and on the view itself.
    const bool armed = doc.viewActions.setPivotArmed();
    doc.viewActions.toggleSetPivot();
    EXPECT_NE(doc.viewActions.setPivotArmed(), armed) << "the call reaches the view's set-pivot tool";
    EXPECT_EQ(view.setPivotArmed(), !armed);
}

// Two notifications for one cloud must leave one entry, or the same cloud would be queued twice.
// The set holds weak references, so the local shared pointer has to outlive the check for lock()
// to return the cloud.
TEST_F(DocumentFaceTest, ChangedQueuesTheCloudForItsGpuCopyOnce)
{
    auto cloud = std::make_shared<LoadedOctree>();
    app->document.changed(cloud);
    app->document.changed(cloud);
    ASSERT_EQ(app->view.refreshSet.size(), 1u);
    EXPECT_EQ(app->view.refreshSet.front().lock(), cloud);
}

}  // namespace
}  // namespace zelt
