# Dear ImGui 1.86 from Debian's source package (scripts/install-deps.sh unpacks it into third_party/imgui).
# Built with the test-engine item hooks on; the hooks themselves live in src/ui/imgui_glue and forward to
# callbacks the UI layer sets. No warning flags: this is outside code.
set(ZELT_IMGUI_DIR ${CMAKE_SOURCE_DIR}/third_party/imgui)
if(NOT EXISTS ${ZELT_IMGUI_DIR}/imgui.h)
  message(FATAL_ERROR "Dear ImGui sources are missing in ${ZELT_IMGUI_DIR}: run scripts/install-deps.sh")
endif()
add_library(zelt_imgui STATIC
  ${ZELT_IMGUI_DIR}/imgui.cpp
  ${ZELT_IMGUI_DIR}/imgui_draw.cpp
  ${ZELT_IMGUI_DIR}/imgui_tables.cpp
  ${ZELT_IMGUI_DIR}/imgui_widgets.cpp
  ${ZELT_IMGUI_DIR}/imgui_demo.cpp
  ${ZELT_IMGUI_DIR}/backends/imgui_impl_glfw.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/imgui_glue/test_engine_hooks.cpp)
target_include_directories(zelt_imgui SYSTEM PUBLIC ${ZELT_IMGUI_DIR} ${ZELT_IMGUI_DIR}/backends)
target_include_directories(zelt_imgui PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(zelt_imgui PUBLIC IMGUI_ENABLE_TEST_ENGINE)
target_link_libraries(zelt_imgui PUBLIC glfw)
# Outside code: its own warnings are not ours to fix.
target_compile_options(zelt_imgui PRIVATE -w)
