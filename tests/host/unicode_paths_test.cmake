# quillet-host in folders and with files whose names are not ASCII, as authors unpack and save them: a folder
# with spaces and accents (in code page 1252), one whose letters 1252 lacks (Greek), and scripts saved as UTF-8
# with its mark and as UTF-16 in both byte orders. The win32 build runs under wine in code page 1252.
# Run by CTest with -DHOST -DLAUNCHER -DPLUGIN -DENGINE_LIBRARY -DFIXTURES -DWORK_DIR -DWINDOWS.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/run_host.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(accented "${WORK_DIR}/Mes Documents/Éditions Ångström")
set(greek "${WORK_DIR}/Εκδόσεις Άλφα")
get_filename_component(host_name ${HOST} NAME)
foreach(folder IN ITEMS "${accented}" "${greek}")
  file(MAKE_DIRECTORY "${folder}")
  file(COPY ${HOST} ${PLUGIN} ${ENGINE_LIBRARY} DESTINATION "${folder}")
  file(WRITE "${folder}/données été.json" "{\"n\":1}")
  file(WRITE "${folder}/data.json" "{\"n\":2}")
  file(COPY ${FIXTURES}/utf8_bom.script ${FIXTURES}/utf16le.script ${FIXTURES}/utf16be.script DESTINATION "${folder}")
endforeach()
file(WRITE "${greek}/plain.script" "load d data.json\njx_parsobj [d] n n\nprint n=[n]\n")
file(WRITE "${WORK_DIR}/hello.script" "print hi\n")
file(WRITE "${WORK_DIR}/who.script" "print [who]\n")

if(WINDOWS)
  set(eol "0d0a")
else()
  set(eol "0a")
endif()

# Standard output's bytes, as written, against `hex` (the host prints texts in the code page, 1252 here).
function(output_is description file hex)
  file(READ "${file}" got HEX)
  if(NOT got STREQUAL hex)
    string(APPEND HOST_FAILURES "FAILED: ${description}\n  standard output is ${got}, wanted ${hex}\n")
    set(HOST_FAILURES "${HOST_FAILURES}" PARENT_SCOPE)
  else()
    message(STATUS "ok: ${description}: the bytes printed")
  endif()
endfunction()

host_case("unpacked into a folder with spaces and accents, the host finds the plug-in beside itself"
  COPY "${accented}/${host_name}" ARGS --version STATUS 0 OUT "^quillet-host [^\n]+\nQuillet.nbp [^\n]+\n$")
host_case("and in a folder whose letters the code page lacks"
  COPY "${greek}/${host_name}" ARGS --version STATUS 0 OUT "^quillet-host [^\n]+\nQuillet.nbp [^\n]+\n$")
host_case("a script in that folder, named on the command line, loads the file beside it"
  ARGS --quiet "${greek}/plain.script" STATUS 0 EXACT_OUT "n=2\n" ERR "^$")
host_case("--plugin names a plug-in in that folder" ARGS --quiet --plugin "${greek}/Quillet.nbp" hello.script
  STATUS 0 EXACT_OUT "hi\n")

# n=1 été ? : the accented data file's name opens, the text reaches the plug-in in 1252, Ж becomes ?.
set(printed "6e3d3120e974e9203f${eol}")
foreach(script IN ITEMS utf8_bom utf16le utf16be)
  foreach(where IN ITEMS accented greek)
    host_case("${script}.script in the ${where} folder, run from there"
      COPY "${${where}}/${host_name}" CWD "${${where}}" ARGS --quiet ${script}.script STATUS 0
      OUTPUT_FILE "${WORK_DIR}/${script}-${where}.out"
      ERR "^${script}.script:4: warning: code page 1252 has no U\\+0416, so the plug-in gets \\? for it\n$")
    output_is("${script}.script in the ${where} folder" "${WORK_DIR}/${script}-${where}.out" "${printed}")
  endforeach()
endforeach()
host_case("a UTF-8 script named by its full path in the accented folder" ARGS --quiet "${accented}/utf8_bom.script"
  STATUS 0 OUTPUT_FILE "${WORK_DIR}/full-path.out" ERR "utf8_bom.script:4: warning: code page 1252 has no U\\+0416")
output_is("a UTF-8 script named by its full path" "${WORK_DIR}/full-path.out" "${printed}")

