# cmake -DGENERATOR=... -DBUNDLE=... -DDOCS=... -DWORK=... -DBUILD_DIR=... -DLIBDIR=... -P check_stale.cmake
# The staleness check itself: on copies of the committed files it passes, and
# it fails, naming the file and the line and saying how to regenerate, when a
# generated value, the docs' table or its markers were edited by hand. Then
# the build tree's bundle folder and an install of the lv2 component hold
# exactly the committed files.
set(files manifest.ttl veltra-lumora.ttl presets.ttl)

function(fresh_copy)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK}/bundle)
  foreach(file IN LISTS files)
    file(COPY ${BUNDLE}/${file} DESTINATION ${WORK}/bundle)
  endforeach()
  file(COPY ${DOCS} DESTINATION ${WORK})
endfunction()

function(edit path from to)
  file(READ ${path} text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the fixture expects '${from}' in ${path}")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

# expect(NAME PASS|FAIL [texts the output must hold...])
function(expect name outcome)
  execute_process(COMMAND ${GENERATOR} check ${WORK}/bundle ${WORK}/integrators.md
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  if(outcome STREQUAL "PASS" AND NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: the check should pass, got status ${status}:\n${output}")
  elseif(outcome STREQUAL "FAIL" AND NOT status EQUAL 1)
    message(FATAL_ERROR "${name}: the check should fail with status 1, got ${status}:\n${output}")
  endif()
  foreach(text IN LISTS ARGN)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: the output lacks '${text}':\n${output}")
    endif()
  endforeach()
  message(STATUS "${name}: ${outcome} as it should")
endfunction()

fresh_copy()
expect("committed files" PASS "match the control facts")

edit(${WORK}/bundle/veltra-lumora.ttl "lv2:maximum 600.0" "lv2:maximum 601.0")
expect("a range edited in veltra-lumora.ttl" FAIL "veltra-lumora.ttl differs" "committed:         lv2:maximum 601.0"
       "generated:         lv2:maximum 600.0" "regenerate with: cmake --build build/x86_64 --target lv2-ttl-update")

fresh_copy()
edit(${WORK}/bundle/presets.ttl "rdfs:label \"Clear voice\"" "rdfs:label \"Clear speech\"")
expect("a preset renamed in presets.ttl" FAIL "presets.ttl differs")

fresh_copy()
file(REMOVE ${WORK}/bundle/manifest.ttl)
expect("manifest.ttl missing" FAIL "manifest.ttl is missing")

fresh_copy()
edit(${WORK}/integrators.md "| d_ls_freq | Low Freq |" "| d_ls_freq | Low Frequency |")
expect("a row of the docs' table edited" FAIL "integrators.md differs" "Low Frequency")

fresh_copy()
edit(${WORK}/integrators.md "<!-- end of lv2 ports -->" "")
expect("the docs' end marker removed" FAIL "lacks the lines")

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component lv2 --prefix ${WORK}/install
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --component lv2 failed")
endif()
foreach(copy ${BUILD_DIR}/lv2/veltra-lumora.lv2 ${WORK}/install/${LIBDIR}/lv2/veltra-lumora.lv2)
  foreach(file IN LISTS files)
    file(READ ${BUNDLE}/${file} committed)
    file(READ ${copy}/${file} copied)
    if(NOT committed STREQUAL copied)
      message(FATAL_ERROR "${copy}/${file} differs from the committed ${BUNDLE}/${file}: reconfigure")
    endif()
  endforeach()
  message(STATUS "${copy} holds the committed files")
endforeach()
file(REMOVE_RECURSE ${WORK})
