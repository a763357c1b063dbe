# The limit, in seconds, of a test that runs a whole generated job: three of the ordinary test's limit for this
# machine as it is when the run starts (ZELT_TEST_TIMEOUT, set by scripts/test.sh; 600 without it). Included by
# the time_limits.cmake files ctest reads once a folder's tests are listed.
set(ordinary "$ENV{ZELT_TEST_TIMEOUT}")
if(NOT ordinary MATCHES "^[0-9]+$")
  set(ordinary 600)
endif()
math(EXPR long "${ordinary} * 3")
