# GoogleTest is built from the packaged sources in every preset, so the mingw and the sanitizer builds get a
# matching copy of it.
set(QUILLET_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${QUILLET_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)

# One test executable per folder: every .cpp in the calling folder, registered as one CTest test
# (under wine, one start per executable is what keeps the win32 run short).
function(quillet_add_test target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    QUILLET_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUILLET_DATA_DIR="${QUILLET_DATA_DIR}"
    QUILLET_BIN_DIR="${QUILLET_BIN_DIR}")
  quillet_warnings(${target})
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES TIMEOUT 900)
  if(CMAKE_CROSSCOMPILING)
    # Under wine a program that crashes reaches the debugger, which reports it and may still end the run
    # with status 0: the report fails the test.
    set_tests_properties(${target} PROPERTIES FAIL_REGULAR_EXPRESSION "Unhandled exception|Unhandled page fault")
  endif()
endfunction()

# Under wine only: runs the tests of `target` matching FILTER again under a user locale that wine takes from the
# environment (its code page, its decimal separator), as test `<target>_<suffix>`. ENVIRONMENT adds variables.
function(quillet_add_locale_test target suffix)
  cmake_parse_arguments(ARG "" "LOCALE;FILTER" "ENVIRONMENT" ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_test(NAME ${target}_${suffix} COMMAND ${target} --gtest_brief=1 --gtest_filter=${ARG_FILTER})
  set(environment LC_ALL=${ARG_LOCALE} LANG=${ARG_LOCALE} ${ARG_ENVIRONMENT})
  set_tests_properties(${target}_${suffix} PROPERTIES
                       ENVIRONMENT "${environment}" TIMEOUT 300)
endfunction()

# Under wine only: runs the tests of `target` matching FILTER again under each East Asian locale, whose ANSI code
# page is a double-byte one, as tests `<target>_code_page_<page>`; QUILLET_EXPECT_CODE_PAGE names the page, so
# that a test can tell a wine that took none from the locale. scripts/install-deps makes the locales.
set(QUILLET_DOUBLE_BYTE_LOCALES ja_JP.UTF-8=932 zh_CN.UTF-8=936 ko_KR.UTF-8=949 zh_TW.UTF-8=950)
function(quillet_add_double_byte_locale_tests target filter)
  foreach(entry IN LISTS QUILLET_DOUBLE_BYTE_LOCALES)
    string(REPLACE "=" ";" entry ${entry})
    list(GET entry 0 locale)
    list(GET entry 1 page)
    quillet_add_locale_test(${target} code_page_${page} LOCALE ${locale} FILTER ${filter}
                            ENVIRONMENT QUILLET_EXPECT_CODE_PAGE=${page})
  endforeach()
endfunction()
