// The document face bound to the view's record and shell, which own what it hands on; made and deleted here,
// where both are complete.
#include "app/app.h"
#include "app/app_owned.h"
#include "app/document/document.h"
#include "app/view/shell.h"

namespace zelt {

DocumentFace::DocumentFace(App& app)
    : display(app.view),
      streams(app.view.streams),
      streamGpu(app.view.streamGpu),
      console(app.view.console),
      history(app.view.history),
      pointEdits(app.view.pointEdits),
      cropGeneration(app.view.cropGeneration),
      cropHidesInside(app.view.cropHidesInside),
      colourByClass(app.view.colourByClass),
      classColourMix(app.view.classColourMix),
      classColours(app.view.classColours),
      colourBackup(app.view.colourBackup),
      colourBackupSerial(app.view.colourBackupSerial),
      classEditGeneration(app.view.classEditGeneration),
      classCounts(app.view.classCounts),
      classCountsSerial(app.view.classCountsSerial),
      classCountsWhole(app.view.classCountsWhole),
      classCountsValid(app.view.classCountsValid),
      listedClasses(app.view.listedClasses),
      hiddenClasses(app.view.hiddenClasses),
      classHidden(app.view.classHidden),
      surfaceSelection(app.view.surfaceSelection),
      cursorPlaced(app.view.cursorPlaced),
      cursor(app.view.cursor),
      viewActions(app.view),
      picture(*app.view.pictureAnswer)
{
}

ZELT_APP_OWNS(DocumentFace);

}  // namespace zelt
