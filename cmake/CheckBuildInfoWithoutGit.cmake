# cmake -DSOURCE=<tree> -DWORK=<folder> -P CheckBuildInfoWithoutGit.cmake: generates BuildInfo.h as a build from
# a source archive (no .git beside the sources) does, and fails unless it names the version alone: no commit,
# no empty brackets, no placeholder left. The program's start line and what the tests wait for both come from
# this header, so a build without a checkout starts and is recognised as started.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/source/cmake)
file(COPY ${SOURCE}/cmake/BuildInfo.cmake ${SOURCE}/cmake/BuildInfo.h.in DESTINATION ${WORK}/source/cmake)
file(WRITE ${WORK}/source/CMakeLists.txt [[
cmake_minimum_required(VERSION 3.25)
project(Archive VERSION 9.8.7 LANGUAGES NONE)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake)
include(BuildInfo)
]])
# git must not find the checkout the build folder may sit in.
set(ENV{GIT_CEILING_DIRECTORIES} ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/source -B ${WORK}/build
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring without .git failed:\n${output}")
endif()
file(READ ${WORK}/build/generated/BuildInfo.h header)
foreach(expected [[build = "";]] [[versionText = "9.8.7";]] [[startLine = "Pellorin 9.8.7 started";]])
  string(FIND "${header}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "BuildInfo.h without .git lacks '${expected}':\n${header}")
  endif()
endforeach()
if(header MATCHES "@[A-Z_]+@|\\(\\)")
  message(FATAL_ERROR "BuildInfo.h without .git keeps a placeholder:\n${header}")
endif()
file(REMOVE_RECURSE ${WORK})
