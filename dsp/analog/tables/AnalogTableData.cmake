# The table data files are pulled in by the assembler (.incbin), which looks
# for them in data/; rebuild the object whenever one of them changes.
file(GLOB VELTRA_ANALOG_TABLE_FILES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_LIST_DIR}/data/*.f64 ${CMAKE_CURRENT_LIST_DIR}/data/*.flags)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/AnalogTableData.S PROPERTIES
    COMPILE_OPTIONS "-Wa,-I${CMAKE_CURRENT_LIST_DIR}/data"
    OBJECT_DEPENDS "${VELTRA_ANALOG_TABLE_FILES}")
