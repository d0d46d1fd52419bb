# Compiles the engine's Duktape object first thing in a fresh build tree, as a single-file rebuild from an IDE
# does, before anything else of the build has run, and checks that it is the patched engine: the object calls
# the correctly rounded decimal conversion. An object compiled from the packaged source would give wrongly
# rounded numbers, and the build would then take it for up to date.
# Expects SOURCE_DIR, WORK_DIR, C_COMPILER, CXX_COMPILER and MAKE_PROGRAM.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G "Unix Makefiles" -DQUILLET_TESTS=OFF
          -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  RESULT_VARIABLE configured OUTPUT_QUIET)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring a fresh build tree failed")
endif()
execute_process(COMMAND ${MAKE_PROGRAM} -C ${WORK_DIR}/ondrix duktape_build.c.o RESULT_VARIABLE compiled
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "compiling the Duktape object alone failed:\n${output}")
endif()
file(GLOB_RECURSE objects ${WORK_DIR}/ondrix/*duktape_build.c.o)
if(NOT objects)
  message(FATAL_ERROR "no Duktape object was made:\n${output}")
endif()
file(STRINGS ${objects} calls REGEX "ondrix_decimal_to_double")
if(NOT calls)
  message(FATAL_ERROR "the Duktape object was compiled from the packaged, unpatched source")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
