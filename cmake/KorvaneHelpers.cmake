# Our own code is built with warnings on; third-party headers are included as system headers.
set(KORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# korvane_module(<target> DIR <folder> [DEPS ...]) makes one static library from every
# source under <folder>, so adding a file to a module never means editing a build file.
function(korvane_module target)
  cmake_parse_arguments(KM "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${KM_DIR}/*.cpp" "${KM_DIR}/*.c")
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
