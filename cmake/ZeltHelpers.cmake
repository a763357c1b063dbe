# One static library per source folder. Each library links every library defined before it (the folders are
# added bottom-up in src/CMakeLists.txt), so a library can use only the ones below it.
set(ZELT_LIBRARIES "" CACHE INTERNAL "zelt libraries, bottom first")
set(ZELT_WARNINGS -Wall -Wextra)
# The standard headers most units read, parsed once per library instead of once per unit (a quarter of a typical
# unit's compile); only in libraries of many units, where that one step pays for itself.
option(ZELT_PCH "Precompile the standard headers of the larger libraries" ON)
set(ZELT_PCH_MIN_UNITS 30)
set(ZELT_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstring> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <set> <string> <system_error> <thread> <unordered_map> <unordered_set> <vector>)

# RECURSE takes the sources of the folder's sub-folders too (the program's parts in src/app).
function(zelt_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "LIBS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/zelt_${name}_empty.cpp)
    file(WRITE ${stub} "// folder without sources yet\n")
    set(sources ${stub})
  endif()
  add_library(zelt_${name} STATIC ${sources})
  target_include_directories(zelt_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(zelt_${name} PRIVATE ${ZELT_WARNINGS})
  target_link_libraries(zelt_${name} PUBLIC ${ZELT_LIBRARIES} ${ARG_LIBS} Threads::Threads)
  list(LENGTH sources units)
  if(ZELT_PCH AND units GREATER_EQUAL ZELT_PCH_MIN_UNITS)
    target_precompile_headers(zelt_${name} PRIVATE ${ZELT_PCH_HEADERS})
  endif()
  set(ZELT_LIBRARIES ${ZELT_LIBRARIES} zelt_${name} CACHE INTERNAL "zelt libraries, bottom first")
endfunction()

# Window tests run side by side, each in a session of its own (own X display and socket folder): ctest starts
# every test of the executable through tests/support/private_session.sh.
function(zelt_private_session exe)
  set(session ${CMAKE_SOURCE_DIR}/tests/support/private_session.sh)
  if(CMAKE_VERSION VERSION_LESS 3.29)
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${session})
  else()
    set_target_properties(${exe} PROPERTIES TEST_LAUNCHER ${session})
  endif()
endfunction()

# Test and benchmark programs link the whole program with its debug information, close to 1 GB each; their
# failures name file and line themselves, so the linked programs leave the debug sections out (the objects keep
# them): a build tree then needs a third of the disk, and links faster.
function(zelt_link_without_debug_info exe)
  target_link_options(${exe} PRIVATE -Wl,--strip-debug)
endfunction()

# Tests of one folder: *_test.cpp (label unit), *_guitest.cpp (label gui), *_slowtest.cpp (label slow); one
# executable per kind, linking the folder's library (and with it everything below it).
# DIR: the folder of the test sources when it is not the current one.
function(zelt_folder_tests folder)
  cmake_parse_arguments(ARG "" "LIB;DIR" "" ${ARGN})
  if(ARG_DIR)
    set(dir ${ARG_DIR})
  else()
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_LIB)
    set(lib ${ARG_LIB})
  else()
    set(lib zelt_${folder})
  endif()
  foreach(kind test guitest slowtest)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_${kind}.cpp)
    if(NOT sources)
      continue()
    endif()
    if(kind STREQUAL "test")
      set(label unit)
    elseif(kind STREQUAL "guitest")
      set(label gui)
    else()
      set(label slow)
    endif()
    set(exe zelt_${folder}_${kind}s)
    add_executable(${exe} ${sources})
    target_compile_options(${exe} PRIVATE ${ZELT_WARNINGS})
    target_compile_definitions(${exe} PRIVATE
      ZELT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ZELT_BINARY_DIR="${CMAKE_BINARY_DIR}"
      ZELT_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/../shared/fixtures")
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${lib} zelt_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    zelt_link_without_debug_info(${exe})
    set(properties LABELS ${label})
    if(kind STREQUAL "guitest")
      zelt_private_session(${exe})
      # The program, its renderer's threads and the X server: a window test takes two of ctest's job slots.
      list(APPEND properties PROCESSORS 2)
    endif()
    gtest_discover_tests(${exe} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
