# veltra_add_plugin_library(<target> BOUNDARY <room> WITHOUT <room>...
#                           EXPORTS <version script> DIRECTORY <folder>)
#
# A deliverable plug-in library: every product room's objects but those of
# the other formats' boundaries (WITHOUT), so each format's library carries its
# own boundary only. It exports what the version script names and needs only
# the C and math libraries: it is linked by the C driver, so no C++ runtime
# library is pulled in, and framework/RuntimeSupport.cpp supplies the few
# pieces of it that compiled C++ still refers to. Output: <folder>/veltra-lumora.so.
function(veltra_add_plugin_library target)
  cmake_parse_arguments(P "" "BOUNDARY;EXPORTS;DIRECTORY" "WITHOUT" ${ARGN})
  get_property(rooms GLOBAL PROPERTY VELTRA_PRODUCT_LIBRARIES)
  if(NOT P_BOUNDARY IN_LIST rooms)
    message(FATAL_ERROR "veltra_add_plugin_library(${target}): ${P_BOUNDARY} is not a product room (yet)")
  endif()
  set(objects "")
  foreach(room IN LISTS rooms)
    if(NOT room IN_LIST P_WITHOUT)
      list(APPEND objects $<TARGET_OBJECTS:${room}>)
    endif()
  endforeach()
  add_library(${target} SHARED ${objects} ${PROJECT_SOURCE_DIR}/framework/RuntimeSupport.cpp)
  target_link_libraries(${target} PRIVATE veltra_product_flags m)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES
      LINKER_LANGUAGE C
      PREFIX ""
      OUTPUT_NAME "veltra-lumora"
      LIBRARY_OUTPUT_DIRECTORY ${P_DIRECTORY}
      LINK_DEPENDS ${P_EXPORTS})
  target_link_options(${target} PRIVATE
      -static-libgcc
      -Wl,--version-script=${P_EXPORTS}
      -Wl,-z,relro -Wl,-z,now -Wl,--as-needed)
  if(NOT VELTRA_SANITIZE)
    # Sanitizer runtimes come from the host executable, so only a plain build
    # can insist that nothing is left undefined.
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
