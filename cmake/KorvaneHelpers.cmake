# Our own code is built with warnings on; third-party headers are included as system headers.
set(KORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# korvane_module(<target> DIR <folder> [EXCLUDE <sub-folder> ...] [DEPS ...]) makes one static
# library from every source under <folder> except those under an excluded sub-folder (a module
# of its own), so adding a file to a module never means editing a build file.
function(korvane_module target)
  cmake_parse_arguments(KM "" "DIR" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${KM_DIR}/*.cpp" "${KM_DIR}/*.c")
  foreach(excluded IN LISTS KM_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${KM_DIR}/${excluded}/")
  endforeach()
  if(NOT sources)
    # A module whose first file has not landed yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${KM_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${target} PRIVATE ${KORVANE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${KM_DEPS})
endfunction()

# korvane_page_assets(<target> PAGE_DIR <folder> FUNCTION <name> [DEPENDS <file> ...]) makes a
# static library that defines `const korvane::PageAssets& <name>()` from the files of <folder>
# and the bridge scripts, through the build step korvane-embed-assets. DEPENDS names files
# that change when a build step rewrites the folder (whose file names it decides itself).
function(korvane_page_assets target)
  cmake_parse_arguments(KP "" "PAGE_DIR;FUNCTION" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS "${KP_PAGE_DIR}/*")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}.cpp")
  set(bridge_args)
  foreach(script IN LISTS KORVANE_BRIDGE_SCRIPTS)
    list(APPEND bridge_args --bridge "${script}")
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:korvane-embed-assets> --out "${out}" --function ${KP_FUNCTION}
            --page-dir "${KP_PAGE_DIR}" ${bridge_args}
    DEPENDS korvane-embed-assets ${page_files} ${KP_DEPENDS} ${KORVANE_BRIDGE_SCRIPTS}
    COMMENT "Embedding the page assets of ${KP_PAGE_DIR}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PUBLIC korvane_context)
endfunction()
