# Compile-time helpers, applied to every C++ target of the tree at the end of the top-level CMakeLists.txt, so a
# library or test program added anywhere gets them without a call of its own.
#
# Precompiled headers: three shared sets, each compiled once and reused by every target of its kind: the
# standard library and QtCore; that plus QtGui and QtWidgets for targets that link the widgets; that plus
# GoogleTest and GoogleMock for test programs. A target gets the smallest set it may include, so a library
# below the widgets still cannot use them unnoticed. With PELLORIN_WERROR, a set the compiler refuses for a
# target (other flags or macros) stops the build (-Winvalid-pch) instead of silently compiling slower.
#
# Unity builds: the libraries' sources are compiled eight at a time in one translation unit, which parses the
# Qt headers and emits their inline code and debug information once per batch instead of once per file (a
# third of the compile time from scratch). Test programs are batched the same way: their test files are half of
# the compile time from scratch. A file whose file-local helpers repeat a name of another file of its library
# or test program ("redefinition of ... {anonymous}::name") goes on _pellorin_unity_alone, or on
# _pellorin_unity_alone_tests for a test file.

option(PELLORIN_PRECOMPILED_HEADERS "Precompile the standard, Qt and GoogleTest headers" ON)
option(PELLORIN_UNITY_BUILD "Compile the libraries' and test programs' sources in batches (faster from scratch, slower to rebuild one file)" ON)

# Test code is built with line tables only (-g1) and -O1 where the build type asks for debug information: a
# failure's stack trace still names file and line, the test programs compile in two thirds of the time, and
# the libraries under test keep the build type's optimisation. -O1 keeps __OPTIMIZE__ defined, as the shared
# precompiled headers need (-O0 would not).
set(_pellorin_test_options $<$<CONFIG:RelWithDebInfo>:-O1> $<$<CONFIG:RelWithDebInfo>:-g1>)
# In a unity unit every test file is an included file, so gcc takes a fixture from an anonymous namespace as a
# header's and warns about each test derived from it; each file is still included exactly once.
if(PELLORIN_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND _pellorin_test_options -Wno-subobject-linkage)
endif()

set(_pellorin_unity_alone
  OnboardingStepRow.cpp PermissionRow.cpp PillButton.cpp SettingsCard.cpp SettingsPage.cpp SettingsShell.cpp
  Updates.cpp WaylandConnection.cpp WaylandPasteboard.cpp
  AboutPane.cpp AppChooser.cpp FilePreviewsPane.cpp PinboardBar.cpp SearchField.cpp StoragePane.cpp)
set(_pellorin_unity_alone_tests
  HangRecordTest.cpp ChangelogTest.cpp OnboardingShellTest.cpp PasteStackWiringTest.cpp PasteServiceTest.cpp
  CardStripTest.cpp KeyEventTapX11Test.cpp FloatingPanelX11Test.cpp SystemPermissionTest.cpp ClipCardTest.cpp
  PanelE2ETest.cpp PanelScreenshotE2ETest.cpp ThumbnailCacheTest.cpp SettingsE2ETest.cpp ClipNormalizerTest.cpp
  AppWindowsE2ETest.cpp PanelCommandsTest.cpp PasteStackTest.cpp)

set(_pellorin_pch_core
  <algorithm> <atomic> <chrono> <cstdint> <cstring> <functional> <memory> <mutex> <optional> <string>
  <thread> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
  <QPointer> <QSet> <QSettings> <QString> <QStringList> <QThread> <QTimer> <QUrl> <QUuid>)
set(_pellorin_pch_widgets
  ${_pellorin_pch_core}
  <QApplication> <QColor> <QGuiApplication> <QHBoxLayout> <QImage> <QLabel> <QPainter> <QPainterPath>
  <QPushButton> <QVBoxLayout> <QWidget>)
set(_pellorin_pch_tests
  ${_pellorin_pch_widgets}
  <QTemporaryDir> <gmock/gmock.h> <gtest/gtest.h>)

