# Compile options shared by every target of ours. Third-party sources (Duktape, GoogleTest) keep their own.
option(QUILLET_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# Off only for `make run`, which needs the plug-in and the host but neither GoogleTest nor the corpora.
option(QUILLET_TESTS "Build the tests (needs GoogleTest's sources)" ON)

option(QUILLET_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(QUILLET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUILLET_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLET_FUZZ needs clang for both C and C++ (CC=clang-14 CXX=clang++-14)")
  endif()
  # Everything, Duktape and the plug-in included, carries libFuzzer's coverage hooks and both sanitizers, so
  # that a fault anywhere on the way from the fuzzer's bytes is found and reported where it happens. Only the
  # fuzz targets themselves link libFuzzer (fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # The DLLs and programs must run on a bare Windows: no mingw runtime DLLs beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # Every PC that runs a Windows 7 or later host has SSE2, and the text scanning loops use it. Floating
  # point stays on the x87 unit (the JSON numbers' extended type lives there).
  add_compile_options(-msse2)
  # A release must come out byte for byte the same from the same sources, wherever they were cloned: no link
  # time in the PE headers, and no clone's folder in __FILE__ (Duktape's error paths carry it). Debug
  # information keeps its full paths for debugging here; the release strips it (scripts/make-dist).
  add_link_options(-Wl,--no-insert-timestamp)
  add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/= -fmacro-prefix-map=${CMAKE_BINARY_DIR}/=)
endif()

# The Windows version resource of a file of ours (the two DLLs and quillet-host.exe): the project's version,
# which is also --version's and the release's, its copyright line, and the file's own name and description.
function(quillet_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(QUILLET_RC_DESCRIPTION "${description}")
  get_target_property(QUILLET_RC_NAME ${target} OUTPUT_NAME)
  if(NOT QUILLET_RC_NAME)
    set(QUILLET_RC_NAME ${target})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(QUILLET_RC_FILE_TYPE VFT_APP)
    set(QUILLET_RC_FILE "${QUILLET_RC_NAME}.exe")
  else()
    set(QUILLET_RC_FILE_TYPE VFT_DLL)
    set(QUILLET_RC_FILE "${QUILLET_RC_NAME}.dll")
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(suffix)
    set(QUILLET_RC_FILE "${QUILLET_RC_NAME}${suffix}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
endfunction()

# Warnings as errors for our own code only.
function(quillet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)
endfunction()

# A static library of ours from every .cpp in the listed folders (relative to the calling CMakeLists).
function(quillet_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  quillet_warnings(${target})
endfunction()

# The public data that tests, benchmarks and fuzzers read (the JSON conformance suite, the benchmark corpora)
# ships in the repository, so a clone anywhere builds and tests on its own.
set(QUILLET_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)
