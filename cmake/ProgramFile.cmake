# The program file KESTRUM.EXE and the build values of the program's defences.
#
# tools/mzgen writes KESTRUM.EXE and the same bytes as an include for the
# machine's shipped copy. The build values below are fixed for each build and
# reach both the machine and the program as compile definitions.

set(KESTRUM_BUILD_MODE_CODE "QX7B" CACHE STRING
    "First program parameter that makes the program write its header source text (4 characters)")
set(KESTRUM_HEADER_SOURCE_NAME "HDRZ" CACHE STRING
    "Name of the header source text the build mode writes (4 characters, no extension)")
set(KESTRUM_MEMORY_PATTERN "5B 4D 4C 50 9C 4B 53 54" CACHE STRING
    "Code pattern of the resident virus, 8 hexadecimal bytes (only the first 5 are searched)")
set(KESTRUM_PATTERN_MASK "A7" CACHE STRING
    "One hexadecimal byte combined by exclusive-or with byte 0 of the stored pattern")

foreach(value IN ITEMS KESTRUM_BUILD_MODE_CODE KESTRUM_HEADER_SOURCE_NAME)
  string(LENGTH "${${value}}" length)
  if(NOT length EQUAL 4 OR NOT "${${value}}" MATCHES "^[A-Za-z0-9]+$")
    message(FATAL_ERROR "${value} must be 4 letters or digits, not '${${value}}'")
  endif()
endforeach()
if(NOT KESTRUM_PATTERN_MASK MATCHES "^[0-9A-Fa-f][0-9A-Fa-f]$")
  message(FATAL_ERROR "KESTRUM_PATTERN_MASK must be one hexadecimal byte, not '${KESTRUM_PATTERN_MASK}'")
endif()
string(REGEX MATCHALL "[0-9A-Fa-f]+" pattern_bytes "${KESTRUM_MEMORY_PATTERN}")
list(LENGTH pattern_bytes pattern_length)
if(NOT pattern_length EQUAL 8)
  message(FATAL_ERROR "KESTRUM_MEMORY_PATTERN must be 8 hexadecimal bytes, not '${KESTRUM_MEMORY_PATTERN}'")
endif()
# Stored form: byte 0 masked, so the program's own copy of the pattern never
# matches a search of memory.
set(stored_pattern)
foreach(byte IN LISTS pattern_bytes)
  if(NOT byte MATCHES "^[0-9A-Fa-f][0-9A-Fa-f]$")
    message(FATAL_ERROR "KESTRUM_MEMORY_PATTERN: '${byte}' is not one hexadecimal byte")
  endif()
  list(LENGTH stored_pattern index)
  if(index EQUAL 0)
    math(EXPR masked "0x${byte} ^ 0x${KESTRUM_PATTERN_MASK}" OUTPUT_FORMAT HEXADECIMAL)
    list(APPEND stored_pattern "${masked}")
  else()
    list(APPEND stored_pattern "0x${byte}")
  endif()
endforeach()
list(JOIN stored_pattern "," stored_pattern_text)

target_compile_definitions(kmachine PUBLIC
  KESTRUM_BUILD_MODE_CODE="${KESTRUM_BUILD_MODE_CODE}"
  KESTRUM_HEADER_SOURCE_NAME="${KESTRUM_HEADER_SOURCE_NAME}"
  KESTRUM_MEMORY_PATTERN=${stored_pattern_text}
  KESTRUM_PATTERN_MASK=0x${KESTRUM_PATTERN_MASK})

# Stage 0: the program file itself.
set(KESTRUM_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KESTRUM_GENERATED_DIR})
add_executable(mzgen tools/mzgen/mzgen.cpp)
target_compile_options(mzgen PRIVATE ${KESTRUM_WARNINGS})
add_custom_command(
  OUTPUT ${KESTRUM_GENERATED_DIR}/KESTRUM.EXE ${KESTRUM_GENERATED_DIR}/kestrum_exe.inc
  COMMAND mzgen ${KESTRUM_GENERATED_DIR}/KESTRUM.EXE ${KESTRUM_GENERATED_DIR}/kestrum_exe.inc
  DEPENDS mzgen
  COMMENT "Writing KESTRUM.EXE"
  VERBATIM)
target_sources(kmachine PRIVATE ${KESTRUM_GENERATED_DIR}/kestrum_exe.inc)
set_source_files_properties(${CMAKE_SOURCE_DIR}/machine/core/shipped_program.cpp PROPERTIES
  OBJECT_DEPENDS ${KESTRUM_GENERATED_DIR}/kestrum_exe.inc)
