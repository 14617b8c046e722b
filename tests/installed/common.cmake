# SPDX-License-Identifier: MIT
# Helpers of the installed.* tests.

# Runs a command; stops the test with its output when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "${cmd}\nexit ${rc}\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(root ${STAGE}${PREFIX})
set(libdir ${root}/${LIBDIR})
set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=${SANITIZE})
endif()

# Runs the example PROGRAM (its own library search path in ENV) with TARGET, and checks its
# output and report exactly: the fallback's replacements, the closing shift sequence of
# ISO-2022-JP, the hook's count.
function(check_example program)
  string(ASCII 27 esc)
  set(ascii "Gr<U+00FC><U+00DF>e aus <U+6771><U+4EAC>\n5 <U+20AC>\n")
  set(jis "Gr<U+00FC><U+00DF>e aus ${esc}$BEl5~${esc}(B\n5 <U+20AC>\n")
  set(report "17 characters on 2 lines (versyn ${VERSION})\n")
  foreach(target ASCII ISO-2022-JP)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${program} ${target}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(want "${ascii}")
    if(target STREQUAL "ISO-2022-JP")
      set(want "${jis}")
    endif()
    if(NOT rc EQUAL 0 OR NOT out STREQUAL want OR NOT err STREQUAL report)
      message(FATAL_ERROR "${program} ${target}: exit ${rc}\nout: [${out}]\nwant: [${want}]\n"
                          "err: [${err}]\nwant: [${report}]")
    endif()
  endforeach()
  # A conversion that does not exist fails as the example says.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${program} NO-SUCH-ENCODING
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "^convert: cannot convert from UTF-8 to NO-SUCH-ENCODING: ")
    message(FATAL_ERROR "${program} NO-SUCH-ENCODING: exit ${rc}\n${out}${err}")
  endif()
endfunction()
