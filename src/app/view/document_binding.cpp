// The document face bound to the view's record and shell, which own what it hands on; made and deleted here,
// where both are complete. Its operations hand on to the view record's operation of the same name.
#include "app/app.h"
#include "app/app_owned.h"
#include "app/document/document.h"
#include "app/view/shell.h"
#include "render/desktop_view.h"

namespace zelt {

// The view record must be set up before this runs: pictureAnswer is dereferenced here without a
// test, so it has to point at something already, and the other members start from fields of
// app.view. A member added to this list needs its source in the record to exist at that same
// moment.
DocumentFace::DocumentFace(App& app)
    : record_(app.view),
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

// The cloud pointer is handed on as it came, with no test for null, here and in the other
// operations that take one: a null cloud reaches the record unchanged.
void DocumentFace::deleteSelectedPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.deleteSelectedPoints(shared, cloud);
}

void DocumentFace::undoPointDelete(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.undoPointDelete(shared, cloud);
}

void DocumentFace::redoPointDelete(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.redoPointDelete(shared, cloud);
}

// The indices are a view of the caller's array and no copy is made here, so that array must stay
// alive until the call returns. The record's 64-bit result comes back unaltered.
std::uint64_t DocumentFace::deleteListedPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                               std::uint64_t cloudId, bool isCurrent,
                                               std::span<const std::uint32_t> indices)
{
    return record_.deleteListedPoints(shared, cloud, cloudId, isCurrent, indices);
}

// The entries are 64-bit values, unlike the 32-bit point indices of deleteListedPoints, so a list
// made for one call does not fit the other.
std::uint64_t DocumentFace::restoreStashedDeletes(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                                  std::uint64_t cloudId, std::span<const std::uint64_t> entries)
{
    return record_.restoreStashedDeletes(shared, cloud, cloudId, entries);
}

void DocumentFace::invertSelection(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.invertSelection(shared, cloud);
}

void DocumentFace::undoLastCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.undoLastCrop(shared, cloud);
}

void DocumentFace::redoCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.redoCrop(shared, cloud);
}

void DocumentFace::clearCrops(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.clearCrops(shared, cloud);
}

void DocumentFace::paintClassColours(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.paintClassColours(shared, cloud);
}

void DocumentFace::setClassColouring(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, bool on,
                                     bool refresh)
{
    record_.setClassColouring(shared, cloud, on, refresh);
}

// Takes the cloud itself and not a shared pointer, so the caller must have ruled out null and must
// keep the cloud alive for the length of the call.
void DocumentFace::countClassPoints(const LoadedOctree& cloud, std::span<const std::uint64_t> table)
{
    record_.countClassPoints(cloud, table);
}

void DocumentFace::setClassLocks(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, int cls, bool lock)
{
    record_.setClassLocks(shared, cloud, cls, lock);
}

// The class number is not held to a range here; it goes on to the record as given, like the
// indices and the markEdited flag.
std::uint64_t DocumentFace::setClassOfPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                             std::span<const std::uint32_t> indices, int cls, bool markEdited)
{
    return record_.setClassOfPoints(shared, cloud, indices, cls, markEdited);
}

void DocumentFace::setClassOfSelection(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, int cls)
{
    record_.setClassOfSelection(shared, cloud, cls);
}

void DocumentFace::applyClassVisibility(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.applyClassVisibility(shared, cloud);
}

void DocumentFace::releaseClassVisibility(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    record_.releaseClassVisibility(shared, cloud);
}

// The record's operation has another name here: without a list of points, the change becomes a
// refresh request for the cloud.
void DocumentFace::changed(const std::shared_ptr<const LoadedOctree>& cloud) { record_.requestRefresh(cloud); }

// With a list of points the record refreshes by index instead. An empty list still takes this path
// and does not fall back to the request made by the overload without indices.
void DocumentFace::changed(const std::shared_ptr<const LoadedOctree>& cloud, std::span<const std::uint32_t> indices)
{
    record_.refreshCloudIdx(cloud, indices);
}

}  // namespace zelt
