# Read by ctest when it runs, after this folder's tests are listed. The window tests below each write well over
# half a gigabyte (a whole generated river survey, a 16 M-point save, a folder's prepared octrees): run one at a
# time, so that on a small disk the run's files peak at one of them, not all three.
set_tests_properties(
  "SurfacesPanelGui.ABoxOverTheWholeDefaultRiverSurveyBecomesASurfaceOfThatBox"
  "ProjectSaveGui.TheSavingWindowShowsWhileItWritesAndTheReportFollows"
  "FolderOpenGui.CancelStopsThePreparationAfterTheFileItIsOn"
  PROPERTIES RESOURCE_LOCK large_files)
