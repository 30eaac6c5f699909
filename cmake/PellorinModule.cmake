# Module helpers. Sources are globbed, so adding a file to a module folder needs no CMake change (Platform/
# aside: its libraries are listed, see pellorin_platform_layer).
#
# Include folders: each library exports one folder of its own under <build>/include/<target>, holding only
# its own headers under the spelling every includer uses ("PellorinCore/ClipItem.h",
# "Platform/Pasteboard/Pasteboard.h"). A module sees the headers of what it links and nothing else, so an
# include that runs against the layers stops the build with "No such file or directory". The folders are
# symbolic links into the sources, made at configure time: edits need no reconfigure, and a new file is
# picked up by the globs' configure check.

set(PELLORIN_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# _pellorin_link_into(<tree> <path inside tree> <source path>): one symbolic link, made afresh.
function(_pellorin_link_into tree path source)
  get_filename_component(folder ${tree}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(REMOVE ${tree}/${path})
  file(CREATE_LINK ${source} ${tree}/${path} SYMBOLIC)
endfunction()

# pellorin_include_tree(<target> <folder> [<name>]): <target> exports <folder> as "<name>/..." (default: the
# folder's own name) and nothing else.
function(pellorin_include_tree target folder)
  get_filename_component(name ${folder} NAME)
  if(ARGC GREATER 2)
    set(name ${ARGV2})
  endif()
  set(tree ${PELLORIN_INCLUDE_ROOT}/${target})
  file(REMOVE_RECURSE ${tree})
  _pellorin_link_into(${tree} ${name} ${folder})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${tree})
  else()
    target_include_directories(${target} PUBLIC ${tree})
  endif()
endfunction()

# pellorin_library(<name> <folder> <link libraries...>)
# Each Sources/<Module> folder becomes a static library of the module's name, exporting only its own headers.
function(pellorin_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/Tests/")
  add_library(${name} STATIC ${sources})
  pellorin_include_tree(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# pellorin_app_layer(<name> ROOT <folder> [FOLDERS <sub-folders...>] [FILES <files...>] [LIBRARIES <libraries...>])
# One layer of a program whose sources stand in sibling folders under one root (App/Sources): the listed
# sub-folders and loose files of ROOT form a static library that exports just them, under the names every
# includer uses ("Model/AppModel.h", "Composition/AppShell.h"). A layer sees the layers it links and nothing
# above.
function(pellorin_app_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT" "FOLDERS;FILES;LIBRARIES")
  set(tree ${PELLORIN_INCLUDE_ROOT}/${name})
  file(REMOVE_RECURSE ${tree})
  set(sources "")
  foreach(folder ${arg_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${arg_ROOT}/${folder}/*.cpp ${arg_ROOT}/${folder}/*.h ${arg_ROOT}/${folder}/*.qrc)
    list(APPEND sources ${found})
    _pellorin_link_into(${tree} ${folder} ${arg_ROOT}/${folder})
  endforeach()
  foreach(file ${arg_FILES})
    list(APPEND sources ${arg_ROOT}/${file})
    if(file MATCHES "\\.h$")
      _pellorin_link_into(${tree} ${file} ${arg_ROOT}/${file})
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${tree})
  target_link_libraries(${name} PUBLIC ${arg_LIBRARIES})
endfunction()

# pellorin_platform_layer(<name> [FILES <files...>] [FOLDERS <folders...>] [LIBRARIES <libraries...>])
# One layer of Platform/: the listed files and everything under the listed folders (paths inside Platform/),
# as a static library exporting just those headers, under "Platform/<path>". A file of Platform/ belongs to
# exactly one layer: pellorin_platform_check_placement() stops the configuration otherwise.
function(pellorin_platform_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;FOLDERS;LIBRARIES")
  set(root ${CMAKE_SOURCE_DIR}/Platform)
  set(tree ${PELLORIN_INCLUDE_ROOT}/${name})
  file(REMOVE_RECURSE ${tree})
  set(files ${arg_FILES})
  foreach(folder ${arg_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${root} ${root}/${folder}/*.cpp ${root}/${folder}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(sources "")
  foreach(file ${files})
    list(APPEND sources ${root}/${file})
    if(file MATCHES "\\.h$")
      _pellorin_link_into(${tree} Platform/${file} ${root}/${file})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PELLORIN_PLATFORM_PLACED ${files})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${tree})
  target_link_libraries(${name} PUBLIC ${arg_LIBRARIES})
endfunction()

# pellorin_platform_check_placement(): every source file of Platform/ (its tests aside) is in exactly one layer.
# The folder is globbed at every build, so a new file that no layer names stops the build at once instead of
# joining some library unseen.
function(pellorin_platform_check_placement)
  set(root ${CMAKE_SOURCE_DIR}/Platform)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*.cpp ${root}/*.h)
  list(FILTER all EXCLUDE REGEX "^Tests/")
  get_property(placed GLOBAL PROPERTY PELLORIN_PLATFORM_PLACED)
  set(unplaced "")
  foreach(file ${all})
    if(NOT file IN_LIST placed)
      list(APPEND unplaced ${file})
    endif()
  endforeach()
  set(twice "")
  set(seen "")
  foreach(file ${placed})
    if(file IN_LIST seen)
      list(APPEND twice ${file})
    else()
      list(APPEND seen ${file})
    endif()
  endforeach()
  if(unplaced OR twice)
    list(JOIN unplaced "\n  " unplaced)
    list(JOIN twice "\n  " twice)
    message(FATAL_ERROR "Platform/CMakeLists.txt places each file of Platform/ in one library.\n"
      "In no library:\n  ${unplaced}\nIn more than one:\n  ${twice}")
  endif()
endfunction()

# pellorin_tests(<module> <folder> [LIBRARIES <libraries...>])
# Files named *X11Test.cpp form <module>X11Tests (label x11, real X server per test process),
# files named *WaylandTest.cpp form <module>WaylandTests (label wayland, headless sway per test process),
# files named *E2ETest.cpp form <module>E2ETests (label e2e), the rest <module>Tests (label unit).
# Every test program links the module, the in-memory platform fakes and the test support; LIBRARIES adds
# more to all of them, X11_LIBRARIES to the x11 and e2e programs only (the X11 layer, for instance),
# WAYLAND_LIBRARIES to the wayland programs only.
function(pellorin_tests module dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LIBRARIES;X11_LIBRARIES;WAYLAND_LIBRARIES")
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
  set(x11 ${all})
  list(FILTER x11 INCLUDE REGEX "X11Test\\.cpp$")
  set(wayland ${all})
  list(FILTER wayland INCLUDE REGEX "WaylandTest\\.cpp$")
  set(e2e ${all})
  list(FILTER e2e INCLUDE REGEX "E2ETest\\.cpp$")
  set(unit ${all})
  list(FILTER unit EXCLUDE REGEX "(X11|E2E|Wayland)Test\\.cpp$")
  set(unitcpp ${unit})
  list(FILTER unitcpp INCLUDE REGEX "\\.cpp$")
  set(helpers ${unit})
  list(FILTER helpers EXCLUDE REGEX "Test\\.cpp$")
  set(libs ${arg_LIBRARIES})
  if(TARGET ${module})
    list(PREPEND libs ${module})
  endif()
  if(unitcpp)
    _pellorin_test_exe(${module}Tests unit PellorinTestMain "${unit}" ${libs})
  endif()
  if(x11)
    _pellorin_test_exe(${module}X11Tests x11 PellorinX11TestMain "${x11};${helpers}" ${libs} ${arg_X11_LIBRARIES})
  endif()
  if(wayland)
    _pellorin_test_exe(${module}WaylandTests wayland PellorinWaylandTestMain "${wayland};${helpers}" ${libs}
      ${arg_WAYLAND_LIBRARIES})
  endif()
  if(e2e)
    _pellorin_test_exe(${module}E2ETests e2e PellorinX11TestMain "${e2e};${helpers}" ${libs} ${arg_X11_LIBRARIES})
  endif()
endfunction()

function(_pellorin_test_exe exe label main sources)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARGN} PlatformFakes ${main} PellorinTestSupport GTest::gmock GTest::gtest)
  # Each test process (and the listing of its tests) runs under the reaper: what it starts ends with it.
  if(CMAKE_VERSION VERSION_LESS 3.29)
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${PELLORIN_TEST_REAPER})
  else()
    set_target_properties(${exe} PROPERTIES TEST_LAUNCHER ${PELLORIN_TEST_REAPER})
  endif()
  add_dependencies(${exe} pellorin-test-reaper)
  gtest_discover_tests(${exe}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