# --arg: on Windows the wide command line in the code page (Ångström Ж: C5 6E 67 73 74 72 F6 6D, then ? with a
# warning); on Linux the bytes as given.
if(WINDOWS)
  host_case("--arg values reach the plug-in in the code page" ARGS --quiet --arg who "Ångström Ж" who.script
    STATUS 0 OUTPUT_FILE "${WORK_DIR}/arg.out"
    ERR "^quillet-host: warning: --arg who: code page 1252 has no U\\+0416, so the plug-in gets \\? for it\n$")
  output_is("--arg values in the code page" "${WORK_DIR}/arg.out" "c56e67737472f66d203f${eol}")
else()
  host_case("--arg values reach the plug-in as given" ARGS --quiet --arg who "Ångström Ж" who.script
    STATUS 0 OUTPUT_FILE "${WORK_DIR}/arg.out" ERR "^$")
  output_is("--arg values as given" "${WORK_DIR}/arg.out" "c3856e67737472c3b66d20d096${eol}")
endif()

# Every line in one encoding: redirected, the host's messages are in the code page as the plug-in's texts are,
# a folder's name in --version and in a message box alike (É is C9 in 1252, and never UTF-8's C3 89).
function(bytes_hold description file hex)
  file(READ "${file}" got HEX)
  string(FIND "${got}" "${hex}" at)
  if(at EQUAL -1 OR got MATCHES "c389")
    string(APPEND HOST_FAILURES
           "FAILED: ${description}\n  the bytes are ${got}, wanted ${hex} among them and no c389\n")
    set(HOST_FAILURES "${HOST_FAILURES}" PARENT_SCOPE)
  else()
    message(STATUS "ok: ${description}: the bytes written")
  endif()
endfunction()
if(WINDOWS)
  host_case("--version from the accented folder, redirected" COPY "${accented}/${host_name}" ARGS --version STATUS 0
    OUTPUT_FILE "${WORK_DIR}/version.out")
  # "Éditions Ångström" in 1252
  bytes_hold("the folder in --version is in the code page" "${WORK_DIR}/version.out"
    "c9646974696f6e7320c56e67737472f66d")
  set(editor "${WORK_DIR}/Program Files/Éditeur")
  file(MAKE_DIRECTORY "${editor}")
  file(COPY ${HOST} ${PLUGIN} DESTINATION "${editor}")
  file(WRITE "${WORK_DIR}/init.script" "jx_init\n")
  host_case("the message box of a missing engine library, redirected" COPY "${editor}/${host_name}"
    ARGS --quiet --unattended init.script STATUS 0 ERROR_FILE "${WORK_DIR}/missing-engine.err")
  # "[message box] init.script:1: " and later "\Éditeur" in 1252
  bytes_hold("the message box line starts as every line" "${WORK_DIR}/missing-engine.err"
    "5b6d65737361676520626f785d20696e69742e7363726970743a313a20")
  bytes_hold("the folder in the message box is in the code page" "${WORK_DIR}/missing-engine.err"
    "5cc9646974657572")
  # In a console window, wide characters: wine gives a program run on a terminal a console, whose text reaches
  # the terminal as UTF-8, so every letter of a folder 1252 lacks shows (`script` gives the run a terminal). The
  # terminal is made wide enough for the whole line: the console breaks a line at the terminal's width, and
  # where the folder falls depends on where the build folder lies.
  set(cyrillic "${accented}/Плагины")
  file(MAKE_DIRECTORY "${cyrillic}")
  file(COPY ${HOST} ${PLUGIN} DESTINATION "${cyrillic}")
  find_program(SCRIPT_PROGRAM script REQUIRED)
  execute_process(COMMAND ${SCRIPT_PROGRAM} -qec "stty cols 1000; '${LAUNCHER}' '${cyrillic}/${host_name}' --version"
                          /dev/null
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE shown ERROR_VARIABLE shown)
  string(ASCII 27 escape)
  string(REGEX REPLACE "${escape}\\[[0-9;?]*[A-Za-z]" "" shown "${shown}")  # the console's cursor moves
  if(NOT status EQUAL 0 OR NOT shown MATCHES "Éditions Ångström.Плагины.Quillet.nbp")
    string(APPEND HOST_FAILURES "FAILED: --version in a console window shows the folder as it is\n"
                  "  status ${status}, it shows:\n${shown}\n")
  else()
    message(STATUS "ok: --version in a console window shows the folder as it is")
  endif()
endif()
host_cases_done()
