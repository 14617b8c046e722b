# SPDX-License-Identifier: MIT
# The example built as a user would with pkg-config, against the staged install (through
# PKG_CONFIG_SYSROOT_DIR): with the shared library, and with the static archive and what
# "pkg-config --static" adds for it. The header compiles as strict C and C++ with those flags
# alone.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# The file names the configured prefix itself: pkg-config leaves out -I and -L for its system
# folders only when they are spelt as such (not relative to the file's own folder).
file(STRINGS ${libdir}/pkgconfig/versyn.pc prefix_line REGEX "^prefix=")
if(NOT prefix_line STREQUAL "prefix=${PREFIX}")
  message(FATAL_ERROR "versyn.pc: ${prefix_line}, not prefix=${PREFIX}")
endif()
# The staged .pc alone, with no other on the search path (ICU's included: users of the shared
# library need no ICU development files).
set(search PKG_CONFIG_LIBDIR=${libdir}/pkgconfig PKG_CONFIG_PATH=)
# Installed in the compiler's own folders, it adds no flags but the header's folder and the
# library.
run(${CMAKE_COMMAND} -E env ${search} PKG_CONFIG_SYSTEM_LIBRARY_PATH=${PREFIX}/${LIBDIR}
    PKG_CONFIG_SYSTEM_INCLUDE_PATH=${PREFIX}/${INCLUDEDIR} ${PKG_CONFIG} --cflags --libs versyn)
string(STRIP "${run_output}" run_output)
if(NOT run_output STREQUAL "-I${PREFIX}/${INCLUDEDIR}/versyn -lversyn")
  message(FATAL_ERROR "pkg-config --cflags --libs versyn in system folders: [${run_output}]")
endif()
# A staged tree is found through PKG_CONFIG_SYSROOT_DIR, as cross and package builds do.
set(pc ${CMAKE_COMMAND} -E env ${search} PKG_CONFIG_SYSROOT_DIR=${STAGE} ${PKG_CONFIG})
run(${pc} --cflags versyn)
separate_arguments(cflags UNIX_COMMAND "${run_output}")
if(NOT cflags STREQUAL "-I${root}/${INCLUDEDIR}/versyn;-I${root}/${INCLUDEDIR}")
  message(FATAL_ERROR "pkg-config --cflags versyn: ${cflags}")
endif()
run(${pc} --libs versyn)
separate_arguments(libs UNIX_COMMAND "${run_output}")
if(NOT libs STREQUAL "-L${libdir};-lversyn")
  message(FATAL_ERROR "pkg-config --libs versyn: ${libs}")
endif()
run(${pc} --static --libs versyn)
separate_arguments(static_libs UNIX_COMMAND "${run_output}")
list(TRANSFORM static_libs REPLACE "^-lversyn$" "${libdir}/libversyn.a")

set(strict -Wall -Wextra -pedantic -Werror)
file(WRITE ${WORK}/header.c "#include <versyn/iconv.h>\nint main(void) { return VERSYNCTL_SET_HOOKS == 5 ? 0 : 1; }\n")
foreach(std c99 c11 c17)
  run(${CC} -std=${std} ${strict} ${cflags} -fsyntax-only ${WORK}/header.c)
endforeach()
file(WRITE ${WORK}/header.cc "#include <versyn/iconv.h>\nint main() {\n  int (*control)(iconv_t, int, void *) = versynctl;\n  iconv_hooks hooks = {0, 0, 0};\n  return control(0, VERSYNCTL_SET_HOOKS, &hooks) == -1 ? 0 : 1;\n}\n")
foreach(std c++98 c++11 c++17 c++20)
  run(${CXX} -x c++ -std=${std} ${strict} ${cflags} -fsyntax-only ${WORK}/header.cc)
endforeach()

run(${CC} -std=c99 ${strict} ${sanitize_flags} ${cflags} ${EXAMPLES}/convert.c ${libs}
    -o ${WORK}/convert)
check_example(${WORK}/convert LD_LIBRARY_PATH=${libdir})
run(${CC} -std=c99 ${strict} ${sanitize_flags} ${cflags} ${EXAMPLES}/convert.c ${static_libs}
    -o ${WORK}/convert_static)
run(${OBJDUMP} -p ${WORK}/convert_static)
if(run_output MATCHES "NEEDED +libversyn")
  message(FATAL_ERROR "convert_static needs the shared library")
endif()
check_example(${WORK}/convert_static LD_LIBRARY_PATH=/nonexistent)
