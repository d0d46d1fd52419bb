# Every action script the README shows runs as written, from the repository's folder as a reader would run
# it, and prints what the README says it prints; every script in examples/ runs from elsewhere (its loads are
# taken from its own folder). README scripts are the blocks fenced as ```quillet-script; a block fenced as
# ```quillet-output right after one is what `quillet-host --quiet --unattended` prints for it, both streams.
# Run by CTest with -DHOST -DLAUNCHER -DSOURCE_DIR -DWORK_DIR.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/run_host.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(script_fence "```quillet-script\n")
set(output_fence "```quillet-output\n")
file(READ ${SOURCE_DIR}/README.md rest)
string(REPLACE "\r\n" "\n" rest "${rest}")
set(count 0)
while(TRUE)
  string(FIND "${rest}" "${script_fence}" start)
  if(start EQUAL -1)
    break()
  endif()
  math(EXPR count "${count} + 1")
  string(LENGTH "${script_fence}" fence_length)
  math(EXPR start "${start} + ${fence_length}")
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "```" end)
  string(SUBSTRING "${rest}" 0 ${end} script)
  string(SUBSTRING "${rest}" ${end} -1 rest)
  string(SUBSTRING "${rest}" 3 -1 rest)
  file(WRITE ${WORK_DIR}/readme-${count}.script "${script}")
  string(REGEX MATCH "^[^\n]*\n" first_line "${script}")

  # The next fenced block is this script's output when it is fenced as such.
  string(FIND "${rest}" "```" next)
  set(expected "")
  if(NOT next EQUAL -1)
    string(SUBSTRING "${rest}" ${next} -1 after)
    string(FIND "${after}" "${output_fence}" at)
    if(at EQUAL 0)
      string(LENGTH "${output_fence}" fence_length)
      string(SUBSTRING "${after}" ${fence_length} -1 after)
      string(FIND "${after}" "```" end)
      string(SUBSTRING "${after}" 0 ${end} output)
      file(WRITE ${WORK_DIR}/readme-${count}.output "${output}")
      set(expected MERGED_FILE ${WORK_DIR}/readme-${count}.output)
    endif()
  endif()
  host_case("README script ${count}, which starts: ${first_line}" ARGS --quiet --unattended -
    INPUT_FILE ${WORK_DIR}/readme-${count}.script CWD ${SOURCE_DIR} STATUS 0 ${expected})
endwhile()
if(count EQUAL 0)
  message(FATAL_ERROR "README.md shows no script fenced as ```quillet-script")
endif()

file(GLOB examples ${SOURCE_DIR}/examples/*.script)
if(NOT examples)
  message(FATAL_ERROR "examples/ holds no *.script")
endif()
foreach(example IN LISTS examples)
  get_filename_component(name ${example} NAME)
  host_case("examples/${name}" ARGS --unattended ${example} STATUS 0 NOT_ERR "quillet-host:|: warning:")
endforeach()

host_cases_done()
