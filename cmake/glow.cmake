# Helpers shared by the folder CMakeLists files.

# Adds a folder when it has a CMakeLists.txt, so parts can arrive one by one.
function(glow_add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# glow_sources(<var> <dir>...): the .cpp/.c files of the given folders (not recursive).
function(glow_sources var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# glow_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable, run by CTest.
# Tests run from the source tree's media folder unless WORKING_DIRECTORY is given.
function(glow_add_test name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    GLOW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" GLOW_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/media)
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "GLOW_BACKEND=headless")
endfunction()
