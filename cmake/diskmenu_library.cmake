# diskmenu_library(NAME DEPS...): the static library of one src/ folder.
# Sources are the folder's *.cc files; *_test.cc files form the folder's own
# test binary NAME_tests (GoogleTest), registered with CTest when GoogleTest
# was found.
#
# diskmenu_production_warnings(TARGET): production code (the libraries and
# the programs, never the tests) builds clean under the conversion warnings
# as well as the project's own (-Wall -Wextra -Wpedantic -Wshadow):
# implicit conversions that change a value's sign or width are where a
# decoder's bounds go wrong. With DISKMENU_WERROR (scripts/test turns it on)
# any warning in production code is an error.
# The DOS-made archives the extractor tests read in place; their tests skip
# when the folder is absent.
set(DISKMENU_CORPUS_DIR "${PROJECT_SOURCE_DIR}/../shared/corpus" CACHE PATH
    "Folder of the shared archive corpus read by the extractor tests")

option(DISKMENU_WERROR "Make every warning in production code an error" OFF)

function(diskmenu_production_warnings target)
  target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion)
  if(DISKMENU_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(diskmenu_library name)
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  set(sources)
  set(tests)
  foreach(f IN LISTS all_sources)
    if(f MATCHES "_test\\.cc$")
      list(APPEND tests ${f})
    elseif(NOT f MATCHES "_main\\.cc$")
      list(APPEND sources ${f})
    endif()
  endforeach()
  if(NOT sources)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/empty.cc "")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty.cc)
  endif()
  add_library(${name} STATIC ${sources})
  diskmenu_production_warnings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  if(DISKMENU_UNIT_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} test_support GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      DISKMENU_CORPUS_DIR="${DISKMENU_CORPUS_DIR}"
      DISKMENU_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()
