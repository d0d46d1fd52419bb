# The release archive, installed as its INSTALL.txt tells an author: unpacked into a folder whose path holds
# spaces, the plug-in and its engine library copied into a plug-in folder whose path holds spaces, and loaded
# from there by full path with a plain load, as hosts do. Also what makes the archive a release: its checksum,
# its list of files, and binaries that carry no time stamp, no build folder and the project's version.
# Run by CTest with -DARCHIVE -DNAME -DLAUNCHER -DSOURCE_DIR -DVERSION -DCOPYRIGHT -DWORK_DIR.
cmake_minimum_required(VERSION 3.21)

set(failures "")
macro(failed message)
  string(APPEND failures "FAILED: ${message}\n")
endmacro()

get_filename_component(archive_dir ${ARCHIVE} DIRECTORY)
get_filename_component(archive_file ${ARCHIVE} NAME)
file(SHA256 ${ARCHIVE} digest)
file(READ ${archive_dir}/SHA256SUMS sums)
if(NOT sums STREQUAL "${digest}  ${archive_file}\n")
  failed("SHA256SUMS names the archive with its checksum: ${sums}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
set(downloads "${WORK_DIR}/My Downloads")
set(plugins "${WORK_DIR}/Publishing App/Plug Ins")
set(tools "${WORK_DIR}/Command line tools")
file(MAKE_DIRECTORY ${downloads} ${plugins} ${tools})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ARCHIVE} WORKING_DIRECTORY ${downloads} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ARCHIVE}: ${status}")
endif()

