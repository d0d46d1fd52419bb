# Runs quillet-host as a person does, from a CMake script (cmake -P), and checks its exit status and each
# output stream. Expects HOST (the program), LAUNCHER (wine for the win32 build, else empty) and WORK_DIR.
# Every case runs even when an earlier one failed; host_cases_done() then fails the test with all of them.
#
#   host_case(DESCRIPTION
#     ARGS ...            the command line after the program
#     STATUS n            the exit status wanted
#     INPUT_FILE path     standard input (default: none)
#     OUTPUT_FILE path    standard output goes to this file (/dev/full, say) instead of being checked
#     ERROR_FILE path     standard error goes to this file instead of being checked
#     CWD dir             where it runs (default: WORK_DIR)
#     PROGRAM path        run this instead of HOST (a link to it, say); no LAUNCHER then
#     COPY path           run this copy of HOST (in another folder, say), with the LAUNCHER
#     ENV NAME=VALUE...   run with these environment variables set
#     OUT regex / ERR regex / NOT_ERR regex      checks on standard output and standard error
#     EXACT_OUT text      standard output exactly (line ends as on Linux)
#     MERGED_FILE path    both streams together, in the order written, exactly as this file holds)
set(HOST_FAILURES "")

if(LAUNCHER)
  # Wine's server outlives each program by a few seconds and keeps the output pipes it inherited from the
  # program that started it; execute_process waits for those pipes to close. A first run with no pipes of
  # ours starts the server, and the cases, run one right after another, keep it up.
  execute_process(COMMAND ${LAUNCHER} ${HOST} --help OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
endif()

function(host_case description)
  cmake_parse_arguments(C "" "STATUS;INPUT_FILE;OUTPUT_FILE;ERROR_FILE;CWD;PROGRAM;COPY;OUT;ERR;NOT_ERR;EXACT_OUT;MERGED_FILE"
                        "ARGS;ENV" ${ARGN})
  if(NOT C_CWD)
    set(C_CWD ${WORK_DIR})
  endif()
  set(command ${LAUNCHER} ${HOST})
  if(C_PROGRAM)
    set(command ${C_PROGRAM})
  endif()
  if(C_COPY)
    set(command ${LAUNCHER} ${C_COPY})
  endif()
  if(C_ENV)
    set(command ${CMAKE_COMMAND} -E env ${C_ENV} ${command})
  endif()
  set(input "")
  if(C_INPUT_FILE)
    set(input INPUT_FILE ${C_INPUT_FILE})
  endif()
  if(C_OUTPUT_FILE)
    list(APPEND input OUTPUT_FILE ${C_OUTPUT_FILE})
  endif()
  if(C_ERROR_FILE)
    list(APPEND input ERROR_FILE ${C_ERROR_FILE})
  endif()
  if(C_MERGED_FILE)
    execute_process(COMMAND ${command} ${C_ARGS} ${input} WORKING_DIRECTORY ${C_CWD} RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(err "${out}")
  else()
    execute_process(COMMAND ${command} ${C_ARGS} ${input} WORKING_DIRECTORY ${C_CWD} RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  # The Windows build writes CR LF line ends; what is compared is the text.
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")

  set(problems "")
  if(DEFINED C_STATUS AND NOT status STREQUAL C_STATUS)
    string(APPEND problems "  exit status ${status}, wanted ${C_STATUS}\n")
  endif()
  if(DEFINED C_OUT AND NOT out MATCHES "${C_OUT}")
    string(APPEND problems "  standard output does not match: ${C_OUT}\n")
  endif()
  if(DEFINED C_EXACT_OUT AND NOT out STREQUAL C_EXACT_OUT)
    string(APPEND problems "  standard output is not exactly: ${C_EXACT_OUT}\n")
  endif()
  if(DEFINED C_ERR AND NOT err MATCHES "${C_ERR}")
    string(APPEND problems "  standard error does not match: ${C_ERR}\n")
  endif()
  if(DEFINED C_NOT_ERR AND err MATCHES "${C_NOT_ERR}")
    string(APPEND problems "  standard error matches what it must not: ${C_NOT_ERR}\n")
  endif()
  if(C_MERGED_FILE)
    file(READ ${C_MERGED_FILE} wanted)
    if(NOT out STREQUAL wanted)
      string(APPEND problems "  the output differs from ${C_MERGED_FILE}, which holds:\n${wanted}\n")
    endif()
  endif()
  # A sanitizer's report (a leak found at exit, say) fails any run, whatever else it printed.
  if(err MATCHES "Sanitizer|runtime error")
    string(APPEND problems "  a sanitizer reported a fault\n")
  endif()

  if(problems)
    string(JOIN " " shown ${C_ARGS})
    string(APPEND HOST_FAILURES "FAILED: ${description}\n  quillet-host ${shown}\n${problems}"
                  "  --- standard output ---\n${out}\n  --- standard error ---\n${err}\n")
    set(HOST_FAILURES "${HOST_FAILURES}" PARENT_SCOPE)
  else()
    message(STATUS "ok: ${description}")
  endif()
endfunction()

function(host_cases_done)
  if(HOST_FAILURES)
    message(FATAL_ERROR "\n${HOST_FAILURES}")
  endif()
endfunction()
