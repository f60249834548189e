# The source tree's layers as libraries, from the table in tools/layers.txt.
#
# Each layer is one static library of the .cpp files below its folder (less
# those of a layer below it). Includes are written from the source root
# ("machine/dos/dos.h"), so each layer gets an include root of its own in the
# build tree that holds links to its folder alone; a layer sees what its own
# root and the layers it links show, and an include of a folder it may not use
# is not found: the build refuses it.

set(KESTRUM_LAYER_TABLE ${CMAKE_SOURCE_DIR}/tools/layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTRUM_LAYER_TABLE})

# The library name of a layer folder: machine/dos -> kmachine_dos.
function(kestrum_layer_target folder out)
  string(REPLACE "/" "_" name "k${folder}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

file(STRINGS ${KESTRUM_LAYER_TABLE} layer_lines REGEX "^[a-z]")
set(KESTRUM_LAYERS)
foreach(line IN LISTS layer_lines)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words folder)
  set(public)
  set(private)
  set(side public)
  foreach(word IN LISTS words)
    if(word STREQUAL "|")
      set(side private)
    else()
      list(APPEND ${side} ${word})
    endif()
  endforeach()
  list(APPEND KESTRUM_LAYERS ${folder})
  set(layer_public_${folder} ${public})
  set(layer_private_${folder} ${private})
endforeach()

foreach(folder IN LISTS KESTRUM_LAYERS)
  kestrum_layer_target(${folder} target)
  kestrum_glob(sources ${folder})
  foreach(other IN LISTS KESTRUM_LAYERS)
    if(other MATCHES "^${folder}/")
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${other}/")
    endif()
  endforeach()
  list(FILTER sources EXCLUDE REGEX ".*/expected_header_[a-z0-9]+\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/app/main\\.cpp$")

  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)

  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  target_compile_options(${target} PRIVATE ${KESTRUM_WARNINGS})
  foreach(dep IN LISTS layer_public_${folder})
    kestrum_layer_target(${dep} dep_target)
    target_link_libraries(${target} PUBLIC ${dep_target})
  endforeach()
  foreach(dep IN LISTS layer_private_${folder})
    kestrum_layer_target(${dep} dep_target)
    target_link_libraries(${target} PRIVATE ${dep_target})
  endforeach()
endforeach()
