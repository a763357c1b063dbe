# Read by ctest when it runs, after the registration part's tests are listed. scripts/test.sh sets
# ZELT_TEST_TIMEOUT, the ordinary test's limit in seconds for this machine as it is when the run starts; the
# Global register houses run whole generated jobs and take up to three of them (1-4 min each at a load of about
# 80 on 15 cores). The runner names a case of a table by its name and what the test list prints of its value.
include(${CMAKE_CURRENT_LIST_DIR}/../../support/long_test_limit.cmake)
set_tests_properties(
  "Houses/GlobalSeeds.NoStationCalledSolvedIsWrong/seed4_rooms_local  # GetParam() = seed4_rooms_local"
  "Houses/GlobalSeeds.NoStationCalledSolvedIsWrong/seed1_rooms_world  # GetParam() = seed1_rooms_world"
  "Houses/GlobalSeeds.NoStationCalledSolvedIsWrong/seed5_rooms_world  # GetParam() = seed5_rooms_world"
  "Houses/GlobalSeeds.NoStationCalledSolvedIsWrong/seed7_rooms_world  # GetParam() = seed7_rooms_world"
  "WindowDefaults/GlobalSeeds.NoStationCalledSolvedIsWrong/seed7_rooms_world_stretched_200k  # GetParam() = seed7_rooms_world_stretched_200k"
  "WindowDefaults/GlobalSeeds.NoStationCalledSolvedIsWrong/seed7_outside_world_stretched_200k  # GetParam() = seed7_outside_world_stretched_200k"
  "WindowDefaults/GlobalSeeds.NoStationCalledSolvedIsWrong/seed14_rooms_world_stretched_200k  # GetParam() = seed14_rooms_world_stretched_200k"
  "WindowDefaults/GlobalSeeds.NoStationCalledSolvedIsWrong/seed7_rooms_world_stretched_200k_solve  # GetParam() = seed7_rooms_world_stretched_200k_solve"
  "WindowDefaults/GlobalSeeds.NoStationCalledSolvedIsWrong/seed7_outside_world_stretched_200k_solve  # GetParam() = seed7_outside_world_stretched_200k_solve"
  "WindowDefaults/GlobalSeeds.NoStationCalledSolvedIsWrong/seed14_rooms_world_stretched_200k_solve  # GetParam() = seed14_rooms_world_stretched_200k_solve"
  "WindowDefaults/GlobalSeeds.NoStationCalledSolvedIsWrong/seed3_outside_world_stretched_200k  # GetParam() = seed3_outside_world_stretched_200k"
  "TightWings/GlobalSeeds.NoStationCalledSolvedIsWrong/seed16_rooms_world_stretched_200k  # GetParam() = seed16_rooms_world_stretched_200k"
  "LaidARoomAlong/GlobalSeeds.NoStationCalledSolvedIsWrong/seed10_rooms_local_stretched  # GetParam() = seed10_rooms_local_stretched"
  PROPERTIES TIMEOUT ${long})
