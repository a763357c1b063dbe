# Read by ctest when it runs, after this folder's tests are listed. The picture window's test runs with no other
# test beside it: among the window tests of a parallel run, the ten keys it sends now and then never reached the
# program's sequence (several CI runs, while it always passed alone); until that is found, it runs alone.
set_tests_properties(
  "PictureWindowGui.TheTenKeysShowATurningPictureInTheMiddleAndTheNextKeyPutsItAway"
  PROPERTIES RUN_SERIAL TRUE)
