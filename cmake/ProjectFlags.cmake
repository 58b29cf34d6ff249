# Warnings for everything we compile.
set(VELTRA_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion
    -Wshadow -Wdouble-promotion -Wcast-align -Wnon-virtual-dtor)

# FMA is written out where the product wants it (std::fma); elsewhere the
# compiler must not fuse, so every target rounds the same way. No fast-math
# anywhere: the NaN handling must survive the optimiser.
add_compile_options(-ffp-contract=off -fno-math-errno)

if(VELTRA_SANITIZE)
  add_compile_options(-fsanitize=${VELTRA_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VELTRA_SANITIZE})
  if(VELTRA_SANITIZE MATCHES "undefined")
    # The product classes carry no RTTI, which the vptr check needs.
    add_compile_options(-fno-sanitize=vptr)
  endif()
endif()

# Flags of the plug-in's own code: no C++ runtime library behind it (no
# exceptions, no RTTI, no thread-safe static guards), hidden symbols, and a
# null check after operator new, whose plug-in version returns null instead of
# throwing.
add_library(veltra_product_flags INTERFACE)
# Optimised builds compile the product at -O3: the filter kernels and the
# transform gain a fifth to a quarter over -O2, with the same results (no
# fast-math, no contraction).
target_compile_options(veltra_product_flags INTERFACE
    ${VELTRA_WARNINGS}
    $<$<CONFIG:RelWithDebInfo,Release>:-O3>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics -fcheck-new>
    -fvisibility=hidden $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)

# Adds a room's sources as an object library with the product flags; the room
# holds the files of the calling folder (cmake/Rooms.cmake). The flags stay
# private: tests that link the objects compile with their own. The room's
# arrows are declared after it, PUBLIC, with target_link_libraries.
set_property(GLOBAL PROPERTY VELTRA_PRODUCT_LIBRARIES "")
function(veltra_add_product_library name)
  add_library(${name} OBJECT ${ARGN})
  target_link_libraries(${name} PRIVATE veltra_product_flags)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  veltra_room(${name} PATHS ${folder}/)
  set_property(GLOBAL APPEND PROPERTY VELTRA_PRODUCT_LIBRARIES ${name})
endfunction()
