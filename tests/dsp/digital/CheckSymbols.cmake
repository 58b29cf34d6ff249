# The Digital section's objects may call only each other, the C math library
# and memory copies: nothing that allocates, locks, logs or enters the system.
# Usage: cmake -DNM=<nm> "-DOBJECTS=<object;...>" -P CheckSymbols.cmake
cmake_minimum_required(VERSION 3.25)
set(math acos asin atan atan2 cos sin sincos tan exp exp2 log log2 log10 pow sqrt
    lround fmin fmax fabs floor ceil trunc round)
# getauxval: on 32-bit ARM the biquad kernel reads the hardware capabilities
# once, when the library is loaded, to pick its register layout; it reads
# the process's auxiliary vector and makes no system call.
set(allowed memcpy memmove memset getauxval _GLOBAL_OFFSET_TABLE_)
foreach(f IN LISTS math)
  list(APPEND allowed ${f} ${f}f)
endforeach()
# Compiler runtime helpers of 32-bit ARM (division, memory copies) and the
# sanitizers' own hooks.
set(allowed_pattern "^(__aeabi_|__asan_|__ubsan_|__tsan_|__sanitizer_)")

set(defined "")
set(undefined "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
      list(APPEND defined "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE out)
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *[Uw] (.+)$")
      list(APPEND undefined "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()

set(bad "")
foreach(symbol IN LISTS undefined)
  if(symbol IN_LIST allowed OR symbol IN_LIST defined OR symbol MATCHES "${allowed_pattern}")
    continue()
  endif()
  list(APPEND bad ${symbol})
endforeach()
list(LENGTH undefined checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no undefined symbols found: are the objects built?")
endif()
if(bad)
  list(REMOVE_DUPLICATES bad)
  message(FATAL_ERROR "the Digital section calls outside the allowed set: ${bad}")
endif()
message(STATUS "${checked} outside references, all math or memory copies")
