# Module helpers. Sources are globbed, so adding a file to a module folder needs no CMake change.

# pellorin_library(<name> <folder> <link libraries...>)
# A folder with sources becomes a static library; one without (a module whose work has not started)
# becomes an interface library that carries only its include path and links.
function(pellorin_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/Tests/")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  get_filename_component(parent ${CMAKE_CURRENT_SOURCE_DIR}/${dir} DIRECTORY)
  if(cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${parent} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${parent} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# pellorin_tests(<module> <folder>)
# Files named *X11Test.cpp form <module>X11Tests (label x11, real X server per test process),
# files named *E2ETest.cpp form <module>E2ETests (label e2e), the rest <module>Tests (label unit).
function(pellorin_tests module dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
  set(x11 ${all})
  list(FILTER x11 INCLUDE REGEX "X11Test\\.cpp$")
  set(e2e ${all})
  list(FILTER e2e INCLUDE REGEX "E2ETest\\.cpp$")
  set(unit ${all})
  list(FILTER unit EXCLUDE REGEX "(X11|E2E)Test\\.cpp$")
  set(unitcpp ${unit})
  list(FILTER unitcpp INCLUDE REGEX "\\.cpp$")
  set(helpers ${unit})
  list(FILTER helpers EXCLUDE REGEX "Test\\.cpp$")
  if(TARGET ${module})
    set(lib ${module})
  else()
    set(lib "")
  endif()
  if(unitcpp)
    _pellorin_test_exe(${module}Tests unit PellorinTestMain "${unit}" ${lib})
  endif()
  if(x11)
    _pellorin_test_exe(${module}X11Tests x11 PellorinX11TestMain "${x11};${helpers}" ${lib})
  endif()
  if(e2e)
    _pellorin_test_exe(${module}E2ETests e2e PellorinX11TestMain "${e2e};${helpers}" ${lib})
  endif()
endfunction()

function(_pellorin_test_exe exe label main sources)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARGN} ${main} PellorinTestSupport GTest::gmock GTest::gtest)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
  gtest_discover_tests(${exe}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
