# Shared build rules: every folder of src/ is one static library whose sources are
# picked up by glob, so adding a file never touches a CMakeLists.txt.

set(ALBUMEN_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# A reference or pointer that outlives what it points at is an error, not a warning, for
# every file built here (gcc and clang name the checks differently; each compiler gets the
# ones it has). Such code works until the stack below it is reused, and then reads garbage.
include(CheckCXXCompilerFlag)
foreach(flag return-local-addr dangling-pointer dangling-reference return-stack-address
             dangling)
  string(MAKE_C_IDENTIFIER ${flag} flag_id)
  check_cxx_compiler_flag(-Werror=${flag} ALBUMEN_HAVE_WERROR_${flag_id})
  if(ALBUMEN_HAVE_WERROR_${flag_id})
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Werror=${flag}>)
  endif()
endforeach()

# Folders that hold a CMakeLists.txt of their own become part of the build.
function(albumen_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Precompiled headers: one for the libraries and one for the test programs, each compiled
# once and shared by every target of its kind through REUSE_FROM. A header of its own per
# target cost every target some ten seconds and 150 MB, and the test files each parsed
# QtWidgets, QtTest and GoogleTest again. The headers are those most of the files include.
set(ALBUMEN_PCH_HEADERS
    <algorithm> <cstdint> <cstring> <functional> <memory> <string> <vector>
    <QtCore/QByteArray> <QtCore/QString> <QtCore/QStringList> <QtCore/QList>
    <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QObject> <QtGui/QImage>
    <QtWidgets/QWidget>)
set(ALBUMEN_TEST_PCH_HEADERS ${ALBUMEN_PCH_HEADERS}
    <QtCore/QBuffer> <QtCore/QElapsedTimer> <QtCore/QProcess> <QtCore/QTemporaryDir>
    <QtCore/QTimer> <QtGui/QAction> <QtWidgets/QApplication> <QtWidgets/QComboBox>
    <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QToolButton> <QtTest/QTest>
    <gtest/gtest.h> <gmock/gmock.h>)

# Debug information: line tables and function names only (-g1) for everything built here,
# which is what a crash report's backtrace, a failing test's backtrace and a debugger's
# stack need. The variables' descriptions cost nearly a fifth of a test file's compile time,
# a quarter of a library file's and three times the objects' size; a Debug build has them
# for stepping through.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

# The test programs' own files are compiled with -O1: what they test is the libraries' code,
# optimised as the program ships it, and -O2 cost a test file a third more compile time for
# checks that run once. The test support library (picture generators, servers) keeps -O2.
set(ALBUMEN_TEST_OPTIMIZE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)

# Unity builds: a test program's or library's files are compiled a few at a time in one
# translation unit, so the headers they share are parsed, instantiated and described for
# the debugger once per batch instead of once per file. The batch stays small so that an
# edit recompiles only a handful of files.
option(ALBUMEN_UNITY_BUILD "Compile the libraries and test programs a few files at a time" ON)
set(ALBUMEN_UNITY_BATCH 8 CACHE STRING "Files per unity batch")

function(albumen_use_unity target)
  if(ALBUMEN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${ALBUMEN_UNITY_BATCH})
    # gcc takes the files of a batch for headers and warns of every fixture in an anonymous
    # namespace that a test derives from; in a batch that sharing cannot happen.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

function(albumen_use_pch target)
  if(NOT TARGET albumen_pch)
    add_library(albumen_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    set_target_properties(albumen_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(albumen_pch PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
    target_precompile_headers(albumen_pch PRIVATE ${ALBUMEN_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM albumen_pch)
endfunction()

function(albumen_use_test_pch target)
  if(NOT TARGET albumen_test_pch)
    add_library(albumen_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    set_target_properties(albumen_test_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(albumen_test_pch PRIVATE albumen_testsupport)
    target_compile_options(albumen_test_pch PRIVATE ${ALBUMEN_TEST_OPTIMIZE})
    target_precompile_headers(albumen_test_pch PRIVATE ${ALBUMEN_TEST_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM albumen_test_pch)
endfunction()

# moc runs only for targets that have a class for it. A target without one still ran moc over
# every file and compiled the empty result with the precompiled header, some two seconds each
# for dozens of test programs, benchmarks and libraries.
function(albumen_moc_where_needed target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(h|cpp)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${folder}/${source})
    endif()
    if(EXISTS ${source})
      file(STRINGS ${source} macros REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(macros)
        return()
      endif()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# albumen_library(<name> [DEPS libs...])
# Sources: every .cpp/.h/.ui/.qrc below the calling folder, except folders that
# have a CMakeLists.txt of their own (those are libraries of their own).
function(albumen_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(GLOB_RECURSE nested LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(n IN LISTS nested)
    get_filename_component(sub ${n} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(NOT sources MATCHES "\\.cpp")
    return() # a subsystem folder that has no code yet
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${A_DEPS})
  target_compile_options(${name} PRIVATE ${ALBUMEN_WARNINGS})
  albumen_use_pch(${name})
  albumen_use_unity(${name})
  albumen_moc_where_needed(${name})
endfunction()

# albumen_test(<name> [DEPS libs...]): one GoogleTest binary from the .cpp files of
# the calling folder, with a main that runs Qt offscreen.
function(albumen_test name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  # Tests mirror the library's subfolders; a folder named child/ holds helper programs
  # that the suite's own CMakeLists.txt builds apart.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  list(FILTER sources EXCLUDE REGEX "/child/")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE albumen_testsupport ${A_DEPS})
  target_compile_options(${name} PRIVATE ${ALBUMEN_WARNINGS} ${ALBUMEN_TEST_OPTIMIZE})
  albumen_use_test_pch(${name})
  albumen_use_unity(${name})
  albumen_moc_where_needed(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# albumen_benchmark(<name> [DEPS libs...]): one Google Benchmark program from the
# .cpp files of the calling folder; built, never run by the tests.
function(albumen_benchmark name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_DEPS})
  target_compile_options(${name} PRIVATE ${ALBUMEN_WARNINGS})
  albumen_use_pch(${name})
  albumen_moc_where_needed(${name})
endfunction()