set(unpacked "${downloads}/${NAME}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${downloads} "${downloads}/*")
list(SORT files)
set(wanted CHANGES.txt GPL-3.txt GUIDE.html INSTALL.txt LICENSE.txt Quillet.nbp book.script data.json demo.script
    dialog-jx_parse.png dialog-jx_parsobj.png dialog-jx_stringfy.png dialogs.script duktape-LICENSE.txt
    gcc-runtime-LICENSE.txt mingw-w64-LICENSE.txt ondrix.dll quillet-host.exe)
list(TRANSFORM wanted PREPEND ${NAME}/)
if(NOT files STREQUAL wanted)
  failed("the archive holds ${wanted} in a folder of its own, not: ${files}")
endif()

# Notices and texts open in Notepad: Windows line ends. (file(READ) drops carriage returns, so the bytes are
# compared as hexadecimal, one pair per byte.)
file(READ "${unpacked}/INSTALL.txt" install_text)
if(NOT install_text MATCHES "^Quillet ${VERSION} ")
  failed("INSTALL.txt names the version")
endif()
file(READ "${unpacked}/INSTALL.txt" install_hex HEX)
string(REGEX REPLACE "(..)" "\\1 " install_bytes "${install_hex}")
string(REGEX MATCHALL "0a " line_ends "${install_bytes}")
string(REGEX MATCHALL "0d 0a " windows_line_ends "${install_bytes}")
list(LENGTH line_ends line_count)
list(LENGTH windows_line_ends windows_line_count)
if(line_count EQUAL 0 OR NOT line_count EQUAL windows_line_count)
  failed("INSTALL.txt has Windows line ends")
endif()
foreach(notice duktape-LICENSE.txt gcc-runtime-LICENSE.txt GPL-3.txt mingw-w64-LICENSE.txt)
  if(NOT install_text MATCHES "${notice}")
    failed("INSTALL.txt names ${notice}")
  endif()
endforeach()
# Quillet's own licence, and the notes of what this version does, which a new version must not ship without.
file(READ "${unpacked}/LICENSE.txt" licence)
set(licence_start "^MIT License\r?\n\r?\nCopyright \\(c\\) 2026 The Quillet developers\r?\n")
if(NOT licence MATCHES "${licence_start}.*Permission is hereby granted")
  failed("LICENSE.txt is Quillet's MIT licence with its copyright line")
endif()
file(READ "${unpacked}/CHANGES.txt" changes)
if(NOT changes MATCHES "\nQuillet ${VERSION}\r?\n.*Known limits:")
  failed("CHANGES.txt has a part for Quillet ${VERSION} with its known limits")
endif()
# How to check the download, with the archive's own name and the file that holds its checksum.
foreach(check "certutil -hashfile ${archive_file} SHA256" "Get-FileHash ${archive_file}" "SHA256SUMS" "LICENSE.txt"
              "CHANGES.txt")
  string(FIND "${install_text}" "${check}" at)
  if(at EQUAL -1)
    failed("INSTALL.txt says ${check}")
  endif()
endforeach()
file(READ "${unpacked}/gcc-runtime-LICENSE.txt" gcc_notice)
if(NOT gcc_notice MATCHES "GCC RUNTIME LIBRARY EXCEPTION")
  failed("the GCC notice holds the runtime library exception")
endif()

string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" source_pattern "${SOURCE_DIR}")
foreach(binary Quillet.nbp ondrix.dll quillet-host.exe)
  # The PE header's time stamp: four bytes at offset 8 of the header that the DOS header points to at 0x3C.
  file(READ "${unpacked}/${binary}" dos_header LIMIT 64 HEX)
  string(REGEX REPLACE "^.*(..)(..)(..)(..)$" "\\4\\3\\2\\1" pe_offset "${dos_header}")
  math(EXPR stamp_offset "0x${pe_offset} + 8")
  file(READ "${unpacked}/${binary}" stamp OFFSET ${stamp_offset} LIMIT 4 HEX)
  if(NOT stamp STREQUAL "00000000")
    failed("${binary} carries no time stamp in its PE header (found ${stamp})")
  endif()
  file(STRINGS "${unpacked}/${binary}" build_paths REGEX "${source_pattern}")
  if(build_paths)
    failed("${binary} holds no path of the build's folder: ${build_paths}")
  endif()
endforeach()
# The version resource's texts are UTF-16: "FileVersion", its end, padding to four bytes, then the value.
function(utf16_hex text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} ${hex} PARENT_SCOPE)
endfunction()
utf16_hex(FileVersion version_key_hex)
utf16_hex(${VERSION} version_hex)
utf16_hex(LegalCopyright copyright_key_hex)
utf16_hex("${COPYRIGHT}" copyright_hex)
foreach(binary Quillet.nbp ondrix.dll quillet-host.exe)
  file(READ "${unpacked}/${binary}" binary_hex HEX)
  if(NOT binary_hex MATCHES "${version_key_hex}0000(0000)?${version_hex}0000")
    failed("${binary}'s version resource has the FileVersion ${VERSION}")
  endif()
  if(NOT binary_hex MATCHES "${copyright_key_hex}0000(0000)?${copyright_hex}0000")
    failed("${binary}'s version resource has the copyright line ${COPYRIGHT}")
  endif()
endforeach()

# Installed as INSTALL.txt says; the tool in a folder of its own, so that nothing but the plug-in's own search
# can find the engine library.
file(COPY "${unpacked}/Quillet.nbp" "${unpacked}/ondrix.dll" DESTINATION ${plugins})
file(COPY "${unpacked}/quillet-host.exe" DESTINATION ${tools})
set(HOST "${tools}/quillet-host.exe")
include(${CMAKE_CURRENT_LIST_DIR}/../host/run_host.cmake)
set(load --plain-load --plugin "${plugins}/Quillet.nbp")
file(WRITE ${WORK_DIR}/actions.script [=[
jx_init
jx_parse '{"a":[10,20]}' a 1 element
jx_stringfy 'say "hi"' literal
jx_parsobj '{"name":"Ada","n":2.5}' name who
print "[element] [literal] [who]"
]=])
file(WRITE ${WORK_DIR}/engine.script "jx_parse '[1]' a 0 element\n")

host_case("every action, the plug-in loaded plainly by full path from a folder with spaces"
  ARGS ${load} --quiet --unattended --strict actions.script STATUS 0 EXACT_OUT "20 \"say \"hi\"\" Ada\n" ERR "^$")
host_case("--version: the host's and the plug-in's version resource say the project's version"
  ARGS ${load} --version STATUS 0 OUT "^quillet-host ${VERSION}\nQuillet.nbp ${VERSION} ")

# Without the engine library, the message is the one INSTALL.txt shows an author.
file(REMOVE "${plugins}/ondrix.dll")
set(missing "the engine library ondrix.dll was not found in [^\r\n,]+, [^\r\n]+ nor [A-Za-z]:.[^\r\n]+")
if(NOT install_text MATCHES "${missing}")
  failed("INSTALL.txt shows the message of a missing engine library")
endif()
host_case("without ondrix.dll, the engine's actions name the file and the folder"
  ARGS ${load} --quiet --unattended engine.script STATUS 0 ERR "^\\[message box\\] engine.script:1: ${missing}\n$")
string(REGEX REPLACE "[/\\\\]" "." plugins_pattern "${plugins}")
host_case("... the plug-in's own folder first, spaces and all, then the program's"
  ARGS ${load} --quiet --unattended engine.script STATUS 0 ERR "${plugins_pattern}, [^\r\n]+Command line tools nor ")

if(failures)
  string(APPEND HOST_FAILURES "${failures}")
endif()
host_cases_done()
