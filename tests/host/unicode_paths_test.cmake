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

host_cases_done()
