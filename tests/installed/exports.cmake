# SPDX-License-Identifier: MIT
# The shared library's soname, and its exported symbols with their versions, exactly as
# listed in EXPECTED: a symbol exported by accident, or one gone, fails here.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

run(${OBJDUMP} -p ${LIBRARY})
if(NOT run_output MATCHES "SONAME +libversyn\\.so\\.1\n")
  message(FATAL_ERROR "${LIBRARY} has no soname libversyn.so.1:\n${run_output}")
endif()

run(${NM} -D --defined-only ${LIBRARY})
string(REGEX REPLACE "\n$" "" lines "${run_output}")
string(REPLACE "\n" ";" lines "${lines}")
set(exports "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>@@<version>": the address changes with every build.
  string(REGEX REPLACE "^[0-9a-f]+ " "" line "${line}")
  list(APPEND exports "${line}")
endforeach()
list(SORT exports)
# One namespace: a name of the standard interface exported as it is would bind in place of
# the C library's, or of another converter library's loaded into the same process.
foreach(line IN LISTS exports)
  # (type A: the version node itself)
  if(NOT line MATCHES "^A " AND NOT line MATCHES "^[A-Za-z] _?versyn")
    message(FATAL_ERROR "libversyn.so exports a name outside its namespace: ${line}")
  endif()
endforeach()

file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
list(SORT expected)
if(NOT exports STREQUAL expected)
  set(extra ${exports})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exports})
  list(JOIN extra "\n  " extra)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "libversyn.so exports differ from ${EXPECTED}\n"
                      "exported, not listed:\n  ${extra}\nlisted, not exported:\n  ${missing}\n"
                      "A change to the interface changes cmake/versyn.map and the list.")
endif()
