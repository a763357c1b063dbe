# Read by ctest when it runs, after the registration folder's tests are listed. scripts/test.sh sets
# ZELT_TEST_TIMEOUT, the ordinary test's limit in seconds for this machine as it is when the run starts; the tests
# below run jobs of the size their figure needs (whole generated sites, many-seed success rates, ten station pairs
# of the generated scan job) and take up to three of them: at a load of about 100 on 15 cores they ran 560-820 s.
# The load read as the run starts may be far below the load of the builds that start beside it.
include(${CMAKE_CURRENT_LIST_DIR}/long_test_limit.cmake)
set_tests_properties(
  "RefineMultiview.SixScanHouseBundleReturnsToTheTruth"
  "RegisterPairScanJob.RecoversNineOfTenNeighbouringStations"
  "Groups/Open3dPipeline.OurSuccessRateIsNotBelowOpen3ds/0"
  "Groups/Open3dPipeline.OurSuccessRateIsNotBelowOpen3ds/1"
  "Groups/Open3dPipeline.OurSuccessRateIsNotBelowOpen3ds/2"
  "BlockSearchScanJob.EveryStationIsPlacedAndNoFalseEdgeAccepted"
  "BlockSearchScanJob.TheSiteJobIsPlacedWithTheDefaultGatesAndNoFalseEdgeAccepted"
  "BlockSearchScanJob.TheSiteJobWithOutsideStationsIsPlacedAndNoFalseEdgeAccepted"
  PROPERTIES TIMEOUT ${long})
