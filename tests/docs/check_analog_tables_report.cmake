# cmake -DCHECKS=<analog_table_checks> -DREPORT=docs/analog-tables.md -DWORK=<file> -P check_analog_tables_report.cmake
# docs/analog-tables.md is what the Analog table checks measure on the
# committed tables: run them, let them write the report into WORK, and fail,
# showing the first differences, when the committed report is not that file.
file(REMOVE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env VELTRA_ANALOG_TABLE_REPORT=${WORK} ${CHECKS} --gtest_brief=1
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "the Analog table checks failed, so their report cannot be compared:\n${output}")
endif()
execute_process(COMMAND diff -u ${REPORT} ${WORK} RESULT_VARIABLE differ OUTPUT_VARIABLE differences)
if(differ)
  string(SUBSTRING "${differences}" 0 3000 differences)
  message(FATAL_ERROR "${REPORT} is not what the Analog table checks measure (edited by hand, or the tables "
                      "or checks changed); regenerate it with tools/analog-tables/make-report.sh BUILD_DIR:\n"
                      "${differences}")
endif()
message(STATUS "${REPORT}: as the Analog table checks write it")
