# Which source folder may include and link which: the one table of the tree's layers, bottom first. The build
# adds the folders in this order and fails to configure when a folder's target links a library the folder's row
# does not allow (quillet_check_layer_links below); the test `layering` (cmake/layering_test.cmake) fails on
# every `#include "x/..."` in a folder's sources that the row does not allow, naming the file, the line and the
# include.
#
#   quillet_layer(FOLDER [USES FOLDER...] [HEADERS FOLDER/HEADER...])
#
# A folder may include its own headers. USES names the folders whose headers it may include and whose
# libraries it may link. HEADERS names single headers of other folders that it may include without linking
# anything of theirs: header-only code, or the declarations of a library that is loaded by path at run time.
# Both may only name folders of earlier rows, so no two folders can include each other, and the order of the
# rows is also the order in which the libraries link.
macro(quillet_layers_table)
  quillet_layer(unicode)
  quillet_layer(platform USES unicode)
  quillet_layer(runtime USES platform unicode)
  quillet_layer(json USES runtime platform unicode)
  # The engine library is a shared library of its own that links nothing of ours: it compiles in the
  # header-only UTF-8 codec, code page table and floating-point setting.
  quillet_layer(ondrix HEADERS unicode/utf8_codec.h platform/cp1252.h runtime/floating_point_environment.h
                               runtime/x87_precision.h runtime/checked_size.h)
  # The wrappers call the engine library through a table of its functions filled at first use, never by linking.
  quillet_layer(engine USES runtime platform unicode HEADERS ondrix/ondrix.h)
  quillet_layer(plugin USES engine json runtime platform unicode)
  # The host knows the plug-in only through its exports: it loads it by path, as a host application does. It
  # reads the engines' time-limit setting as they do, to warn of one they will not use.
  quillet_layer(host USES platform unicode HEADERS plugin/host_api.h engine/script_time_limit_setting.h)
endmacro()

set(QUILLET_LAYERS "")

function(quillet_layer folder)
  cmake_parse_arguments(ARG "" "" "USES;HEADERS" ${ARGN})
  set(below ${QUILLET_LAYERS})
  foreach(header IN LISTS ARG_HEADERS)
    string(REGEX REPLACE "/.*" "" used ${header})
    list(APPEND used_folders ${used})
  endforeach()
  foreach(used IN LISTS ARG_USES used_folders)
    if(NOT used IN_LIST below)
      message(FATAL_ERROR "layers table: ${folder} uses ${used}, which is not a folder of an earlier row")
    endif()
  endforeach()
  set(QUILLET_LAYERS ${QUILLET_LAYERS} ${folder} PARENT_SCOPE)
  set(QUILLET_LAYER_${folder}_USES ${ARG_USES} PARENT_SCOPE)
  set(QUILLET_LAYER_${folder}_HEADERS ${ARG_HEADERS} PARENT_SCOPE)
endfunction()

quillet_layers_table()

# Sets `result` to TRUE when a source of `folder` may include `header` (as written between the quotes).
# Headers from outside the repository's folders (Duktape's, say) are not the table's concern; the folders
# that are not in the table (tests/, bench/...) are above every row.
function(quillet_layer_allows folder header result)
  string(REGEX REPLACE "/.*" "" target ${header})
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  if(header MATCHES "^\\.\\./|/\\.\\./")
    set(allowed FALSE)  # a path that climbs out of the include root could reach any folder
  elseif(NOT header MATCHES "/" OR NOT IS_DIRECTORY ${root}/${target} OR target STREQUAL folder)
    set(allowed TRUE)
  elseif(target IN_LIST QUILLET_LAYER_${folder}_USES OR header IN_LIST QUILLET_LAYER_${folder}_HEADERS)
    set(allowed TRUE)
  else()
    set(allowed FALSE)
  endif()
  set(${result} ${allowed} PARENT_SCOPE)
endfunction()

# Fails the configuration when a target of a folder links a library of ours from a folder that its row does not
# name in USES: the links follow the same table as the includes. Called once every folder has been added.
function(quillet_check_layer_links)
  foreach(folder IN LISTS QUILLET_LAYERS)
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(links ${target} LINK_LIBRARIES)
      foreach(linked IN LISTS links)
        if(NOT TARGET ${linked})
          continue()
        endif()
        get_target_property(linked_dir ${linked} SOURCE_DIR)
        file(RELATIVE_PATH linked_folder ${PROJECT_SOURCE_DIR} ${linked_dir})
        string(REGEX REPLACE "/.*" "" linked_folder "${linked_folder}")
        if(linked_folder IN_LIST QUILLET_LAYERS AND NOT linked_folder STREQUAL folder AND
           NOT linked_folder IN_LIST QUILLET_LAYER_${folder}_USES)
          message(FATAL_ERROR "${folder}/: ${target} links ${linked} of ${linked_folder}/, which the layers table "
                              "(cmake/QuilletLayers.cmake) does not let ${folder}/ use")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
