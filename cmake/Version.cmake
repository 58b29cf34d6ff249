# The product's one version is project(VERSION) in the top CMakeLists.txt.
# Everything else takes it from here: the generated VeltraVersion.h (the
# effect record's number, lumora-host --version) and the packages, which read
# it from the build folder's cache. The effect record carries it the VST way,
# one digit per part: 1.3.0 is 1300.
foreach(part MINOR PATCH)
  if(PROJECT_VERSION_${part} STREQUAL "" OR PROJECT_VERSION_${part} GREATER 9)
    message(FATAL_ERROR "the version ${PROJECT_VERSION} needs a ${part} part of 0 to 9: the effect record "
                        "carries each part as one digit")
  endif()
endforeach()
math(EXPR VELTRA_VERSION_NUMBER
     "${PROJECT_VERSION_MAJOR} * 1000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH} * 10")

configure_file(${CMAKE_CURRENT_LIST_DIR}/VeltraVersion.h.in ${CMAKE_BINARY_DIR}/generated/VeltraVersion.h @ONLY)
add_library(veltra_version INTERFACE)
target_include_directories(veltra_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
