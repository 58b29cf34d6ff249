# Finds libsndfile for the target being built: natively from the system; for
# the ARM targets from Debian's packages unpacked by install-arm-libs.sh into
# /opt/lumora-host-libs/<triple> (LUMORA_ARM_LIBS overrides the folder).
# Sets LUMORA_SNDFILE_FOUND, and LUMORA_SNDFILE_DIR for a cross build.
set(LUMORA_SNDFILE_DIR "")
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  set(lumora_arm_libs /opt/lumora-host-libs)
  if(DEFINED ENV{LUMORA_ARM_LIBS})
    set(lumora_arm_libs $ENV{LUMORA_ARM_LIBS})
  endif()
  set(LUMORA_SNDFILE_DIR ${lumora_arm_libs}/${CMAKE_LIBRARY_ARCHITECTURE}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  find_library(SNDFILE_LIBRARY NAMES sndfile PATHS ${LUMORA_SNDFILE_DIR} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  # The programs of the build tree find them there, under qemu too; installed
  # programs carry no run path and use the target system's libsndfile.
  set(CMAKE_BUILD_RPATH ${LUMORA_SNDFILE_DIR})
else()
  find_library(SNDFILE_LIBRARY NAMES sndfile)
endif()
# The header is the same on every target.
find_path(SNDFILE_INCLUDE_DIR sndfile.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(SNDFILE_LIBRARY AND SNDFILE_INCLUDE_DIR)
  set(LUMORA_SNDFILE_FOUND ON)
else()
  set(LUMORA_SNDFILE_FOUND OFF)
endif()
