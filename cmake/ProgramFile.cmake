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

foreach(layer IN ITEMS kmachine_pc ksystem)
  target_compile_definitions(${layer} PUBLIC
    KESTRUM_BUILD_MODE_CODE="${KESTRUM_BUILD_MODE_CODE}"
    KESTRUM_HEADER_SOURCE_NAME="${KESTRUM_HEADER_SOURCE_NAME}"
    KESTRUM_MEMORY_PATTERN=${stored_pattern_text}
    KESTRUM_PATTERN_MASK=0x${KESTRUM_PATTERN_MASK})
endforeach()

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
# One target owns the generated files, so that no two targets run the
# command at once; the machine and the first stage wait for it.
add_custom_target(kestrum_program_file
  DEPENDS ${KESTRUM_GENERATED_DIR}/KESTRUM.EXE ${KESTRUM_GENERATED_DIR}/kestrum_exe.inc)
add_dependencies(kmachine_pc kestrum_program_file)
set_source_files_properties(${CMAKE_SOURCE_DIR}/machine/pc/shipped_program.cpp PROPERTIES
  OBJECT_DEPENDS ${KESTRUM_GENERATED_DIR}/kestrum_exe.inc)

# Stage 1: the program with an empty ExpectedHeader runs headless in the build
# mode on the fresh KESTRUM.EXE and writes the header source text.
add_executable(kestrum_stage1 app/main.cpp system/expected_header_stage1.cpp)
target_compile_options(kestrum_stage1 PRIVATE ${KESTRUM_WARNINGS})
target_link_libraries(kestrum_stage1 PRIVATE kapp kapp_batch)

set(KESTRUM_STAGE1_DIR ${CMAKE_BINARY_DIR}/stage1)
set(KESTRUM_EXPECTED_HEADER_INC ${KESTRUM_GENERATED_DIR}/expected_header.inc)
add_custom_command(
  OUTPUT ${KESTRUM_EXPECTED_HEADER_INC}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KESTRUM_STAGE1_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRUM_STAGE1_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRUM_GENERATED_DIR}/KESTRUM.EXE ${KESTRUM_STAGE1_DIR}/KESTRUM.EXE
  COMMAND ${CMAKE_COMMAND} -E chdir ${KESTRUM_STAGE1_DIR}
          $<TARGET_FILE:kestrum_stage1> --headless --program-drive X=${KESTRUM_STAGE1_DIR}
          --start X:\\ -- ${KESTRUM_BUILD_MODE_CODE}
  COMMAND ${CMAKE_COMMAND} -DIN=${KESTRUM_STAGE1_DIR}/${KESTRUM_HEADER_SOURCE_NAME}
          -DOUT=${KESTRUM_EXPECTED_HEADER_INC} -P ${CMAKE_SOURCE_DIR}/cmake/HeaderSource.cmake
  DEPENDS kestrum_stage1 kestrum_program_file ${KESTRUM_GENERATED_DIR}/KESTRUM.EXE
          ${CMAKE_SOURCE_DIR}/cmake/HeaderSource.cmake
  COMMENT "Stage 1: reading the header of KESTRUM.EXE in the build mode"
  VERBATIM)
add_custom_target(kestrum_expected_header DEPENDS ${KESTRUM_EXPECTED_HEADER_INC})

# The final program and the tests carry the header stage 1 read.
set(KESTRUM_EXPECTED_HEADER_SOURCE ${CMAKE_SOURCE_DIR}/system/expected_header_values.cpp)
set_source_files_properties(${KESTRUM_EXPECTED_HEADER_SOURCE} PROPERTIES
  OBJECT_DEPENDS ${KESTRUM_EXPECTED_HEADER_INC})
foreach(final IN ITEMS kestrum kestrum_tests)
  if(TARGET ${final})
    target_sources(${final} PRIVATE ${KESTRUM_EXPECTED_HEADER_SOURCE})
    add_dependencies(${final} kestrum_expected_header)
  endif()
endforeach()