# _pellorin_reaches(<target> <wanted> <out>): whether <target> links <wanted>, directly or through the
# libraries it links.
function(_pellorin_reaches target wanted out)
  pellorin_link_closure(reached ${target})
  list(REMOVE_ITEM reached ${target})
  if(wanted IN_LIST reached)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(_pellorin_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    _pellorin_targets_in(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# _pellorin_moc_unit_needs_pch(<target> <out>): whether <target> lists a header that moc turns into code for
# the unit AUTOMOC compiles (a class with Q_OBJECT, Q_GADGET or Q_NAMESPACE). Without one that unit is empty,
# and loading a precompiled header (some 200 MB) for it costs seconds where the empty file costs nothing.
function(_pellorin_moc_unit_needs_pch target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  list(FILTER sources INCLUDE REGEX "\\.h$")
  foreach(header ${sources})
    get_filename_component(header ${header} ABSOLUTE BASE_DIR ${dir})
    if(EXISTS ${header})
      file(STRINGS ${header} found REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
      if(found)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# A host of one header set: a library of one empty source whose precompiled header the others reuse.
function(_pellorin_pch_host name)
  set(source ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Compiled only to make the shared precompiled header.\n")
  endif()
  add_library(${name} STATIC ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
endfunction()

# pellorin_apply_compile_speedups(): call once, after every target is defined.
function(pellorin_apply_compile_speedups)
  _pellorin_targets_in(${CMAKE_SOURCE_DIR} targets)
  if(PELLORIN_PRECOMPILED_HEADERS)
    _pellorin_pch_host(PellorinPchCore Qt6::Core)
    target_precompile_headers(PellorinPchCore PRIVATE ${_pellorin_pch_core})
    _pellorin_pch_host(PellorinPchWidgets Qt6::Widgets)
    target_precompile_headers(PellorinPchWidgets PRIVATE ${_pellorin_pch_widgets})
    if(TARGET GTest::gmock)
      _pellorin_pch_host(PellorinPchTests Qt6::Widgets GTest::gmock GTest::gtest)
      target_compile_options(PellorinPchTests PRIVATE ${_pellorin_test_options})
      target_precompile_headers(PellorinPchTests PRIVATE ${_pellorin_pch_tests})
    endif()
  endif()
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    if(PELLORIN_PRECOMPILED_HEADERS)
      # The shared headers are C++ only; a target with C sources (generated protocol code) goes without.
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.c$")
      set(core FALSE)
      if(NOT sources)
        _pellorin_reaches(${target} Qt6::Core core)
      endif()
      if(core)
        _pellorin_reaches(${target} Qt6::Widgets widgets)
        _pellorin_reaches(${target} GTest::gtest tests)
        if(tests AND TARGET PellorinPchTests)
          target_precompile_headers(${target} REUSE_FROM PellorinPchTests)
          target_compile_options(${target} PRIVATE ${_pellorin_test_options})
        elseif(widgets)
          target_precompile_headers(${target} REUSE_FROM PellorinPchWidgets)
        else()
          target_precompile_headers(${target} REUSE_FROM PellorinPchCore)
        endif()
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
          _pellorin_moc_unit_needs_pch(${target} moc_pch)
          if(NOT moc_pch)
            get_target_property(binary_dir ${target} BINARY_DIR)
            set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
          endif()
        endif()
      endif()
    endif()
    if(NOT PELLORIN_UNITY_BUILD)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    if(type STREQUAL "STATIC_LIBRARY")
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      foreach(source ${sources})
        get_filename_component(name ${source} NAME)
        if(name IN_LIST _pellorin_unity_alone)
          get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
          set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    elseif(type STREQUAL "EXECUTABLE")
      _pellorin_reaches(${target} GTest::gtest tests)
      if(NOT tests)
        continue()
      endif()
      # A test program's *Test.cpp files go eight at a time by their place in the folder's sorted list, and a
      # file put on the skip list leaves its batch without moving any other file to another one: a batch
      # that compiled still compiles. Helper sources, which several test programs share, stay alone.
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
      set(index 0)
      foreach(source ${sources})
        get_filename_component(name ${source} NAME)
        if(NOT name MATCHES "Test\\.cpp$")
          continue()
        endif()
        math(EXPR batch "${index} / 8")
        math(EXPR index "${index} + 1")
        if(NOT name IN_LIST _pellorin_unity_alone_tests)
          get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
          set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP batch${batch})
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
