# BuildInfo.h: version, build and the update feed settings, generated at configure time.
find_package(Git QUIET)
# The commit the build comes from, when it comes from a git checkout; a build from a source archive has none,
# and then names its version alone.
set(PELLORIN_GIT_HASH "")
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE PELLORIN_GIT_HASH
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(PELLORIN_GIT_HASH)
  set(PELLORIN_VERSION_TEXT "${PROJECT_VERSION} (${PELLORIN_GIT_HASH})")
else()
  set(PELLORIN_VERSION_TEXT "${PROJECT_VERSION}")
endif()
set(PELLORIN_FEED_URL "" CACHE STRING "Update feed address (empty: update checks off)")
set(PELLORIN_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 key that signs updates (empty: update checks off)")
set(PELLORIN_REPORT_ENDPOINT "" CACHE STRING "Error-report endpoint (empty: reporting off)")
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)
add_library(PellorinBuildInfo INTERFACE)
target_include_directories(PellorinBuildInfo INTERFACE ${CMAKE_BINARY_DIR}/generated)
