# SPDX-License-Identifier: MIT
# Installs the library's two components below STAGE (DESTDIR), as a package would, and checks
# what lands where. Each component writes a manifest of its own, so this can run beside a
# test that installs everything.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${STAGE})
foreach(component library development)
  run(${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
      ${CMAKE_COMMAND} --install ${BUILD} --component ${component})
endforeach()

set(want
  ${LIBDIR}/libversyn.so.${VERSION}
  ${LIBDIR}/libversyn.so.1
  ${LIBDIR}/libversyn.so
  ${LIBDIR}/libversyn.a
  ${LIBDIR}/pkgconfig/versyn.pc
  ${LIBDIR}/cmake/versyn/versynConfig.cmake
  ${LIBDIR}/cmake/versyn/versynConfigVersion.cmake
  ${INCLUDEDIR}/versyn/iconv.h)
foreach(f IN LISTS want)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The header must not stand in for the C library's <iconv.h> in the common include folder.
if(EXISTS ${root}/${INCLUDEDIR}/iconv.h)
  message(FATAL_ERROR "${INCLUDEDIR}/iconv.h is installed: it would shadow the C library's")
endif()
file(READ_SYMLINK ${root}/${LIBDIR}/libversyn.so.1 soname_target)
file(READ_SYMLINK ${root}/${LIBDIR}/libversyn.so dev_target)
if(NOT soname_target STREQUAL "libversyn.so.${VERSION}" OR NOT dev_target STREQUAL "libversyn.so.1")
  message(FATAL_ERROR "links: libversyn.so.1 -> ${soname_target}, libversyn.so -> ${dev_target}")
endif()
# The installed archive holds plain objects: LTO bytecode links only with the GCC that wrote
# it (the build's own copy keeps it, for the utility and the tests).
run(${OBJDUMP} -h ${root}/${LIBDIR}/libversyn.a)
if(run_output MATCHES "\\.gnu\\.(debug)?lto_")
  message(FATAL_ERROR "the installed libversyn.a carries LTO sections")
endif()
if(NOT run_output MATCHES "api\\.cc\\.o:.*\\.text")
  message(FATAL_ERROR "the installed libversyn.a has no machine code:\n${run_output}")
endif()
