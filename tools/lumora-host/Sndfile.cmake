# Finds libsndfile for the target being built: natively from the system,
# for the ARM targets from Debian's multiarch packages (libsndfile1-dev:arm64
# and :armhf), which live outside the cross sysroot. Sets LUMORA_SNDFILE_FOUND.
set(LUMORA_MULTIARCH_DIR "")
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  set(LUMORA_MULTIARCH_DIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
if(LUMORA_MULTIARCH_DIR)
  find_library(SNDFILE_LIBRARY NAMES sndfile PATHS ${LUMORA_MULTIARCH_DIR} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
else()
  find_library(SNDFILE_LIBRARY NAMES sndfile)
endif()
find_path(SNDFILE_INCLUDE_DIR sndfile.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(SNDFILE_LIBRARY AND SNDFILE_INCLUDE_DIR)
  set(LUMORA_SNDFILE_FOUND ON)
else()
  set(LUMORA_SNDFILE_FOUND OFF)
endif()
