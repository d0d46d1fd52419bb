# The release archive (target `dist`, 32-bit Windows only): what an author downloads, the plug-in and its engine
# library with Quillet's own licence and the notices of every third-party part linked into them, an installation
# text, the changes and known limits, the authors' guide with the dialogs' pictures it shows, and
# quillet-host.exe as a tool with the examples the guide runs. The developers' README stays in the repository.
# scripts/make-dist packs it the same way every time; `make dist` copies it to dist/.

# The licence notices come from the Debian packages whose parts are linked in statically.
set(QUILLET_GCC_RUNTIME_NOTICE /usr/share/doc/g++-mingw-w64-i686-posix/copyright CACHE FILEPATH
    "Licence notice of the GCC runtime libraries (libstdc++, libgcc), with the GCC Runtime Library Exception")
set(QUILLET_GPL3_TEXT /usr/share/common-licenses/GPL-3 CACHE FILEPATH
    "The GNU GPL version 3, to which the GCC Runtime Library Exception is attached")
set(QUILLET_MINGW_RUNTIME_NOTICE /usr/share/doc/mingw-w64-i686-dev/copyright CACHE FILEPATH
    "Licence notice of the mingw-w64 runtime and winpthreads")

set(QUILLET_DIST_NAME quillet-${PROJECT_VERSION}-win32)
set(QUILLET_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(QUILLET_DIST_ARCHIVE ${QUILLET_DIST_DIR}/${QUILLET_DIST_NAME}.zip)
configure_file(${CMAKE_CURRENT_LIST_DIR}/INSTALL.txt.in ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY)
# The guide names the version it describes, the one of this file's project.
configure_file(${PROJECT_SOURCE_DIR}/docs/GUIDE.html ${CMAKE_BINARY_DIR}/GUIDE.html @ONLY)

# A target that always runs: the archive's date is the last commit's, which a build cannot see change.
add_custom_target(dist
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-dist
          --out ${QUILLET_DIST_DIR} --name ${QUILLET_DIST_NAME} --source ${PROJECT_SOURCE_DIR} --strip ${CMAKE_STRIP}
          --binary $<TARGET_FILE:Quillet> --binary $<TARGET_FILE:ondrix> --binary $<TARGET_FILE:quillet-host>
          --text INSTALL.txt=${CMAKE_BINARY_DIR}/INSTALL.txt
          --text GUIDE.html=${CMAKE_BINARY_DIR}/GUIDE.html
          --text LICENSE.txt=${PROJECT_SOURCE_DIR}/LICENSE
          --text CHANGES.txt=${PROJECT_SOURCE_DIR}/CHANGES.txt
          --file dialog-jx_parse.png=${PROJECT_SOURCE_DIR}/docs/dialog-jx_parse.png
          --file dialog-jx_stringfy.png=${PROJECT_SOURCE_DIR}/docs/dialog-jx_stringfy.png
          --file dialog-jx_parsobj.png=${PROJECT_SOURCE_DIR}/docs/dialog-jx_parsobj.png
          --text demo.script=${PROJECT_SOURCE_DIR}/examples/demo.script
          --text dialogs.script=${PROJECT_SOURCE_DIR}/examples/dialogs.script
          --text book.script=${PROJECT_SOURCE_DIR}/examples/book.script
          --text data.json=${PROJECT_SOURCE_DIR}/examples/data.json
          --text duktape-LICENSE.txt=${QUILLET_BIN_DIR}/duktape-LICENSE.txt
          --text gcc-runtime-LICENSE.txt=${QUILLET_GCC_RUNTIME_NOTICE}
          --text GPL-3.txt=${QUILLET_GPL3_TEXT}
          --text mingw-w64-LICENSE.txt=${QUILLET_MINGW_RUNTIME_NOTICE}
  DEPENDS Quillet ondrix quillet-host
  VERBATIM)
