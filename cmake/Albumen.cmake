# Shared build rules: every folder of src/ is one static library whose sources are
# picked up by glob, so adding a file never touches a CMakeLists.txt.

set(ALBUMEN_WARNINGS -Wall -Wextra -Wno-unused-parameter)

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

function(albumen_use_pch target)
  target_precompile_headers(${target} PRIVATE
    <algorithm> <cstdint> <cstring> <functional> <memory> <string> <vector>
    <QtCore/QByteArray> <QtCore/QString> <QtCore/QStringList> <QtCore/QList>
    <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QObject> <QtGui/QImage>)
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
  target_compile_options(${name} PRIVATE ${ALBUMEN_WARNINGS})
  albumen_use_pch(${name})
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
endfunction()
