# The drawing half of the platform layer: GDI on 32-bit surfaces, text with
# FreeType/fontconfig, image codecs and resources embedded from res/.
pkg_check_modules(ORV_FT REQUIRED IMPORTED_TARGET freetype2 fontconfig)

# The resource compiler (a build tool) and its parsers.
add_library(orv_rescomp_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/../res/rescomp/rescomp.cpp)
target_include_directories(orv_rescomp_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
add_executable(orv-rescomp ${CMAKE_CURRENT_LIST_DIR}/../res/rescomp/rescomp_main.cpp)
target_link_libraries(orv-rescomp PRIVATE orv_rescomp_lib)

# orv_add_resources(<target> <res dir>): compiles the res/ sources (see
# res/README.md) into a generated .cpp added to <target>. One per program:
# orv_gdi already carries res/, so every program linking the window layers has it.
function(orv_add_resources target resdir)
  file(GLOB_RECURSE deps CONFIGURE_DEPENDS ${resdir}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND orv-rescomp ${resdir} ${out}
    DEPENDS orv-rescomp ${deps}
    COMMENT "Compiling resources from ${resdir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

add_library(orv_gdi STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gdi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_region.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_blit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../image/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../res/resources.cpp
)
target_include_directories(orv_gdi PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
target_compile_features(orv_gdi PUBLIC cxx_std_20)
target_link_libraries(orv_gdi PUBLIC Threads::Threads PRIVATE PkgConfig::ORV_FT orv_opencv)
orv_add_resources(orv_gdi ${CMAKE_SOURCE_DIR}/res)

# Draws the project's own demo images in res/ (run by hand, output committed):
#   cmake --build <dir> --target orv-mkres && <dir>/platform/orv-mkres res
add_executable(orv-mkres EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/../res/rescomp/mkres.cpp)
target_link_libraries(orv-mkres PRIVATE orv_opencv)

# Draws the dark skin's images in res/skin and res/install with cairo (run by
# hand, output committed):
#   cmake --build <dir> --target orv-mkskin && <dir>/platform/orv-mkskin res
pkg_check_modules(ORV_MKSKIN_CAIRO IMPORTED_TARGET cairo)
if(ORV_MKSKIN_CAIRO_FOUND)
  add_executable(orv-mkskin EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/../res/rescomp/mkskin.cpp)
  target_include_directories(orv-mkskin PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(orv-mkskin PRIVATE PkgConfig::ORV_MKSKIN_CAIRO orv_opencv)
endif()
