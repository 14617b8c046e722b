# SPDX-License-Identifier: MIT
# The example's own CMake project (doc/examples/CMakeLists.txt), configured against the
# staged install through find_package(versyn), built and run with both imported targets.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${WORK})
set(flags "")
if(SANITIZE)
  set(flags -DCMAKE_C_FLAGS=${sanitize_flags} -DCMAKE_EXE_LINKER_FLAGS=${sanitize_flags})
endif()
run(${CMAKE_COMMAND} -S ${EXAMPLES} -B ${WORK} -DCMAKE_C_COMPILER=${CC}
    -DCMAKE_PREFIX_PATH=${root} -DCMAKE_BUILD_TYPE=Release ${flags})
file(STRINGS ${WORK}/CMakeCache.txt found REGEX "^versyn_DIR:")
if(NOT found STREQUAL "versyn_DIR:PATH=${libdir}/cmake/versyn")
  message(FATAL_ERROR "find_package(versyn) did not find the staged package: ${found}")
endif()
run(${CMAKE_COMMAND} --build ${WORK})
if(NOT EXISTS ${WORK}/convert_static)
  message(FATAL_ERROR "versyn::versyn_static was not defined")
endif()
check_example(${WORK}/convert)
check_example(${WORK}/convert_static)
