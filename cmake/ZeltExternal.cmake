# Outside libraries, all from Debian (scripts/install-deps.sh installs them).
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
find_package(glm REQUIRED)
find_package(Vulkan REQUIRED)
find_package(glfw3 3.3 REQUIRED)
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
# Names, checks and compares the coordinate systems the clouds state.
find_package(PROJ REQUIRED CONFIG)
find_package(TBB REQUIRED)
pkg_check_modules(SHADERC REQUIRED IMPORTED_TARGET shaderc)
# Debian's libshaderc.so is built against another glslang than the one packaged (it crashes inside the
# compiler); the static combined library with the packaged glslang and SPIRV-Tools archives works.
find_library(ZELT_SHADERC_COMBINED libshaderc_combined.a REQUIRED)
set_property(TARGET PkgConfig::SHADERC PROPERTY INTERFACE_LINK_LIBRARIES
  ${ZELT_SHADERC_COMBINED} "-Wl,--start-group" glslang MachineIndependent GenericCodeGen OSDependent OGLCompiler
  SPIRV SPIRV-Tools-opt SPIRV-Tools glslang-default-resource-limits "-Wl,--end-group" Threads::Threads)
find_package(OpenXR QUIET)
find_package(Eigen3 QUIET NO_MODULE)

# Dear ImGui 1.86 built from Debian's source package (fetched by the install script into third_party/imgui);
# a fuzz tree has no UI.
if(NOT ZELT_FUZZ)
  include(ZeltImgui OPTIONAL)
endif()
